/*
 * Keeps an exception thrown while an event is handled from escaping into the event loop: notify
 * catches it and passes its text to report.
 */
#include "app/application.h"

#include "app/errorreporter.h"

#include <QMessageBox>

WaveloApplication::WaveloApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Wavelo"));
    setApplicationDisplayName(QStringLiteral("Wavelo"));
}

bool WaveloApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(ErrorReporter::currentExceptionText());
    }
    // After an exception the event counts as handled.
    return true;
}

void WaveloApplication::report(const QString& shown) {
    if (m_reporter) {
        m_reporter->show(shown);
        return;
    }
    // With no reporter set, a modal box shows the text.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Wavelo"), shown, QMessageBox::Ok);
    box.exec();
}
