#include "core/LibraryFile.h"

#include "core/AtomicFile.h"
#include "core/LibraryFileReader.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace stashwick {
namespace {

// Below this many texts to encode, starting threads costs more than it saves.
constexpr qsizetype kParallelEncodingFrom = 4096;
constexpr qsizetype kEncodingBlock = 512;

// Encodes the items in [begin, end) that have no text yet.
void encodeMissing(const SavedItem *items, QByteArray *texts, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        if (texts[i].isNull())
            texts[i] = items[i].toJsonText();
    }
}

// Removes the elements at the ascending positions in one pass.
template <typename T> void removePositions(QList<T> &list, const QList<qsizetype> &ascending)
{
    if (ascending.isEmpty())
        return;
    T *const data = list.data();
    qsizetype kept = ascending.first();
    qsizetype next = 0;
    for (qsizetype i = kept; i < list.size(); ++i) {
        if (next < ascending.size() && ascending[next] == i)
            ++next;
        else
            data[kept++] = std::move(data[i]);
    }
    list.remove(kept, list.size() - kept);
}

} // namespace

LibraryFile LibraryFile::read(QByteArray contents)
{
    LibraryFile file;
    file.m_snapshot = readLibraryFile(std::move(contents));
    // Encoded when first written rather than kept as read: a text in another form
    // (spacing, key order, number forms, unknown keys) must be written as a whole re-encode
    // would write it, and telling that it is not would cost the encoding itself.
    file.m_itemTexts.resize(file.m_snapshot.items.size());
    return file;
}

LibraryChange LibraryFile::change() const
{
    LibraryChange change;
    change.collections = m_snapshot.collections;
    change.favoritesID = m_snapshot.favoritesID;
    return change;
}

void LibraryFile::commit(const LibraryChange &change, const QString &path)
{
    Q_ASSERT(std::is_sorted(change.removed.cbegin(), change.removed.cend()));
    QList<QByteArray> addedTexts;
    for (const SavedItem &item : change.added)
        addedTexts.append(item.toJsonText());
    std::map<qsizetype, QByteArray> replacedTexts;
    for (const auto &[position, item] : change.replaced)
        replacedTexts.emplace(position, item.toJsonText());
    encodeMissingTexts();

    writeAfter(change, addedTexts, replacedTexts, path);

    // In place, so that the lists are copied only when a snapshot handed out still shares them.
    for (const auto &[position, item] : change.replaced) {
        m_snapshot.items[position] = item;
        m_itemTexts[position] = replacedTexts.at(position);
    }
    removePositions(m_snapshot.items, change.removed);
    removePositions(m_itemTexts, change.removed);
    for (qsizetype i = change.added.size() - 1; i >= 0; --i) {
        m_snapshot.items.prepend(change.added[i]);
        m_itemTexts.prepend(addedTexts[i]);
    }
    m_snapshot.collections = change.collections;
    m_snapshot.favoritesID = change.favoritesID;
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

// Only the first commit after opening has texts to make, one per item read. Measured on
// 100,000 items: one core takes 350 ms, half of it touching fresh memory, several times the
// rest of the commit; six take 60 ms. The items are independent, so every core takes blocks
// of them in turn until none are left, blocks rather than a fixed share each so that a core
// other programs keep busy holds up no one. Keeping the texts as read would need proof that
// they are what this encoder writes, which costs the encoding itself; encoding them in the
// background after opening would race the first commit for the same items and keep cores
// busy while the window starts.
void LibraryFile::encodeMissingTexts()
{
    const auto missing =
        std::find_if(m_itemTexts.cbegin(), m_itemTexts.cend(), [](const QByteArray &text) { return text.isNull(); });
    if (missing == m_itemTexts.cend())
        return;
    const qsizetype begin = missing - m_itemTexts.cbegin();
    const qsizetype end = m_itemTexts.size();
    const SavedItem *const items = m_snapshot.items.constData();
    QByteArray *const texts = m_itemTexts.data();
    const int threads = end - begin < kParallelEncodingFrom ? 1 : QThread::idealThreadCount();

    std::atomic<qsizetype> nextBlock = begin;
    std::vector<std::exception_ptr> errors(std::size_t(threads), nullptr);
    const auto work = [&](int thread) {
        try {
            for (qsizetype block = nextBlock.fetch_add(kEncodingBlock); block < end;
                 block = nextBlock.fetch_add(kEncodingBlock))
                encodeMissing(items, texts, block, std::min(block + kEncodingBlock, end));
        } catch (...) {
            errors[std::size_t(thread)] = std::current_exception();
            nextBlock = end;
        }
    };
    {
        std::vector<std::jthread> workers;
        for (int thread = 1; thread < threads; ++thread)
            workers.emplace_back(work, thread);
        work(0);
    }
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

void LibraryFile::writeAfter(const LibraryChange &change, const QList<QByteArray> &addedTexts,
                             const std::map<qsizetype, QByteArray> &replacedTexts, const QString &path) const
{
    const LibrarySnapshot::FileFrame frame =
        LibrarySnapshot::fileFrame(change.collections, change.favoritesID, m_snapshot.version);
    writeFileAtomically(path, [&](const std::function<void(QByteArrayView)> &write) {
        write(frame.head);
        bool first = true;
        const auto writeItem = [&](const QByteArray &text) {
            if (!first)
                write(",");
            first = false;
            write(text);
        };
        for (const QByteArray &text : addedTexts)
            writeItem(text);
        auto removed = change.removed.cbegin();
        auto replaced = replacedTexts.cbegin();
        for (qsizetype i = 0; i < m_itemTexts.size(); ++i) {
            while (replaced != replacedTexts.cend() && replaced->first < i)
                ++replaced;
            if (removed != change.removed.cend() && *removed == i)
                ++removed;
            else if (replaced != replacedTexts.cend() && replaced->first == i)
                writeItem(replaced->second);
            else
                writeItem(m_itemTexts[i]);
        }
        write(frame.tail);
    });
}

} // namespace stashwick
