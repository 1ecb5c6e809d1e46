/*
 * Calls the transport once and narrows what its standard exceptions can look like to the caller.
 */
#include "net/HttpExchangeFunction.h"

#include "net/LinkVideoError.h"

#include <exception>

namespace stashwick {

HttpReply exchange(const HttpExchangeFunction &transport, const HttpRequest &request, const CancellationToken &cancel)
{
    try {
        return transport(request, cancel);
    } catch (const CancelledError &) {
        throw;
    } catch (const LinkVideoError &) {
        // LinkVideoError is itself a std::exception, so this handler must precede the general one.
        throw;
    } catch (const std::exception &) {
        throw LinkVideoError::network();
    }
}

} // namespace stashwick
