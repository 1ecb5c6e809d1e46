// Where the open library keeps an item's files, for the windows that show them or hand them
// on: the library store's address look-ups and the read of a stored transcript, and nothing
// that changes the library. A copy is cheap and keeps the library's store open.
#pragma once

#include "core/SavedItem.h"
#include "core/Transcript.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace stashwick {

class LibraryStore;

class LibraryFiles {
public:
    explicit LibraryFiles(std::shared_ptr<const LibraryStore> store);

    // Any thread.
    QString fileURL(const SavedItem &item) const;
    QString posterURL(const SavedItem &item) const;
    QStringList photoURLs(const SavedItem &item) const;
    // The file that plays the item's video or sound; none for a photo set without one.
    std::optional<QString> playbackURL(const SavedItem &item) const;

    // Reads the file, waiting for the library's other work: off the GUI thread only. None
    // when it is missing or unreadable.
    std::optional<Transcript> transcript(const SavedItem &item) const;

private:
    std::shared_ptr<const LibraryStore> m_store;
};

} // namespace stashwick
