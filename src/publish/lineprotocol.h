#pragma once

#include "device/frame.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace wavelo::publish {

// A tag value as InfluxDB's line protocol wants it: commas, equals signs and spaces behind a
// backslash. Backslashes and line ends cannot be written so that InfluxDB 1.x reads them back
// unchanged; bench names hold neither.
QByteArray escapeTagValue(const QString& value);

// MQTT reads "+" and "#" as wildcards and "/" as a level, so a bench name holding one would
// publish where the name does not say; a backslash or a control character would break the line
// protocol. A prefix may hold "/" between levels that are valid names, and never begins with
// "$".
bool isValidBenchName(const QString& name);
bool isValidTopicPrefix(const QString& prefix);

// Turns samples into the lines of measurement `quarlin`: tag bench, integer fields a, b, c, d
// and inputs, the volts of A and B as floats a_volts and b_volts, the device stamp as integer
// field stamp, and the host's receive time in ns as the point's time. Two samples in one ns
// get the next ns: a point with the same series and time would overwrite the one before.
class LineFormatter {
public:
    explicit LineFormatter(const QString& bench);

    // Appends one line (with its "\n") to `out`; returns the time the point got.
    qint64 append(QByteArray& out, const device::DeviceSample& sample, qint64 hostNs);

private:
    QByteArray m_head;
    qint64 m_lastNs = 0;
};

} // namespace wavelo::publish
