#pragma once

#include <algorithm>
#include <cmath>
#include <QFont>
#include <QRect>

namespace wavelo::widgets {

// The one rounding rule from logical to device pixels at a scale s: logical column x covers the
// device columns [edge(x), edge(x + 1)), so neighbouring logical pixels tile the device pixels
// without gap or overlap and a one-pixel line is as wide as its logical column.
inline int deviceEdge(int logical, qreal scale) {
    return int(std::floor(qreal(logical) * scale + 0.5));
}

// The device pixels a logical box covers, by the rule above.
inline QRect deviceRect(const QRect& logical, qreal scale) {
    const int left = deviceEdge(logical.left(), scale);
    const int top = deviceEdge(logical.top(), scale);
    return QRect(left, top, deviceEdge(logical.left() + logical.width(), scale) - left,
                 deviceEdge(logical.top() + logical.height(), scale) - top);
}

// A font at its size times the scale, for texts drawn at device resolution; at scale 1 the font
// itself.
inline QFont scaledFont(const QFont& font, qreal scale) {
    if (scale == 1.0)
        return font;
    QFont scaled = font;
    if (font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    else
        scaled.setPointSizeF(font.pointSizeF() * scale);
    return scaled;
}

} // namespace wavelo::widgets
