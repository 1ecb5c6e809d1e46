// Decodes arbitrary bytes as a library file. A decoded library must encode again and read
// back as the same value, or the next start would find the library unreadable.
#include "core/LibrarySnapshot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace stashwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    LibrarySnapshot snapshot;
    try {
        snapshot = LibrarySnapshot::fromFileContents(bytes);
    } catch (const LibraryError &) {
        return 0;
    }
    const LibrarySnapshot again = LibrarySnapshot::fromFileContents(snapshot.toJson());
    if (!(again == snapshot)) {
        std::fprintf(stderr, "a decoded library does not read back as itself\n");
        std::abort();
    }
    return 0;
}
