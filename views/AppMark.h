// The application's mark: a bookmark in the accent colour on a dark rounded square, drawn
// in code so that every size is sharp and nothing binary is kept in the tree.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace stashwick {

QPixmap appMarkPixmap(int size, qreal devicePixelRatio = 1.0);
QIcon appIcon();

// The mark as a fixed-size view, hidden from accessibility tools.
class AppMark : public QLabel {
    Q_OBJECT

public:
    explicit AppMark(int size, QWidget *parent = nullptr);
};

} // namespace stashwick
