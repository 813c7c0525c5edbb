#include "device/commands.h"

#include <cstdio>

namespace wavelo::device {

QByteArray LineEnding(QByteArray text, bool cr, bool lf) {
    if (cr)
        text.append('\r');
    if (lf)
        text.append('\n');
    return text;
}

QByteArray OutputCommand(int digitalout) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%.4d", digitalout);
    return QByteArray("O1") + QByteArray(digits, n);
}

} // namespace wavelo::device
