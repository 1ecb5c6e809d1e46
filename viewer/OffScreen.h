// Taking a widget off the screen before the window's thread goes on to something slow. Hidden,
// a widget leaves the screen only when that thread next paints; a player that closes first
// holds the thread up for a tenth of a second and more (its backend waits for its decoders),
// and its picture stayed on screen all that while, as if the key that closed it went unheard.
#pragma once

class QWidget;

namespace stashwick {

// Hides `widget` and paints what it covered in its window before returning.
void takeOffScreen(QWidget &widget);

} // namespace stashwick
