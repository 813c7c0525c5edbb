/*
 * Supplies the file dialogs as replaceable callbacks and builds CSV names from the local clock.
 */
#include "ui/filedialogs.h"

#include <QDateTime>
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
    return dialogs;
}

QString timedFileName(const QString& stem) {
    // Year down to second, zero-padded, makes names with one stem sort by time; hyphens stand
    // between the time fields because Windows forbids colons in file names.
    return stem + QDateTime::currentDateTime().toString(QStringLiteral("-yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".csv");
}

} // namespace wavelo::ui
