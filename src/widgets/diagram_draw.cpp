/*
 * Maps world values to pixels and draws data lines, markers and captions into the canvas. DrawLine
 * and DrawPoint set their own pen colour, map, draw and then request a screen copy of the touched
 * area. The pixel routines use the pen as it stands and request no copy, so a direct caller must
 * do that.
 */
#include "widgets/diagram.h"

namespace wavelo::widgets {

// Uses the scales accepted last, but the chart type and DEF table as they are now.
int TDefDiagram::MapX(double x) const {
    return mapX(ctx_, diaType_, defX_, x);
}

int TDefDiagram::MapY(double y) const {
    return mapY(ctx_, diaType_, defY_, y);
}

void TDefDiagram::DrawLine(double x1, double y1, double x2, double y2) {
    canvas_.setPenColor(colorLine_);
    // Before the first accepted ranges there is no scale to map with.
    if (!rangesAccepted_)
        return;
    // All four values are mapped before drawing, so a MappingError leaves no partial line.
    const int px1 = MapX(x1);
    const int py1 = MapY(y1);
    const int px2 = MapX(x2);
    const int py2 = MapY(y2);
    canvas_.moveTo(px1, py1);
    canvas_.lineTo(px2, py2);
    // Only the segment's box goes to the screen, widened by the pen on every side.
    const int reach = canvas_.penWidth() / 2 + 1;
    screenCopyAfterDrawing(QRect(QPoint(px1, py1), QPoint(px2, py2))
                               .normalized()
                               .adjusted(-reach, -reach, reach, reach));
}

void TDefDiagram::DrawPoint(double x, double y) {
    canvas_.setPenColor(colorPoint_);
    if (!rangesAccepted_)
        return;
    const int px = MapX(x);
    const int py = MapY(y);
    DrawMarker(px, py);
    // Marker size 4 and pen width 1 give a reach of 5, hence an 11 by 11 box centred on the point.
    const int reach = markerSize_ + canvas_.penWidth() / 2 + 1;
    screenCopyAfterDrawing(QRect(px - reach, py - reach, 2 * reach + 1, 2 * reach + 1));
}

// The shapes are bits and can be combined: 3 draws the diagonal cross and the diamond, 0 draws
// nothing.
void TDefDiagram::DrawMarker(int x, int y) {
    const int s = markerSize_;
    if (markerShapes_ & 1) { // diagonal cross
        DrawSegment(x - s, y - s, x + s, y + s);
        DrawSegment(x + s, y - s, x - s, y + s);
    }
    if (markerShapes_ & 2) { // diamond
        DrawSegment(x, y - s, x + s, y);
        DrawSegment(x + s, y, x, y + s);
        DrawSegment(x, y + s, x - s, y);
        DrawSegment(x - s, y, x, y - s);
    }
    if (markerShapes_ & 4) { // square
        DrawSegment(x - s, y - s, x + s, y - s);
        DrawSegment(x + s, y - s, x + s, y + s);
        DrawSegment(x + s, y + s, x - s, y + s);
        DrawSegment(x - s, y + s, x - s, y - s);
    }
    if (markerShapes_ & 8) { // triangle, apex up
        DrawSegment(x, y - s, x + s, y + s);
        DrawSegment(x + s, y + s, x - s, y + s);
        DrawSegment(x - s, y + s, x, y - s);
    }
    if (markerShapes_ & 16) // dot: sets the single pixel (x, y)
        DrawSegment(x, y, x + 1, y + 1);
    if (markerShapes_ & 32) { // upright cross
        DrawSegment(x - s, y, x + s, y);
        DrawSegment(x, y - s, x, y + s);
    }
    if (markerShapes_ & 64) // circle
        canvas_.ellipse(x - s, y - s, x + s, y + s);
}

// Passes both ends at once, so it does not depend on an earlier moveTo.
void TDefDiagram::DrawSegment(int x1, int y1, int x2, int y2) {
    canvas_.polyline(QPoint(x1, y1), QPoint(x2, y2));
}

void TDefDiagram::TextOutRotated(int x, int y, const QString& text) {
    if (text.isEmpty())
        return;
    // In md05 the caption runs horizontally; the caller's anchor must suit that direction.
    if (diaMode_ == md05)
        canvas_.textOut(x, y, text);
    else
        canvas_.textOutUpwards(x, y, text);
}

} // namespace wavelo::widgets
