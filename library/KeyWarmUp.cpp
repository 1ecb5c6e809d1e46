#include "library/KeyWarmUp.h"

#include "library/ItemKeyCache.h"

#include <QDeadlineTimer>

namespace stashwick {

KeyWarmUp::KeyWarmUp(ItemKeyCache &keys, QObject *parent) : QObject(parent), m_keys(keys)
{
    // A zero interval runs a slice once the events already waiting are handled.
    m_slices.setInterval(0);
    m_slices.setSingleShot(true);
    connect(&m_slices, &QTimer::timeout, this, &KeyWarmUp::runSlice);
}

void KeyWarmUp::start(QList<SavedItem> items)
{
    m_items = std::move(items);
    m_next = 0;
    if (isFinished()) {
        m_slices.stop();
        emit finished();
        return;
    }
    m_slices.start();
}

void KeyWarmUp::runSlice()
{
    const QDeadlineTimer deadline(kSlice, Qt::PreciseTimer);
    m_next = m_keys.makeKeys(m_items, m_next, [&] { return !deadline.hasExpired(); });
    if (!isFinished()) {
        m_slices.start();
        return;
    }
    // The items are the library's: holding them past the warm-up would keep an old library alive.
    m_items = {};
    m_next = 0;
    emit finished();
}

} // namespace stashwick
