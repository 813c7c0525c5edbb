// Built against one lower layer alone. Its own header must compile; a header of the window, or
// one of Qt Gui, must not be found at all (CMakeLists.txt beside this file).
#include "traces/sweep.h"

#if defined(WAVELO_REACH_UPWARD)
#include "ui/mainwindow.h"
#elif defined(WAVELO_REACH_GUI)
#include <QImage>
#endif

int layeringProbe() {
    return int(sizeof(wavelo::traces::Sweep));
}
