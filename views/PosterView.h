// A small local image, usually an item's poster: cropped to fill its space or fitted inside
// it, with a plain placeholder when there is no file or it cannot be read.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

class QPainter;

namespace stashwick {

class PosterView : public QWidget {
    Q_OBJECT

public:
    explicit PosterView(bool fills, QWidget *parent = nullptr);

    // Reads the file at once; callers use it for small posters only.
    void setPath(const std::optional<QString> &path);
    bool showsPlaceholder() const { return m_image.isNull(); }

    // Where an image of `imageSize` is drawn in `bounds`: filling (cropped) or fitting.
    static QRectF placement(const QSizeF &imageSize, const QRectF &bounds, bool fills);
    // Draws the image so placed, or the placeholder when there is none.
    static void paint(QPainter &painter, const QRect &bounds, const QImage &image, bool fills);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const bool m_fills;
    QImage m_image;
};

} // namespace stashwick
