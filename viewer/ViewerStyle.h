// The viewer's type roles and the sizes it is laid out with.
#pragma once

#include <QFont>

class QWidget;

namespace stashwick::ViewerStyle {

enum class Role {
    Heading,     // a panel's or sheet's title: third-level title, semibold
    Section,     // a section's name ("Subtitles")
    Callout,     // the caption of an item
    Caption,     // small print: dates, phase texts, notes
    CaptionBold, // counts and the slide counter
    Cue,         // a subtitle over the video: third-level title, medium
    Chevron,     // the carousel's chevrons: second-level title, semibold
};

QFont font(Role role);

inline constexpr int kDetailsWidth = 300;
inline constexpr int kLanguageSheetWidth = 400;
inline constexpr int kTranscriptSheetWidth = 480;
inline constexpr int kTranscriptMinHeight = 200;
inline constexpr int kTranscriptMaxHeight = 420;
inline constexpr int kSubtitleBottomGap = 64;
inline constexpr int kSubtitleSideMargin = 40;
inline constexpr int kSoundPosterSize = 360;
inline constexpr int kSoundPlayerWidth = 480;

} // namespace stashwick::ViewerStyle
