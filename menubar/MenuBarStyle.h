// The panel's type roles: one table, so that sizes and weights are not scattered.
#pragma once

#include <QFont>

class QWidget;

namespace stashwick::menubar_style {

enum class Role { Headline, Callout, CalloutSemibold, Caption, CaptionSemibold };

QFont font(Role role);
void apply(QWidget *widget, Role role);

inline constexpr int kPanelWidth = 340;
inline constexpr int kPanelInset = 16;
inline constexpr int kPanelSpacing = 14;
inline constexpr int kCardSpacing = 12;
inline constexpr int kThumbnailSize = 44;

} // namespace stashwick::menubar_style
