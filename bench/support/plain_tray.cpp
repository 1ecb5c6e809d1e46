// The peer of the program's start and idle: a plain Qt tray program, as small as one gets,
// that shows one drawn icon in the tray and waits.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xf0, 0xa0, 0x30));
    painter.drawEllipse(picture.rect().adjusted(4, 4, -4, -4));
    painter.end();
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    return app.exec();
}
