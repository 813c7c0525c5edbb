#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace wavelo::settings {

// What the command line asks of this run. Server, port and settings file replace the stored
// ones for this run only.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::optional<QString> server;
    std::optional<QString> port;
    // Absolute path of another settings file; empty for the usual one.
    QString settingsFile;
    bool connect = false;
    // A recording to open in the window "Aufzeichnung ansehen" at start: a file, a folder or
    // FOLDER/NAME of a recorder's files; absolute, empty for none.
    QString viewFile;
    // For Error: what is wrong, in one sentence.
    QString error;
    // For Error: every unknown option is one that QApplication takes (-platform, -style, ...),
    // so the line should be judged again once QApplication has removed them.
    bool onlyWindowSystemOptionsUnknown = false;
};

// arguments[0] is the program, as in QCoreApplication::arguments().
CommandLine parseCommandLine(const QStringList& arguments);

// A server name or address as typed: not empty, no option, no space or control character.
bool isHostText(const QString& host);

// The text of --help and of --version.
QString commandLineHelp();
QString versionText();

// Exit status for a command line that is not understood.
constexpr int CommandLineErrorStatus = 2;

} // namespace wavelo::settings
