// Decodes arbitrary bytes as a library file. The fast reader must read it as the reference
// reader does, and a decoded library must encode again and read back as the same value, or
// the next start would find the library unreadable.
#include "core/LibraryFileReader.h"
#include "core/LibrarySnapshot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace stashwick;

namespace {

template <typename Read> std::optional<LibrarySnapshot> readOrError(Read read, std::optional<LibraryError> &error)
{
    try {
        return read();
    } catch (const LibraryError &caught) {
        error = caught;
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<LibraryError> fastError;
    std::optional<LibraryError> referenceError;
    const auto snapshot = readOrError([&] { return readLibraryFile(bytes); }, fastError);
    const auto reference = readOrError([&] { return readLibraryFileWithQt(bytes); }, referenceError);
    if (snapshot != reference || fastError != referenceError) {
        std::fprintf(stderr, "the fast reader and the reference reader disagree\n");
        std::abort();
    }
    if (!snapshot)
        return 0;
    const LibrarySnapshot again = LibrarySnapshot::fromFileContents(snapshot->toJson());
    if (!(again == *snapshot)) {
        std::fprintf(stderr, "a decoded library does not read back as itself\n");
        std::abort();
    }
    return 0;
}
