/*
 * Derives the sheet's fonts from the shell's, so a change to the shell's fonts carries over to the
 * sheet.
 */
#include "menubar/SheetStyle.h"

#include "views/ShellStyle.h"

namespace stashwick::SheetStyle {

QFont font(Role role)
{
    switch (role) {
    case Role::Title: {
        QFont title = ShellStyle::font(ShellStyle::Role::Body);
        // Scaling needs a body font sized in points; for one sized in pixels, pointSizeF() is -1.
        title.setPointSizeF(title.pointSizeF() * 1.55);
        title.setWeight(QFont::DemiBold);
        return title;
    }
    case Role::Body: return ShellStyle::font(ShellStyle::Role::Body);
    case Role::BodySemibold: {
        QFont body = ShellStyle::font(ShellStyle::Role::Body);
        body.setWeight(QFont::DemiBold);
        return body;
    }
    case Role::Callout: return ShellStyle::font(ShellStyle::Role::Callout);
    }
    return ShellStyle::font(ShellStyle::Role::Body);
}

} // namespace stashwick::SheetStyle
