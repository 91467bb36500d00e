/*
 * Draws the small pictures for the forms with QPainter instead of loading image files.
 * formPicture() puts two renderings of a picture into one icon, at single and double scale;
 * render() prepares a transparent pixmap and a scaled painter, and draw() picks the drawing
 * function. Those functions work in units of the unscaled picture, 16 by 16 or 20 by 20, so their
 * coordinates must agree with formPictureSize(). They set the pens and brushes they need and
 * mostly leave them set.
 */
#include "forms/FormPictures.h"

#include "output/ReportPrintTexts.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <mutex>

namespace {

const QColor kOutline(40, 40, 40);

void drawExitDoor(QPainter &p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(150, 90, 40));
    // The .5 coordinates keep thin outlines sharp: a 1 unit pen centred on x = 2.5 covers 2 to 3,
    // exactly one pixel at scale 1 and two at scale 2. The other drawings use the same offset for
    // their outlines.
    p.drawRect(QRectF(2.5, 1.5, 7, 13)); // door leaf
    p.setBrush(QColor(230, 200, 80));
    p.drawEllipse(QPointF(8, 8.5), 0.8, 0.8); // knob
    QPen arrow(QColor(0, 130, 0), 2);
    arrow.setCapStyle(Qt::RoundCap);
    p.setPen(arrow);
    // The arrow starts at 8.5, inside the door whose edge is at 9.5, so it has to be drawn after
    // the leaf. With its 2 unit pen the tip reaches 15.5, just inside the picture.
    p.drawLine(QPointF(8.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(14.5, 8), QPointF(12, 5.5));
    p.drawLine(QPointF(14.5, 8), QPointF(12, 10.5));
}

void drawBinoculars(QPainter &p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(1.5, 5.5, 5, 8), 1.5, 1.5);
    // The right half repeats the left one 8 units further on: 1.5 becomes 9.5 here, and the lenses
    // and eyepieces follow the same shift.
    p.drawRoundedRect(QRectF(9.5, 5.5, 5, 8), 1.5, 1.5);
    p.drawRect(QRectF(6.5, 7.5, 3, 2));
    p.setBrush(QColor(120, 170, 230));
    p.drawEllipse(QRectF(2, 10, 4, 3.5));
    p.drawEllipse(QRectF(10, 10, 4, 3.5));
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(2.5, 2.5, 3, 3));
    p.drawRect(QRectF(10.5, 2.5, 3, 3));
}

void drawPrinter(QPainter &p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5)); // paper in
    p.setBrush(QColor(190, 190, 190));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
    p.setBrush(Qt::white);
    // Drawn after the body because it overlaps it: the body ends at 12.5 and this sheet runs from
    // 10.5 to 14.5.
    p.drawRect(QRectF(4.5, 10.5, 7, 4)); // paper out
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(QPointF(5.5, 12.5), QPointF(10.5, 12.5));
    // The lamp is 1.5 units wide, so a 1 unit outline would cover most of its green.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 170, 0));
    p.drawRect(QRectF(12, 8, 1.5, 1.5));
}

void drawColumnBars(QPainter &p)
{
    p.setPen(QPen(kOutline, 1));
    const QColor colours[] = {QColor(60, 110, 200), QColor(220, 80, 60), QColor(70, 160, 70)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        // Left edges fall at 1.5, 6.5 and 11.5, and the last bar ends at 14.5, which leaves equal
        // margins.
        p.drawRect(QRectF(1.5 + i * 5, 1.5, 3, 13));
    }
}

void drawPushPin(QPainter &p)
{
    QPen needle(QColor(110, 110, 110), 1.5);
    needle.setCapStyle(Qt::RoundCap);
    p.setPen(needle);
    // The needle comes first, so that the head drawn later hides its upper end at (7, 9).
    p.drawLine(QPointF(7, 9), QPointF(2, 14.5));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(220, 40, 40));
    QPainterPath head;
    head.moveTo(8, 2);
    head.lineTo(14, 8);
    head.lineTo(11.5, 8.5);
    head.lineTo(8.5, 11.5);
    head.lineTo(5, 11);
    head.lineTo(5.5, 7.5);
    head.lineTo(7.5, 4.5);
    head.closeSubpath();
    p.drawPath(head);
    p.setBrush(QColor(255, 150, 150));
    p.drawEllipse(QPointF(10, 5), 1.2, 1.2);
}

void drawFunnel(QPainter &p)
{
    p.setPen(QPen(kOutline, 1));
    // The gradient is given in picture units across the full width of 16, so it grows with the
    // painter's scale.
    QLinearGradient fill(0, 0, 16, 0);
    fill.setColorAt(0, QColor(90, 140, 220));
    fill.setColorAt(1, QColor(30, 70, 160));
    p.setBrush(fill);
    QPainterPath funnel;
    funnel.moveTo(1.5, 2.5);
    funnel.lineTo(14.5, 2.5);
    funnel.lineTo(9.5, 8.5);
    funnel.lineTo(9.5, 14.5);
    funnel.lineTo(6.5, 12.5);
    funnel.lineTo(6.5, 8.5);
    funnel.closeSubpath();
    p.drawPath(funnel);
}

void drawSheet(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    // The top right corner is cut off by 3 units: a sheet with its right edge at 13.5 and its top
    // at 1.5 has the slant from (10.5, 1.5) to (13.5, 4.5). The rectangle must be wider and higher
    // than 3.
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - 3, r.top());
    sheet.lineTo(r.right(), r.top() + 3);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.drawPath(sheet);
}

void drawSheetRefresh(QPainter &p)
{
    drawSheet(p, QRectF(2.5, 1.5, 11, 13));
    QPen arc(QColor(0, 140, 0), 1.5);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    const QRectF circle(4.5, 5, 7, 7);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arcs cover
    // 30 to 180 and 210 to 360 degrees, leaving two gaps of 30 degrees.
    p.drawArc(circle, 30 * 16, 150 * 16);
    p.drawArc(circle, 210 * 16, 150 * 16);
    p.setBrush(QColor(0, 140, 0));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(10.5, 4.5), QPointF(12.5, 7.5), QPointF(9, 7.5)}));
    // This head is the first one turned by half a circle around the arc centre (8, 8.5): its point
    // (10.5, 4.5) becomes (5.5, 12.5).
    p.drawPolygon(QPolygonF({QPointF(5.5, 12.5), QPointF(3.5, 9.5), QPointF(7, 9.5)}));
}

void drawPencilOnSheet(QPainter &p) // 20 units
{
    drawSheet(p, QRectF(2.5, 1.5, 12, 17));
    p.setPen(QPen(QColor(100, 130, 200), 1));
    // Gives four writing lines, at 5.5, 8.5, 11.5 and 14.5; the next y, 17, is past the limit.
    for (int y = 5; y <= 16; y += 3)
        p.drawLine(QPointF(4.5, y + 0.5), QPointF(12.5, y + 0.5));
    p.save();
    // The pencil is described upright around its own origin, then turned clockwise by 45 degrees
    // and moved to (13, 11). Its tip at (0, 6) lands near (8.8, 15.2), on the sheet. save() and
    // restore() keep the turn from affecting later drawing.
    p.translate(13, 11);
    p.rotate(45);
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(240, 200, 40));
    p.drawRect(QRectF(-1.6, -8, 3.2, 11));
    p.setBrush(QColor(230, 150, 150));
    p.drawRect(QRectF(-1.6, -9.5, 3.2, 1.5));
    p.setBrush(QColor(235, 205, 160));
    p.drawPolygon(QPolygonF({QPointF(-1.6, 3), QPointF(1.6, 3), QPointF(0, 6)}));
    p.restore();
}

void drawFolder(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(150, 110, 20), 0.8));
    p.setBrush(QColor(250, 215, 90));
    QPainterPath folder;
    folder.moveTo(r.left(), r.top() + 1);
    // The top edge runs 1 unit low for 40 percent of the width and reaches full height at 50
    // percent, which forms the tab. The proportions let one outline serve folders of different
    // widths.
    folder.lineTo(r.left() + r.width() * 0.4, r.top() + 1);
    folder.lineTo(r.left() + r.width() * 0.5, r.top());
    folder.lineTo(r.right(), r.top());
    folder.lineTo(r.right(), r.bottom());
    folder.lineTo(r.left(), r.bottom());
    folder.closeSubpath();
    p.drawPath(folder);
}

void drawFolderTree(QPainter &p)
{
    // The connecting lines are drawn first, so the upper folder covers the start of the stem
    // between 6 and 6.5.
    p.setPen(QPen(QColor(110, 110, 110), 1, Qt::DotLine));
    p.drawLine(QPointF(3.5, 6), QPointF(3.5, 13.5));
    p.drawLine(QPointF(3.5, 9.5), QPointF(7, 9.5));
    p.drawLine(QPointF(3.5, 13.5), QPointF(7, 13.5));
    drawFolder(p, QRectF(0.5, 1.5, 7, 5));
    drawFolder(p, QRectF(7.5, 7, 7, 4.5));
    drawFolder(p, QRectF(7.5, 11.5, 7, 4));
}

void drawList(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(60, 60, 160), 1));
    // Lines follow every 2.5 units and stop 1 unit short of the bottom: a list from 4.5 to 14.5
    // gets them at 7, 9.5 and 12.
    for (qreal y = r.top() + 2.5; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 1.5, y), QPointF(r.right() - 1.5, y));
}

void drawSign(QPainter &p, QPointF centre, bool plus)
{
    QPen pen(plus ? QColor(0, 140, 0) : QColor(200, 0, 0), 2);
    p.setPen(pen);
    // The horizontal bar belongs to both signs; the plus adds the upright one.
    p.drawLine(centre - QPointF(2.5, 0), centre + QPointF(2.5, 0));
    if (plus)
        p.drawLine(centre - QPointF(0, 2.5), centre + QPointF(0, 2.5));
}

void drawArrow(QPainter &p, QPointF from, QPointF to)
{
    QPen pen(QColor(30, 80, 200), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(from, to);
    // dir points back from the tip: an arrow from x = 1 to 7.5 gets -1 and barbs ending at x = 5.
    // The barbs ignore any slope, so the function suits horizontal arrows.
    const qreal dir = to.x() > from.x() ? -1 : 1;
    p.drawLine(to, to + QPointF(dir * 2.5, -2.5));
    p.drawLine(to, to + QPointF(dir * 2.5, 2.5));
}

void drawArrowIntoList(QPainter &p)
{
    drawList(p, QRectF(8.5, 4.5, 6, 10));
    drawArrow(p, QPointF(1, 9.5), QPointF(7.5, 9.5));
    drawSign(p, QPointF(4, 3.5), true);
}

void drawArrowOutOfList(QPainter &p)
{
    drawList(p, QRectF(1.5, 4.5, 6, 10));
    // The list now stands on the left, but the arrow still points right, starting 1 unit beyond
    // the list's edge at 7.5.
    drawArrow(p, QPointF(8.5, 9.5), QPointF(15, 9.5));
    drawSign(p, QPointF(12, 3.5), false);
}

void drawBarsAndLine(QPainter &p)
{
    p.setPen(QPen(kOutline, 1));
    const QColor colours[] = {QColor(31, 95, 168), QColor(240, 160, 48), QColor(158, 158, 158)};
    const double heights[] = {11, 7, 4};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        // Subtracting the height from 14.5 stands the bars on a common base line; their tops come
        // out at 3.5, 7.5 and 10.5.
        p.drawRect(QRectF(1.5 + i * 5, 14.5 - heights[i], 3.5, heights[i]));
    }
    QPen line(QColor(198, 40, 40), 1.5);
    line.setCapStyle(Qt::RoundCap);
    p.setPen(line);
    // drawPath also fills an open path, so without this the area under the line would take the
    // last bar's grey.
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    curve.moveTo(2.5, 6);
    curve.lineTo(7.5, 3);
    curve.lineTo(14, 1.5);
    p.drawPath(curve);
}

void draw(QPainter &p, FormPicture picture)
{
    // There is no default branch: a picture without a case here would come out fully transparent.
    switch (picture) {
    case FormPicture::ExitDoor: drawExitDoor(p); break;
    case FormPicture::Binoculars: drawBinoculars(p); break;
    case FormPicture::Printer: drawPrinter(p); break;
    case FormPicture::ColumnBars: drawColumnBars(p); break;
    case FormPicture::PushPin: drawPushPin(p); break;
    case FormPicture::Funnel: drawFunnel(p); break;
    case FormPicture::SheetRefresh: drawSheetRefresh(p); break;
    case FormPicture::PencilOnSheet: drawPencilOnSheet(p); break;
    case FormPicture::FolderTree: drawFolderTree(p); break;
    case FormPicture::ArrowIntoList: drawArrowIntoList(p); break;
    case FormPicture::ArrowOutOfList: drawArrowOutOfList(p); break;
    case FormPicture::BarsAndLine: drawBarsAndLine(p); break;
    }
}

QPixmap render(FormPicture picture, int scale)
{
    const int size = formPictureSize(picture);
    QPixmap pixmap(size * scale, size * scale);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter, picture);
    painter.end();
    // Set after drawing, since a painter on a pixmap that already has a ratio of 2 would apply it
    // in addition to scale(). The 32 pixel version then counts as 16 units wide, like the single
    // one.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

} // namespace

// A drawing laid out on another grid needs its size entered here, or it would be clipped or leave
// a margin.
int formPictureSize(FormPicture picture) { return picture == FormPicture::PencilOnSheet ? 20 : 16; }

QIcon formPicture(FormPicture picture)
{
    QIcon icon;
    icon.addPixmap(render(picture, 1));
    // The double version serves screens with a pixel ratio of 2, where the single one would be
    // enlarged and blurred. Both are drawn anew on each call, so callers may want to keep the
    // icon.
    icon.addPixmap(render(picture, 2));
    return icon;
}

