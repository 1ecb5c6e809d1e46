// The symbols every window shows are drawn by the program: each one a picture of its own,
// in the colour asked for, inside its square, whatever icon theme the desktop has.
#include "tests/support/widgets/ScreenshotCheck.h"
#include "views/Palette.h"
#include "views/SymbolIcons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

constexpr int kSide = 32;

QImage picture(Symbol symbol, const QColor &colour = Qt::black, QIcon::Mode mode = QIcon::Normal)
{
    return symbolIcon(symbol, colour).pixmap(kSide, kSide, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    return inked;
}

bool touchesEdge(const QImage &image)
{
    for (int i = 0; i < image.width(); ++i)
        for (const QPoint point :
             {QPoint(i, 0), QPoint(i, image.height() - 1), QPoint(0, i), QPoint(image.width() - 1, i)})
            if (qAlpha(image.pixel(point)) > 128)
                return true;
    return false;
}

TEST(SymbolIcons, EverySymbolIsAVisiblePictureOfItsOwn)
{
    // A theme with no icons at all: nothing here may depend on it.
    QIcon::setThemeName(QStringLiteral("stashwick-no-such-theme"));
    QSet<QString> names;
    QHash<QByteArray, QString> pictures;
    for (const Symbol symbol : allSymbols()) {
        const QString name = symbolName(symbol);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(names.contains(name)) << "named twice";
        names << name;

        EXPECT_FALSE(symbolIcon(symbol).isNull());
        const QImage image = picture(symbol);
        ASSERT_EQ(image.size(), QSize(kSide, kSide));
        // A stroke of a few pixels is no picture; a sixteenth of the square is a clear mark.
        EXPECT_GE(inkedPixels(image), kSide * kSide / 16);
        EXPECT_FALSE(touchesEdge(image)) << "drawn past its square";

        const QByteArray pixels(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(pictures.contains(pixels)) << "looks the same as " << pictures.value(pixels).toStdString();
        pictures.insert(pixels, name);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("hand.raised")));
}

TEST(SymbolIcons, TakeTheColourAskedForAndDimWhenDisabled)
{
    const QColor accent(0x3D, 0x8B, 0xFD);
    for (const Symbol symbol : {Symbol::HandRaised, Symbol::FolderBadgeQuestionmark, Symbol::PlayFill}) {
        SCOPED_TRACE(symbolName(symbol).toStdString());
        const QImage normal = picture(symbol, accent);
        int opaque = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (const QRgb pixel = normal.pixel(x, y); qAlpha(pixel) == 255) {
                    ++opaque;
                    // Premultiplied drawing may round a channel by one.
                    EXPECT_NEAR(qRed(pixel), accent.red(), 1);
                    EXPECT_NEAR(qGreen(pixel), accent.green(), 1);
                    EXPECT_NEAR(qBlue(pixel), accent.blue(), 1);
                }
        EXPECT_GT(opaque, 0);
        EXPECT_LT(inkedPixels(picture(symbol, accent, QIcon::Disabled)), inkedPixels(normal) / 4)
            << "a disabled symbol is faint";
    }
}

TEST(SymbolIcons, StaySharpOnDenseScreens)
{
    const QPixmap dense = symbolIcon(Symbol::Gearshape, Qt::black).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(dense.size(), QSize(32, 32));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
}

TEST(SymbolIcons, AFieldsClearButtonIsDrawnToo)
{
    QLineEdit field;
    field.setClearButtonEnabled(true);
    useDrawnClearButton(field);
    const auto *clear = field.findChild<QAction *>("_q_qlineeditclearaction");
    ASSERT_TRUE(clear);
    const QImage shown = clear->icon().pixmap(kSide, kSide).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, picture(Symbol::XmarkCircle, Palette::secondaryText()));
}

// For people to look at: every symbol in both appearances, small and large.
TEST(SymbolIcons, ContactSheet)
{
    const QList<Symbol> symbols = allSymbols();
    constexpr int kCell = 56;
    QImage sheet(kCell * int(symbols.size()), kCell * 2, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, 0, sheet.width(), kCell), QColor(0xF5, 0xF5, 0xF7));
    painter.fillRect(QRect(0, kCell, sheet.width(), kCell), QColor(0x19, 0x1E, 0x24));
    for (int column = 0; column < symbols.size(); ++column)
        for (const auto &[row, colour] : {std::pair{0, QColor(Qt::black)}, {1, QColor(Qt::white)}}) {
            const QIcon icon = symbolIcon(symbols[column], colour);
            icon.paint(&painter, QRect(column * kCell + 4, row * kCell + 4, 16, 16));
            icon.paint(&painter, QRect(column * kCell + 20, row * kCell + 20, 32, 32));
        }
    painter.end();
    QLabel view;
    view.setPixmap(QPixmap::fromImage(sheet));
    view.setFixedSize(sheet.size());
    test::expectContent(test::saveScreenshot(view, QStringLiteral("symbol-contact-sheet")), view, {});
}

} // namespace
} // namespace stashwick
