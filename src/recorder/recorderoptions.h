#pragma once

#include "conditions/condition.h"
#include "publish/publishoptions.h"
#include "recording/recordingfiles.h"
#include "workbench/benchsettings.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace wavelo::recorder {

// What one run of the recorder does, from its command line and its settings file.
struct RecorderOptions {
    QString server = QStringLiteral("localhost");
    QString port = QStringLiteral("1080");
    int intervalMs = 20;
    QString outDir;
    QString name = QStringLiteral("wavelo");
    recording::Rotation rotation;
    // 0 keeps every file.
    int keepDays = 0;
    qint64 minFreeBytes = 100 * 1000 * 1000;
    QLocale locale;
    QString settingsFile;
    // A broker or database the frames and events also go to.
    publish::PublishOptions publish;
    // Conditions watched on every sample, with what they do.
    QList<conditions::Alarm> alarms;
};

struct RecorderCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    RecorderOptions options;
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

// The settings file's section and its keys, as the README lists them.
inline constexpr QStringView RecorderSection = workbench::RecordSection;

} // namespace wavelo::recorder
