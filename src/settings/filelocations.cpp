/*
 * Decides where the settings file and the log live, starting from names derived from the program's
 * path. A program in a system folder goes straight to the user's folders; elsewhere an actual
 * attempt to create a file decides. When that attempt fails, the two files are judged separately,
 * so one may stay beside the program while the other moves.
 */
#include "settings/filelocations.h"

#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace wavelo::settings {

namespace {

// Opened for appending and closed at once, so the file is not changed.
bool isFileWritable(const QString& path) {
    // The existence test comes first because opening for append would create a missing file.
    QFile file(path);
    return file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Append);
}

// Root may write to /usr/bin too; a program installed there never keeps files beside itself.
bool isSystemFolder(const QString& folder) {
    // Symbolic links are resolved first, so a link that leads into /usr still counts. A folder
    // that does not exist gives an empty path and matches nothing.
    const QString path = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps a folder such as /usrdata from matching /usr.
    for (const char* system : {"/bin", "/sbin", "/usr"})
        if (path == QLatin1StringView(system) || path.startsWith(QLatin1StringView(system) + u'/'))
            return true;
    return false;
}

QString inFolder(const QString& folder, const QString& path) {
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(QFileInfo(path).fileName());
}

} // namespace

bool isFolderWritable(const QString& folder) {
    // The probe file is removed again when it goes out of scope.
    QTemporaryFile probe(QDir(folder).absoluteFilePath(QStringLiteral(".wavelo-probe-XXXXXX")));
    return probe.open();
}

FileLocations chooseFileLocations(const QString& programPath, const QString& configFolder,
                                  const QString& dataFolder) {
    FileLocations beside{settingsFilePath(programPath), logFilePath(programPath)};
    const QString folder = QFileInfo(beside.settings).absolutePath();
    if (isSystemFolder(folder))
        return {inFolder(configFolder, beside.settings), inFolder(dataFolder, beside.log)};
    if (isFolderWritable(folder))
        return beside;
    return {isFileWritable(beside.settings) ? beside.settings
                                            : inFolder(configFolder, beside.settings),
            isFileWritable(beside.log) ? beside.log : inFolder(dataFolder, beside.log)};
}

FileLocations chooseFileLocations(const QString& programPath) {
    return chooseFileLocations(programPath,
                               QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace wavelo::settings
