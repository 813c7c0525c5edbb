#include "app/application.h"
#include "app/mainwindow.h"
#include "app/placement.h"

#include <exception>

int main(int argc, char** argv) {
    WaveloApplication app(argc, argv);
    TForm1 form(QCoreApplication::applicationFilePath());
    app.setErrorReporter(&form.errors());
    form.FormCreate();

    centreOnScreen(form);
    form.show();
    const int rc = app.exec();
    try {
        form.FormDestroy();
    } catch (const std::exception& e) {
        form.errors().show(ErrorReporter::withFullStop(QString::fromUtf8(e.what())));
    }
    return rc;
}
