/*
 * Maps each type role to one of the shell's fonts, setting a heavier weight on titles, badges and
 * section headers while leaving the font's size to ShellStyle.
 */
#include "library/LibraryStyle.h"

#include "views/ShellStyle.h"

namespace stashwick::LibraryStyle {

QFont font(Role role)
{
    using Shell = ShellStyle::Role;
    QFont font;
    switch (role) {
    case Role::TileTitle:
        font = ShellStyle::font(Shell::Callout);
        font.setWeight(QFont::DemiBold);
        return font;
    case Role::TileCaption:
    case Role::RowDetail:
    case Role::PaneSubtitle: return ShellStyle::font(Shell::Caption);
    case Role::Badge:
        font = ShellStyle::font(Shell::Caption);
        font.setWeight(QFont::DemiBold);
        return font;
    case Role::CountBadge:
        font = ShellStyle::font(Shell::Caption);
        font.setWeight(QFont::Bold);
        return font;
    case Role::PaneTitle:
    case Role::EmptyLabel:
        font = ShellStyle::font(Shell::Title);
        font.setWeight(QFont::Bold);
        return font;
    case Role::SectionHeader:
        font = ShellStyle::font(Shell::Caption);
        font.setWeight(QFont::DemiBold);
        return font;
    case Role::RowTitle:
    // These roles leave the switch for the plain body font below, which also answers for a value
    // outside the enumerators, so every path returns a font.
    case Role::EmptyDescription: break;
    }
    return ShellStyle::font(Shell::Body);
}

} // namespace stashwick::LibraryStyle
