#pragma once

#include "conditions/condition.h"
#include "publish/publishoptions.h"
#include "recording/recordingfiles.h"
#include "traces/sweep.h"
#include "workbench/channels.h"
#include "workbench/sweeptrigger.h"

#include <array>
#include <cstddef>
#include <optional>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

namespace wavelo::settings {
class IniSnapshot;
class SettingsStore;
} // namespace wavelo::settings

namespace wavelo::workbench {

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

// Where and how wavelo-record writes its files, as [Record] and its options give them.
struct RecordingSettings {
    QString folder;
    QString name = QStringLiteral("wavelo");
    recording::Rotation rotation;
    // 0 keeps every file.
    int keepDays = 0;
    qint64 minFreeBytes = 100 * 1000 * 1000;
    // The files' number format, and that of the alarms' texts.
    QLocale locale;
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

// The place of a recorder page's "Messwerte" window (left, top, width and height, in its
// section's MESSWERTE); nothing when the file has none or no place (fewer than 100 pixels either
// way). Whether a screen shows it is for the window to judge.
std::optional<QRect> readMeasurementsPlace(const settings::IniSnapshot& file, Recorder recorder);
// TY, XY, bit.
using MeasurementsPlaces = std::array<std::optional<QRect>, 3>;

// The alarms in their text form, in [Alarms]: Count, then Alarm1 … AlarmN in their order.
inline constexpr QStringView AlarmSection = u"Alarms";
// The recorder's own section of the settings file.
inline constexpr QStringView RecordSection = u"Record";
// Its keys, as the README lists them; each has an option of the same meaning.
QStringList recordKeys();
QStringList readAlarmTexts(const settings::IniSnapshot& file);

// A stored alarm text that is no alarm, and why.
struct AlarmRefusal {
    QString text;
    QString reason;
};

// The alarms of a list of texts, in their order, read in `locale`'s number format; a text that is
// no alarm is left out and named in the refusals. Both programs read [Alarms] through it: the
// window goes on without a refused text and tells it, the recorder refuses to start.
struct ReadAlarms {
    QList<conditions::Alarm> alarms;
    QList<AlarmRefusal> refusals;
};
ReadAlarms parseAlarmTexts(const QStringList& texts, const QLocale& locale);

// The trigger of the TY or bit recorder in its section ("YT", "DD"): TriggerMode ("Auto",
// "Normal" or "Einzeln"), Trigger (the condition's text, empty for none) and PreTrigger
// (percent), as the file has them.
struct StoredTrigger {
    QString mode = QStringLiteral("Auto");
    QString condition;
    int preTriggerPercent = 0;
};
StoredTrigger readTrigger(const settings::IniSnapshot& file, Recorder recorder);

// The mode's name as the trigger dialog lists it and the settings file keeps it.
QString triggerModeName(traces::TriggerMode mode);
std::optional<traces::TriggerMode> triggerModeNamed(const QString& name);

// "TY-Schreiber", "XY-Schreiber", "Bit-Schreiber".
QString recorderTitle(Recorder recorder);

// A stored trigger judged: the settings it starts sweeps with, or why it cannot (a text edited
// by hand), told as the console says it; the recorder then starts as it always did.
struct ReadTrigger {
    TriggerSettings settings;
    QString refusal;
};
ReadTrigger judgeTrigger(const StoredTrigger& stored, Recorder recorder);

// Everything a bench takes from the settings file at start-up, and what the command line
// changes for this run, read in one look at the file. Each refusal is named in the text the
// program tells it in.
struct BenchSettings {
    ConnectionSettings connection;
    RunOnlyConnection runOnly;
    // wavelo-record's polling interval and files; the window sets neither here.
    int pollingIntervalMs = 20;
    RecordingSettings recording;
    // The file these were read from, empty when none.
    QString settingsFile;
    // The window's alarms in the window's number format (the system's); texts that are no alarm
    // are left out and named.
    ReadAlarms alarms;
    // The TY's and the bit recorder's trigger.
    ReadTrigger timeTrigger;
    ReadTrigger bitTrigger;
    // Where frames and events go besides the file; nothing when [Publish] names neither a
    // broker nor a database, or when it is refused (publishingRefusal).
    std::optional<publish::PublishOptions> publishing;
    QString publishingRefusal;
    // The channels' names, units, calibrations and derived channels; a refused key leaves its
    // channel as if uncalibrated, or out, and is named.
    ReadChannels channels;
    // What the window adds.
    ColourIndexes colours{};
    MeasurementsPlaces measurementsPlaces;
};

// Reads the window's settings from one look at its file; a missing file, section or key gives
// the default (defaultServer, port "1080", no reconnect, the rows' default indexes, Auto without
// a condition, no publishing). `fileName` names the file in refusals, `hostName` the bench
// when [Publish] does not.
BenchSettings readBenchSettings(const settings::IniSnapshot& file, const QString& fileName,
                                const QString& defaultServer, const QString& hostName);

// One value of [Record] or of its option into `settings`: false with `error` naming `origin`,
// the value and what it should be. An unknown key is left alone.
bool takeRecordSetting(BenchSettings& settings, QStringView key, const QString& value,
                       const QString& origin, QString& error);

// [Publish] of the file into `reader`; false with the refusal in `error`.
bool takePublishSection(publish::PublishOptionsReader& reader, const settings::IniSnapshot& file,
                        const QString& fileName, QString& error);

// A service that runs for weeks must not take a mistyped key for the default: in the recorder's
// own sections ([Record], [Publish], [Alarms], [Channels]) only their keys, and an
// [Alarms] whose Count matches its entries; the window's sections may stand beside them, as
// its wavelo.ini may serve there. The refusal names the file, the line and the key; empty when
// the file is fine. Names are matched without regard to case, as the reader does.
QString strictSettingsRefusal(const settings::IniSnapshot& file, const QString& fileName);

// The writes, each of its own keys. Throw SettingsWriteError when the file cannot be written.
void writeConnectionSettings(const settings::SettingsStore& store, const ConnectionSettings& shown,
                             const RunOnlyConnection& runOnly);
void writeColourIndex(const settings::SettingsStore& store, const ColourRow& row, int index);
void writeMeasurementsPlace(const settings::SettingsStore& store, Recorder recorder,
                            const QRect& place);
// Writes the texts and empties the keys of a longer list stored before (read from the file).
void writeAlarmTexts(const settings::SettingsStore& store, const QStringList& texts);
void writeTrigger(const settings::SettingsStore& store, Recorder recorder,
                  const TriggerSettings& trigger);

} // namespace wavelo::workbench
