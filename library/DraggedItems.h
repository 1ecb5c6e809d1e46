// The payload of library items dragged out of the grid: their identifiers as a compact JSON
// object {"ids":[...]} under the application's own type, and the small picture under the
// pointer while they travel.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

class QMimeData;

namespace stashwick {

struct DraggedItems {
    static inline const QString kMimeType = QStringLiteral("com.quorvane.stashwick.items");

    QSet<QUuid> ids;

    QByteArray encode() const;
    // None unless the document is an object whose "ids" is an array of UUID strings; other
    // keys are ignored and repeated identifiers collapse.
    static std::optional<DraggedItems> decode(const QByteArray &json);

    QMimeData *toMimeData() const;
    static std::optional<DraggedItems> fromMimeData(const QMimeData *data);

    friend bool operator==(const DraggedItems &, const DraggedItems &) = default;
};

// The drag's picture: the poster (or the placeholder) in a 96 x 128 rounded frame, and the
// number of items in an accent capsule when there are two or more.
QImage dragPreview(const QImage &poster, qsizetype count);

} // namespace stashwick
