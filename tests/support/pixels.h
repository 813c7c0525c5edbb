#pragma once

#include "colours/storedcolour.h"
#include "widgets/qtcolour.h"

#include <QColor>
#include <QImage>

// The pixel value an image holds where this colour was drawn.
inline QRgb rgbOf(wavelo::colours::StoredColour c) {
    return wavelo::widgets::toQColor(c).rgb() | 0xFF000000u;
}

// How many pixels of the image have exactly this pixel value.
inline int countOf(const QImage& image, QRgb value) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == value ? 1 : 0;
    return n;
}

// How many pixels of the image have exactly this colour.
inline int countColour(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}
