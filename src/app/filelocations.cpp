/*
 * Decides where the settings and log files live. Both stay beside the program when a new file can
 * be made in that folder. Otherwise each file is judged alone, and one that cannot be written
 * there goes to the configuration or data folder under the same name.
 */
#include "app/filelocations.h"

#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Opened for appending and closed at once, so the file is not changed.
bool isFileWritable(const QString& path) {
    QFile file(path);
    // The existence test comes first because opening for writing would create a missing file.
    return file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Append);
}

QString inFolder(const QString& folder, const QString& path) {
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(QFileInfo(path).fileName());
}

} // namespace

bool IsFolderWritable(const QString& folder) {
    // Creating a file is the test itself; QTemporaryFile replaces the X's with a free name and
    // removes the file on return.
    QTemporaryFile probe(QDir(folder).absoluteFilePath(QStringLiteral(".wavelo-probe-XXXXXX")));
    return probe.open();
}

FileLocations ChooseFileLocations(const QString& programPath, const QString& configFolder,
                                  const QString& dataFolder) {
    FileLocations beside{SettingsFilePath(programPath), LogFilePath(programPath)};
    if (IsFolderWritable(QFileInfo(beside.settings).absolutePath()))
        return beside;
    return {isFileWritable(beside.settings) ? beside.settings
                                            : inFolder(configFolder, beside.settings),
            isFileWritable(beside.log) ? beside.log : inFolder(dataFolder, beside.log)};
}

FileLocations ChooseFileLocations(const QString& programPath) {
    return ChooseFileLocations(programPath,
                               QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}
