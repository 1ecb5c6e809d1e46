#include "core/LibraryFile.h"

#include "core/LibraryFileReader.h"

#include <QHash>

namespace stashwick {

LibraryFile LibraryFile::read(const QByteArray &contents)
{
    LibraryFile file;
    file.m_snapshot = readLibraryFile(contents);
    // Encoded anew rather than kept as read: a text in another form (spacing, key order,
    // number forms, unknown keys) must be written as a whole re-encode would write it.
    file.m_itemTexts.reserve(file.m_snapshot.items.size());
    for (const SavedItem &item : file.m_snapshot.items)
        file.m_itemTexts.append(item.toJsonText());
    return file;
}

LibraryFile LibraryFile::changedTo(LibrarySnapshot next) const
{
    QHash<QUuid, qsizetype> positions;
    positions.reserve(m_snapshot.items.size());
    for (qsizetype i = 0; i < m_snapshot.items.size(); ++i)
        positions.insert(m_snapshot.items[i].id, i);

    LibraryFile file;
    file.m_itemTexts.reserve(next.items.size());
    for (const SavedItem &item : next.items) {
        const auto position = positions.constFind(item.id);
        if (position != positions.cend() && m_snapshot.items[*position] == item)
            file.m_itemTexts.append(m_itemTexts[*position]);
        else
            file.m_itemTexts.append(item.toJsonText());
    }
    file.m_snapshot = std::move(next);
    return file;
}

QByteArray LibraryFile::contents() const
{
    return m_snapshot.toJson(m_itemTexts);
}

} // namespace stashwick
