// The library window's type roles and the sizes its views are drawn at.
#pragma once

#include <QFont>
#include <QSize>

namespace stashwick::LibraryStyle {

enum class Role {
    TileTitle,
    TileCaption,
    Badge,
    CountBadge,
    PaneTitle,
    PaneSubtitle,
    RowTitle,
    RowDetail,
    EmptyLabel,
    EmptyDescription,
    SectionHeader
};

QFont font(Role role);

inline constexpr QSize kMinimumWindowSize{760, 500};
inline constexpr QSize kIdealWindowSize{1040, 700};
inline constexpr int kSidebarMinimumWidth = 190;
inline constexpr int kSidebarIdealWidth = 220;

inline constexpr int kGridPadding = 16;
inline constexpr int kGridSpacing = 14;
inline constexpr double kPosterAspect = 0.75; // width : height
inline constexpr int kTileGap = 6;            // between the poster and the texts
inline constexpr double kTileRadius = 16;
inline constexpr int kBadgeInset = 8;

inline constexpr QSize kDragPreviewSize{96, 128};
inline constexpr double kDragPreviewRadius = 10;

inline constexpr int kHistoryThumbnail = 44;
inline constexpr double kHistoryThumbnailRadius = 8;
inline constexpr int kHistoryRowSpacing = 12;

} // namespace stashwick::LibraryStyle
