// Default buttons: Qt's main windows have none of their own. A key event that the focused
// control does not use travels up to the window, which presses the default button then.
#include "ui/connectionpage.h"
#include "ui/livepanel.h"
#include "ui/mainwindow.h"
#include "ui/recorderpages.h"
#include "widgets/formbuilders.h"
#include "widgets/wrappingtabwidget.h"

#include <QKeyEvent>
#include <QPushButton>

namespace wavelo::ui {

QPushButton* MainWindow::defaultButtonFor(QWidget* focus) const {
    // In the right-hand panel it is "C&onnect" there; elsewhere the default button of the page
    // in front.
    if (focus && livePanel->isAncestorOf(focus))
        return livePanel->connectButton;
    QWidget* page = pageControl->currentWidget();
    if (page == connectionPage)
        return connectionPage->connectButton;
    if (page == tyPage)
        return tyPage->startButton;
    if (page == xyPage)
        return xyPage->startButton;
    if (page == bitPage)
        return bitPage->startButton;
    return livePanel->connectButton;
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
