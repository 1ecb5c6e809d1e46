#include "core/SharedContent.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

namespace stashwick::uniform_type {
namespace {

// Each known type with the type it directly conforms to (the platform's standard tree,
// cut down to the text and address branches; the root has none).
const QHash<QString, QString> &parents()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("public.item"), QString()},
        {QStringLiteral("public.data"), QStringLiteral("public.item")},
        {kText, QStringLiteral("public.data")},
        {kPlainText, kText},
        {kUtf8PlainText, kPlainText},
        {kUtf16PlainText, kPlainText},
        {QStringLiteral("public.utf16-external-plain-text"), kPlainText},
        {QStringLiteral("public.url-name"), kUtf8PlainText},
        {kHtml, kText},
        {QStringLiteral("public.xml"), kText},
        {QStringLiteral("public.json"), kText},
        {kUrl, QStringLiteral("public.data")},
        {kFileUrl, kUrl},
    };
    return table;
}

} // namespace

bool isKnown(const QString &type)
{
    return parents().contains(type);
}

bool conformsTo(const QString &type, const QString &parent)
{
    for (QString current = type; isKnown(current); current = parents().value(current))
        if (current == parent)
            return true;
    return false;
}

QString fromMimeType(const QString &mimeType)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("text/uri-list"), kUrl},    {QStringLiteral("text/x-moz-url"), kUrl},
        {QStringLiteral("text/plain"), kPlainText}, {QStringLiteral("text/plain;charset=utf-8"), kUtf8PlainText},
        {QStringLiteral("text/html"), kHtml},
    };
    return table.value(mimeType.toLower(), mimeType);
}

} // namespace stashwick::uniform_type

namespace stashwick {

SharedItem sharedItem(const QMimeData &mime)
{
    SharedItem item;
    for (const QUrl &url : mime.urls()) {
        SharedAttachment attachment;
        attachment.url = WebUrl::parse(url.toString(QUrl::FullyEncoded));
        item.attachments.append(attachment);
    }
    SharedAttachment contents;
    if (mime.hasText())
        contents.text = mime.text();
    const QPointer<const QMimeData> source(&mime);
    for (const QString &format : mime.formats())
        contents.representations.append({uniform_type::fromMimeType(format), [source, format] {
                                             return source ? std::optional(source->data(format)) : std::nullopt;
                                         }});
    item.attachments.append(contents);
    return item;
}

} // namespace stashwick
