/*
 * Moves the window's connection and colour settings between the settings file and plain structs.
 * Reading fills every value from one snapshot, while each write goes to the file on its own, so a
 * failure partway leaves the earlier keys written.
 */
#include "settings/windowsettings.h"

#include "settings/inifile.h"

namespace wavelo::settings {

namespace {

QString keyOf(const ColourRow& row) {
    return QString::fromLatin1(row.key.data(), qsizetype(row.key.size()));
}

} // namespace

// These names are part of the file format: changing one would make colours already stored read as
// defaults.
QString colourSection(Recorder recorder) {
    switch (recorder) {
    case Recorder::Ty:
        return QStringLiteral("YT");
    case Recorder::Xy:
        return QStringLiteral("XY");
    case Recorder::Bit:
        return QStringLiteral("DD");
    }
    return {};
}

WindowSettings readWindowSettings(const IniFile& file, const QString& defaultServer) {
    const IniSnapshot ini = file.snapshot();
    WindowSettings read;
    read.connection.server =
        ini.readString(QStringLiteral("Net"), QStringLiteral("IP"), defaultServer);
    read.connection.port =
        ini.readString(QStringLiteral("Net"), QStringLiteral("PORT"), QStringLiteral("1080"));
    read.connection.autoReconnect =
        ini.readInteger(QStringLiteral("Net"), QStringLiteral("RECONNECT"), 0) != 0;
    // The row is taken by reference because colourRowIndex subtracts addresses; a copy would not
    // lie inside the table.
    for (const ColourRow& row : ColourRows)
        read.colours[colourRowIndex(row)] =
            ini.readInteger(colourSection(row.recorder), keyOf(row), row.defaultIndex);
    return read;
}

void writeConnectionSettings(const IniFile& file, const ConnectionSettings& shown,
                             const RunOnlyConnection& runOnly) {
    // An unset optional equals no string, so without a run-only value the text is written. With
    // port "1081" given for this run and still shown, a stored "1080" stays.
    if (shown.server != runOnly.server)
        file.writeString(QStringLiteral("Net"), QStringLiteral("IP"), shown.server);
    if (shown.port != runOnly.port)
        file.writeString(QStringLiteral("Net"), QStringLiteral("PORT"), shown.port);
    file.writeString(QStringLiteral("Net"), QStringLiteral("RECONNECT"),
                     shown.autoReconnect ? QStringLiteral("1") : QStringLiteral("0"));
}

void writeColourIndex(const IniFile& file, const ColourRow& row, int index) {
    file.writeInteger(colourSection(row.recorder), keyOf(row), index);
}

} // namespace wavelo::settings
