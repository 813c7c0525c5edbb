#include "ui/application.h"

#include "ui/errorreporter.h"

#include <csignal>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace wavelo::ui {

WaveloApplication::WaveloApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Wavelo"));
    setApplicationDisplayName(QStringLiteral("Wavelo"));
    setApplicationVersion(QStringLiteral(WAVELO_VERSION));
    // The window's icon when no desktop entry gives one (the installed one is found by name).
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.example.wavelo")));
    setDesktopFileName(QStringLiteral("org.example.wavelo"));
    // Qt's own dialogs and buttons ("Suchen in", "Abbrechen") speak German as the window does,
    // whatever the user's locale; without Debian's catalogue they stay English.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_de"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    // A write past the file-size limit then fails with an error the recording or the log
    // reports, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool WaveloApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(ErrorReporter::currentExceptionText());
    }
    return true;
}

void WaveloApplication::report(const QString& shown) {
    if (m_reporter) {
        m_reporter->show(shown);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Wavelo"), shown, QMessageBox::Ok);
    box.exec();
}

} // namespace wavelo::ui
