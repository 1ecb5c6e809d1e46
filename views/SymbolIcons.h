// The symbols the windows show ("play.fill", "folder", "chevron.left" ...), each drawn by the
// program in one line style: a symbol looks the same on every desktop, whatever icon theme
// it has or lacks. A window can only name a symbol this table draws.
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace stashwick {

enum class Symbol {
    SquareGrid2x2,
    PlayRectangle,
    PlayFill,
    PauseFill,
    PhotoOnRectangle,
    Waveform,
    Folder,
    FolderFill,
    FolderBadgePlus,
    FolderBadgeMinus,
    FolderBadgeQuestionmark,
    Plus,
    Clock,
    ClockArrowCirclepath,
    CalendarBadgeClock,
    Externaldrive,
    Person,
    ArrowUpArrowDown,
    Trash,
    Link,
    ExclamationmarkTriangle,
    Line3HorizontalDecreaseCircle,
    SquareAndArrowDown,
    SquareAndArrowUp,
    ArrowDownCircle,
    CheckmarkCircle,
    HandRaised,
    Gearshape,
    InfoCircle,
    Power,
    DocOnClipboard,
    ChevronLeft,
    ChevronRight,
    ChevronUp,
    ChevronDown,
    Heart,
    BubbleRight,
    ArrowUpLeftAndArrowDownRight,
    XmarkCircle,
    PictureInPictureEnter,
    PictureInPictureExit,
};

// Every symbol in the table, in its order.
QList<Symbol> allSymbols();
// The symbol's dotted name ("chevron.left"), for object names and messages.
QString symbolName(Symbol symbol);
// The drawing in the text colour; made once per symbol and colour of the appearance.
QIcon symbolIcon(Symbol symbol);
// The drawing in the colour; a disabled icon is the colour dimmed.
QIcon symbolIcon(Symbol symbol, const QColor &colour);
// Gives the field's clear button (and the one inside a shortcut recorder) the drawn
// "xmark.circle" in place of the style's picture; the button must be enabled first.
void useDrawnClearButton(QWidget &field);

} // namespace stashwick
