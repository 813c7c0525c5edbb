#pragma once

#include <array>
#include <QtGlobal>

namespace wavelo::traces {

// Records per sweep of the TY and bit recorder buffers.
inline constexpr int SweepCapacity = 1500;

// Polling interval (ms) that asks for about `points` samples over `xmaxSeconds`: the nearest
// integer, ties to even; no points ask for the slowest polling there is. The track bar that
// takes it keeps it within its own range.
int pollingInterval(int xmaxSeconds, int points);

// One time base of the TY and bit recorders. Only sweep, points and grid step are stored; the
// rest is derived where it is needed.
struct TimeBaseRow {
    const char* ItemText;
    qint32 SweepMs;
    qint32 Points;
    qint32 xDiv;

    constexpr int xMax() const { return SweepMs / 1000; }
    // Polling interval that choosing the time base asks of the track bar.
    int pollingInterval() const { return traces::pollingInterval(xMax(), Points); }
    // Polling interval that the bit recorder's Start sets; not limited to the track bar.
    constexpr int bitInterval() const { return SweepMs / Points; }
};

inline constexpr std::array<TimeBaseRow, 23> TimeBaseTable{{
    {"   1 Sekunde", 1000, 50, 0},       {"   2 Sekunden", 2000, 100, 0},
    {"   5 Sekunden", 5000, 250, 0},     {" 10 Sekunden", 10000, 500, 0},
    {" 20 Sekunden", 20000, 1000, 0},    {" 30 Sekunden", 30000, 1000, 2},
    {" 50 Sekunden", 50000, 1000, 5},    {" 60 Sekunden", 60000, 1000, 5},
    {"   2 Minuten", 120000, 1000, 10},  {"   5 Minuten", 300000, 1000, 30},
    {" 10 Minuten", 600000, 1000, 50},   {" 20 Minuten", 1200000, 1500, 100},
    {" 30 Minuten", 1800000, 1500, 200}, {" 50 Minuten", 3000000, 1500, 500},
    {" 60 Minuten", 3600000, 1500, 600}, {"   2 Stunden", 7200000, 1500, 0},
    {"   3 Stunden", 10800000, 1500, 0}, {"   4 Stunden", 14400000, 1500, 0},
    {"   6 Stunden", 21600000, 1500, 0}, {"   8 Stunden", 28800000, 1500, 0},
    {" 10 Stunden", 36000000, 1500, 0},  {" 12 Stunden", 43200000, 1500, 0},
    {" 24 Stunden", 86400000, 1500, 0},
}};

// The row of a combo-box index; throws std::out_of_range for an index outside the table (a
// list with nothing selected reports -1).
const TimeBaseRow& timeBaseAt(int index);

} // namespace wavelo::traces
