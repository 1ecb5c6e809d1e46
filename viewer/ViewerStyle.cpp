/*
 * Derives the viewer's fonts from the application's own, scaled by role, so they follow its family
 * and size.
 */
#include "viewer/ViewerStyle.h"

#include <QApplication>

namespace stashwick::ViewerStyle {

QFont font(Role role)
{
    QFont font = QApplication::font();
    // A font sized in pixels reports -1 points; 10 then stands in, which makes a Heading 14
    // points.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    auto sized = [&font, body](qreal scale, QFont::Weight weight) {
        font.setPointSizeF(body * scale);
        font.setWeight(weight);
        return font;
    };
    switch (role) {
    case Role::Heading: return sized(1.4, QFont::DemiBold);
    case Role::Section: return sized(1.05, QFont::DemiBold);
    case Role::Callout: return sized(0.95, QFont::Normal);
    case Role::Caption: return sized(0.85, QFont::Normal);
    case Role::CaptionBold: return sized(0.85, QFont::DemiBold);
    case Role::Cue: return sized(1.4, QFont::Medium);
    case Role::Chevron: return sized(1.7, QFont::DemiBold);
    }
    // Reached only by a value that is none of the roles.
    return font;
}

} // namespace stashwick::ViewerStyle
