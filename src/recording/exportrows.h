#pragma once

#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <span>

namespace wavelo::recording {

// The tab-separated text that the clipboard gets from a recorder: one row per record, oldest
// first, TAB between columns, CR LF after every row, no header. Empty when there are no records.

// Times are seconds with three decimals, volts have two.
// Time, then the channels of the channel set in the order A, B, C, D, in volts.
QString tyRows(std::span<const traces::TyPoint> records, int channelSet, const QLocale& locale);
// X and Y in volts.
QString xyRows(std::span<const traces::XyPoint> records, const QLocale& locale);
// Time, then the input value as a plain integer.
QString bitRows(std::span<const traces::BitPoint> records, const QLocale& locale);

// A number as people read it in the texts: exactly two decimals, the locale's decimal separator,
// a leading "-" for negatives, no group separators.
QString fixedTwo(double value, const QLocale& locale);
void appendFixedTwo(QString& out, double value, QStringView decimalPoint);

// The header lines of the CSV files, ";" between the column names.
QString tyHeader(int channelSet);
QString xyHeader();
QString bitHeader();
// A CSV file's text: the header line, then the rows with ";" in place of TAB; every line ends
// in CR LF.
QString csvText(const QString& header, QString rows);

} // namespace wavelo::recording
