// The subtitles of the items the viewer shows. It starts empty: no transcripts loaded and no
// transcription running; reading and creating subtitles come with the viewer.
#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

namespace stashwick {

class SubtitleStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isEmpty() const { return m_loadedItems.isEmpty(); }

private:
    QHash<QUuid, bool> m_loadedItems;
};

} // namespace stashwick
