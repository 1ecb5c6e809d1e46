// The tray frames of the clips read so far, each clip's kept packed. Reading a clip's frames
// from its sheet decodes the whole sheet, a tenth of a second of processor time for a sheet
// drawn at scale 3, and a resting mascot starts a clip every few seconds; a clip read before
// unpacks in a millisecond or two. Packed, the frames of every clip take a small part of what
// they take unpacked, so the mascot still holds the frames of only the clip on show, and the
// sheets can all be read once, early, rather than one by one as the idle mascot first plays
// each clip. Each clip's first frame is also kept unpacked: a resting mascot in the tray shows
// only first frames, and unpacking a whole clip for one of them cost more than all else an
// idle minute does.
#pragma once

#include "menubar/TibbitClip.h"
#include "platform/ResourceLocator.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace stashwick {

class TrayFrameStore {
public:
    explicit TrayFrameStore(ResourceLocator resources);

    // The clip's tray frames, as tibbit::loadMenuBarFrames gives them, or the first of them
    // alone; nothing when its sheet does not read, which is tried again at the next call.
    // Called off the GUI thread, from any number of threads.
    std::optional<std::vector<QImage>> frames(TibbitClip clip, ClipFrames wanted = ClipFrames::All);
    // The clip's frames when its sheet has been read before, unpacked from what was kept (the
    // first frame alone is handed out as kept, the same picture each time); nothing otherwise,
    // and the sheet is not read: quick enough for the GUI thread.
    std::optional<std::vector<QImage>> kept(TibbitClip clip, ClipFrames wanted = ClipFrames::All);
    // Reads and keeps the clips not read yet, one after another, on the calling thread, until
    // `stopped` answers true, which ends the sheet being read too.
    void readAhead(
        std::span<const TibbitClip> clips, const std::function<bool()> &stopped = [] { return false; });

private:
    // Frames of one size and format, their pixel rows one after the other, compressed.
    struct Packed {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        qreal pixelRatio = 1;
        std::size_t count = 0;
        QByteArray rows;
        QImage first;
    };

    // The clip's frames read from its sheet, kept packed; nothing when the sheet does not read
    // or `stopped` answers true while it is read.
    std::optional<std::vector<QImage>> read(
        TibbitClip clip, const std::function<bool()> &stopped = [] { return false; });
    bool holds(TibbitClip clip);
    static Packed pack(const std::vector<QImage> &frames);
    static std::vector<QImage> unpack(const Packed &packed);

    const ResourceLocator m_resources;
    std::mutex m_mutex;
    std::map<TibbitClip, Packed> m_packed;
};

} // namespace stashwick
