#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

namespace wavelo::settings {
class IniFile;
class IniSnapshot;

// Server, port and the reconnect switch of the connection page, as stored in [Net].
struct ConnectionSettings {
    QString server;
    QString port;
    bool autoReconnect = false;
};

// A server or port given for this run only (on the command line): it is stored at the end only
// if the user has changed it meanwhile.
struct RunOnlyConnection {
    std::optional<QString> server;
    std::optional<QString> port;
};

enum class Recorder { Ty, Xy, Bit };

// One colour a recorder keeps: its key in the recorder's section and the colour list index it
// starts with when the file has none.
struct ColourRow {
    Recorder recorder;
    std::string_view key;
    int defaultIndex;
};

// Every colour of the three recorders. A recorder's rows stand together, in the order of the
// entries of its colour selector; the first is the chart's background.
inline constexpr std::array<ColourRow, 16> ColourRows{{
    {Recorder::Ty, "DIAGRAM", 2},
    {Recorder::Ty, "PEN1", 11},
    {Recorder::Ty, "PEN2", 10},
    {Recorder::Ty, "PEN3", 9},
    {Recorder::Ty, "PEN4", 15},
    {Recorder::Ty, "GRID", 8},
    {Recorder::Ty, "TEXT", 8},
    {Recorder::Xy, "DIAGRAM", 4},
    {Recorder::Xy, "POINT", 11},
    {Recorder::Xy, "PEN", 11},
    {Recorder::Xy, "GRID", 8},
    {Recorder::Xy, "TEXT", 8},
    {Recorder::Bit, "DIAGRAM", 2},
    {Recorder::Bit, "PEN", 15},
    {Recorder::Bit, "GRID", 8},
    {Recorder::Bit, "TEXT", 8},
}};

// The rows of one recorder, selector entry 0 first.
constexpr std::span<const ColourRow> colourRowsOf(Recorder recorder) {
    std::size_t first = 0;
    while (first < ColourRows.size() && ColourRows[first].recorder != recorder)
        ++first;
    std::size_t end = first;
    while (end < ColourRows.size() && ColourRows[end].recorder == recorder)
        ++end;
    return std::span(ColourRows).subspan(first, end - first);
}

// Each recorder's rows stand together and begin with its background, as colourRowsOf and the
// start-up's order rely on.
constexpr bool colourRowsGrouped() {
    for (std::size_t i = 0; i < ColourRows.size(); ++i) {
        const bool first = i == 0 || ColourRows[i - 1].recorder != ColourRows[i].recorder;
        if (first != (ColourRows[i].key == "DIAGRAM"))
            return false;
        for (std::size_t j = 0; first && j < i; ++j)
            if (ColourRows[j].recorder == ColourRows[i].recorder)
                return false;
    }
    return true;
}
static_assert(colourRowsGrouped());

// The position of a recorder's row in ColourRows.
constexpr std::size_t colourRowIndex(const ColourRow& row) {
    return std::size_t(&row - ColourRows.data());
}

// "YT", "XY" or "DD".
QString colourSection(Recorder recorder);

// The colour list indexes as the file holds them, one per row of ColourRows; whether an index
// names a colour is for the colour box to judge.
using ColourIndexes = std::array<int, ColourRows.size()>;

// Everything the window takes from the settings file at start-up.
struct WindowSettings {
    ConnectionSettings connection;
    ColourIndexes colours{};
};

// Reads the window's settings; a missing file, section or key gives the default
// (defaultServer, port "1080", no reconnect, the rows' default indexes).
WindowSettings readWindowSettings(const IniFile& file, const QString& defaultServer);

// Throw SettingsWriteError when the file cannot be written.
void writeConnectionSettings(const IniFile& file, const ConnectionSettings& shown,
                             const RunOnlyConnection& runOnly);
void writeColourIndex(const IniFile& file, const ColourRow& row, int index);

// The alarms in their text form, in [Alarms]: Count, then Alarm1 … AlarmN in their order.
inline constexpr QStringView AlarmSection = u"Alarms";
QStringList readAlarmTexts(const IniSnapshot& file);
// Writes the texts and empties the keys of a longer list stored before (read from the file).
void writeAlarmTexts(const IniFile& file, const QStringList& texts);

// The trigger of the TY or bit recorder in its section ("YT", "DD"): TriggerMode ("Auto",
// "Normal" or "Einzeln"), Trigger (the condition's text, empty for none) and PreTrigger
// (percent). Read as the file has them; the window judges them.
struct StoredTrigger {
    QString mode = QStringLiteral("Auto");
    QString condition;
    int preTriggerPercent = 0;
};
StoredTrigger readTrigger(const IniSnapshot& file, Recorder recorder);
void writeTrigger(const IniFile& file, Recorder recorder, const StoredTrigger& trigger);

} // namespace wavelo::settings
