/*
 * Draws every picture at run time with QPainter. Helpers in the anonymous namespace each draw one
 * glyph scaled into a given rectangle, with their own pens and brushes. ToolBarImage picks a
 * drawing by button name; a name that matches no branch yields a fully transparent 32 x 32 pixmap.
 * ApplicationIcon draws one 32-unit design at four sizes by scaling the painter. AboutPicture
 * paints a gradient banner and reuses the icon at 64 pixels. Nothing is cached: each call paints
 * anew.
 */
#include "Images.h"

#include <QLinearGradient>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// A new QPixmap's contents are undefined, so it is cleared to transparent. Callers rely on
// untouched areas staying see-through.
QPixmap blank(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// Draws the shaft, then two 7-pixel head strokes from the tip at `to`, each turned 35 degrees off
// the reversed shaft. For (23,28) to (23,4) the reversed line points down at 270 degrees, so the
// strokes run at 305 and 235 degrees and the head opens below the tip.
void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width = 3.5)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // Reversed so that copies of this line start at the tip. setLength and setAngle keep p1, so
    // both head strokes grow from the tip.
    const QLineF line(to, from);
    QLineF a = line;
    a.setLength(7);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(7);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

// The three stripes sit at a quarter, a half and three quarters of the height. They stop 6 pixels
// short of the right edge, leaving room for the indicator dot drawn at the top-right corner.
void drawServer(QPainter& p, QRectF r, const QColor& colour)
{
    p.setPen(QPen(QColor(40, 40, 60), 1.2));
    p.setBrush(colour);
    p.drawRoundedRect(r, 2, 2);
    p.setPen(QPen(QColor(230, 230, 240), 1.2));
    for (int i = 1; i <= 3; ++i) {
        const qreal y = r.top() + r.height() * i / 4.0;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 6, y));
    }
    p.setBrush(QColor(80, 220, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(r.right() - 3, r.top() + 3), 1.5, 1.5);
}

// The screen takes the top 70% of the rectangle, the 6-pixel-wide neck the next 15%, and the base,
// at 60% of the width, the bottom 15%.
void drawComputer(QPainter& p, QRectF r)
{
    p.setPen(QPen(QColor(40, 40, 60), 1.2));
    p.setBrush(QColor(90, 140, 210));
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), 2, 2);
    p.setBrush(QColor(120, 120, 130));
    p.drawRect(QRectF(r.center().x() - 3, r.top() + r.height() * 0.7, 6, r.height() * 0.15));
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.15, r.width() * 0.6, r.height() * 0.15));
}

// The tab runs along the top 20% line over the left 40% of the width, slopes down to the 35% line
// at half the width, and the body fills everything below.
void drawFolder(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + r.height() * 0.2);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.2);
    path.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.35);
    path.lineTo(r.right(), r.top() + r.height() * 0.35);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 190, 70));
    p.drawPath(path);
}

// The folded corner is cut back by 30% of the width both across and down, so the cut is a
// 45-degree diagonal whatever the rectangle's proportions.
void drawDocument(QPainter& p, QRectF r)
{
    QPolygonF page;
    page << r.topLeft() << QPointF(r.right() - r.width() * 0.3, r.top())
         << QPointF(r.right(), r.top() + r.width() * 0.3) << r.bottomRight() << r.bottomLeft();
    p.setPen(QPen(QColor(90, 90, 100), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.setPen(QPen(QColor(150, 150, 170), 1));
    // The text lines start at 35% of the height and repeat every sixth of it while more than 2
    // pixels above the bottom. For top 12 and height 18 that gives y = 18.3, 21.3, 24.3 and 27.3,
    // four lines below the limit of 28.
    for (qreal y = r.top() + r.height() * 0.35; y < r.bottom() - 2; y += r.height() / 6)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void drawList(QPainter& p, QRectF r)
{
    p.setPen(QPen(QColor(60, 60, 80), 1));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(r);
    // Four bullet rows, 4 pixels down from the top and spaced by a quarter of the height less 6.
    // For top 3 and height 26 they fall at y = 7, 12, 17 and 22.
    for (int i = 0; i < 4; ++i) {
        const qreal y = r.top() + 4 + i * (r.height() - 6) / 4;
        // The brush fills only the square bullet. The line that follows ignores it.
        p.setBrush(QColor(70, 120, 200));
        p.drawRect(QRectF(r.left() + 3, y, 3, 3));
        p.drawLine(QPointF(r.left() + 9, y + 1.5), QPointF(r.right() - 3, y + 1.5));
    }
}

}  // namespace

namespace Images {

QPixmap ToolBarImage(const QString& name)
{
    QPixmap pm = blank(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(20, 150, 40), red(200, 40, 40), blue(30, 90, 200);
    // Branches are matched by exact name. Names matching none of them return the blank pixmap
    // unchanged.
    if (name == QLatin1String("ToolButton1")) {  // site list
        drawList(p, QRectF(3, 3, 20, 26));
        drawServer(p, QRectF(17, 12, 12, 17), QColor(70, 70, 90));
    } else if (name == QLatin1String("ToolButton2")) {  // connect
        drawComputer(p, QRectF(1, 8, 13, 18));
        drawServer(p, QRectF(19, 5, 11, 22), QColor(70, 70, 90));
        p.setPen(QPen(green, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 14), QPointF(20, 14));
    } else if (name == QLatin1String("ToolButton3")) {  // disconnect
        drawComputer(p, QRectF(1, 8, 13, 18));
        drawServer(p, QRectF(19, 5, 11, 22), QColor(70, 70, 90));
        p.setPen(QPen(red, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 10), QPointF(19, 18));
        p.drawLine(QPointF(19, 10), QPointF(13, 18));
    } else if (name == QLatin1String("ToolButton4")) {  // reconnect
        p.setPen(QPen(green, 3.5, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree. Starting at 40 degrees and spanning 280
        // leaves an 80-degree gap at the upper right, where the arrowhead sits.
        p.drawArc(QRectF(6, 6, 20, 20), 40 * 16, 280 * 16);
        drawArrow(p, QPointF(24, 9), QPointF(25, 3), green);
    } else if (name == QLatin1String("ToolButton6")) {  // upload
        drawDocument(p, QRectF(4, 12, 14, 18));
        drawArrow(p, QPointF(23, 28), QPointF(23, 4), blue);
    } else if (name == QLatin1String("ToolButton7")) {  // download
        drawDocument(p, QRectF(4, 12, 14, 18));
        drawArrow(p, QPointF(23, 4), QPointF(23, 28), green);
    } else if (name == QLatin1String("ToolButton15")) {  // add to queue
        drawList(p, QRectF(3, 3, 20, 26));
        p.setPen(QPen(green, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 16), QPointF(24, 28));
        p.drawLine(QPointF(18, 22), QPointF(30, 22));
    } else if (name == QLatin1String("ToolButton16")) {  // remove from queue
        drawList(p, QRectF(3, 3, 20, 26));
        p.setPen(QPen(red, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 22), QPointF(30, 22));
    } else if (name == QLatin1String("ToolButton8")) {  // transfer queue
        drawList(p, QRectF(3, 3, 18, 26));
        drawArrow(p, QPointF(16, 16), QPointF(30, 16), green);
    } else if (name == QLatin1String("ToolButton10")) {  // stop
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            // Vertices sit at 22.5 + 45k degrees on a circle of radius 14 about (16,16). The
            // half-step offset makes the octagon's edges horizontal and vertical.
            const qreal a = (22.5 + 45.0 * i) * 3.14159265358979 / 180.0;
            octagon << QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a));
        }
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(red);
        p.drawPolygon(octagon);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(8, 14, 16, 4));
    } else if (name == QLatin1String("ToolButton11")) {  // refresh
        p.setPen(QPen(blue, 3.5, Qt::SolidLine, Qt::RoundCap));
        // Starts at the top (90 degrees) and runs 270 degrees counter-clockwise, leaving the
        // upper-right quarter open. The arrow along y = 5 continues from the arc's top point.
        p.drawArc(QRectF(5, 5, 22, 22), 90 * 16, 270 * 16);
        drawArrow(p, QPointF(10, 5), QPointF(17, 5), blue);
    } else if (name == QLatin1String("ToolButton13")) {  // rename
        p.setPen(QPen(QColor(60, 60, 80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 9, 28, 14));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(6, 13), QPointF(6, 19));
        p.drawLine(QPointF(6, 16), QPointF(12, 16));
        p.drawLine(QPointF(18, 6), QPointF(18, 26));
        p.drawLine(QPointF(15, 6), QPointF(21, 6));
        p.drawLine(QPointF(15, 26), QPointF(21, 26));
    } else if (name == QLatin1String("ToolButton18")) {  // delete
        p.setPen(QPen(QColor(60, 60, 70), 1.2));
        p.setBrush(QColor(170, 170, 180));
        p.drawRect(QRectF(8, 9, 16, 20));
        p.drawRect(QRectF(5, 5, 22, 4));
        p.drawRect(QRectF(13, 2, 6, 3));
        // Three ridges, at x = 12, 16 and 20.
        for (qreal x = 12; x <= 20; x += 4)
            p.drawLine(QPointF(x, 12), QPointF(x, 26));
    } else if (name == QLatin1String("ToolButton20")) {  // to the tray
        p.setPen(QPen(QColor(60, 60, 80), 1.2));
        p.setBrush(QColor(220, 225, 235));
        p.drawRect(QRectF(3, 3, 26, 18));
        p.setBrush(QColor(60, 70, 90));
        p.drawRect(QRectF(1, 24, 30, 7));
        drawArrow(p, QPointF(16, 6), QPointF(16, 20), blue, 3);
        p.setBrush(QColor(80, 220, 80));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(26, 27.5), 2, 2);
    }
    return pm;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    // One pixmap per size lets QIcon pick the nearest size for each use instead of scaling a
    // single image.
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pm = blank(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit design onto each size. At 16 the factor is 0.5, so the rounded
        // rectangle becomes 15 x 15.
        p.scale(size / 32.0, size / 32.0);
        QLinearGradient g(0, 0, 0, 32);
        g.setColorAt(0, QColor(60, 130, 230));
        g.setColorAt(1, QColor(20, 60, 150));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        drawArrow(p, QPointF(10, 26), QPointF(10, 6), Qt::white, 3.5);
        drawArrow(p, QPointF(22, 6), QPointF(22, 26), QColor(150, 255, 150), 3.5);
        // Painting is finished before the pixmap is handed to the icon. The painter would
        // otherwise stay active on it until the end of the iteration.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap AboutPicture()
{
    // No transparent clear is needed here, because the gradient fill below covers every pixel.
    QPixmap pm(300, 120);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 300, 120);
    sky.setColorAt(0, QColor(20, 50, 120));
    sky.setColorAt(1, QColor(80, 160, 230));
    p.fillRect(pm.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // Starting at x = -120 puts stripes across the left edge too. Each line climbs 120 over 120,
    // so each stripe runs at 45 degrees.
    for (int x = -120; x < 300; x += 18)
        p.drawLine(QPointF(x, 120), QPointF(x + 120, 0));
    // Draws the largest icon size into a 64 x 64 square at the left of the banner.
    p.drawPixmap(QRect(18, 28, 64, 64), ApplicationIcon().pixmap(64, 64));
    QFont title(QStringLiteral("Sans"), 26, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(96, 24, 200, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QuendFtp"));
    QFont sub(QStringLiteral("Sans"), 11);
    sub.setItalic(true);
    p.setFont(sub);
    p.setPen(QColor(220, 235, 255));
    p.drawText(QRectF(98, 68, 200, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("FTP client 1.0"));
    return pm;
}

QPixmap SmallImage(int index)
{
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Only index 0 draws a folder. Every other value, negative ones included, draws a document.
    if (index == 0)
        drawFolder(p, QRectF(1, 2, 14, 12));
    else
        drawDocument(p, QRectF(3, 1, 10, 14));
    return pm;
}

}  // namespace Images
