#pragma once

#include <QApplication>

namespace wavelo::ui {
class ErrorReporter;

// The application object: titled "Wavelo", and the one place where an error that a handler
// raises and does not handle itself is shown. The handler ends, the program carries on.
class WaveloApplication : public QApplication {
public:
    WaveloApplication(int& argc, char** argv);

    void setErrorReporter(ErrorReporter* reporter) { m_reporter = reporter; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& text);

    ErrorReporter* m_reporter = nullptr;
};

} // namespace wavelo::ui
