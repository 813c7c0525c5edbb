#include "app/application.h"
#include "app/mainwindow.h"

#include <exception>
#include <QScreen>

int main(int argc, char** argv) {
    WaveloApplication app(argc, argv);
    TForm1 form(QCoreApplication::applicationFilePath());
    app.setErrorReporter(&form.errors());
    form.FormCreate();

    // Centred on the screen.
    if (const QScreen* screen = form.screen()) {
        QRect frame = form.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form.move(frame.topLeft());
    }
    form.show();
    const int rc = app.exec();
    try {
        form.FormDestroy();
    } catch (const std::exception& e) {
        form.errors().show(ErrorReporter::withFullStop(QString::fromUtf8(e.what())));
    }
    return rc;
}
