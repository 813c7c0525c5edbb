// Default buttons: Qt's main windows have none of their own. A key event that the focused
// control does not use travels up to the window, which presses the default button then.
#include "ui/livepanel.h"
#include "ui/mainwindow.h"
#include "widgets/formbuilders.h"
#include "widgets/wrappingtabwidget.h"

#include <QKeyEvent>
#include <QPushButton>

namespace wavelo::ui {

namespace {
// Each page, and the right-hand panel, marks one button as its default.
QPushButton* defaultButtonIn(const QWidget* part) {
    for (QPushButton* button : part->findChildren<QPushButton*>())
        if (widgets::isDefaultButton(button))
            return button;
    return nullptr;
}
} // namespace

QPushButton* MainWindow::defaultButtonFor(QWidget* focus) const {
    // In the right-hand panel it is "C&onnect" there; elsewhere the default button of the page
    // in front, and the panel's where the page has none.
    if (focus && m_livePanel->isAncestorOf(focus))
        return defaultButtonIn(m_livePanel);
    if (QPushButton* button = defaultButtonIn(m_pages->currentWidget()))
        return button;
    return defaultButtonIn(m_livePanel);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        // A focused button takes Enter itself, as on the desktop the program comes from.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused ? focused : defaultButtonFor(focusWidget());
        if (button && (button == focused || widgets::isDefaultButton(button)) &&
            button->isEnabled() && button->isVisible()) {
            button->click();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace wavelo::ui
