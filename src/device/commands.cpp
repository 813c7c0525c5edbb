/*
 * Builds the device's output command and, as a separate step, appends line endings to a text.
 */
#include "device/commands.h"

#include <cstdio>

namespace wavelo::device {

QByteArray lineEnding(QByteArray text, bool cr, bool lf) {
    if (cr)
        text.append('\r');
    if (lf)
        text.append('\n');
    return text;
}

QByteArray outputCommand(int digitalout) {
    char digits[16];
    // The precision pads digits, not the sign: -5 becomes "-0005".
    const int n = std::snprintf(digits, sizeof digits, "%.4d", digitalout);
    return QByteArray("O1") + QByteArray(digits, n);
}

} // namespace wavelo::device
