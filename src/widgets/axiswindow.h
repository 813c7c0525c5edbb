#pragma once

#include <algorithm>

namespace wavelo::widgets {

// The part of an axis a zoomed chart shows, in world units.
struct AxisWindow {
    double min = 0;
    double max = 0;

    double span() const { return max - min; }
    bool contains(double v) const { return v >= min && v <= max; }
    friend bool operator==(const AxisWindow&, const AxisWindow&) = default;
};

// Moved by `delta` and kept within `full`, its span unchanged where it fits.
inline AxisWindow panned(AxisWindow w, double delta, AxisWindow full) {
    const double span = std::min(w.span(), full.span());
    double min = std::clamp(w.min + delta, full.min, full.max - span);
    return {min, min + span};
}

// Scaled by `factor` (below 1 zooms in) about `anchor`, which keeps its place; never narrower
// than `least` nor wider than `full`, and kept within `full`.
inline AxisWindow zoomed(AxisWindow w, double factor, double anchor, AxisWindow full,
                         double least) {
    const double span = std::clamp(w.span() * factor, std::min(least, full.span()), full.span());
    const double share = w.span() > 0 ? std::clamp((anchor - w.min) / w.span(), 0.0, 1.0) : 0.5;
    const double min = anchor - share * span;
    return panned({min, min + span}, 0, full);
}

} // namespace wavelo::widgets
