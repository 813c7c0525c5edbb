#include "ui/errorreporter.h"

#include <exception>
#include <QAbstractEventDispatcher>
#include <QMessageBox>

namespace wavelo::ui {

ErrorReporter::ErrorReporter()
    : m_presenter([](const QString& text) {
          QMessageBox box(QMessageBox::Critical, QStringLiteral("Wavelo"), text, QMessageBox::Ok);
          box.exec();
      }) {
}

QString ErrorReporter::withFullStop(const QString& text) {
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void ErrorReporter::show(const QString& text) {
    if (m_showing) {
        ++m_suppressed;
        return;
    }
    m_showing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_showing};
    // A box opened from a queued call runs its loop inside the pass that delivers queued calls.
    // The glib dispatcher only starts a nested pass after a new wake-up, so without one the
    // calls that were already waiting (the socket's next read among them) would stall until
    // the box closes.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    m_presenter(text);
}

QString ErrorReporter::currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return withFullStop(QString::fromUtf8(e.what()));
    } catch (...) {
        return withFullStop(QStringLiteral("Unknown error"));
    }
}

void ErrorReporter::showCurrentException() {
    show(currentExceptionText());
}

} // namespace wavelo::ui
