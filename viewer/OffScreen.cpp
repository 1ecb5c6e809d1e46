#include "viewer/OffScreen.h"

#include <QWidget>

namespace stashwick {

void takeOffScreen(QWidget &widget)
{
    QWidget *window = widget.window();
    // Its place is painted even when a parent hid it already: what now shows there, as
    // another page of a stack, waits for the same paint.
    const QRect covered(widget.mapTo(window, QPoint(0, 0)), widget.size());
    widget.hide();
    if (window != &widget && window->isVisible())
        window->repaint(covered);
}

} // namespace stashwick
