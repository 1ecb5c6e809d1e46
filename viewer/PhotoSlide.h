// A photo slide: the image read from its file, fitted inside the slide area keeping its
// aspect ratio; nothing at all when the file does not read as an image.
#pragma once

#include <QImage>
#include <QWidget>

namespace stashwick {

class PhotoSlide : public QWidget {
    Q_OBJECT

public:
    explicit PhotoSlide(const QString &path, QWidget *parent = nullptr);

    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace stashwick
