// Counts the paints of the widgets it is installed on as an event filter.
#pragma once

#include <QEvent>
#include <QObject>

namespace stashwick::test {

class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace stashwick::test
