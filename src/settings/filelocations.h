#pragma once

#include <QString>

namespace wavelo::settings {

// Where the settings file and the raw log are kept.
struct FileLocations {
    QString settings;
    QString log;
};

// Beside the program file (named like it, ".ini" and ".log") where that is writable, as for a
// program unpacked into a folder of its own; else, as for a program installed under /usr/bin,
// the settings in configFolder and the log in dataFolder, each made if missing. An existing
// file beside the program that may be written keeps being used. A program under /usr, /bin or
// /sbin always uses the user's folders, also when run by root.
FileLocations chooseFileLocations(const QString& programPath, const QString& configFolder,
                                  const QString& dataFolder);

// The same with the user's configuration and data folders (QStandardPaths).
FileLocations chooseFileLocations(const QString& programPath);

// Whether a new file can be made in the folder: tried, since permissions alone do not tell
// (a read-only mount, ACLs).
bool isFolderWritable(const QString& folder);

} // namespace wavelo::settings
