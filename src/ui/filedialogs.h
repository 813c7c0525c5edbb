#pragma once

#include <functional>
#include <QString>

class QWidget;

namespace wavelo::ui {

// The file choices the window asks the user for. Tests put their own answers here, as they put
// a presenter into the error reporter, so nothing waits for a human. An empty answer means the
// user cancelled.
struct FileDialogs {
    // A file to write; `suggested` is the name (or path) offered first.
    using Save = std::function<QString(QWidget* parent, const QString& caption,
                                       const QString& suggested, const QString& filter)>;
    // An existing file to read.
    using Open =
        std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    Save save;
    Open open;
};

// Qt's own file dialogs.
FileDialogs standardFileDialogs();

// "<stem>-2026-12-17_10-20-03.csv": the local date and time of now, so that files made one
// after another do not overwrite each other.
QString timedFileName(const QString& stem);

inline const QString CsvFilter = QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");

} // namespace wavelo::ui
