// Decodes arbitrary bytes as "history.json": decoding either fails cleanly or gives a list
// that encodes and decodes back to itself.
#include "core/HistoryEntry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace stashwick;
    QList<HistoryEntry> entries;
    try {
        entries = decodeHistory(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const std::exception &) {
        return 0;
    }
    if (decodeHistory(encodeHistory(entries)) != entries)
        std::abort();
    return 0;
}
