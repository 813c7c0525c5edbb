#include "ui/filedialogs.h"

#include <QFileDialog>

namespace wavelo::ui {

FileDialogs standardFileDialogs() {
    FileDialogs dialogs;
    dialogs.save = [](QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    };
    dialogs.open = [](QWidget* parent, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    };
    dialogs.openFolder = [](QWidget* parent, const QString& caption) {
        return QFileDialog::getExistingDirectory(parent, caption);
    };
    return dialogs;
}

} // namespace wavelo::ui
