#pragma once

#include <array>
#include <cstdint>
#include <QString>
#include <stdexcept>
#include <vector>

namespace wavelo::widgets {

// Scale type of both axes of a chart. Stored as one byte; a byte above 8 selects no kind for
// either axis, and such bytes are kept as they are.
enum AxisScales : std::uint8_t {
    XLinYLin = 0,
    XLinYLog = 1,
    XLogYLin = 2,
    XLogYLog = 3,
    XLinYTable = 4,
    XLogYTable = 5,
    XTableYLin = 6,
    XTableYLog = 7,
    XTableYTable = 8,
};

// Text mode of the Y axis: BetweenGridLines puts labels between grid lines and the caption upright
// on top.
enum YLabelMode : std::uint8_t { OnGridLines = 0, BetweenGridLines = 1 };

enum class AxisKind { Lin, Log, Def, None };

AxisKind xAxisKind(AxisScales type);
AxisKind yAxisKind(AxisScales type);

// Definition of a table-defined axis. Ticks and labels count from 1, as the table is written.
struct TableAxis {
    static constexpr int kMaxTicks = 47;
    static constexpr int kMaxLabels = 50;

    QString CaptionLeft;
    QString CaptionRight;
    std::int32_t TickCount = 0;
    std::array<double, kMaxTicks + 1> TickPos{};
    std::array<QString, kMaxLabels + 1> TickLabel{};
    // Position of a world value in thousandths of the axis length, indexed by the value rounded
    // and taken modulo 256.
    std::array<std::int32_t, 256> ValueTable{};
};

// Where a chart's plot area lies and which ranges it showed at its last accepted paint.
struct PlotContext {
    std::int32_t PlotLeft = 0;
    std::int32_t PlotTop = 0;
    std::int32_t PlotWidth = 0;
    std::int32_t PlotHeight = 0;
    double ScaleXmin = 0;
    double ScaleXmax = 0;
    double ScaleYmin = 0;
    double ScaleYmax = 0;
    double ScaleXstep = 0;
    double ScaleYstep = 0;
};

// A world value that has no pixel: the logarithm of a value that is not positive, a zero span,
// an infinite or undefined value.
class MappingError : public std::runtime_error {
public:
    MappingError() : std::runtime_error("Ungültige Gleitkommaoperation") {}
};

// Pixels are kept within this magnitude so that they fit an int with room for offsets.
inline constexpr int kPixelLimit = 1 << 24;
// The most grid lines (or decades) one axis draws; guards against tiny or stuck steps.
inline constexpr int kMaxGridLines = 1000;

// Decadic logarithm that is exact for powers of ten (log10 of 1000 is 3, of 0.001 is -3).
double exactLog10(double v);
// 10 to the power k, the nearest double for whole k (so exactPow10(-3) == 0.001).
double exactPow10(double k);

// The grid step: div when positive, else a tenth of the range.
double gridStep(double min, double max, double div);

// Whether a paint accepts the ranges: both ranges increasing, and both minima positive for the
// types with a logarithmic axis.
bool acceptsRanges(AxisScales type, double xmin, double xmax, double ymin, double ymax);

// The fraction of the axis at which value lies; throws MappingError when it is not finite.
double axisRatio(AxisKind kind, double value, double min, double max, const TableAxis& def);

// ratio * extent rounded to the nearest pixel, ties to even, clamped to kPixelLimit.
int ratioToPixels(double ratio, int extent);

int mapX(const PlotContext& ctx, AxisScales type, const TableAxis& defX, double x);
int mapY(const PlotContext& ctx, AxisScales type, const TableAxis& defY, double y);

// Tick label: fixed-point with decimals digits for decimals >= 0, left-padded with blanks to
// width; for decimals < 0 exponent notation with two significant digits (" 1.0E-0002").
QString axisLabel(double value, int width, int decimals);
// Decimals of a linear axis that starts at min with the grid step.
int linearDecimals(double min, double step);
// Decimals of a logarithmic axis that starts at min.
int logDecimals(double min);

// Values of the grid lines of a linear axis, by repeated addition of step from min. With the
// allowance the last value may exceed max by 1 % of max; without it values stay below max.
std::vector<double> linearTickValues(double min, double max, double step, bool allowance);

// A zoomed axis: its ends lie anywhere, so its grid stands at the whole multiples of a step from
// the 1-2-5 sequence, labelled with as many decimals as the step needs.
// The smallest step of 1, 2 or 5 times a power of ten that cuts the span into at most `lines`
// parts; 0 for a span that is not positive and finite.
double stepOf125(double span, int lines = 10);
// Decimals that show every multiple of such a step exactly.
int stepDecimals(double step);
// The multiples of step within [min, max], a hundredth of a step allowed past either end.
std::vector<double> steppedTickValues(double min, double max, double step);

} // namespace wavelo::widgets
