// libcurl, loaded when the first transfer starts rather than with the program: with the TLS,
// Kerberos, LDAP and SSH libraries it depends on it is the largest share of what the program
// would otherwise map and relocate before it can show its tray icon. Each function the
// program uses is defined here and passes the call to the library's own.
#include "platform/ForwardedLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

constexpr stashwick::forwarding::LateLibrary kCurl{.file = "libcurl.so.4", .what = "libcurl"};

using stashwick::forwarding::forwarded;

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    return forwarded<&curl_global_init, kCurl>("curl_global_init")(flags);
}

CURL *curl_easy_init(void)
{
    return forwarded<&curl_easy_init, kCurl>("curl_easy_init")();
}

void curl_easy_cleanup(CURL *curl)
{
    forwarded<&curl_easy_cleanup, kCurl>("curl_easy_cleanup")(curl);
}

// The value's type follows from the option's number, as in libcurl itself: a long, an object
// or function pointer, a file offset, or a blob's address.
CURLcode(curl_easy_setopt)(CURL *curl, CURLoption option, ...)
{
    const auto real = forwarded<&curl_easy_setopt, kCurl>("curl_easy_setopt");
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(curl, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(curl, option, va_arg(values, void *));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(curl, option, va_arg(values, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(curl, option, va_arg(values, curl_off_t));
    else
        result = real(curl, option, va_arg(values, void *));
    va_end(values);
    return result;
}

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    return forwarded<&curl_slist_append, kCurl>("curl_slist_append")(list, text);
}

void curl_slist_free_all(curl_slist *list)
{
    forwarded<&curl_slist_free_all, kCurl>("curl_slist_free_all")(list);
}

CURLM *curl_multi_init(void)
{
    return forwarded<&curl_multi_init, kCurl>("curl_multi_init")();
}

CURLMcode curl_multi_cleanup(CURLM *multi)
{
    return forwarded<&curl_multi_cleanup, kCurl>("curl_multi_cleanup")(multi);
}

CURLMcode curl_multi_add_handle(CURLM *multi, CURL *curl)
{
    return forwarded<&curl_multi_add_handle, kCurl>("curl_multi_add_handle")(multi, curl);
}

CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *curl)
{
    return forwarded<&curl_multi_remove_handle, kCurl>("curl_multi_remove_handle")(multi, curl);
}

CURLMcode curl_multi_perform(CURLM *multi, int *running)
{
    return forwarded<&curl_multi_perform, kCurl>("curl_multi_perform")(multi, running);
}

CURLMcode curl_multi_poll(CURLM *multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int *ready)
{
    return forwarded<&curl_multi_poll, kCurl>("curl_multi_poll")(multi, extra, extraCount, timeoutMs, ready);
}

CURLMcode curl_multi_wakeup(CURLM *multi)
{
    return forwarded<&curl_multi_wakeup, kCurl>("curl_multi_wakeup")(multi);
}

CURLMsg *curl_multi_info_read(CURLM *multi, int *queued)
{
    return forwarded<&curl_multi_info_read, kCurl>("curl_multi_info_read")(multi, queued);
}

} // extern "C"
