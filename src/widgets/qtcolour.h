#pragma once

#include "colours/storedcolour.h"

#include <QColor>

namespace wavelo::widgets {

// The QColor to draw with: plain colours as they are, system colours from the application's
// palette (the role nearest in meaning), "no colour" as fully transparent.
QColor toQColor(colours::StoredColour c);

} // namespace wavelo::widgets
