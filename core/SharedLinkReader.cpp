/*
 * Searches shared items for a link, going from the most explicit form to the loosest. `source`
 * flattens the attachments of every item into one list and runs each stage over that whole list
 * before the next begins. Two of the stages go through `dataSource`, which filters by type, loads,
 * checks the size and decodes. The parse helpers turn exceptions into an absent value, so a bad
 * candidate only moves the search on.
 */
#include "core/SharedLinkReader.h"

#include <QStringDecoder>

namespace stashwick {
namespace {

std::optional<SourceLink> parsedUrl(const WebUrl &url)
{
    try {
        return SourceLink::fromUrl(url);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<SourceLink> parsedText(const QString &text)
{
    try {
        return SourceLink::fromText(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> decoded(const QByteArray &data, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    // The decoder converts only when its result becomes a QString, so the error check has to come
    // after this line.
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodedText(const QByteArray &data)
{
    // UTF-8 goes first because it is the stricter test: the four ASCII bytes of "http" would also
    // pass as UTF-16, as two unrelated characters.
    if (auto text = decoded(data, QStringConverter::Utf8))
        return text;
    return decoded(data, QStringConverter::Utf16);
}

bool takes(const QString &type, const QString &wantedType)
{
    using namespace uniform_type;
    // A file address conforms to public.url in the type tree, so it must be refused before the
    // general test.
    if (!isKnown(type) || conformsTo(type, kFileUrl))
        return false;
    // public.text is the parent of public.plain-text, not a descendant, so it needs its own
    // clause; its other children, such as public.html, stay out.
    return conformsTo(type, wantedType) || (wantedType == kPlainText && type == kText);
}

std::optional<SourceLink> linkInData(const QByteArray &data, const QString &wantedType)
{
    if (wantedType == uniform_type::kUrl) {
        const auto text = decoded(data, QStringConverter::Utf8);
        const auto url = text ? WebUrl::parse(*text) : std::nullopt;
        if (url)
            if (auto link = parsedUrl(*url))
                return link;
    }
    // Address data that gave no link gets here too: one may still be found inside a longer text.
    const auto text = decodedText(data);
    return text ? parsedText(*text) : std::nullopt;
}

// Runs `find` over the attachments in order and returns the first link it gives.
template <typename Find>
std::optional<SourceLink> firstInAttachments(const QList<const SharedAttachment *> &attachments, Find find)
{
    for (const SharedAttachment *attachment : attachments)
        if (auto link = find(*attachment))
            return link;
    return std::nullopt;
}

} // namespace

std::optional<SourceLink> SharedLinkReader::dataSource(const SharedAttachment &attachment, const QString &wantedType)
{
    for (const SharedRepresentation &representation : attachment.representations) {
        if (!takes(representation.typeIdentifier, wantedType) || !representation.load)
            continue;
        const auto data = representation.load();
        // The size is known only after loading; exactly 65536 bytes still pass.
        if (!data || data->size() > kMaxDataBytes)
            continue;
        if (auto link = linkInData(*data, wantedType))
            return link;
    }
    return std::nullopt;
}

std::optional<SourceLink> SharedLinkReader::source(const QList<SharedItem> &items)
{
    QList<const SharedAttachment *> attachments;
    for (const SharedItem &item : items)
        for (const SharedAttachment &attachment : item.attachments)
            attachments.append(&attachment);

    const auto stages = {
        std::function([](const SharedAttachment &a) { return a.url ? parsedUrl(*a.url) : std::nullopt; }),
        std::function([](const SharedAttachment &a) { return dataSource(a, uniform_type::kUrl); }),
        std::function([](const SharedAttachment &a) { return a.text ? parsedText(*a.text) : std::nullopt; }),
        std::function([](const SharedAttachment &a) { return dataSource(a, uniform_type::kPlainText); }),
    };
    // A web address in the second attachment therefore wins over a text with a link in the first.
    for (const auto &stage : stages)
        if (auto link = firstInAttachments(attachments, stage))
            return link;
    for (const SharedItem &item : items)
        if (item.contentText)
            if (auto link = parsedText(*item.contentText))
                return link;
    return std::nullopt;
}

} // namespace stashwick
