// The shell's type roles and the one way its views colour a text.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace stashwick::ShellStyle {

enum class Role { Body, Callout, Caption, Title };

QFont font(Role role);
void setTextColour(QWidget *widget, const QColor &colour);
// The dark colour scheme every window is drawn in.
void applyDarkAppearance();

} // namespace stashwick::ShellStyle
