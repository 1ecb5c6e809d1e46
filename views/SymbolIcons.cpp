/*
 * Draws the program's icons from vector paths instead of image files. A table maps each Symbol to
 * its name and to a function that builds its Glyph; SymbolIconEngine looks the entry up, paints
 * the glyph into a transparent pixmap of the size wanted and keeps it in QPixmapCache. symbolIcon
 * wraps the engine in a QIcon, and its form without a colour also keeps the finished icons. To add
 * a symbol, put it in the enumeration and at the same position in the table, or the static
 * assertions stop the build.
 */
#include "views/SymbolIcons.h"

#include "views/Palette.h"

#include <QAction>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QTransform>
#include <QWidget>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace stashwick {

namespace {

// A symbol on a 16-unit square: outlines stroked 1.5 units wide with round ends, shapes
// filled, and a badge in the lower right drawn over a cleared disc so it never runs into
// the picture under it.
struct Glyph {
    // Painted in the order of the fields: lines, solid, then the cleared disc with badgeSolid and
    // badge on it. The braces in the functions below fill them by position.
    QPainterPath lines;
    QPainterPath solid;
    QPainterPath badge;
    QPainterPath badgeSolid;
};

// Adds one open line through the points, as a subpath of its own, so several calls on one path do
// not get connected. The list must hold at least one point, since the first is read unchecked.
void polyline(QPainterPath &path, std::initializer_list<QPointF> points)
{
    auto point = points.begin();
    path.moveTo(*point);
    for (++point; point != points.end(); ++point)
        path.lineTo(*point);
}

void circle(QPainterPath &path, QPointF centre, double radius)
{
    path.addEllipse(centre, radius, radius);
}

// A round dot drawn as a shape: a stroke of no length shows nothing.
void dot(QPainterPath &path, QPointF centre)
{
    circle(path, centre, 1.0);
}

void chevron(QPainterPath &path, QPointF from, QPointF tip, QPointF to)
{
    polyline(path, {from, tip, to});
}

// An arrow's head at `tip`, pointing along `direction` (a unit vector).
void arrowHead(QPainterPath &path, QPointF tip, QPointF direction)
{
    // The wings end 2.5 units behind the tip and 2.5 to either side, at 45 degrees. For a tip at
    // (8, 10) pointing down (0, 1), back is (8, 7.5) and the wings end at (5.5, 7.5) and (10.5,
    // 7.5).
    const QPointF back = tip - 2.5 * direction;
    // The direction turned by a right angle; it has unit length only if the direction has.
    const QPointF across(-direction.y(), direction.x());
    chevron(path, back + 2.5 * across, tip, back - 2.5 * across);
}

QPainterPath folderOutline()
{
    QPainterPath path;
    // The step from (6, 3.5) to (7.5, 5) forms the tab; closing the path adds the left edge.
    polyline(path, {{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}});
    path.closeSubpath();
    return path;
}

Glyph folderWithBadge(QPainterPath badge, QPainterPath badgeSolid = {})
{
    return {folderOutline(), {}, std::move(badge), std::move(badgeSolid)};
}

// Takes the inner drawing by value and adds the ring to the same path, so both are stroked alike.
// Radius 6.5 plus half the 1.5 stroke reaches 7.25 from the centre, inside the 16-unit square.
Glyph withCircle(QPainterPath inside, QPainterPath solid = {})
{
    circle(inside, {8, 8}, 6.5);
    return {std::move(inside), std::move(solid), {}, {}};
}

Glyph squareGrid()
{
    QPainterPath path;
    // Squares of 5 units at 2 and 9 leave 2 units between them, of which the strokes take 1.5.
    for (const QPointF corner : {QPointF(2, 2), QPointF(9, 2), QPointF(2, 9), QPointF(9, 9)})
        path.addRoundedRect(QRectF(corner, QSizeF(5, 5)), 1.2, 1.2);
    return {path, {}, {}, {}};
}

Glyph playRectangle()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(1.5, 3, 13, 10), 2, 2);
    QPainterPath triangle;
    polyline(triangle, {{6.5, 5.5}, {10.5, 8}, {6.5, 10.5}});
    // Closing gives the triangle its third edge, from the lower left back to the upper left.
    triangle.closeSubpath();
    return {frame, triangle, {}, {}};
}

// A filled shape keeps round corners: it is stroked as well as filled.
Glyph filled(QPainterPath shape)
{
    return {shape, shape, {}, {}};
}

Glyph playFill()
{
    QPainterPath path;
    polyline(path, {{4.5, 2.5}, {13.5, 8}, {4.5, 13.5}});
    path.closeSubpath();
    return filled(path);
}

Glyph pauseFill()
{
    QPainterPath path;
    // Two bars 2 units wide; the stroke that filled adds makes each 3.5 wide with round corners.
    path.addRect(QRectF(4, 3, 2, 10));
    path.addRect(QRectF(10, 3, 2, 10));
    return filled(path);
}

Glyph photoOnRectangle()
{
    QPainterPath path;
    // Only the top and right edges of the rear picture are drawn, so it seems to lie behind the
    // frame added next.
    polyline(path, {{4, 2.5}, {14.5, 2.5}, {14.5, 10}});
    path.addRoundedRect(QRectF(1.5, 5, 10.5, 8.5), 1.5, 1.5);
    // The hills run from the frame's left edge to its lower right, inside the front picture.
    polyline(path, {{1.5, 12.5}, {4.5, 9.5}, {7.5, 12}, {9, 10.5}, {12, 13.5}});
    QPainterPath sun;
    circle(sun, {8.5, 7.8}, 1.1);
    return {path, sun, {}, {}};
}

Glyph waveform()
{
    QPainterPath path;
    const double heights[] = {4, 9, 13, 7, 10};
    // Bars stand 3 units apart and are centred on y 8: the middle one, at x 8 and 13 high, runs
    // from 1.5 to 14.5.
    for (int bar = 0; bar < 5; ++bar)
        polyline(path, {{2 + bar * 3.0, 8 - heights[bar] / 2}, {2 + bar * 3.0, 8 + heights[bar] / 2}});
    return {path, {}, {}, {}};
}

QPainterPath plusSign(QPointF centre, double arm)
{
    QPainterPath path;
    // Two separate strokes that cross at the centre, each twice arm long.
    polyline(path, {centre - QPointF(0, arm), centre + QPointF(0, arm)});
    polyline(path, {centre - QPointF(arm, 0), centre + QPointF(arm, 0)});
    return path;
}

QPainterPath minusSign(QPointF centre, double arm)
{
    QPainterPath path;
    polyline(path, {centre - QPointF(arm, 0), centre + QPointF(arm, 0)});
    return path;
}

Glyph folderBadgeQuestionmark()
{
    QPainterPath mark;
    // The hook goes over the top to the right, then curls back to the middle at (12, 13). It stays
    // an open stroke, while the point below is a filled shape and so goes into badgeSolid.
    mark.moveTo(10.3, 10.6);
    mark.cubicTo(10.3, 8.4, 13.7, 8.4, 13.7, 10.4);
    mark.cubicTo(13.7, 11.6, 12, 11.6, 12, 13);
    QPainterPath point;
    circle(point, {12, 15}, 0.8);
    return folderWithBadge(mark, point);
}

QPainterPath clockHands(QPointF centre)
{
    QPainterPath path;
    // One line from the first hand's end through the centre to the second's, so the hands meet in
    // a round join.
    polyline(path, {centre + QPointF(0, -3), centre, centre + QPointF(2.2, 1.5)});
    return path;
}

Glyph clockArrowCirclepath()
{
    QPainterPath path;
    const QRectF ring(1.5, 1.5, 13, 13);
    // Qt measures arc angles counterclockwise from three o'clock. The arc starts at 150 degrees,
    // upper left, and sweeps 300 clockwise, which leaves a gap of 60 degrees on the left.
    path.arcMoveTo(ring, 150);
    path.arcTo(ring, 150, -300);
    // The head continues the circle's turn the other way round, as time going back.
    const double angle = 150 * std::numbers::pi / 180;
    // The counterclockwise tangent at the start, with y growing downwards. At 150 degrees it is
    // about (-0.5, 0.87), down and slightly left, into the gap.
    const QPointF along(-std::sin(angle), -std::cos(angle));
    // Percent 0 is the arc's first point; the tip lies half a unit beyond it.
    arrowHead(path, path.pointAtPercent(0) + 0.5 * along, along);
    path.addPath(clockHands({8, 8}));
    return {path, {}, {}, {}};
}

Glyph calendarBadgeClock()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 3, 12, 11), 1.5, 1.5);
    polyline(path, {{1.5, 6.5}, {13.5, 6.5}});
    polyline(path, {{4.5, 1.5}, {4.5, 4}});
    polyline(path, {{10.5, 1.5}, {10.5, 4}});
    QPainterPath clock;
    // With half its stroke the clock reaches 3.55 units out, inside the cleared disc of 4.3, so a
    // thin clear ring parts it from the calendar.
    circle(clock, {12, 12}, 2.8);
    polyline(clock, {{12, 10.6}, {12, 12}, {13.1, 12.7}});
    return {path, {}, clock, {}};
}

Glyph externaldrive()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
    polyline(path, {{4, 8}, {8, 8}});
    QPainterPath light;
    circle(light, {11.5, 8}, 1.0);
    return {path, light, {}, {}};
}

Glyph person()
{
    QPainterPath path;
    circle(path, {8, 5}, 2.8);
    path.moveTo(2.5, 14);
    // The shoulders are an open curve that peaks near y 10.6, clear of the head, which ends at
    // 7.8.
    path.cubicTo(2.5, 9.5, 13.5, 9.5, 13.5, 14);
    return {path, {}, {}, {}};
}

Glyph arrowUpArrowDown()
{
    QPainterPath path;
    polyline(path, {{5, 13.5}, {5, 2.5}});
    arrowHead(path, {5, 2.5}, {0, -1});
    polyline(path, {{11, 2.5}, {11, 13.5}});
    arrowHead(path, {11, 13.5}, {0, 1});
    return {path, {}, {}, {}};
}

Glyph trash()
{
    QPainterPath path;
    polyline(path, {{2, 4}, {14, 4}});
    polyline(path, {{6, 4}, {6, 2}, {10, 2}, {10, 4}});
    // The can narrows downwards and is left open at the top, where the lid line at y 4 closes it.
    polyline(path, {{3.5, 4}, {4.5, 14}, {11.5, 14}, {12.5, 4}});
    polyline(path, {{6.5, 6.5}, {6.5, 11.5}});
    polyline(path, {{9.5, 6.5}, {9.5, 11.5}});
    return {path, {}, {}, {}};
}

Glyph link()
{
    QPainterPath links;
    // The two links are laid out flat around the origin, the first from -6.2 to 1.4 and the second
    // from -1.4 to 6.2, so they overlap by 2.8 units in the middle.
    links.addRoundedRect(QRectF(-6.2, -2.3, 7.6, 4.6), 2.3, 2.3);
    links.addRoundedRect(QRectF(-1.4, -2.3, 7.6, 4.6), 2.3, 2.3);
    QTransform turn;
    // A QTransform applies the call made last first: the links are turned about the origin and
    // then moved to the centre. In the other order they would swing away from it. Minus 45 degrees
    // lifts the right end.
    turn.translate(8, 8);
    turn.rotate(-45);
    return {turn.map(links), {}, {}, {}};
}

Glyph exclamationmarkTriangle()
{
    QPainterPath path;
    polyline(path, {{8, 1.5}, {14.8, 14}, {1.2, 14}});
    path.closeSubpath();
    polyline(path, {{8, 6}, {8, 9.5}});
    QPainterPath point;
    dot(point, {8, 11.8});
    return {path, point, {}, {}};
}

Glyph decreasingLines()
{
    QPainterPath path;
    // Three lines of 7, 4.6 and 2 units, each centred on x 8.
    polyline(path, {{4.5, 5.5}, {11.5, 5.5}});
    polyline(path, {{5.7, 8}, {10.3, 8}});
    polyline(path, {{7, 10.5}, {9, 10.5}});
    return withCircle(path);
}

Glyph squareAndArrowDown()
{
    QPainterPath path;
    // The box is open at the top from x 5 to 11, which leaves room for the arrow's shaft and head.
    polyline(path, {{5, 6.5}, {2.5, 6.5}, {2.5, 14}, {13.5, 14}, {13.5, 6.5}, {11, 6.5}});
    polyline(path, {{8, 1.5}, {8, 10}});
    arrowHead(path, {8, 10}, {0, 1});
    return {path, {}, {}, {}};
}

Glyph squareAndArrowUp()
{
    QPainterPath path;
    polyline(path, {{5, 6.5}, {2.5, 6.5}, {2.5, 14}, {13.5, 14}, {13.5, 6.5}, {11, 6.5}});
    polyline(path, {{8, 10}, {8, 1.5}});
    arrowHead(path, {8, 1.5}, {0, -1});
    return {path, {}, {}, {}};
}

Glyph arrowDownCircle()
{
    QPainterPath path;
    polyline(path, {{8, 4.5}, {8, 11}});
    arrowHead(path, {8, 11}, {0, 1});
    return withCircle(path);
}

Glyph checkmarkCircle()
{
    QPainterPath path;
    polyline(path, {{5, 8.3}, {7, 10.5}, {11, 5.5}});
    return withCircle(path);
}

// Four fingers up, the thumb out to the left.
Glyph handRaised()
{
    QPainterPath path;
    path.moveTo(4.1, 10);
    path.lineTo(4.1, 4.6);
    // Each fingertip is a half circle over a finger 2.2 units wide: from 180 degrees, the left
    // side, a sweep of -180 goes over the top to the right side. The line after it moves to the
    // height where the next tip starts.
    path.arcTo(QRectF(4.1, 3.5, 2.2, 2.2), 180, -180);
    path.lineTo(6.3, 3.3);
    path.arcTo(QRectF(6.3, 2.2, 2.2, 2.2), 180, -180);
    path.lineTo(8.5, 4.1);
    path.arcTo(QRectF(8.5, 3, 2.2, 2.2), 180, -180);
    path.lineTo(10.7, 5.9);
    path.arcTo(QRectF(10.7, 4.8, 2.2, 2.2), 180, -180);
    path.lineTo(12.9, 10.5);
    path.cubicTo(12.9, 13, 11, 14.5, 8.5, 14.5);
    path.lineTo(7.5, 14.5);
    path.cubicTo(6, 14.5, 5, 13.8, 4.2, 12.5);
    path.lineTo(2, 9.3);
    path.cubicTo(1.3, 8.2, 2.8, 7.2, 3.5, 8.3);
    // The thumb rejoins the first finger's edge at 9.2, above the start at 10, so the outline
    // needs no closing line.
    path.lineTo(4.1, 9.2);
    // The lines between the fingers begin at the lower of the two neighbouring tips' ends, where
    // the outline leaves off, and run down to y 8.5.
    for (const QPointF gap : {QPointF(6.3, 4.6), QPointF(8.5, 4.1), QPointF(10.7, 5.9)})
        polyline(path, {gap, {gap.x(), 8.5}});
    return {path, {}, {}, {}};
}

Glyph gearshape()
{
    QPainterPath path;
    constexpr int teeth = 8;
    constexpr double degree = std::numbers::pi / 180;
    QPolygonF outline;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double middle = tooth * 360.0 / teeth;
        // Four points make a tooth: its foot at radius 5, the two corners of its top at 6.8 and
        // the other foot at 5. Teeth stand 45 degrees apart and span 30, so a valley of 15 degrees
        // lies between them.
        for (const auto &[offset, radius] : {std::pair{-15.0, 5.0}, {-8.0, 6.8}, {8.0, 6.8}, {15.0, 5.0}})
            outline << QPointF(8 + radius * std::cos((middle + offset) * degree),
                               8 + radius * std::sin((middle + offset) * degree));
    }
    path.addPolygon(outline);
    // addPolygon leaves the outline open; this joins the last tooth to the first.
    path.closeSubpath();
    circle(path, {8, 8}, 2.2);
    return {path, {}, {}, {}};
}

Glyph infoCircle()
{
    QPainterPath path;
    polyline(path, {{8, 7.2}, {8, 11.5}});
    QPainterPath point;
    dot(point, {8, 4.9});
    return withCircle(path, point);
}

Glyph power()
{
    QPainterPath path;
    const QRectF ring(2, 2.5, 12, 12);
    // The ring opens at the top, where the stroke stands.
    path.arcMoveTo(ring, 120);
    // From 120 degrees counterclockwise through 300 ends at 60, so the 60 degrees around the top
    // stay open.
    path.arcTo(ring, 120, 300);
    polyline(path, {{8, 1.5}, {8, 8}});
    return {path, {}, {}, {}};
}

Glyph docOnClipboard()
{
    QPainterPath board;
    board.addRoundedRect(QRectF(2.5, 2.5, 11, 12), 1.5, 1.5);
    polyline(board, {{5.5, 7.5}, {10.5, 7.5}});
    polyline(board, {{5.5, 10}, {10.5, 10}});
    polyline(board, {{5.5, 12.5}, {8.5, 12.5}});
    QPainterPath clip;
    // The filled clip runs from y 1 to 3.8 and so covers the middle of the board's top edge at
    // 2.5.
    clip.addRoundedRect(QRectF(5.5, 1, 5, 2.8), 1, 1);
    return {board, clip, {}, {}};
}

Glyph chevronGlyph(QPointF from, QPointF tip, QPointF to)
{
    QPainterPath path;
    chevron(path, from, tip, to);
    return {path, {}, {}, {}};
}

Glyph heart()
{
    QPainterPath path;
    // Starts at the lower point, goes up the left side to the dip at (8, 4.6) and down the right.
    // The right curves mirror the left ones about x 8, so a changed x on one side needs 16 minus
    // it on the other.
    path.moveTo(8, 14);
    path.cubicTo(3, 10.5, 1.5, 8, 1.5, 5.75);
    path.cubicTo(1.5, 3.7, 3.1, 2.5, 4.75, 2.5);
    path.cubicTo(6.2, 2.5, 7.4, 3.4, 8, 4.6);
    path.cubicTo(8.6, 3.4, 9.8, 2.5, 11.25, 2.5);
    path.cubicTo(12.9, 2.5, 14.5, 3.7, 14.5, 5.75);
    path.cubicTo(14.5, 8, 13, 10.5, 8, 14);
    path.closeSubpath();
    return {path, {}, {}, {}};
}

Glyph bubbleRight()
{
    QPainterPath path;
    path.moveTo(5.5, 2);
    path.lineTo(10.5, 2);
    path.quadTo(14.5, 2, 14.5, 6);
    path.lineTo(14.5, 7.5);
    path.quadTo(14.5, 10.8, 12, 11.4);
    // These two lines make the tail, out to (13.5, 14) and back to the lower edge.
    path.lineTo(13.5, 14);
    path.lineTo(9, 11.5);
    path.lineTo(5.5, 11.5);
    path.quadTo(1.5, 11.5, 1.5, 7.5);
    path.lineTo(1.5, 6);
    path.quadTo(1.5, 2, 5.5, 2);
    path.closeSubpath();
    return {path, {}, {}, {}};
}

Glyph fullScreenArrows()
{
    QPainterPath path;
    polyline(path, {{2.5, 2.5}, {6.5, 6.5}});
    // Each arrowhead is a right angle with its corner at the end of the diagonal and arms of 4
    // units along the frame's directions.
    polyline(path, {{2.5, 6.5}, {2.5, 2.5}, {6.5, 2.5}});
    polyline(path, {{13.5, 13.5}, {9.5, 9.5}});
    polyline(path, {{13.5, 9.5}, {13.5, 13.5}, {9.5, 13.5}});
    return {path, {}, {}, {}};
}

// The picture, with a small one at its lower right.
Glyph pictureInPictureEnter()
{
    QPainterPath lines;
    lines.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    QPainterPath solid;
    // The small picture ends 2 units short of the frame's right and lower edges, so their strokes
    // do not touch it.
    solid.addRect(QRectF(8, 8, 4.5, 3.5));
    return {lines, solid, {}, {}};
}

// The picture, with an arrow from its lower right corner back into it.
Glyph pictureInPictureExit()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    polyline(path, {{12, 11}, {6, 6}});
    polyline(path, {{6, 9.5}, {6, 6}, {9.5, 6}});
    return {path, {}, {}, {}};
}

Glyph xmarkCircle()
{
    QPainterPath path;
    polyline(path, {{5.5, 5.5}, {10.5, 10.5}});
    polyline(path, {{10.5, 5.5}, {5.5, 10.5}});
    return withCircle(path);
}

struct SymbolEntry {
    Symbol symbol;
    const char *name;
    // Builds the glyph anew on each call. A plain function pointer, which lambdas without captures
    // convert to, lets the whole table be constexpr.
    Glyph (*draw)();
};

// Centre of the badges and of the disc that paintGlyph clears for them; the drawings with fixed
// coordinates are placed around the same point.
constexpr QPointF kBadge(12, 12);

// The one table: every symbol a window can name, with its drawing.
constexpr std::array kSymbols{
    SymbolEntry{Symbol::SquareGrid2x2, "square.grid.2x2", squareGrid},
    SymbolEntry{Symbol::PlayRectangle, "play.rectangle", playRectangle},
    SymbolEntry{Symbol::PlayFill, "play.fill", playFill},
    SymbolEntry{Symbol::PauseFill, "pause.fill", pauseFill},
    SymbolEntry{Symbol::PhotoOnRectangle, "photo.on.rectangle", photoOnRectangle},
    SymbolEntry{Symbol::Waveform, "waveform", waveform},
    SymbolEntry{Symbol::Folder, "folder",
                [] {
                    return Glyph{folderOutline(), {}, {}, {}};
                }},
    SymbolEntry{Symbol::FolderFill, "folder.fill", [] { return filled(folderOutline()); }},
    SymbolEntry{Symbol::FolderBadgePlus, "folder.badge.plus", [] { return folderWithBadge(plusSign(kBadge, 2.5)); }},
    SymbolEntry{Symbol::FolderBadgeMinus, "folder.badge.minus", [] { return folderWithBadge(minusSign(kBadge, 2.5)); }},
    SymbolEntry{Symbol::FolderBadgeQuestionmark, "folder.badge.questionmark", folderBadgeQuestionmark},
    SymbolEntry{Symbol::Plus, "plus",
                [] {
                    return Glyph{plusSign({8, 8}, 5.5), {}, {}, {}};
                }},
    SymbolEntry{Symbol::Clock, "clock",
                [] {
                    return withCircle(clockHands({8, 8}));
                }},
    SymbolEntry{Symbol::ClockArrowCirclepath, "clock.arrow.circlepath", clockArrowCirclepath},
    SymbolEntry{Symbol::CalendarBadgeClock, "calendar.badge.clock", calendarBadgeClock},
    SymbolEntry{Symbol::Externaldrive, "externaldrive", externaldrive},
    SymbolEntry{Symbol::Person, "person", person},
    SymbolEntry{Symbol::ArrowUpArrowDown, "arrow.up.arrow.down", arrowUpArrowDown},
    SymbolEntry{Symbol::Trash, "trash", trash},
    SymbolEntry{Symbol::Link, "link", link},
    SymbolEntry{Symbol::ExclamationmarkTriangle, "exclamationmark.triangle", exclamationmarkTriangle},
    SymbolEntry{Symbol::Line3HorizontalDecreaseCircle, "line.3.horizontal.decrease.circle", decreasingLines},
    SymbolEntry{Symbol::SquareAndArrowDown, "square.and.arrow.down", squareAndArrowDown},
    SymbolEntry{Symbol::SquareAndArrowUp, "square.and.arrow.up", squareAndArrowUp},
    SymbolEntry{Symbol::ArrowDownCircle, "arrow.down.circle", arrowDownCircle},
    SymbolEntry{Symbol::CheckmarkCircle, "checkmark.circle", checkmarkCircle},
    SymbolEntry{Symbol::HandRaised, "hand.raised", handRaised},
    SymbolEntry{Symbol::Gearshape, "gearshape", gearshape},
    SymbolEntry{Symbol::InfoCircle, "info.circle", infoCircle},
    SymbolEntry{Symbol::Power, "power", power},
    SymbolEntry{Symbol::DocOnClipboard, "doc.on.clipboard", docOnClipboard},
    SymbolEntry{Symbol::ChevronLeft, "chevron.left",
                [] {
                    return chevronGlyph({10, 3}, {5, 8}, {10, 13});
                }},
    SymbolEntry{Symbol::ChevronRight, "chevron.right",
                [] {
                    return chevronGlyph({6, 3}, {11, 8}, {6, 13});
                }},
    SymbolEntry{Symbol::ChevronUp, "chevron.up",
                [] {
                    return chevronGlyph({3, 10.5}, {8, 5.5}, {13, 10.5});
                }},
    SymbolEntry{Symbol::ChevronDown, "chevron.down",
                [] {
                    return chevronGlyph({3, 5.5}, {8, 10.5}, {13, 5.5});
                }},
    SymbolEntry{Symbol::Heart, "heart", heart},
    SymbolEntry{Symbol::BubbleRight, "bubble.right", bubbleRight},
    SymbolEntry{Symbol::ArrowUpLeftAndArrowDownRight, "arrow.up.left.and.arrow.down.right", fullScreenArrows},
    SymbolEntry{Symbol::XmarkCircle, "xmark.circle", xmarkCircle},
    SymbolEntry{Symbol::PictureInPictureEnter, "pip.enter", pictureInPictureEnter},
    SymbolEntry{Symbol::PictureInPictureExit, "pip.exit", pictureInPictureExit},
};

// The table is indexed by the symbol: each entry sits at its own position.
constexpr bool tableInOrder()
{
    for (std::size_t index = 0; index < kSymbols.size(); ++index)
        if (static_cast<std::size_t>(kSymbols[index].symbol) != index)
            return false;
    return true;
}
// Catches two entries swapped or one left out in the middle, either of which would make entry
// return the wrong drawing.
static_assert(tableInOrder(), "every symbol has its entry, in the order the enumeration lists them");
// Order alone would still hold with entries missing at the end, and entry would then read past the
// table. A symbol added after the present last one has to be named here.
static_assert(static_cast<std::size_t>(Symbol::PictureInPictureExit) + 1 == kSymbols.size(),
              "the last symbol closes the table");

const SymbolEntry &entry(Symbol symbol)
{
    return kSymbols[static_cast<std::size_t>(symbol)];
}

// Expects a painter on a transparent picture, in the glyph's 16-unit coordinates: clearing the
// badge's disc would cut a hole in anything painted there before.
void paintGlyph(QPainter &painter, const Glyph &glyph, const QColor &colour)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Without this an open path would be filled as though its ends were joined.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyph.lines);
    // Solid shapes get no outline of their own, so they keep their exact size; those made by
    // filled were already stroked as lines.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(glyph.solid);
    if (glyph.badge.isEmpty() && glyph.badgeSolid.isEmpty())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The pen is off, so exactly radius 4.3 is erased; the brush's colour plays no part in clear
    // mode.
    painter.drawEllipse(kBadge, 4.3, 4.3);
    // Back to normal painting, or the badge would erase pixels too.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPath(glyph.badgeSolid);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyph.badge);
}

// Draws the symbol at any size, sharp on screens of any pixel ratio.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(Symbol symbol, const QColor &colour) : m_symbol(symbol), m_colour(colour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The badge clears pixels: the symbol is drawn apart and then laid over the target.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // At a pixel ratio of 2, a 16 by 16 rectangle asks for a 32 by 32 picture, which is drawn
        // into the same 16 by 16 rectangle and fills it pixel for pixel.
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The size asked for is in device pixels already.
        const QSize pixels = size;
        // An empty size gives a null pixmap, before a painter is opened on it.
        if (pixels.isEmpty())
            return {};
        // Everything that changes the pixels is in the key: symbol, colour with its alpha, size
        // and mode. The scale is left out because it is set on the result afterwards.
        const QString key = QStringLiteral("stashwick-symbol/%1/%2/%3x%4/%5")
                                .arg(int(m_symbol))
                                .arg(m_colour.rgba())
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(int(mode));
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap(pixels);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            const double side = std::min(pixels.width(), pixels.height());
            // Centres the square drawing along the longer side: in 32 by 16 pixels, side is 16 and
            // the drawing moves 8 to the right.
            painter.translate((pixels.width() - side) / 2, (pixels.height() - side) / 2);
            // Maps the 16 units onto the side, strokes included: at 24 pixels the factor is 1.5
            // and a line is 2.25 pixels wide.
            painter.scale(side / 16.0, side / 16.0);
            QColor colour = m_colour;
            // Disabled icons keep 35 percent of the colour's alpha; the other modes look alike.
            if (mode == QIcon::Disabled)
                colour.setAlphaF(colour.alphaF() * 0.35);
            paintGlyph(painter, entry(m_symbol).draw(), colour);
            // Painting has to end before the pixmap is shared with the cache.
            painter.end();
            QPixmapCache::insert(key, picture);
        }
        // Pixmaps are shared until changed, so this sets the ratio on the caller's copy and leaves
        // the cached one at 1, ready for another scale.
        picture.setDevicePixelRatio(scale);
        return picture;
    }

    // The new engine belongs to the caller; QIcon asks for one when a shared icon has to be
    // changed.
    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol, m_colour); }
    // Sizes for those that ask, such as a tray sending pictures over the bus; no name, so
    // that nothing looks the symbol up in an icon theme.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    bool isNull() override { return false; }

private:
    Symbol m_symbol;
    QColor m_colour;
};

} // namespace

// Follows the table, and so the order of the enumeration, which the assertions above hold it to.
QList<Symbol> allSymbols()
{
    QList<Symbol> symbols;
    for (const SymbolEntry &known : kSymbols)
        symbols << known.symbol;
    return symbols;
}

QString symbolName(Symbol symbol)
{
    return QString::fromLatin1(entry(symbol).name);
}

QIcon symbolIcon(Symbol symbol, const QColor &colour)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, colour));
}

void useDrawnClearButton(QWidget &field)
{
    // Qt names the clear action of every line edit so; a recorder holds its line edit inside.
    for (QAction *clear : field.findChildren<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setIcon(symbolIcon(Symbol::XmarkCircle, Palette::secondaryText()));
}

QIcon symbolIcon(Symbol symbol)
{
    // Views ask for icons many times a second; each symbol and text colour is made once.
    static QHash<QPair<int, QRgb>, QIcon> icons;
    // The colour is part of the key, so a different text colour gets an icon of its own instead of
    // an old one.
    const QPair<int, QRgb> key(int(symbol), Palette::text().rgba());
    if (const auto known = icons.constFind(key); known != icons.cend())
        return *known;
    const QIcon icon = symbolIcon(symbol, Palette::text());
    // Entries are never removed, so the hash grows to at most one icon for each pair of symbol and
    // text colour. It has no lock: call this from the GUI thread.
    icons.insert(key, icon);
    return icon;
}

} // namespace stashwick
