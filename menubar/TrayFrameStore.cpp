/*
 * Serves frames from a map of compressed clips and falls back to decoding the sheet, storing what
 * it decoded on the way out. The mutex guards the map alone: decoding and compressing run outside
 * it, so a slow read doesn't hold up a caller asking for a clip already kept. Two threads may
 * therefore decode the same clip at once, and the later result replaces the earlier.
 */
#include "menubar/TrayFrameStore.h"

#include "menubar/TibbitSheet.h"

#include <cstring>

namespace stashwick {

TrayFrameStore::TrayFrameStore(ResourceLocator resources) : m_resources(std::move(resources)) {}

std::optional<std::vector<QImage>> TrayFrameStore::frames(TibbitClip clip, ClipFrames wanted)
{
    if (auto frames = kept(clip, wanted))
        return frames;
    auto frames = read(clip);
    // The whole clip has been read and stored by now; just the caller's copy is cut short.
    if (frames && wanted == ClipFrames::FirstOnly)
        frames->resize(std::min<std::size_t>(frames->size(), 1));
    return frames;
}

std::optional<std::vector<QImage>> TrayFrameStore::kept(TibbitClip clip, ClipFrames wanted)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_packed.find(clip);
    if (found == m_packed.end())
        return std::nullopt;
    if (wanted == ClipFrames::FirstOnly)
        return std::vector{found->second.first};
    // Unpacked under the lock, since another thread's read() could replace this entry meanwhile.
    return unpack(found->second);
}

void TrayFrameStore::readAhead(std::span<const TibbitClip> clips, const std::function<bool()> &stopped)
{
    for (const TibbitClip clip : clips)
        if (!stopped() && !holds(clip))
            read(clip, stopped);
}

std::optional<std::vector<QImage>> TrayFrameStore::read(TibbitClip clip, const std::function<bool()> &stopped)
{
    auto frames = tibbit::loadMenuBarFrames(clip, m_resources, stopped);
    // Failures aren't stored, so the next call tries the sheet again; pack() also needs at least
    // one frame.
    if (!frames || frames->empty())
        return frames;
    Packed packed = pack(*frames);
    const std::lock_guard lock(m_mutex);
    m_packed.insert_or_assign(clip, std::move(packed));
    return frames;
}

bool TrayFrameStore::holds(TibbitClip clip)
{
    const std::lock_guard lock(m_mutex);
    return m_packed.contains(clip);
}

TrayFrameStore::Packed TrayFrameStore::pack(const std::vector<QImage> &frames)
{
    const QImage &first = frames.front();
    Packed packed{first.size(), first.format(), first.devicePixelRatio(), frames.size(), {}, first};
    // Pixel bytes without any padding at the row's end: 42 pixels of 32 bits make 168. All frames
    // must share the first one's size and format.
    const qsizetype rowBytes = first.width() * first.depth() / 8;
    QByteArray rows;
    rows.reserve(rowBytes * first.height() * qsizetype(frames.size()));
    for (const QImage &frame : frames)
        for (int y = 0; y < frame.height(); ++y)
            rows.append(reinterpret_cast<const char *>(frame.constScanLine(y)), rowBytes);
    packed.rows = qCompress(rows);
    return packed;
}

std::vector<QImage> TrayFrameStore::unpack(const Packed &packed)
{
    const QByteArray rows = qUncompress(packed.rows);
    std::vector<QImage> frames;
    frames.reserve(packed.count);
    const char *next = rows.constData();
    for (std::size_t i = 0; i < packed.count; ++i) {
        QImage frame(packed.size, packed.format);
        // Must match the row length used in pack(), or every later row would be read from the
        // wrong place.
        const qsizetype rowBytes = frame.width() * frame.depth() / 8;
        for (int y = 0; y < frame.height(); ++y, next += rowBytes)
            std::memcpy(frame.scanLine(y), next, std::size_t(rowBytes));
        // The pixel rows don't carry the ratio; without it a frame would be drawn at twice its
        // size.
        frame.setDevicePixelRatio(packed.pixelRatio);
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace stashwick
