// The mascot's sprite sheets: one PNG per clip, frames in a grid of 8 columns of equal cells,
// drawn at scale 1 or 3, and the two ways of cutting them into frames: small frames for the
// tray icon and whole cells for the save sheet's stage. Both loaders read and decode files;
// callers run them off the GUI thread.
#pragma once

#include "menubar/TibbitClip.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace stashwick {

class ResourceLocator;

namespace tibbit {

inline constexpr int kSheetColumns = 8;
// A scale-1 cell; a scale-3 sheet has cells three times as wide and high.
inline constexpr int kCellWidth = 96;
inline constexpr int kCellHeight = 104;
// The click sound that goes with the stage's tap reactions.
inline const QString kTapSoundFileName = QStringLiteral("tibbit-tap.wav");

// "tibbit-" + the raw value + ".png".
QString sheetFileName(TibbitClip clip);
int sheetScale(TibbitClip clip);
int sheetRows(TibbitClip clip);
QSize cellSize(TibbitClip clip);
QSize sheetSize(TibbitClip clip);

// The tray icon's frames: each 42 x 41 pixels drawn at two pixels per point, cut from the
// cell's visible part of a sheet decoded at a sixth (scale 3) or half (scale 1) of its size.
// Nothing when the sheet is missing, unreadable or not exactly its size, or when `stopped`
// answers true before the sheet is read: it is asked as the sheet is read.
std::optional<std::vector<QImage>> loadMenuBarFrames(
    TibbitClip clip, const ResourceLocator &resources, const std::function<bool()> &stopped = [] { return false; });

} // namespace tibbit

// Whole-cell frames at full resolution, for the save sheet's stage.
class TibbitFrames {
public:
    class LoadError : public std::runtime_error {
    public:
        enum class Kind { Missing, Unreadable, WrongSize };
        LoadError(Kind kind, QString fileName);
        Kind kind() const { return m_kind; }
        const QString &fileName() const { return m_fileName; }

    private:
        Kind m_kind;
        QString m_fileName;
    };

    // Exactly frameCount frames, in frame order; throws LoadError.
    static std::vector<QImage> load(TibbitClip clip, const ResourceLocator &resources);

    TibbitFrames() = delete;
};

} // namespace stashwick
