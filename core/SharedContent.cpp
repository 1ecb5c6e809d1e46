#include "core/SharedContent.h"

#include <QHash>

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

} // namespace stashwick::uniform_type
