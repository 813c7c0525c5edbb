#pragma once

#include <QByteArray>

namespace wavelo::device {

// Completes a text for the device: CR if cr, then LF if lf; nothing else is added.
QByteArray lineEnding(QByteArray text, bool cr, bool lf);

// "O1" followed by the output byte with at least four digits, e.g. 5 gives "O10005".
QByteArray outputCommand(int digitalout);

} // namespace wavelo::device
