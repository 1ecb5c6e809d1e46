// The save sheet's type roles and spacings, in one place.
#pragma once

#include <QFont>

namespace stashwick::SheetStyle {

enum class Role { Title, Body, BodySemibold, Callout };

QFont font(Role role);

// Fixed sizes of the sheet and its parts, in pixels.
inline constexpr int kSheetWidth = 460;
inline constexpr int kSheetPadding = 24;
inline constexpr int kSheetSpacing = 18;
inline constexpr int kEntrySpacing = 10;
inline constexpr int kReadySpacing = 16;
inline constexpr int kSaveRowSpacing = 6;
inline constexpr int kSavingSpacing = 14;
inline constexpr int kSavedSpacing = 14;
inline constexpr int kFailedSpacing = 10;
inline constexpr int kPreviewSpacing = 14;
inline constexpr int kPreviewTextSpacing = 4;
inline constexpr int kCoverWidth = 81;
inline constexpr int kCoverHeight = 108;
inline constexpr int kCoverRadius = 16;
inline constexpr int kStageMinimumHeight = 120;

} // namespace stashwick::SheetStyle
