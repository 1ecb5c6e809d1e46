// Decodes arbitrary bytes as a share-inbox entry written by another program: decoding
// either gives nothing or an entry whose link parses again to itself and that survives
// writing and reading back.
#include "core/ShareInbox.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace stashwick;
    const auto entry = ShareInbox::decodeEntry(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!entry)
        return 0;
    if (SourceLink::fromUrl(entry->source.url()) != entry->source)
        std::abort();
    if (ShareInbox::decodeEntry(QJsonDocument(entry->toJson()).toJson(QJsonDocument::Compact)) != entry)
        std::abort();
    return 0;
}
