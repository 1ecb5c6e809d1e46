/*
 * Paints a small character frame by frame with QPainter, lays a clip's frames out as one sheet,
 * and synthesises a short sound as WAV bytes. A frame index becomes a progress value, and a clip
 * function turns that into a Pose, has the character drawn from it and places any props by the
 * same value. Nothing is carried from one frame to the next, so frames can be drawn in any order.
 * Props use cell coordinates, while body parts are drawn around the feet once drawCharacter has
 * moved the origin there. Helpers that change the transform or opacity restore the painter, so
 * clip functions can call them in turn.
 */
#include "TibbitArt.h"

#include "menubar/TibbitSheet.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace stashwick::tibbit {

namespace {

// The character stands on this line, centred on the part of the cell the tray shows.
constexpr qreal kGroundY = 82;
constexpr qreal kCentreX = 50;
// The arms, ears, body outline and headTop are placed from these two sizes, but the face, belly
// and feet use fixed offsets, so a new size means moving those by hand as well.
constexpr qreal kBodyHalfWidth = 23;
constexpr qreal kBodyHeight = 42;

const QColor kBody(0xF4, 0xA3, 0x40);
const QColor kBelly(0xFC, 0xDD, 0xA8);
const QColor kOutline(0x6B, 0x3A, 0x12);
const QColor kEye(0x2B, 0x1A, 0x0E);
// Alpha 170 out of 255 lets the body colour show through.
const QColor kCheek(0xF3, 0x7E, 0x7E, 170);
const QColor kInnerEar(0xF7, 0x9C, 0x8C);
const QColor kAccent(0x35, 0xB5, 0xA8);
const QColor kAlert(0xE8, 0x55, 0x3B);
const QColor kSparkle(0xFF, 0xD5, 0x4A);
const QColor kMuted(0x9A, 0xA3, 0xAD);
const QColor kDrop(0x7C, 0xC4, 0xF2);

// drawEye returns early for the line and arc shapes; Open, Wide and Sad share the round eye with a
// highlight, and Sad adds a brow.
enum class Eyes { Open, Blink, Closed, Happy, Wide, Sad, Sleepy };
enum class Mouth { Smile, Grin, Open, Flat, Frown, Yawn };

// Everything that varies between frames; the drawing turns it into paths.
struct Pose {
    qreal dx = 0, dy = 0; // body offset in the cell (dy < 0 is up)
    qreal sx = 1, sy = 1; // squash and stretch about the feet
    qreal lean = 0;       // degrees, positive leans right
    Eyes eyes = Eyes::Open;
    // Positive values look right and down. The eyes move by the full amount and the mouth by a
    // part of it, which makes the face seem to turn.
    qreal lookX = 0, lookY = 0;
    Mouth mouth = Mouth::Smile;
    qreal mouthOpen = 1;               // for the yawn
    qreal armLeft = 15, armRight = 15; // degrees from hanging down; 180 is straight up
    // Lift moves a foot up and shift moves it right. The feet follow dx and dy but not the lean,
    // squash or stretch.
    qreal footLeftLift = 0, footRightLift = 0;
    qreal footLeftShift = 0, footRightShift = 0;
};

qreal clamp01(qreal v)
{
    return std::clamp<qreal>(v, 0, 1);
}
// Progress through the window [from, to] of the clip.
qreal window(qreal p, qreal from, qreal to)
{
    // The clamp holds the result at 0 before the window opens and at 1 after it closes, so windows
    // can be multiplied or chained without further tests: window(0.3, 0.2, 0.4) is 0.5, and at p =
    // 0.7 it is 1. The two ends must differ, because their difference is the divisor.
    return clamp01((p - from) / (to - from));
}
qreal smooth(qreal t)
{
    // The curve has zero slope at both ends, so movements start and stop gently: 0.25 gives about
    // 0.16 and 0.5 gives 0.5. Because it clamps first, callers may pass values outside 0 to 1, as
    // thinking does for its dots.
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}
qreal lerp(qreal a, qreal b, qreal t)
{
    // This does not clamp t, so a t outside 0 to 1 overshoots; the clip functions pass values that
    // smooth has already limited.
    return a + (b - a) * t;
}
qreal hop(qreal t)
{
    // Half a sine wave: 0 at the start, 1 in the middle and back to 0 at the end. Combined with
    // window, it gives a movement that undoes itself and leaves the rest of the clip untouched.
    return std::sin(M_PI * clamp01(t));
}

QPen outlinePen(qreal width = 2)
{
    return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// --- the props around the character, in cell coordinates --------------------------------

void drawExclamation(QPainter &p, QPointF at, qreal size, qreal opacity)
{
    // Callers fade and grow the mark from zero, so a zero size is normal here; returning early
    // also avoids scaling the painter by 0.
    if (opacity <= 0 || size <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    p.translate(at);
    // The shape is designed 14 units tall and stands on the given point, so it grows upwards from
    // there: a size of 7 halves it and leaves its foot in place.
    p.scale(size / 14, size / 14);
    p.setPen(Qt::NoPen);
    p.setBrush(kAlert);
    p.drawRoundedRect(QRectF(-2.2, -14, 4.4, 9.5), 2.2, 2.2);
    p.drawEllipse(QPointF(0, -1.5), 2.4, 2.4);
    p.restore();
}

void drawQuestion(QPainter &p, QPointF at, qreal size, qreal opacity)
{
    if (opacity <= 0 || size <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    p.translate(at);
    // Same 14-unit design size as the exclamation mark, with the dot close to the given point.
    p.scale(size / 14, size / 14);
    QPainterPath hook;
    hook.moveTo(-4.5, -10);
    hook.cubicTo(-4.5, -15.5, 4.5, -15.5, 4.5, -10);
    hook.cubicTo(4.5, -7, 0, -6.5, 0, -3.5);
    p.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(0, 0.5), 1.8, 1.8);
    p.restore();
}

void drawZ(QPainter &p, QPointF at, qreal size, qreal opacity)
{
    if (opacity <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    // The stroke thins with the letter but stops at 1.2 so that small ones stay visible: size 4
    // would give 1 and is raised to 1.2, while size 8 gives 2.
    p.setPen(QPen(kAccent, std::max<qreal>(1.2, size / 4), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal h = size / 2;
    p.drawPolyline(QPolygonF{at + QPointF(-h, -h), at + QPointF(h, -h), at + QPointF(-h, h), at + QPointF(h, h)});
    p.restore();
}

void drawSparkle(QPainter &p, QPointF at, qreal size, qreal opacity)
{
    if (opacity <= 0 || size <= 0)
        return;
    QPainterPath star;
    star.moveTo(at + QPointF(0, -size));
    // Using the centre as the control point of each curve pulls the edges inwards, which turns
    // four corners into a pointed star.
    star.quadTo(at, at + QPointF(size, 0));
    star.quadTo(at, at + QPointF(0, size));
    star.quadTo(at, at + QPointF(-size, 0));
    star.quadTo(at, at + QPointF(0, -size));
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(kSparkle);
    p.drawPath(star);
    p.restore();
}

// The saved link: a small card with a down arrow.
void drawSaveCard(QPainter &p, QPointF centre, qreal size, qreal tilt)
{
    p.save();
    p.translate(centre);
    p.rotate(tilt);
    // The card is designed 18 units wide around its centre, so the tilt turns it in place and the
    // outline scales with it.
    p.scale(size / 18, size / 18);
    p.setPen(outlinePen(1.5));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(-9, -9, 18, 18), 4, 4);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(0, -5), QPointF(0, 4));
    p.drawPolyline(QPolygonF{QPointF(-4, 0.5), QPointF(0, 4.5), QPointF(4, 0.5)});
    p.restore();
}

// The link that did not hold: two chain links drifting apart.
void drawBrokenLink(QPainter &p, QPointF centre, qreal apart, qreal opacity)
{
    if (opacity <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    p.setPen(QPen(kMuted, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (int side : {-1, 1}) {
        p.save();
        // The two halves mirror each other through side. With apart = 5 they sit 10 units left and
        // right of the centre, 1.5 above and below it, and turned to -40 and -20 degrees.
        p.translate(centre + QPointF(side * (5 + apart), side * apart * 0.3));
        p.rotate(-30 + side * apart * 2);
        p.drawRoundedRect(QRectF(-6, -3.5, 12, 7), 3.5, 3.5);
        p.restore();
    }
    p.restore();
}

void drawDrop(QPainter &p, QPointF at, qreal opacity)
{
    if (opacity <= 0)
        return;
    QPainterPath drop;
    // The path starts and ends at the pointed tip, 4.5 above the given point, and its round bottom
    // lies 3 below.
    drop.moveTo(at + QPointF(0, -4.5));
    drop.cubicTo(at + QPointF(3.5, 0), at + QPointF(3, 3), at + QPointF(0, 3));
    drop.cubicTo(at + QPointF(-3, 3), at + QPointF(-3.5, 0), at + QPointF(0, -4.5));
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(kDrop);
    p.drawPath(drop);
    p.restore();
}

void drawSpeedLines(QPainter &p, QPointF at, qreal phase)
{
    p.save();
    p.setPen(QPen(kMuted, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // The three lines sway a third of a cycle apart. The sine repeats when phase grows by 1,
        // so a looping clip shows no jump at its end.
        const qreal shift = 3 * std::sin(2 * M_PI * (phase + i / 3.0));
        const QPointF start = at + QPointF(shift, i * 7);
        p.drawLine(start, start - QPointF(7 - i, 0));
    }
    p.restore();
}

// --- the character, in body coordinates: the feet's midpoint at the origin ---------------

void drawEye(QPainter &p, QPointF c, const Pose &pose, int side)
{
    // The eye itself follows the look offset, while the brow for Sad is placed from c and stays
    // still.
    const QPointF at = c + QPointF(pose.lookX, pose.lookY);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kEye, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (pose.eyes) {
    case Eyes::Blink: p.drawLine(at + QPointF(-3, 0.5), at + QPointF(3, 0.5)); return;
    case Eyes::Closed: {
        QPainterPath arc;
        arc.moveTo(at + QPointF(-3.2, 0));
        // Screen y grows downwards, so a control point below the ends makes this arc sag like a
        // shut lid; Happy puts it above the ends to curve the other way.
        arc.quadTo(at + QPointF(0, 3.2), at + QPointF(3.2, 0));
        p.drawPath(arc);
        return;
    }
    case Eyes::Happy: {
        QPainterPath arc;
        arc.moveTo(at + QPointF(-3.2, 1.5));
        arc.quadTo(at + QPointF(0, -3.2), at + QPointF(3.2, 1.5));
        p.drawPath(arc);
        return;
    }
    case Eyes::Sleepy: {
        QPainterPath half;
        half.moveTo(at + QPointF(-3.2, 0.5));
        half.lineTo(at + QPointF(3.2, 0.5));
        half.quadTo(at + QPointF(0, 5), at + QPointF(-3.2, 0.5));
        p.setBrush(kEye);
        p.drawPath(half);
        return;
    }
    case Eyes::Open:
    case Eyes::Wide:
    case Eyes::Sad: break;
    }
    const bool wide = pose.eyes == Eyes::Wide;
    p.setPen(Qt::NoPen);
    p.setBrush(kEye);
    p.drawEllipse(at, wide ? 4.2 : 3.2, wide ? 5.4 : 4.2);
    p.setBrush(Qt::white);
    p.drawEllipse(at + QPointF(1.1, -1.5), wide ? 1.6 : 1.2, wide ? 1.6 : 1.2);
    if (pose.eyes == Eyes::Sad) {
        p.setPen(QPen(kEye, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Multiplying by side mirrors the brow so that its inner end is the higher one on both
        // eyes: for the left eye it runs from x + 3.5 at -7.5 to x - 3 at -5.5.
        p.drawLine(c + QPointF(-3.5 * side, -7.5), c + QPointF(3 * side, -5.5));
    }
}

void drawMouth(QPainter &p, QPointF at, const Pose &pose)
{
    p.setPen(QPen(kEye, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (pose.mouth) {
    case Mouth::Smile:
        path.moveTo(at + QPointF(-3.5, -1));
        path.quadTo(at + QPointF(0, 3), at + QPointF(3.5, -1));
        p.drawPath(path);
        return;
    case Mouth::Grin:
        path.moveTo(at + QPointF(-5, -1.5));
        path.quadTo(at + QPointF(0, 7), at + QPointF(5, -1.5));
        path.closeSubpath();
        p.setBrush(QColor(0x8E, 0x2F, 0x2A));
        p.drawPath(path);
        return;
    case Mouth::Open:
        p.setBrush(QColor(0x8E, 0x2F, 0x2A));
        p.drawEllipse(at + QPointF(0, 0.5), 2.2, 2.6);
        return;
    case Mouth::Yawn:
        p.setBrush(QColor(0x8E, 0x2F, 0x2A));
        // mouthOpen widens and deepens the ellipse together, from radii of 2 by 1.5 at 0 to 4 by 5
        // at 1, so the mouth never quite vanishes during a yawn.
        p.drawEllipse(at + QPointF(0, 1), 2 + 2 * pose.mouthOpen, 1.5 + 3.5 * pose.mouthOpen);
        return;
    case Mouth::Flat: p.drawLine(at + QPointF(-3, 0.5), at + QPointF(3, 0.5)); return;
    case Mouth::Frown:
        path.moveTo(at + QPointF(-3.5, 2));
        path.quadTo(at + QPointF(0, -1.8), at + QPointF(3.5, 2));
        p.drawPath(path);
        return;
    }
}

void drawArm(QPainter &p, int side, qreal degrees)
{
    const QPointF shoulder(side * (kBodyHalfWidth - 3), -20);
    const qreal a = qDegreesToRadians(degrees);
    // Sine goes to x and cosine to y because 0 degrees points down: 0 puts the hand 13 below the
    // shoulder, 90 puts it 13 outwards and 180 puts it 13 above. side mirrors the arm, so equal
    // angles give a symmetrical pose.
    const QPointF hand = shoulder + QPointF(side * 13 * std::sin(a), 13 * std::cos(a));
    // The limb is one line drawn twice, first wide in the outline colour and then narrower in the
    // body colour, which leaves a rim of 1.5 on each side.
    p.setPen(QPen(kOutline, 8.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(shoulder, hand);
    p.setPen(QPen(kBody, 5.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(shoulder, hand);
}

void drawEar(QPainter &p, int side)
{
    QPainterPath ear;
    // The base of the ear starts below the top of the head, where the body drawn afterwards covers
    // it and hides the seam.
    ear.moveTo(side * 7, -kBodyHeight + 4);
    ear.quadTo(side * 16, -kBodyHeight - 12, side * 20, -kBodyHeight - 6);
    ear.quadTo(side * 20, -kBodyHeight + 2, side * 17, -kBodyHeight + 9);
    ear.closeSubpath();
    p.setPen(outlinePen());
    p.setBrush(kBody);
    p.drawPath(ear);
    QPainterPath inner;
    inner.moveTo(side * 10, -kBodyHeight + 4);
    inner.quadTo(side * 16, -kBodyHeight - 6, side * 18, -kBodyHeight - 3);
    inner.quadTo(side * 18, -kBodyHeight + 2, side * 16, -kBodyHeight + 6);
    inner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInnerEar);
    p.drawPath(inner);
}

void drawCharacter(QPainter &p, const Pose &pose)
{
    // The shadow stays on the ground and shrinks as the body rises.
    const qreal rise = std::max<qreal>(0, -pose.dy);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    // The width falls with height down to a floor of 45 percent: a rise of 15 gives 20 * 0.5 = 10.
    // A positive dy counts as no rise.
    const qreal shadow = 20 * std::max<qreal>(0.45, 1 - rise / 30);
    p.drawEllipse(QPointF(kCentreX + pose.dx, kGroundY + 1.5), shadow, 2.8);

    p.save();
    // With the origin at the feet, the rotation and scaling below pivot there, so the character
    // leans and squashes without sliding off its ground line.
    p.translate(kCentreX + pose.dx, kGroundY + pose.dy);
    for (int side : {-1, 1}) {
        const qreal lift = side < 0 ? pose.footLeftLift : pose.footRightLift;
        const qreal shift = side < 0 ? pose.footLeftShift : pose.footRightShift;
        p.setPen(outlinePen(1.6));
        p.setBrush(kBody.darker(112));
        // The feet are drawn before the rotate and scale calls so that they stay flat and keep
        // their shape while the body moves above them.
        p.drawEllipse(QPointF(side * 10 + shift, -2.5 - lift), 7, 4);
    }
    p.rotate(pose.lean);
    p.scale(pose.sx, pose.sy);
    // Painting order gives the overlap: the arms and ears go first so that the body covers their
    // roots, and the face goes on last.
    drawArm(p, -1, pose.armLeft);
    drawArm(p, 1, pose.armRight);
    drawEar(p, -1);
    drawEar(p, 1);

    p.setPen(outlinePen());
    p.setBrush(kBody);
    QPainterPath body;
    body.moveTo(0, -kBodyHeight);
    body.cubicTo(kBodyHalfWidth + 2, -kBodyHeight, kBodyHalfWidth + 1, -3, 0, -3);
    body.cubicTo(-kBodyHalfWidth - 1, -3, -kBodyHalfWidth - 2, -kBodyHeight, 0, -kBodyHeight);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kBelly);
    p.drawEllipse(QPointF(0, -13), 13, 9);

    p.setBrush(kCheek);
    p.drawEllipse(QPointF(-14, -19), 3.5, 2.3);
    p.drawEllipse(QPointF(14, -19), 3.5, 2.3);
    drawEye(p, QPointF(-8, -26), pose, -1);
    drawEye(p, QPointF(8, -26), pose, 1);
    drawMouth(p, QPointF(0, -19) + QPointF(pose.lookX * 0.6, pose.lookY * 0.4), pose);
    p.restore();
}

// Where the top of the head is in the cell, for props that float above it.
QPointF headTop(const Pose &pose)
{
    // Allows for the body's offset and stretch but not for its lean. In a neutral pose this is
    // (50, 40); props add their own offsets to it.
    return {kCentreX + pose.dx, kGroundY + pose.dy - kBodyHeight * pose.sy};
}

// --- the clips ---------------------------------------------------------------------------

// Progress through the clip: a looping clip's frames split one turn evenly; any other clip
// runs from 0 on its first frame to 1 on its last (its still frame).
qreal progress(TibbitClip clip, int frame)
{
    const int frames = frameCount(clip);
    // Dividing by the full count keeps a loop from reaching 1, which would show the first frame
    // twice: four frames give 0, 0.25, 0.5 and 0.75. A clip that does not loop needs at least two
    // frames, since it divides by one less; four frames give 0, 1/3, 2/3 and 1.
    if (loops(clip))
        return qreal(frame) / frames;
    return qreal(frame) / (frames - 1);
}

void walk(QPainter &painter, qreal p)
{
    const qreal turn = 2 * M_PI * p;
    Pose pose;
    // The absolute value lifts the body twice per turn, once with each foot: the left foot is up
    // in the first half and the right one in the second.
    pose.dy = -2.5 * std::abs(std::sin(turn));
    pose.lean = 5;
    pose.lookX = 1.5;
    pose.footLeftLift = 5 * std::max<qreal>(0, std::sin(turn));
    pose.footRightLift = 5 * std::max<qreal>(0, -std::sin(turn));
    pose.footLeftShift = 4 * std::cos(turn);
    pose.footRightShift = -4 * std::cos(turn);
    pose.armLeft = 25 + 22 * std::sin(turn);
    pose.armRight = 25 - 22 * std::sin(turn);
    drawSpeedLines(painter, QPointF(kCentreX - 30, kGroundY - 30), p);
    drawCharacter(painter, pose);
}

void idle(QPainter &painter, int frame, qreal p)
{
    Pose pose;
    const qreal breath = std::sin(2 * M_PI * p);
    // Width shrinks as height grows, so breathing looks like a change of shape and not of size. A
    // full sine wave brings both back to where the loop began.
    pose.sy = 1 + 0.025 * breath;
    pose.sx = 1 - 0.015 * breath;
    // A rising window times the inverse of a later one eases a glance in, holds it and eases it
    // out: this one goes left, holds from 0.28 to 0.42 and is over by 0.5. The second goes right
    // and ends by 0.92, so the loop closes looking ahead.
    pose.lookX = -1.8 * smooth(window(p, 0.2, 0.28)) * (1 - smooth(window(p, 0.42, 0.5)));
    pose.lookX += 1.8 * smooth(window(p, 0.62, 0.7)) * (1 - smooth(window(p, 0.84, 0.92)));
    // The blink is tied to frame numbers and not to p, so it lasts four frames whatever the clip's
    // length, but its place in the clip moves if the frame count changes.
    if (frame >= 76 && frame <= 79)
        pose.eyes = Eyes::Blink;
    drawCharacter(painter, pose);
}

void sleep(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal breath = std::sin(2 * M_PI * p);
    pose.eyes = Eyes::Closed;
    pose.mouth = Mouth::Open;
    pose.sy = 0.95 + 0.035 * breath;
    pose.sx = 1.02 - 0.015 * breath;
    pose.lean = -4;
    pose.armLeft = pose.armRight = 6;
    drawCharacter(painter, pose);
    const QPointF head = headTop(pose);
    for (int k = 0; k < 2; ++k) {
        // The two letters run half a cycle apart and wrap round. Opacity is zero at both ends of
        // q, which hides the jump back to the head. At p = 0.75 the second has q = 0.25, an offset
        // of (19, -1) and size 5.
        const qreal q = std::fmod(p + k * 0.5, 1.0);
        drawZ(painter, head + QPointF(16 + 12 * q, 4 - 20 * q), 4 + 4 * q, std::sin(M_PI * q));
    }
}

void attention(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal crouch = hop(window(p, 0, 0.25));
    const qreal jump = hop(window(p, 0.25, 0.5));
    pose.sy = 1 - 0.1 * crouch + 0.06 * jump;
    pose.sx = 1 + 0.08 * crouch - 0.04 * jump;
    pose.dy = -8 * jump;
    pose.eyes = Eyes::Wide;
    pose.mouth = p < 0.5 ? Mouth::Open : Mouth::Smile;
    const qreal raise = smooth(window(p, 0.3, 0.5));
    // The wave is scaled by raise and makes three whole swings in the second half, so it starts
    // without a jerk and the last frame rests at 150 degrees.
    pose.armRight = lerp(15, 150, raise) + 22 * raise * std::sin(2 * M_PI * 3 * window(p, 0.5, 1));
    pose.armLeft = 15 + 10 * jump;
    drawCharacter(painter, pose);
    const qreal pop = smooth(window(p, 0.2, 0.4));
    drawExclamation(painter, headTop(pose) + QPointF(20, -2), 14 * pop, pop);
}

void success(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal crouch = hop(window(p, 0, 0.2));
    // The windows for crouch, jump and landing meet end to end, and hop is zero where they meet,
    // so one movement hands over to the next without a jump in the pose.
    const qreal jump = hop(window(p, 0.2, 0.62));
    const qreal land = hop(window(p, 0.62, 0.78));
    pose.dy = -14 * jump;
    pose.sy = 1 - 0.12 * crouch - 0.08 * land + 0.06 * jump;
    pose.sx = 1 + 0.08 * crouch + 0.05 * land;
    pose.eyes = Eyes::Happy;
    pose.mouth = Mouth::Grin;
    pose.armLeft = pose.armRight = lerp(20, 160, smooth(window(p, 0.15, 0.35)));
    drawCharacter(painter, pose);
    const qreal shine = smooth(window(p, 0.3, 0.55));
    const QPointF centre(kCentreX, kGroundY - 30);
    for (int i = 0; i < 4; ++i) {
        // The sparkles start on the diagonals at 45, 135, 225 and 315 degrees and drift slowly
        // round. The factor 0.7 below flattens their circle into an ellipse, and adding i to the
        // sine makes them twinkle out of step.
        const qreal angle = 2 * M_PI * (i / 4.0 + 0.125) + 0.8 * p;
        const qreal reach = 30 + 6 * shine;
        const qreal size = (3 + 2.5 * std::abs(std::sin(3 * M_PI * p + i))) * shine;
        drawSparkle(painter, centre + QPointF(reach * std::cos(angle), 0.7 * reach * std::sin(angle)), size, shine);
    }
}

void save(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal reach = smooth(window(p, 0, 0.2));
    const qreal catchBounce = hop(window(p, 0.35, 0.5));
    const qreal hug = smooth(window(p, 0.5, 0.72));
    // The inner lerp raises the arms to 165 degrees, and the outer one then brings them from there
    // to 120 for the hug. The reach is complete at 0.2 and the hug begins at 0.5, so the two do
    // not compete.
    pose.armLeft = pose.armRight = lerp(lerp(15, 165, reach), 120, hug);
    pose.sy = 1 - 0.1 * catchBounce;
    pose.sx = 1 + 0.07 * catchBounce;
    pose.lookY = -2 * reach * (1 - hug);
    pose.eyes = p < 0.35 ? Eyes::Wide : (p < 0.72 ? Eyes::Open : Eyes::Happy);
    pose.mouth = p < 0.35 ? Mouth::Open : Mouth::Smile;
    pose.dy = -3 * hop(window(p, 0.78, 0.9));
    drawCharacter(painter, pose);

    // The card falls into the raised arms, then is held against the belly.
    const qreal fall = smooth(window(p, 0.05, 0.35));
    const QPointF high(kCentreX, -6), caught = headTop(pose) + QPointF(0, -9), held(kCentreX, kGroundY + pose.dy - 16);
    // The fall ends at 0.35 and the hug starts after 0.5, so the card is already at the caught
    // point when the formula changes and does not jump. Both points are taken from the pose, which
    // makes the card follow the bounce and the later hop.
    const QPointF at = hug > 0 ? caught + (held - caught) * hug : high + (caught - high) * fall;
    drawSaveCard(painter, at, 16, 12 * (1 - fall) * (1 - hug));
    if (p > 0.72) {
        const qreal shine = smooth(window(p, 0.72, 0.85));
        drawSparkle(painter, QPointF(kCentreX - 24, kGroundY - 46), 4 * shine, shine);
        drawSparkle(painter, QPointF(kCentreX + 26, kGroundY - 40), 3 * shine, shine);
    }
}

void failure(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal reach = hop(window(p, 0, 0.3));
    const qreal flop = smooth(window(p, 0.3, 0.45));
    // The reach is over by 0.3, just as the flop starts, so the arms sink from 15 degrees to 4 and
    // do not drop from the raised position.
    pose.armLeft = pose.armRight = lerp(15 + 140 * reach, 4, flop);
    // Four shakes that fade out: the last factor falls to zero as the window closes, leaving the
    // body centred for the rest of the clip.
    pose.dx = 1.5 * std::sin(2 * M_PI * 4 * window(p, 0.45, 0.65)) * (1 - window(p, 0.45, 0.65));
    pose.sy = 1 - 0.08 * flop;
    pose.sx = 1 + 0.05 * flop;
    pose.lean = -3 * flop;
    // flop passes 0.5 halfway through its window, at p = 0.375, so the eyes and mouth change while
    // the body is sinking.
    pose.eyes = flop > 0.5 ? Eyes::Sad : Eyes::Wide;
    pose.mouth = flop > 0.5 ? Mouth::Frown : Mouth::Open;
    pose.lookY = 1.2 * flop;
    drawCharacter(painter, pose);
    const qreal split = smooth(window(p, 0.15, 0.4));
    drawBrokenLink(painter, QPointF(kCentreX, 14), 1 + 4 * split, smooth(window(p, 0.05, 0.2)));
    const qreal slide = window(p, 0.5, 0.85);
    drawDrop(painter, headTop(pose) + QPointF(19, 8 + 6 * slide), smooth(window(p, 0.45, 0.55)));
}

void tapJump(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal crouch = hop(window(p, 0, 0.15));
    const qreal jump = hop(window(p, 0.15, 0.62));
    const qreal land = hop(window(p, 0.62, 0.8));
    // The jump peaks in the middle of its window, at p = 0.385, 16 units up. By 0.8 the body is
    // back at rest, and the final frame keeps just the happy face.
    pose.dy = -16 * jump;
    pose.sy = 1 - 0.14 * crouch - 0.1 * land + 0.08 * jump;
    pose.sx = 1 + 0.1 * crouch + 0.07 * land - 0.04 * jump;
    pose.armLeft = pose.armRight = 15 + 140 * jump;
    pose.eyes = p < 0.62 ? Eyes::Wide : Eyes::Happy;
    pose.mouth = p < 0.62 ? Mouth::Open : Mouth::Grin;
    drawCharacter(painter, pose);
}

void tapSurprise(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal startle = hop(window(p, 0, 0.16));
    const qreal shiver = window(p, 0.16, 0.5);
    pose.dy = -6 * startle;
    pose.sx = 1 - 0.08 * startle;
    pose.sy = 1 + 0.1 * startle;
    pose.dx = 1.6 * std::sin(2 * M_PI * 5 * shiver) * (1 - shiver);
    // The arms start at 55 degrees, reach 145 at the peak of the startle and ease down to 15 by
    // 0.6.
    pose.armLeft = pose.armRight = 15 + 90 * startle + 40 * (1 - smooth(window(p, 0.3, 0.6)));
    pose.eyes = p < 0.6 ? Eyes::Wide : Eyes::Open;
    pose.mouth = p < 0.5 ? Mouth::Open : Mouth::Smile;
    drawCharacter(painter, pose);
    const qreal mark = smooth(window(p, 0.02, 0.12)) * (1 - smooth(window(p, 0.6, 0.85)));
    drawExclamation(painter, headTop(pose) + QPointF(-20, 0), 13, mark);
    drawExclamation(painter, headTop(pose) + QPointF(21, -2), 15, mark);
}

void footTap(QPainter &painter, qreal p)
{
    Pose pose;
    pose.armLeft = pose.armRight = 45;
    pose.mouth = Mouth::Flat;
    pose.lookX = 1.8;
    pose.lookY = -0.6;
    pose.lean = -2;
    const qreal taps = window(p, 0.08, 0.9);
    // Taking the positive half of four sine waves gives four taps with the foot resting between
    // them. The body rises by up to 0.6 with each lift.
    pose.footRightLift = taps > 0 && taps < 1 ? 4 * std::max<qreal>(0, std::sin(2 * M_PI * 4 * taps)) : 0;
    pose.dy = -0.6 * pose.footRightLift / 4;
    drawCharacter(painter, pose);
}

void thinking(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal ponder = smooth(window(p, 0, 0.2));
    pose.armRight = lerp(15, 128, ponder);
    pose.lookX = 1.4 * ponder;
    pose.lookY = -1.8 * ponder;
    pose.lean = -6 * ponder + 1.5 * std::sin(2 * M_PI * 2 * window(p, 0.3, 1));
    pose.mouth = Mouth::Flat;
    drawCharacter(painter, pose);
    const QPointF head = headTop(pose);
    const qreal dots = window(p, 0.1, 0.35);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    for (int i = 0; i < 2; ++i) {
        // Passing dots * 2 - i staggers the dots: the first grows while dots goes from 0 to 0.5
        // and the second from 0.5 to 1, with smooth clamping the values outside that range.
        const qreal show = smooth(dots * 2 - i);
        if (show > 0) {
            painter.setOpacity(show);
            painter.drawEllipse(head + QPointF(14 + 4 * i, 2 - 5 * i), 1.4 + 0.6 * i, 1.4 + 0.6 * i);
        }
    }
    painter.restore();
    const qreal mark = smooth(window(p, 0.3, 0.45));
    // The bob starts at 0.45, when the mark has reached full size, and completes three cycles, so
    // it ends level.
    const qreal bob = 1.5 * std::sin(2 * M_PI * 3 * window(p, 0.45, 1));
    drawQuestion(painter, head + QPointF(25, -6 + bob), 15 * mark, mark);
}

void stretch(QPainter &painter, qreal p)
{
    Pose pose;
    const qreal up = smooth(window(p, 0, 0.4)) * (1 - smooth(window(p, 0.62, 0.9)));
    pose.armLeft = pose.armRight = lerp(12, 172, up);
    pose.sy = 1 + 0.12 * up;
    pose.sx = 1 - 0.06 * up;
    // The sway fits the stretch's hold, from 0.4 to 0.62, and makes one whole swing, so the lean
    // is back at zero when the arms start to fall.
    pose.lean = 3 * std::sin(2 * M_PI * window(p, 0.4, 0.62)) * up;
    pose.eyes = p < 0.7 ? Eyes::Closed : Eyes::Sleepy;
    pose.mouth = p < 0.7 ? Mouth::Yawn : Mouth::Smile;
    // The yawn's window closes at 0.7, the point at which the mouth changes to a smile, so the
    // switch happens with the mouth at its smallest.
    pose.mouthOpen = hop(window(p, 0.15, 0.7));
    drawCharacter(painter, pose);
}

} // namespace

void drawFrame(QPainter &painter, TibbitClip clip, int frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame must lie between 0 and frameCount(clip) - 1, as it does in renderSheet's loop.
    const qreal p = progress(clip, frame);
    switch (clip) {
    case TibbitClip::Walk: walk(painter, p); break;
    case TibbitClip::Save: save(painter, p); break;
    case TibbitClip::Failure: failure(painter, p); break;
    case TibbitClip::Idle: idle(painter, frame, p); break;
    case TibbitClip::Sleep: sleep(painter, p); break;
    case TibbitClip::Attention: attention(painter, p); break;
    case TibbitClip::Success: success(painter, p); break;
    case TibbitClip::TapJump: tapJump(painter, p); break;
    case TibbitClip::TapSurprise: tapSurprise(painter, p); break;
    case TibbitClip::FootTap: footTap(painter, p); break;
    case TibbitClip::Thinking: thinking(painter, p); break;
    case TibbitClip::Stretch: stretch(painter, p); break;
    }
    painter.restore();
}

QImage renderSheet(TibbitClip clip)
{
    QImage sheet(sheetSize(clip), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before painting; this also
    // leaves unused cells transparent.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    const int scale = sheetScale(clip);
    const QSize cell = cellSize(clip);
    for (int i = 0; i < frameCount(clip); ++i) {
        painter.save();
        // Moving before scaling keeps the offset in sheet pixels, after which the frame draws in
        // cell units. Cells fill row by row: with 8 columns, frame 10 would land in column 2 of
        // row 1.
        painter.translate((i % kSheetColumns) * cell.width(), (i / kSheetColumns) * cell.height());
        painter.scale(scale, scale);
        // Props can start outside the cell, such as the card that falls in from above, and without
        // the clip they would paint over neighbouring frames.
        painter.setClipRect(QRectF(0, 0, kCellWidth, kCellHeight));
        drawFrame(painter, clip, i);
        painter.restore();
    }
    return sheet;
}

QByteArray tapSoundWav()
{
    constexpr int kRate = 44100;
    // 44100 * 90 / 1000 is 3969 samples, or 7938 bytes at two bytes each.
    constexpr int kSamples = kRate * 90 / 1000;
    QByteArray samples;
    QDataStream pcm(&samples, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    qreal phase = 0;
    for (int i = 0; i < kSamples; ++i) {
        const qreal t = qreal(i) / kRate;
        // A soft pitch drop with a quick attack and a smooth fade: a bubble's "boop".
        const qreal frequency = 980 - 420 * (t / 0.09);
        // The pitch changes with time, so the phase is summed step by step; computing it from the
        // current frequency times t would bend the pitch more than intended.
        phase += 2 * M_PI * frequency / kRate;
        // The volume rises over 4 ms, which avoids a click at the start, and decays to about 3
        // percent by the end. With the factor of 0.5 below, the values stay well inside the 16-bit
        // range.
        const qreal envelope = std::min<qreal>(1, t / 0.004) * std::exp(-t / 0.025);
        pcm << qint16(std::lround(0.5 * 32767 * envelope * std::sin(phase)));
    }
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and
    // 8 for the data chunk's header, plus the samples, here 36 + 7938 = 7974.
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    // The format fields in order are chunk length, PCM, one channel, sample rate, bytes per
    // second, bytes per sample frame and bits per sample. A change of rate, channels or depth must
    // keep them in agreement.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    // The samples are already little-endian and are copied raw; streaming the QByteArray with <<
    // would put a length in front of them.
    out.writeRawData(samples.constData(), samples.size());
    return wav;
}

} // namespace stashwick::tibbit
