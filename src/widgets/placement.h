#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace wavelo::widgets {

// Where the top-left corner of a window's frame goes so that the frame stands centred in the
// available area of its screen.
QPoint centredFrameTopLeft(const QRect& available, const QSize& frameSize);

// Centres a top-level window on its screen with its frame. The window manager adds the frame
// only once the window is shown, so the window is centred now with what is known and once more
// when its frame first appears.
void centreOnScreen(QWidget& window);

} // namespace wavelo::widgets
