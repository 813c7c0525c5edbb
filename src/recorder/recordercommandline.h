#pragma once

#include "workbench/benchsettings.h"

#include <QString>
#include <QStringList>

namespace wavelo::recorder {

struct RecorderCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Server, port, interval, the files, publishing, the alarms and the file they came from.
    workbench::BenchSettings settings;
    // With Error: what was wrong, for the user.
    QString error;
};

// A wrong option or settings file ends the program with this status, so that systemd does not
// start it again in vain.
inline constexpr int RecorderUsageStatus = 2;
// The folder, the lock or the journal stood in the way.
inline constexpr int RecorderStartStatus = 1;

// `arguments` with the program's name first. Options given win over the settings file's
// [Record] and [Publish] sections, which win over the defaults; `stateDirectory`
// ($STATE_DIRECTORY, set by systemd) is the folder when neither names one, else the current
// folder. `hostName` names the bench when nothing else does.
RecorderCommandLine parseRecorderCommandLine(const QStringList& arguments,
                                             const QString& stateDirectory,
                                             const QString& hostName = QString());
QString recorderHelp();
QString recorderVersion();

} // namespace wavelo::recorder
