#include "widgets/placement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace wavelo::widgets {

namespace {

void centreNow(QWidget& window) {
    if (const QScreen* screen = window.screen())
        window.move(
            centredFrameTopLeft(screen->availableGeometry(), window.frameGeometry().size()));
}

// Watches a freshly shown window until the window manager has framed it, then centres it once
// more and goes.
class FrameWatcher : public QObject {
public:
    explicit FrameWatcher(QWidget& window) : QObject(&window), m_window(&window) {
        window.installEventFilter(this);
        // A window manager that adds no frame never tells: stop watching after a while.
        QTimer::singleShot(GiveUpMs, this, &QObject::deleteLater);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_window &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
            m_window->frameGeometry().size() != m_window->size()) {
            m_window->removeEventFilter(this);
            centreNow(*m_window);
            deleteLater();
        }
        return false;
    }

private:
    static constexpr int GiveUpMs = 3000;
    QPointer<QWidget> m_window;
};

} // namespace

QPoint centredFrameTopLeft(const QRect& available, const QSize& frameSize) {
    QRect frame(QPoint(0, 0), frameSize);
    frame.moveCenter(available.center());
    return frame.topLeft();
}

void centreOnScreen(QWidget& window) {
    centreNow(window);
    if (window.frameGeometry().size() == window.size())
        new FrameWatcher(window);
}

} // namespace wavelo::widgets
