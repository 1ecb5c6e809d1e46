/*
 * Forwards each look-up to the library store behind the shared pointer, so copies of this object
 * share one store and work nothing out themselves; the pointer is dereferenced unchecked and must
 * not be null.
 */
#include "model/LibraryFiles.h"

#include "core/LibraryStore.h"

namespace stashwick {

LibraryFiles::LibraryFiles(std::shared_ptr<const LibraryStore> store) : m_store(std::move(store)) {}

QString LibraryFiles::fileURL(const SavedItem &item) const
{
    return m_store->fileURL(item);
}

QString LibraryFiles::posterURL(const SavedItem &item) const
{
    return m_store->posterURL(item);
}

QStringList LibraryFiles::photoURLs(const SavedItem &item) const
{
    return m_store->photoURLs(item);
}

std::optional<QString> LibraryFiles::playbackURL(const SavedItem &item) const
{
    return m_store->playbackURL(item);
}

std::optional<Transcript> LibraryFiles::transcript(const SavedItem &item) const
{
    return m_store->transcript(item);
}

} // namespace stashwick
