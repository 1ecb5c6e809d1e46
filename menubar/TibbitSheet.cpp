#include "menubar/TibbitSheet.h"

#include "platform/ResourceLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRect>

namespace stashwick {

namespace tibbit {

namespace {

// Every correct sheet reduces to cells of this size for the tray.
constexpr int kReducedCellWidth = 48;
constexpr int kReducedCellHeight = 52;
// The part of a reduced cell the tray shows: the cell's margins stay unseen there.
constexpr QRect kMenuBarInner(4, 3, 42, 41);
constexpr qreal kMenuBarPixelsPerPoint = 2;

int menuBarDivisor(TibbitClip clip)
{
    return 2 * sheetScale(clip);
}

// The size a thumbnail decode gives when its larger side is `largest` pixels.
QSize thumbnailSize(QSize full, int largest)
{
    if (full.width() >= full.height())
        return {largest, qRound(qreal(full.height()) * largest / full.width())};
    return {qRound(qreal(full.width()) * largest / full.height()), largest};
}

// The sheets are PNG files of our own: told so, the reader goes straight to its own PNG
// decoder, where one left to guess would first load every image-format plugin to ask each.
void readAsPng(QImageReader &reader)
{
    reader.setFormat(QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
}

// A sheet's file that gives no more bytes once `stopped` answers true. The decoder asks for the
// sheet a block at a time as it goes, so a reading no one waits for any more fails within a block
// instead of decoding the rest of a sheet, a tenth of a second of processor time at scale 3 and
// seconds on a computer busy enough to give the program a sliver of a core, which a quit would
// wait for.
class StoppableFile : public QFile {
public:
    StoppableFile(const QString &path, const std::function<bool()> &stopped) : QFile(path), m_stopped(stopped) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override { return m_stopped() ? -1 : QFile::readData(data, maxSize); }

private:
    const std::function<bool()> &m_stopped;
};

std::optional<QString> existingFile(TibbitClip clip, const ResourceLocator &resources)
{
    const QString path = resources.path(sheetFileName(clip));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace

QString sheetFileName(TibbitClip clip)
{
    return QStringLiteral("tibbit-") + rawValue(clip) + QStringLiteral(".png");
}

int sheetScale(TibbitClip clip)
{
    switch (clip) {
    case TibbitClip::Save:
    case TibbitClip::Failure:
    case TibbitClip::TapJump:
    case TibbitClip::TapSurprise:
    case TibbitClip::FootTap:
    case TibbitClip::Thinking:
    case TibbitClip::Stretch: return 3;
    default: return 1;
    }
}

int sheetRows(TibbitClip clip)
{
    return (frameCount(clip) + kSheetColumns - 1) / kSheetColumns;
}

QSize cellSize(TibbitClip clip)
{
    return QSize(kCellWidth, kCellHeight) * sheetScale(clip);
}

QSize sheetSize(TibbitClip clip)
{
    const QSize cell = cellSize(clip);
    return {cell.width() * kSheetColumns, cell.height() * sheetRows(clip)};
}

std::optional<std::vector<QImage>> loadMenuBarFrames(TibbitClip clip, const ResourceLocator &resources,
                                                     const std::function<bool()> &stopped)
{
    const std::optional<QString> path = existingFile(clip, resources);
    if (!path)
        return std::nullopt;
    StoppableFile file(*path, stopped);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&file);
    readAsPng(reader);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return std::nullopt;
    const int largest = std::max(full.width(), full.height()) / menuBarDivisor(clip);
    if (largest < 1)
        return std::nullopt;
    // The reader reduces the sheet row by row as it decodes, so the sheet is never held at its
    // own size: a scale-3 sheet would take 35 MB for a moment, and the allocator keeps such
    // moments long after.
    reader.setScaledSize(thumbnailSize(full, largest));
    const QImage reduced = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (reduced.size() != QSize(kReducedCellWidth * kSheetColumns, kReducedCellHeight * sheetRows(clip)))
        return std::nullopt;

    std::vector<QImage> frames;
    frames.reserve(frameCount(clip));
    for (int i = 0; i < frameCount(clip); ++i) {
        const QPoint cell((i % kSheetColumns) * kReducedCellWidth, (i / kSheetColumns) * kReducedCellHeight);
        QImage frame = reduced.copy(kMenuBarInner.translated(cell));
        if (frame.isNull())
            return std::nullopt;
        frame.setDevicePixelRatio(kMenuBarPixelsPerPoint);
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace tibbit

TibbitFrames::LoadError::LoadError(Kind kind, QString fileName)
    : std::runtime_error("cannot load the mascot sheet " + fileName.toStdString()), m_kind(kind),
      m_fileName(std::move(fileName))
{
}

std::vector<QImage> TibbitFrames::load(TibbitClip clip, const ResourceLocator &resources)
{
    const QString name = tibbit::sheetFileName(clip);
    const std::optional<QString> path = tibbit::existingFile(clip, resources);
    if (!path)
        throw LoadError(LoadError::Kind::Missing, name);
    QImageReader reader(*path);
    tibbit::readAsPng(reader);
    const QImage sheet = reader.read();
    if (sheet.isNull())
        throw LoadError(LoadError::Kind::Unreadable, name);
    const QSize cell = tibbit::cellSize(clip);
    // The width is compared first.
    if (sheet.width() != tibbit::kSheetColumns * cell.width())
        throw LoadError(LoadError::Kind::WrongSize, name);
    if (sheet.height() != tibbit::sheetRows(clip) * cell.height())
        throw LoadError(LoadError::Kind::WrongSize, name);

    std::vector<QImage> frames;
    frames.reserve(tibbit::frameCount(clip));
    for (int i = 0; i < tibbit::frameCount(clip); ++i) {
        const QRect rect(
            QPoint((i % tibbit::kSheetColumns) * cell.width(), (i / tibbit::kSheetColumns) * cell.height()), cell);
        QImage frame = sheet.copy(rect);
        if (frame.isNull())
            throw LoadError(LoadError::Kind::Unreadable, name);
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace stashwick
