// Decodes arbitrary bytes as a library file. The fast reader must read it as the reference
// reader does, and a decoded library must encode again and read back as the same value, or
// the next start would find the library unreadable. Where the items' texts lie must be
// inside the file, item after item.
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
    // Where the items' texts lie, as a commit may copy them from: one span per item, in
    // order and inside the file, or none.
    QList<ItemTextSpan> spans;
    if (!(readLibraryFile(bytes, &spans) == *snapshot) ||
        (!spans.isEmpty() && spans.size() != snapshot->items.size())) {
        std::fprintf(stderr, "reading with the items' spans reads otherwise\n");
        std::abort();
    }
    qint64 end = 0;
    for (const ItemTextSpan &span : spans) {
        if (span.offset < end || span.length <= 0 || span.offset + span.length > qint64(size) ||
            data[span.offset] != '{' || data[span.offset + span.length - 1] != '}') {
            std::fprintf(stderr, "an item's span is not where its text is\n");
            std::abort();
        }
        end = span.offset + span.length;
    }
    const LibrarySnapshot again = LibrarySnapshot::fromFileContents(snapshot->toJson());
    if (!(again == *snapshot)) {
        std::fprintf(stderr, "a decoded library does not read back as itself\n");
        std::abort();
    }
    return 0;
}
