/*
 * Turns axis values into chart pixels, and works out the steps, tick values and label texts of the
 * axes. A mapping picks the axis kind out of the combined scale type, turns the value into a share
 * of the axis length, then scales and rounds that share to pixels. A share or product that is not
 * finite raises MappingError instead of reaching an integer conversion. Logarithms of range ends
 * and values go through a table of exact powers of ten, so that decades fall on whole numbers.
 */
#include "widgets/chartmapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace wavelo::widgets {

namespace {

constexpr int kMinDecade = -308;
constexpr int kMaxDecade = 308;

// The doubles nearest to 1e-308 ... 1e308, read from their decimal texts so that each is the
// correctly rounded power of ten.
const std::array<double, kMaxDecade - kMinDecade + 1>& powersOfTen() {
    static const auto table = [] {
        std::array<double, kMaxDecade - kMinDecade + 1> t{};
        // The texts hold no decimal point, so the locale cannot change how strtod reads them.
        for (int k = kMinDecade; k <= kMaxDecade; ++k)
            t[std::size_t(k - kMinDecade)] =
                std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        return t;
    }();
    return table;
}

// Keeps a decimals count that came from a logarithm within what a label can use.
int boundedDecimals(double d) {
    // NaN is caught first because clamp would pass it on, and converting it to int is undefined;
    // infinities end at 400 or -400.
    return std::isnan(d) ? 0 : int(std::clamp(d, -400.0, 400.0));
}

} // namespace

AxisKind xAxisKind(AxisScales type) {
    switch (type) {
    case XLinYLin:
    case XLinYLog:
    case XLinYTable:
        return AxisKind::Lin;
    case XLogYLin:
    case XLogYLog:
    case XLogYTable:
        return AxisKind::Log;
    case XTableYLin:
    case XTableYLog:
    case XTableYTable:
        return AxisKind::Def;
    }
    return AxisKind::None;
}

AxisKind yAxisKind(AxisScales type) {
    switch (type) {
    case XLinYLin:
    case XLogYLin:
    case XTableYLin:
        return AxisKind::Lin;
    case XLinYLog:
    case XLogYLog:
    case XTableYLog:
        return AxisKind::Log;
    case XLinYTable:
    case XLogYTable:
    case XTableYTable:
        return AxisKind::Def;
    }
    return AxisKind::None;
}

double exactLog10(double v) {
    const double r = std::log10(v);
    if (!std::isfinite(r))
        return r;
    // Being near a whole number only selects the table entry to test; the equality decides. So
    // 1000 gives exactly 3, while 1000.0000001 keeps its own logarithm.
    const double k = std::nearbyint(r);
    if (std::abs(r - k) < 1e-6 && k >= kMinDecade && k <= kMaxDecade &&
        powersOfTen()[std::size_t(int(k) - kMinDecade)] == v)
        return k;
    return r;
}

double exactPow10(double k) {
    if (k == std::nearbyint(k) && k >= kMinDecade && k <= kMaxDecade)
        return powersOfTen()[std::size_t(int(k) - kMinDecade)];
    return std::pow(10.0, k);
}

double gridStep(double min, double max, double div) {
    return div > 0 ? div : (max - min) / 10;
}

bool acceptsRanges(AxisScales type, double xmin, double xmax, double ymin, double ymax) {
    // Written as negated comparisons so that a NaN limit is refused too.
    if (!(xmax > xmin) || !(ymax > ymin))
        return false;
    // One logarithmic axis is enough to require both minima above zero, so XLogYLin with a ymin of
    // 0 is refused.
    const bool logarithmic = xAxisKind(type) == AxisKind::Log || yAxisKind(type) == AxisKind::Log;
    return !logarithmic || (xmin > 0 && ymin > 0);
}

double axisRatio(AxisKind kind, double value, double min, double max, const TableAxis& def) {
    double r = 0;
    switch (kind) {
    case AxisKind::Lin:
        r = (value - min) / (max - min);
        break;
    case AxisKind::Log:
        // On a range of 1 to 100 the value 10 gives 1 / 2 = 0.5. A value of 0 gives minus infinity
        // and a negative one NaN, both caught by the check at the end.
        r = exactLog10(value / min) / exactLog10(max / min);
        break;
    case AxisKind::Def: {
        const double rounded = std::nearbyint(value);
        if (!std::isfinite(rounded))
            throw MappingError();
        // The lowest eight bits in two's complement: 256 selects entry 0, -1 entry 255.
        double index = std::fmod(rounded, 256.0);
        // fmod keeps the sign of its first argument, so a negative remainder is moved up to stay a
        // valid index.
        if (index < 0)
            index += 256.0;
        // Table entries count thousandths of the axis length: 250 stands a quarter of the way
        // along.
        r = def.ValueTable[std::size_t(index)] / 1000.0;
        break;
    }
    case AxisKind::None:
        r = 0;
        break;
    }
    if (!std::isfinite(r))
        throw MappingError();
    return r;
}

int ratioToPixels(double ratio, int extent) {
    const double product = ratio * extent;
    if (!std::isfinite(product))
        throw MappingError();
    // The clamp comes before the conversion, as a double beyond int's range has no defined result.
    // Ratios outside 0 to 1 are kept, so such points land outside the plot.
    return int(std::clamp(std::nearbyint(product), double(-kPixelLimit), double(kPixelLimit)));
}

int mapX(const PlotContext& ctx, AxisScales type, const TableAxis& defX, double x) {
    const double r = axisRatio(xAxisKind(type), x, ctx.ScaleXmin, ctx.ScaleXmax, defX);
    return ctx.PlotLeft + ratioToPixels(r, ctx.PlotWidth);
}

int mapY(const PlotContext& ctx, AxisScales type, const TableAxis& defY, double y) {
    const double r = axisRatio(yAxisKind(type), y, ctx.ScaleYmin, ctx.ScaleYmax, defY);
    // Pixel rows grow downwards, so the distance is taken off the bottom edge: top 10, height 200
    // and ratio 0.25 give 210 - 50 = 160.
    return (ctx.PlotTop + ctx.PlotHeight) - ratioToPixels(r, ctx.PlotHeight);
}

QString axisLabel(double value, int width, int decimals) {
    if (!std::isfinite(value))
        return QString::number(value).rightJustified(width, QLatin1Char(' '));
    if (decimals >= 0) {
        // QString::number always writes "." whatever the locale, as these labels need.
        return QString::number(value, 'f', std::min(decimals, 400))
            .rightJustified(width, QLatin1Char(' '));
    }
    // "1.0e-02" becomes " 1.0E-0002".
    const QString e = QString::number(std::abs(value), 'e', 1);
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    const int exponent = e.mid(at + 1).toInt();
    QString text = QLatin1String(value < 0 ? "-" : " ") + e.left(at) + QLatin1Char('E') +
                   QLatin1Char(exponent < 0 ? '-' : '+') +
                   QStringLiteral("%1").arg(std::abs(exponent), 4, 10, QLatin1Char('0'));
    return text.rightJustified(width, QLatin1Char(' '));
}

// A whole step needs no decimals, whatever min is. Otherwise the count follows min's decade: 100
// gives 3, and 0.01 gives -1, which axisLabel writes in exponent form.
int linearDecimals(double min, double step) {
    int d = 1;
    if (min != 0)
        d = boundedDecimals(std::nearbyint(exactLog10(std::abs(min)))) + 1;
    if (step == std::nearbyint(step))
        d = 0;
    return d;
}

int logDecimals(double min) {
    const double l = exactLog10(min);
    return l < 0 ? boundedDecimals(std::nearbyint(-l)) : 0;
}

std::vector<double> linearTickValues(double min, double max, double step, bool allowance) {
    std::vector<double> values;
    const double limit = allowance ? max + max * 0.01 : max;
    double v = min;
    // From 0 to 5 in steps of 0.5 this gives eleven values with the allowance and ten without, as
    // max itself is then left out. The size limit also ends the loop when step is 0.
    while ((allowance ? v <= limit : v < limit) && values.size() < std::size_t(kMaxGridLines)) {
        values.push_back(v);
        v += step;
    }
    return values;
}

double stepOf125(double span, int lines) {
    if (!(span > 0) || !std::isfinite(span) || lines < 1)
        return 0;
    const double least = span / lines;
    double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0})
            // A hair of slack, so that a span of exactly ten steps takes that step.
            if (m * decade >= least * (1 - 1e-9))
                return m * decade;
        decade *= 10;
    }
}

int stepDecimals(double step) {
    if (!(step > 0) || !std::isfinite(step) || step >= 1)
        return 0;
    // The small subtraction keeps a rounding error in the logarithm from adding a digit: 0.01
    // gives 2, and so does 0.05.
    return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 15);
}

std::vector<double> steppedTickValues(double min, double max, double step) {
    std::vector<double> values;
    if (!(step > 0) || !(max >= min) || !std::isfinite(min) || !std::isfinite(max))
        return values;
    // Ticks are whole multiples of step, not offsets from min: 0.3 to 2.1 by 0.5 gives 0.5, 1, 1.5
    // and 2. The hundredth of a step keeps a multiple that rounding puts just outside an end.
    const double first = std::ceil(min / step - 0.01);
    const double last = std::floor(max / step + 0.01);
    // Multiplying afresh for each tick keeps rounding errors from adding up along the axis.
    for (double k = first; k <= last && values.size() < std::size_t(kMaxGridLines); ++k)
        values.push_back(k * step);
    return values;
}

} // namespace wavelo::widgets
