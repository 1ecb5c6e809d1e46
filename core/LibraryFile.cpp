#include "core/LibraryFile.h"

#include "core/LibraryFileReader.h"

#include <QHash>

namespace stashwick {

LibraryFile LibraryFile::read(QByteArray contents)
{
    LibraryFile file;
    file.m_snapshot = readLibraryFile(std::move(contents));
    // Encoded when first written rather than kept as read: a text in another form
    // (spacing, key order, number forms, unknown keys) must be written as a whole re-encode
    // would write it, and opening need not pay for it.
    file.m_itemTexts.resize(file.m_snapshot.items.size());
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
        const bool kept = position != positions.cend() && m_snapshot.items[*position] == item;
        if (kept && !m_itemTexts[*position].isNull())
            file.m_itemTexts.append(m_itemTexts[*position]);
        else
            file.m_itemTexts.append(item.toJsonText());
    }
    file.m_snapshot = std::move(next);
    return file;
}

QByteArray LibraryFile::contents() const
{
    QList<QByteArray> texts = m_itemTexts;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].isNull())
            texts[i] = m_snapshot.items[i].toJsonText();
    }
    return m_snapshot.toJson(texts);
}

} // namespace stashwick
