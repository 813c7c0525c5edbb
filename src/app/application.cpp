#include "app/application.h"

#include "app/errorreporter.h"

#include <exception>
#include <QMessageBox>

WaveloApplication::WaveloApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Wavelo"));
    setApplicationDisplayName(QStringLiteral("Wavelo"));
}

bool WaveloApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("Unknown error"));
    }
    return true;
}

void WaveloApplication::report(const QString& text) {
    const QString shown = ErrorReporter::withFullStop(text);
    if (m_reporter) {
        m_reporter->show(shown);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Wavelo"), shown, QMessageBox::Ok);
    box.exec();
}
