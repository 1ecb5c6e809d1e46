#include "library/PosterCache.h"

#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

namespace stashwick {

namespace {

// About forty screens of tiles; a poster at tile size is some 200 KB.
constexpr qsizetype kCacheBytes = 96 * 1024 * 1024;
// What a missing poster counts for, its entry and path rather than its one pixel: the cache then
// keeps some thousands of them rather than one for every item scrolled past.
constexpr qsizetype kLeastCost = 16 * 1024;
// Many more than the posters the cache can hold at once.
constexpr qsizetype kLastSizesKept = 4096;
constexpr int kDecoders = 2;

// Reads only as many pixels as the tile needs: JPEG decodes straight at a reduced scale.
QImage decodeAt(const QString &path, const QSize &size)
{
    // The file is opened here: a reader given a name it cannot open tries that name again
    // with each image suffix it knows, some twenty failed opens for every missing poster.
    QFile file(path);
    QImage image;
    if (file.open(QIODevice::ReadOnly)) {
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid() && !full.isEmpty())
            reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
        image = reader.read();
    }
    // A missing or broken file caches as an empty picture, so it is not read again.
    return image.isNull() ? QImage(1, 1, QImage::Format_ARGB32_Premultiplied) : image;
}

} // namespace

PosterCache::PosterCache(QObject *parent) : QObject(parent), m_images(kCacheBytes), m_lastSize(kLastSizesKept)
{
    m_decoders.setMaxThreadCount(kDecoders);
}

PosterCache::~PosterCache()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_closing = true;
        m_queue.clear();
    }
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
    if (const QSize *lastSize = m_lastSize.object(path))
        if (const QImage *earlier = m_images.object(Key{path, *lastSize}); earlier && earlier->width() > 1)
            meanwhile = *earlier;
    if (m_pending.contains(key))
        return meanwhile;
    m_pending.insert(key);
    bool startsDecoder = false;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(key);
        if (m_draining < kDecoders) {
            ++m_draining;
            startsDecoder = true;
        }
    }
    if (startsDecoder)
        m_decoders.start([this, self = QPointer<PosterCache>(this)] { drainQueue(self); });
    return meanwhile;
}

void PosterCache::drainQueue(const QPointer<PosterCache> &self)
{
    // The cache waits for its decoders when it goes, so `this` is alive here; the results
    // reach it through its event queue, where `self` tells whether it is still there.
    for (;;) {
        Key key;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty() || m_closing) {
                --m_draining;
                return;
            }
            key = std::move(m_queue.front());
            m_queue.pop_front();
        }
        QImage image = decodeAt(key.path, key.size);
        QMetaObject::invokeMethod(
            this,
            [self, key, image = std::move(image)] {
                if (self)
                    self->decoded(key, image);
            },
            Qt::QueuedConnection);
    }
}

void PosterCache::waitForDecodes()
{
    m_decoders.waitForDone();
}

void PosterCache::decoded(const Key &key, const QImage &image)
{
    m_pending.remove(key);
    m_lastSize.insert(key.path, new QSize(key.size));
    m_images.insert(key, new QImage(image), qMax(image.sizeInBytes(), kLeastCost));
    emit posterReady(key.path);
}

} // namespace stashwick
