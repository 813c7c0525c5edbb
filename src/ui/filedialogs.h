#pragma once

#include "recording/recordingfiles.h"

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
    // An existing folder.
    using OpenFolder = std::function<QString(QWidget* parent, const QString& caption)>;

    Save save;
    Open open;
    OpenFolder openFolder;
};

// Qt's own file dialogs.
FileDialogs standardFileDialogs();

// An alarm's recording is named the same way, below any window.
using recording::timedFileName;

inline const QString CsvFilter = QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");

} // namespace wavelo::ui
