#include "library/PosterCache.h"

#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

namespace stashwick {

namespace {

// About forty screens of tiles; a poster at tile size is some 200 KB.
constexpr qsizetype kCacheBytes = 96 * 1024 * 1024;

// Reads only as many pixels as the tile needs: JPEG decodes straight at a reduced scale.
QImage decodeAt(const QString &path, const QSize &size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    // A missing or broken file caches as an empty picture, so it is not read again.
    return image.isNull() ? QImage(1, 1, QImage::Format_ARGB32_Premultiplied) : image;
}

} // namespace

PosterCache::PosterCache(QObject *parent) : QObject(parent), m_images(kCacheBytes)
{
    m_decoders.setMaxThreadCount(2);
}

PosterCache::~PosterCache()
{
    m_decoders.clear();
    m_decoders.waitForDone();
}

QImage PosterCache::poster(const QString &path, const QSize &size)
{
    const Key key{path, size};
    if (const QImage *image = m_images.object(key))
        return image->width() > 1 ? *image : QImage();
    if (path.isEmpty() || size.isEmpty())
        return {};
    QImage meanwhile;
    if (const QImage *earlier = m_images.object(Key{path, m_lastSize.value(path)}); earlier && earlier->width() > 1)
        meanwhile = *earlier;
    if (m_pending.contains(key))
        return meanwhile;
    m_pending.insert(key);
    QPointer<PosterCache> self(this);
    m_decoders.start([self, key] {
        // The cache waits for its decoders when it goes, so `self` is alive here.
        QImage image = decodeAt(key.path, key.size);
        QMetaObject::invokeMethod(
            self, [self, key, image = std::move(image)] {
                if (self)
                    self->decoded(key, image);
            },
            Qt::QueuedConnection);
    });
    return meanwhile;
}

void PosterCache::waitForDecodes()
{
    m_decoders.waitForDone();
}

void PosterCache::decoded(const Key &key, const QImage &image)
{
    m_pending.remove(key);
    m_lastSize.insert(key.path, key.size);
    m_images.insert(key, new QImage(image), qMax<qsizetype>(image.sizeInBytes(), 1));
    emit posterReady(key.path);
}

} // namespace stashwick
