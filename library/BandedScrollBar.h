// A scroll bar that paints itself in bands a few dozen pixels high. The style fills the bar's
// groove and handle with gradients, and a gradient fill taller than about a hundred rows is
// split by the painter into pieces for worker threads that the GUI thread then waits for:
// once a frame while the grid scrolls, and on a busy machine that wait, not the drawing, is
// what held frames back. Each band is drawn on the GUI thread itself, pixel for pixel the same.
#pragma once

#include <QScrollBar>

namespace stashwick {

class BandedScrollBar : public QScrollBar {
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The part of the bar that is pressed or under the pointer, as the style shows it.
    void setActivePart(QStyleOptionSlider &option) const;
};

} // namespace stashwick
