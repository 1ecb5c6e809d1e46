#include "core/LibraryFile.h"

#include "core/ContentChecksum.h"
#include "core/LibraryFileMoments.h"
#include "core/ParallelBlocks.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {
namespace {

// Below this many texts to encode, starting threads costs more than it saves.
constexpr qsizetype kParallelEncodingFrom = 4096;
constexpr std::size_t kEncodingBlock = 512;

// Matches no file: a commit after it reads the file again first.
const FileStamp kNoFilesStamp{.size = -1};

// The same file with the same bytes, as far as its status tells: a rename moves only its
// status change time, a write its size or modification time.
bool isSameWrite(const FileStamp &a, const FileStamp &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

bool isSameFile(const FileDescriptor &a, const FileDescriptor &b)
{
    const std::optional<FileStamp> first = FileStamp::of(a);
    const std::optional<FileStamp> second = FileStamp::of(b);
    return first && second && first->device == second->device && first->inode == second->inode;
}

// Puts what the path held before the new file back in its place. Whoever holds the library
// now may have read the new file already and built on it: a file written since stays.
void putBack(ReplacementFile &replacement)
{
    try {
        if (replacement.swap() == ReplacementFile::Swap::Swapped &&
            !isSameFile(replacement.openSwappedOut(), replacement.file()))
            replacement.swap();
    } catch (const std::system_error &) {
        // Where it cannot go back, the new file stays, and the change with it.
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

// Writes the list's items one after another, copying each stretch of texts that lie one
// after another in the old file at once, and keeps where each lands in the new one.
class ItemListWriter {
public:
    ItemListWriter(FilePieceWriter &writer, int from, qint64 at, qsizetype count)
        : m_writer(writer), m_from(from), m_at(at)
    {
        m_spans.reserve(count);
    }

    void write(const QByteArray &text)
    {
        copyRun();
        separate();
        m_writer.write(text);
        m_spans.append(ItemTextSpan{m_at, text.size()});
        m_at += text.size();
    }

    void copy(const ItemTextSpan &span)
    {
        // Texts one comma apart lie next to each other in the list, as they will again.
        if (m_run.length > 0 && span.offset == m_run.offset + m_run.length + 1) {
            m_at += 1;
        } else {
            copyRun();
            separate();
            m_run.offset = span.offset;
        }
        m_spans.append(ItemTextSpan{m_at, span.length});
        m_at += span.length;
        m_run.length = span.offset + span.length - m_run.offset;
    }

    QList<ItemTextSpan> finish()
    {
        copyRun();
        return std::move(m_spans);
    }

private:
    void separate()
    {
        if (!m_spans.isEmpty()) {
            m_writer.write(",");
            m_at += 1;
        }
    }

    void copyRun()
    {
        if (m_run.length > 0)
            m_writer.copy(m_from, m_run.offset, m_run.length);
        m_run = {};
    }

    FilePieceWriter &m_writer;
    const int m_from;
    qint64 m_at;
    ItemTextSpan m_run;
    QList<ItemTextSpan> m_spans;
};

} // namespace

bool LibraryFile::ItemTexts::unchanged() const
{
    const std::optional<FileStamp> now = FileStamp::of(file);
    return file.isOpen() && now && *now == stamp;
}

LibraryFile LibraryFile::none()
{
    LibraryFile file;
    file.m_onDisk = OnDisk::Nothing;
    return file;
}

LibraryFile LibraryFile::read(QByteArray contents, FileDescriptor from, const std::optional<FileStamp> &before,
                              const CancellationToken &cancellation)
{
    LibraryFile file;
    bool whole = false;
    if (from.isOpen()) {
        file.m_onDisk = OnDisk::File;
        const std::optional<FileStamp> after = FileStamp::of(from);
        whole = before && after && *before == *after && after->size == contents.size();
        file.m_stamp = whole ? *after : kNoFilesStamp;
        if (whole)
            file.m_checksum = contentChecksum(contents);
    }
    QList<ItemTextSpan> spans;
    file.m_snapshot = readLibraryFile(std::move(contents), whole ? &spans : nullptr, cancellation);
    if (whole && !spans.isEmpty())
        file.m_texts = ItemTexts{std::move(from), file.m_stamp, std::move(spans), false};
    return file;
}

LibraryChange LibraryFile::change() const
{
    LibraryChange change;
    change.collections = m_snapshot.collections;
    change.favoritesID = m_snapshot.favoritesID;
    return change;
}

void LibraryFile::commit(const LibraryChange &change, const QString &path, const std::function<void()> &stillHeld)
{
    Q_ASSERT(std::is_sorted(change.removed.cbegin(), change.removed.cend()));
    QList<ItemTextSpan> spans;
    std::unique_ptr<ReplacementFile> replacement;
    std::optional<std::uint32_t> checksum;
    std::optional<FileStamp> placed;
    try {
        replacement = writeChange(change, path, spans);
        // What the new file holds, to tell later whether it still does.
        checksum = contentChecksum(replacement->file());
        if (!checksum)
            throwErrno(QStringLiteral("cannot read back the new library file"));
        requireUnchangedAt(path);
        // Looked at only once the new file exists: a copy that takes the library over after
        // this look removes it with every pending write's new file, so that the rename, however
        // late it comes, fails rather than putting it over what that copy writes.
        if (stillHeld)
            stillHeld();
        // Taken before the new file is in place, so that it describes exactly what was written.
        const std::optional<FileStamp> written = FileStamp::of(replacement->file());
        passLibraryFileMoment(LibraryFileMoment::Checked);
        const bool keptWhatWasThere = placeUnlessTaken(*replacement, stillHeld);
        passLibraryFileMoment(LibraryFileMoment::Replaced);
        // Another program that wrote into the file once it was in place leaves it in another
        // state than it was written in; what it holds then is to be read again.
        placed = FileStamp::of(replacement->file());
        if (!written || !placed || !isSameWrite(*written, *placed))
            throw LibraryFileChanged();
        if (stillHeld)
            keepOnlyIfStillHeld(*replacement, keptWhatWasThere, stillHeld);
    } catch (const LibraryFileChanged &) {
        // Read again by the next edit, also where the file's status looks as it was.
        forgetLastSeen();
        throw;
    }
    replacement->flushFolder();
    m_onDisk = OnDisk::File;
    m_stamp = *placed;
    m_checksum = checksum;
    m_texts = ItemTexts{replacement->takeFile(), *placed, std::move(spans), true};

    // In place, so that the list is copied only when a snapshot handed out still shares it.
    for (const auto &[position, item] : change.replaced)
        m_snapshot.items[position] = item;
    removePositions(m_snapshot.items, change.removed);
    for (qsizetype i = change.added.size() - 1; i >= 0; --i)
        m_snapshot.items.prepend(change.added[i]);
    m_snapshot.collections = change.collections;
    m_snapshot.favoritesID = change.favoritesID;
}

void LibraryFile::forgetFileOnDisk()
{
    m_onDisk = OnDisk::Unknown;
    m_texts = {};
    m_checksum.reset();
}

void LibraryFile::forgetLastSeen()
{
    m_stamp = kNoFilesStamp;
    m_texts = {};
    m_checksum.reset();
}

std::unique_ptr<ReplacementFile> LibraryFile::writeChange(const LibraryChange &change, const QString &path,
                                                          QList<ItemTextSpan> &spans) const
{
    QList<QByteArray> addedTexts;
    for (const SavedItem &item : change.added)
        addedTexts.append(item.toJsonText());
    std::map<qsizetype, QByteArray> replacedTexts;
    for (const auto &[position, item] : change.replaced)
        replacedTexts.emplace(position, item.toJsonText());
    const bool copying = m_texts.unchanged() && m_texts.spans.size() == m_snapshot.items.size();
    if (copying)
        passLibraryFileMoment(LibraryFileMoment::Copying);
    try {
        const QList<QByteArray> keptTexts = textsToWrite(change, copying);
        // Outside the writing, since the writer may hold on to the pieces until it ends.
        const LibrarySnapshot::FileFrame frame = LibrarySnapshot::fileFrame(
            change.collections, change.favoritesID, m_snapshot.version, m_snapshot.newerMembers);
        auto replacement = std::make_unique<ReplacementFile>(path, [&](FilePieceWriter &writer) {
            spans = writeAfter(writer, frame, change, addedTexts, replacedTexts, keptTexts);
        });
        // The spans say where the texts lay only while the file holds the bytes they were
        // found in: a rewrite of the same size within one tick of the file system's clock
        // leaves its status as it was, so the bytes themselves tell.
        if (copying && !holdsLastSeenBytes(m_texts.file))
            throw LibraryFileChanged();
        return replacement;
    } catch (const std::system_error &) {
        // Copying from a file that another program changes meanwhile fails partway.
        if ((copying && !m_texts.unchanged()) || !isUnchangedAt(path))
            throw LibraryFileChanged();
        throw;
    }
}

bool LibraryFile::place(ReplacementFile &replacement) const
{
    switch (m_onDisk) {
    case OnDisk::Unknown: replacement.replace(); return false;
    case OnDisk::Nothing:
        if (!replacement.placeWhereNothingIs())
            throw LibraryFileChanged();
        return false;
    case OnDisk::File: break;
    }
    switch (replacement.swap()) {
    case ReplacementFile::Swap::PathIsEmpty: throw LibraryFileRemoved();
    // Where names can be neither swapped nor linked, the check and the lock between copies
    // are all there is.
    case ReplacementFile::Swap::Unsupported: replacement.replace(); return false;
    case ReplacementFile::Swap::Swapped: break;
    }
    bool lastSeen = false;
    try {
        lastSeen = isLastSeen(replacement.openSwappedOut());
    } catch (const std::system_error &) {
    }
    if (lastSeen)
        return true;
    // Another program put its file there after the check: it goes back in place, to be read
    // and built on, rather than being removed with the temporary name.
    if (replacement.swap() != ReplacementFile::Swap::Swapped)
        replacement.replace();
    throw LibraryFileChanged();
}

bool LibraryFile::placeUnlessTaken(ReplacementFile &replacement, const std::function<void()> &stillHeld) const
{
    try {
        return place(replacement);
    } catch (const std::system_error &) {
        // A copy that took the library over meanwhile removes the new file of a commit it
        // may have stalled: the rename then fails, and the copy that made it is told why.
        if (stillHeld)
            stillHeld();
        throw;
    }
}

void LibraryFile::keepOnlyIfStillHeld(ReplacementFile &replacement, bool keptWhatWasThere,
                                      const std::function<void()> &stillHeld)
{
    try {
        stillHeld();
    } catch (...) {
        forgetLastSeen();
        if (keptWhatWasThere)
            putBack(replacement);
        throw;
    }
}

bool LibraryFile::isLastSeen(const FileDescriptor &file) const
{
    const std::optional<FileStamp> stamp = FileStamp::of(file);
    return stamp && isSameWrite(*stamp, m_stamp) && holdsLastSeenBytes(file);
}

bool LibraryFile::holdsLastSeenBytes(const FileDescriptor &file) const
{
    return !m_checksum || contentChecksum(file) == m_checksum;
}

void LibraryFile::requireUnchangedAt(const QString &path) const
{
    if (!isUnchangedAt(path))
        throw LibraryFileChanged();
}

bool LibraryFile::isUnchangedAt(const QString &path) const
{
    if (m_onDisk == OnDisk::Unknown)
        return true;
    const std::optional<FileStamp> now = FileStamp::at(path);
    return m_onDisk == OnDisk::Nothing ? !now : now && *now == m_stamp;
}

QByteArray LibraryFile::contents() const
{
    return m_snapshot.toJson();
}

// Only the first commit after reading a file has texts to check or encode: a text in
// another form (spacing, key order, number forms, unknown keys) must be written as a whole
// re-encode would write it, and telling that it is not costs the encoding itself. There can
// be as many as items: measured on 100,000, one core takes 350 ms to encode them and six
// 60 ms, so every core takes blocks of them, each block's texts read from the file at once.
QList<QByteArray> LibraryFile::textsToWrite(const LibraryChange &change, bool copying) const
{
    if (copying && m_texts.encodedHere)
        return {};
    const auto kept = [&](qsizetype i) {
        return !change.replaced.contains(i) && !std::binary_search(change.removed.cbegin(), change.removed.cend(), i);
    };
    const qsizetype count = m_snapshot.items.size();
    QList<QByteArray> texts(count);
    const SavedItem *const items = m_snapshot.items.constData();
    QByteArray *const places = texts.data();
    const std::size_t threads = count < kParallelEncodingFrom ? 1 : kEveryCore;
    inParallelBlocks(std::size_t(count), kEncodingBlock, threads, [&](qsizetype begin, qsizetype end) {
        const QByteArray onDisk = copying ? readStretch(begin, end) : QByteArray();
        const qint64 from = copying ? m_texts.spans[begin].offset : 0;
        for (qsizetype i = begin; i < end; ++i) {
            if (!kept(i))
                continue;
            QByteArray text = items[i].toJsonText();
            const ItemTextSpan &span = copying ? m_texts.spans[i] : ItemTextSpan{};
            if (!copying || QByteArrayView(onDisk).sliced(span.offset - from, span.length) != text)
                places[i] = std::move(text);
        }
    });
    return texts;
}

// The file's text from the start of item `begin`'s to the end of item `end - 1`'s.
QByteArray LibraryFile::readStretch(qsizetype begin, qsizetype end) const
{
    const qint64 from = m_texts.spans[begin].offset;
    const qint64 length = m_texts.spans[end - 1].offset + m_texts.spans[end - 1].length - from;
    QByteArray stretch(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_texts.file.get(), stretch.data() + done, std::size_t(length - done), from + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwErrno(QStringLiteral("cannot read the library file"));
        if (got == 0)
            throw std::system_error(std::make_error_code(std::errc::io_error), "the library file ended early");
        done += got;
    }
    return stretch;
}

QList<ItemTextSpan> LibraryFile::writeAfter(FilePieceWriter &writer, const LibrarySnapshot::FileFrame &frame,
                                            const LibraryChange &change, const QList<QByteArray> &addedTexts,
                                            const std::map<qsizetype, QByteArray> &replacedTexts,
                                            const QList<QByteArray> &keptTexts) const
{
    writer.write(frame.head);
    const qsizetype count = m_snapshot.items.size();
    ItemListWriter items(writer, m_texts.file.get(), frame.head.size(),
                         addedTexts.size() + count - change.removed.size());
    for (const QByteArray &text : addedTexts)
        items.write(text);
    auto removed = change.removed.cbegin();
    auto replaced = replacedTexts.cbegin();
    for (qsizetype i = 0; i < count; ++i) {
        while (replaced != replacedTexts.cend() && replaced->first < i)
            ++replaced;
        if (removed != change.removed.cend() && *removed == i)
            ++removed;
        else if (replaced != replacedTexts.cend() && replaced->first == i)
            items.write(replaced->second);
        else if (keptTexts.isEmpty() || keptTexts[i].isNull())
            items.copy(m_texts.spans[i]);
        else
            items.write(keptTexts[i]);
    }
    QList<ItemTextSpan> spans = items.finish();
    writer.write(frame.tail);
    return spans;
}

} // namespace stashwick
