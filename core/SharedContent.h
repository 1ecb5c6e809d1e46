// What another program hands over when it shares something with us through the share
// command: items with a message text and attachments that offer a web
// address, a text, or raw data under uniform type identifiers.
#pragma once

#include "web/WebUrl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace stashwick {

// The uniform type identifiers that the shared-link reader tells apart.
namespace uniform_type {
inline const QString kUrl = QStringLiteral("public.url");
inline const QString kFileUrl = QStringLiteral("public.file-url");
inline const QString kText = QStringLiteral("public.text");
inline const QString kPlainText = QStringLiteral("public.plain-text");
inline const QString kUtf8PlainText = QStringLiteral("public.utf8-plain-text");
inline const QString kUtf16PlainText = QStringLiteral("public.utf16-plain-text");
inline const QString kHtml = QStringLiteral("public.html");

bool isKnown(const QString &type);
// Whether `type` is `parent` or one of its descendants; false for unknown types.
bool conformsTo(const QString &type, const QString &parent);
} // namespace uniform_type

// Raw data offered under one type; loaded only when the reader asks for it. A loader that
// gives nothing stands for a source that failed to deliver.
struct SharedRepresentation {
    QString typeIdentifier;
    std::function<std::optional<QByteArray>()> load;
};

struct SharedAttachment {
    std::optional<WebUrl> url;                   // a web address offered as such
    std::optional<QString> text;                 // a text offered as such
    QList<SharedRepresentation> representations; // in the order the source offers them
};

struct SharedItem {
    std::optional<QString> contentText; // the message that came with the share
    QList<SharedAttachment> attachments;
};

} // namespace stashwick
