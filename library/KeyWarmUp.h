// Makes the grid's search and sort keys ahead of need, a few milliseconds at each pass of the
// event loop. Made all at once by the first keystroke of a search or the first sort by
// creator, they would hold that frame back for as long as the library is large; made in
// short slices, no pass runs long enough to be seen. A search or sort that comes before the
// last slice makes the keys still missing itself, so its answer never waits on the warm-up.
#pragma once

#include "core/SavedItem.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace stashwick {

class ItemKeyCache;

class KeyWarmUp : public QObject {
    Q_OBJECT

public:
    // Long enough to make some thousands of keys, short enough to leave most of a frame.
    static constexpr std::chrono::milliseconds kSlice{4};

    explicit KeyWarmUp(ItemKeyCache &keys, QObject *parent = nullptr);

    // Works through these items (the library's, shared rather than copied) from the start;
    // keys already made for an unchanged item are kept and cost only a comparison.
    void start(QList<SavedItem> items);
    bool isFinished() const { return m_next >= m_items.size(); }

signals:
    void finished();

private:
    void runSlice();

    ItemKeyCache &m_keys;
    QList<SavedItem> m_items;
    qsizetype m_next = 0;
    QTimer m_slices;
};

} // namespace stashwick
