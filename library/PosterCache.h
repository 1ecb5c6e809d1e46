// Item posters decoded at the size they are drawn, on worker threads, and kept in memory so
// that painting never waits on the disk: a poster not yet decoded paints as the placeholder
// and the cache says when it is ready.
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <mutex>

namespace stashwick {

class PosterCache : public QObject {
    Q_OBJECT

public:
    explicit PosterCache(QObject *parent = nullptr);
    ~PosterCache() override;

    // The decoded poster when it is cached at this size; otherwise the decoding starts
    // (unless it is running already) and the poster comes at the size it was last decoded at,
    // or as a null image.
    QImage poster(const QString &path, const QSize &size);
    // Waits for every decode that has started (tests, benchmarks).
    void waitForDecodes();

signals:
    void posterReady(const QString &path);

private:
    struct Key {
        QString path;
        QSize size;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.path, key.size.width(), key.size.height());
        }
    };

    void decoded(const Key &key, const QImage &image);
    // Decodes queued posters until none is left.
    void drainQueue(const QPointer<PosterCache> &self);

    QCache<Key, QImage> m_images;
    QSet<Key> m_pending;
    // The size each poster was last decoded at, shown scaled while another size decodes; kept
    // for the latest few thousand only. Neither table grows with every poster ever shown:
    // growing a table of tens of thousands of entries held the GUI thread for a frame.
    QCache<QString, QSize> m_lastSize;
    // The posters asked for and not yet being decoded. A scroll asks for a screenful at once:
    // a few decoders work through the queue, rather than one task (and the waking of a
    // thread, which costs the GUI thread more than the asking) for each poster.
    std::mutex m_queueMutex;
    std::deque<Key> m_queue;
    int m_draining = 0;
    bool m_closing = false;
    QThreadPool m_decoders;
};

} // namespace stashwick
