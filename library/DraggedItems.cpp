/*
 * Turns a set of item identifiers into drag data and back, and draws the picture shown during the
 * drag. Encoding and decoding agree on one spelling of an identifier, and a payload that departs
 * from it anywhere is refused as a whole rather than read in part.
 */
#include "library/DraggedItems.h"

#include "library/ItemTile.h"
#include "library/LibraryStyle.h"
#include "views/Palette.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace stashwick {

// A set has no fixed order, so equal payloads may encode to different bytes; compare decoded
// values instead.
QByteArray DraggedItems::encode() const
{
    QJsonArray array;
    for (const QUuid &id : ids)
        array.append(id.toString(QUuid::WithoutBraces).toUpper());
    return QJsonDocument(QJsonObject{{QStringLiteral("ids"), array}}).toJson(QJsonDocument::Compact);
}

std::optional<DraggedItems> DraggedItems::decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonValue ids = document.object().value(QStringLiteral("ids"));
    // A document that is not an object yields an empty object above, so the lookup is harmless
    // before this check.
    if (!document.isObject() || !ids.isArray())
        return std::nullopt;
    DraggedItems items;
    for (const QJsonValue &element : ids.toArray()) {
        // A non-string element reads as empty text and so as a null identifier; the check below
        // refuses it.
        const QUuid id = QUuid::fromString(element.toString());
        // A plain 36-character form only: braces or any other spelling are not ours.
        if (!element.isString() || element.toString().size() != 36 || id.isNull())
            return std::nullopt;
        items.ids.insert(id);
    }
    return items;
}

// The caller owns the returned object, which has no parent.
QMimeData *DraggedItems::toMimeData() const
{
    auto *data = new QMimeData;
    data->setData(kMimeType, encode());
    return data;
}

std::optional<DraggedItems> DraggedItems::fromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(kMimeType))
        return std::nullopt;
    return decode(data->data(kMimeType));
}

QImage dragPreview(const QImage &poster, qsizetype count)
{
    const QSize size = LibraryStyle::kDragPreviewSize;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    ItemTile::paintRoundedPoster(painter, picture.rect(), poster, LibraryStyle::kDragPreviewRadius);
    if (count >= 2) {
        const QFont font = LibraryStyle::font(LibraryStyle::Role::CountBadge);
        const QString text = QLocale().toString(qint64(count));
        const QFontMetrics metrics(font);
        // The padding leaves 7 pixels on either side of the number and 3 above and below.
        const QSizeF capsule(metrics.horizontalAdvance(text) + 14, metrics.height() + 6);
        // Placed from the right edge, so a longer number grows the capsule leftwards.
        const QRectF badge(size.width() - 6 - capsule.width(), 6, capsule.width(), capsule.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent());
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(font);
        painter.setPen(Palette::background());
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    return picture;
}

} // namespace stashwick
