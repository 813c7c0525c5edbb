#include "workbench/benchsettings.h"

#include "conditions/alarmtext.h"
#include "settings/commandline.h"
#include "settings/inifile.h"
#include "settings/settingsstore.h"

#include <algorithm>
#include <QMap>

namespace wavelo::workbench {

namespace {

QString keyOf(const ColourRow& row) {
    return QString::fromLatin1(row.key.data(), qsizetype(row.key.size()));
}

constexpr traces::TriggerMode TriggerModes[] = {
    traces::TriggerMode::Auto, traces::TriggerMode::Normal, traces::TriggerMode::Single};

bool sameName(const QString& a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool listed(const QStringList& names, const QString& name) {
    return names.contains(name, Qt::CaseInsensitive);
}

QStringList publishKeyNames() {
    QStringList names;
    for (const publish::PublishKey& k : publish::publishKeys())
        names << k.key;
    return names;
}

// N of "AlarmN" (N from 1, decimal, no sign), or 0.
int alarmNumber(const QString& key) {
    if (!key.startsWith(QLatin1String("Alarm"), Qt::CaseInsensitive))
        return 0;
    const QString digits = key.mid(5);
    if (digits.isEmpty() || digits.front() == u'0' || digits.size() > 4)
        return 0;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return 0;
    return digits.toInt();
}

} // namespace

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

BenchSettings readBenchSettings(const settings::IniSnapshot& ini, const QString& fileName,
                                const QString& defaultServer, const QString& hostName) {
    BenchSettings read;
    read.connection.server =
        ini.readString(QStringLiteral("Net"), QStringLiteral("IP"), defaultServer);
    read.connection.port =
        ini.readString(QStringLiteral("Net"), QStringLiteral("PORT"), QStringLiteral("1080"));
    read.connection.autoReconnect =
        ini.readInteger(QStringLiteral("Net"), QStringLiteral("RECONNECT"), 0) != 0;
    for (const ColourRow& row : ColourRows)
        read.colours[colourRowIndex(row)] =
            ini.readInteger(colourSection(row.recorder), keyOf(row), row.defaultIndex);
    for (const Recorder recorder : {Recorder::Ty, Recorder::Xy, Recorder::Bit})
        read.measurementsPlaces[std::size_t(recorder)] = readMeasurementsPlace(ini, recorder);
    read.alarms = parseAlarmTexts(readAlarmTexts(ini), QLocale());
    read.channels = readChannels(ini);
    read.timeTrigger = judgeTrigger(readTrigger(ini, Recorder::Ty), Recorder::Ty);
    read.bitTrigger = judgeTrigger(readTrigger(ini, Recorder::Bit), Recorder::Bit);
    publish::PublishOptionsReader publishing;
    QString error;
    std::optional<publish::PublishOptions> options;
    if (takePublishSection(publishing, ini, fileName, error))
        options = publishing.finish(hostName, error);
    if (!options)
        read.publishingRefusal = error;
    else if (options->enabled())
        read.publishing = std::move(options);
    return read;
}

QStringList recordKeys() {
    return {QStringLiteral("Server"), QStringLiteral("Port"),    QStringLiteral("Interval"),
            QStringLiteral("Out"),    QStringLiteral("Name"),    QStringLiteral("Rotate"),
            QStringLiteral("Keep"),   QStringLiteral("MinFree"), QStringLiteral("Locale")};
}

bool takeRecordSetting(BenchSettings& settings, QStringView key, const QString& value,
                       const QString& origin, QString& error) {
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("%1: \"%2\" %3").arg(origin, value, why);
        return false;
    };
    RecordingSettings& files = settings.recording;
    if (key == u"Server") {
        if (!settings::isHostText(value))
            return refuse(QStringLiteral("ist kein Server (Rechnername oder IP-Adresse)."));
        settings.connection.server = value;
    } else if (key == u"Port") {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return refuse(QStringLiteral("ist kein Port (1 bis 65535)."));
        settings.connection.port = QString::number(port);
    } else if (key == u"Interval") {
        bool ok = false;
        const int ms = value.toInt(&ok);
        if (!ok || ms < 1 || ms > 60000)
            return refuse(QStringLiteral("ist kein Messintervall (1 bis 60000 ms)."));
        settings.pollingIntervalMs = ms;
    } else if (key == u"Out") {
        // Empty would quietly mean the current folder.
        if (value.isEmpty())
            return refuse(QStringLiteral("ist kein Ordner."));
        files.folder = value;
    } else if (key == u"Name") {
        if (!recording::isValidRecorderName(value))
            return refuse(QStringLiteral("ist kein Name (Buchstaben, Ziffern, \".\", \"_\" "
                                         "und \"-\", nicht vorn \".\" oder \"-\", höchstens "
                                         "64 Zeichen)."));
        files.name = value;
    } else if (key == u"Rotate") {
        const std::optional<recording::Rotation> rotation = recording::parseRotation(value);
        if (!rotation)
            return refuse(QStringLiteral("ist weder eine Dauer (30s, 5min, 1h, 1d) noch "
                                         "eine Größe (100MB)."));
        files.rotation = *rotation;
    } else if (key == u"Keep") {
        bool ok = false;
        const int days = value.toInt(&ok);
        if (!ok || days < 1 || days > 36500)
            return refuse(QStringLiteral("ist keine Anzahl Tage (1 bis 36500)."));
        files.keepDays = days;
    } else if (key == u"MinFree") {
        const std::optional<qint64> bytes = recording::parseByteSize(value);
        if (!bytes)
            return refuse(QStringLiteral("ist keine Größe (etwa 0, 500MB, 2GB)."));
        files.minFreeBytes = *bytes;
    } else if (key == u"Locale") {
        const QLocale locale(value);
        // C.UTF-8 is Debian's own LANG; the codeset says nothing about the number format.
        const QString bare = value.section(u'.', 0, 0).section(u'@', 0, 0);
        const bool plainC = bare == u"C" || bare == u"POSIX";
        if (locale.language() == QLocale::C && !plainC)
            return refuse(QStringLiteral("ist kein bekanntes Gebietsschema (etwa de_DE, "
                                         "en_US, C)."));
        files.locale = locale;
    }
    return true;
}

bool takePublishSection(publish::PublishOptionsReader& reader, const settings::IniSnapshot& file,
                        const QString& fileName, QString& error) {
    const auto read = [&file](const QString& key) {
        return file.readString(publish::PublishSection.toString(), key, QString());
    };
    return reader.takeSection(read, fileName, error);
}

void writeConnectionSettings(const settings::SettingsStore& file, const ConnectionSettings& shown,
                             const RunOnlyConnection& runOnly) {
    if (shown.server != runOnly.server)
        file.writeString(QStringLiteral("Net"), QStringLiteral("IP"), shown.server);
    if (shown.port != runOnly.port)
        file.writeString(QStringLiteral("Net"), QStringLiteral("PORT"), shown.port);
    file.writeString(QStringLiteral("Net"), QStringLiteral("RECONNECT"),
                     shown.autoReconnect ? QStringLiteral("1") : QStringLiteral("0"));
}

void writeColourIndex(const settings::SettingsStore& file, const ColourRow& row, int index) {
    file.writeInteger(colourSection(row.recorder), keyOf(row), index);
}

namespace {
const QString MeasurementsPlaceKey = QStringLiteral("MESSWERTE");
} // namespace

std::optional<QRect> readMeasurementsPlace(const settings::IniSnapshot& file, Recorder recorder) {
    const QStringList parts =
        file.readString(colourSection(recorder), MeasurementsPlaceKey, QString()).split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect place(v[0], v[1], v[2], v[3]);
    if (place.width() < 100 || place.height() < 100)
        return std::nullopt;
    return place;
}

void writeMeasurementsPlace(const settings::SettingsStore& file, Recorder recorder,
                            const QRect& place) {
    file.writeString(colourSection(recorder), MeasurementsPlaceKey,
                     QStringLiteral("%1,%2,%3,%4")
                         .arg(place.left())
                         .arg(place.top())
                         .arg(place.width())
                         .arg(place.height()));
}

namespace {
QString alarmKey(int number) {
    return QStringLiteral("Alarm%1").arg(number);
}
} // namespace

QStringList readAlarmTexts(const settings::IniSnapshot& file) {
    const QString section = AlarmSection.toString();
    const int count = std::clamp(file.readInteger(section, QStringLiteral("Count"), 0), 0, 1000);
    QStringList texts;
    for (int n = 1; n <= count; ++n) {
        const QString text = file.readString(section, alarmKey(n), QString()).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

void writeAlarmTexts(const settings::SettingsStore& file, const QStringList& texts) {
    const QString section = AlarmSection.toString();
    const int before =
        std::clamp(file.snapshot().readInteger(section, QStringLiteral("Count"), 0), 0, 1000);
    file.writeInteger(section, QStringLiteral("Count"), int(texts.size()));
    for (int n = 1; n <= std::max(before, int(texts.size())); ++n)
        file.writeString(section, alarmKey(n), n <= texts.size() ? texts[n - 1] : QString());
}

StoredTrigger readTrigger(const settings::IniSnapshot& file, Recorder recorder) {
    const QString section = colourSection(recorder);
    StoredTrigger read;
    read.mode = file.readString(section, QStringLiteral("TriggerMode"), read.mode).trimmed();
    read.condition = file.readString(section, QStringLiteral("Trigger"), QString()).trimmed();
    read.preTriggerPercent = file.readInteger(section, QStringLiteral("PreTrigger"), 0);
    return read;
}

void writeTrigger(const settings::SettingsStore& file, Recorder recorder,
                  const TriggerSettings& trigger) {
    const QString section = colourSection(recorder);
    file.writeString(section, QStringLiteral("TriggerMode"), triggerModeName(trigger.mode));
    file.writeString(section, QStringLiteral("Trigger"),
                     trigger.condition ? conditions::conditionText(*trigger.condition) : QString());
    file.writeInteger(section, QStringLiteral("PreTrigger"), trigger.preTriggerPercent);
}

ReadAlarms parseAlarmTexts(const QStringList& texts, const QLocale& locale) {
    ReadAlarms read;
    for (const QString& text : texts) {
        try {
            read.alarms.append(conditions::parseAlarm(text, locale));
        } catch (const conditions::AlarmTextError& e) {
            read.refusals.append({text, e.message()});
        }
    }
    return read;
}

QString triggerModeName(traces::TriggerMode mode) {
    switch (mode) {
    case traces::TriggerMode::Auto:
        return QStringLiteral("Auto");
    case traces::TriggerMode::Normal:
        return QStringLiteral("Normal");
    case traces::TriggerMode::Single:
        return QStringLiteral("Einzeln");
    }
    return {};
}

std::optional<traces::TriggerMode> triggerModeNamed(const QString& name) {
    for (const traces::TriggerMode mode : TriggerModes)
        if (name.compare(triggerModeName(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return std::nullopt;
}

QString recorderTitle(Recorder recorder) {
    switch (recorder) {
    case Recorder::Ty:
        return QStringLiteral("TY-Schreiber");
    case Recorder::Xy:
        return QStringLiteral("XY-Schreiber");
    case Recorder::Bit:
        return QStringLiteral("Bit-Schreiber");
    }
    return {};
}

ReadTrigger judgeTrigger(const StoredTrigger& stored, Recorder recorder) {
    ReadTrigger read;
    read.settings.preTriggerPercent = stored.preTriggerPercent;
    QString problem;
    if (const auto mode = triggerModeNamed(stored.mode))
        read.settings.mode = *mode;
    else
        problem = QStringLiteral("Betriebsart \"%1\" ist nicht bekannt.").arg(stored.mode);
    if (problem.isEmpty() && !stored.condition.isEmpty()) {
        try {
            read.settings.condition = conditions::parseCondition(stored.condition);
        } catch (const conditions::AlarmTextError& e) {
            problem = QStringLiteral("\"%1\": %2").arg(stored.condition, e.message());
        }
    }
    if (problem.isEmpty())
        problem = triggerProblem(read.settings);
    if (!problem.isEmpty()) {
        read.settings = {};
        read.refusal = QStringLiteral("%1: Trigger nicht übernommen: %2")
                           .arg(recorderTitle(recorder), problem);
    }
    return read;
}

QString strictSettingsRefusal(const settings::IniSnapshot& file, const QString& fileName) {
    const QStringList recordKeys = workbench::recordKeys();
    const QStringList windowSections{QStringLiteral("Net"), QStringLiteral("YT"),
                                     QStringLiteral("XY"), QStringLiteral("DD")};
    const QString alarms = AlarmSection.toString();
    const QStringList publishKeys = publishKeyNames();
    const QStringList channelKeys = workbench::channelKeys();
    const auto at = [&fileName](const settings::IniLine& line) {
        return QStringLiteral("%1, Zeile %2").arg(fileName).arg(line.number);
    };
    // The first line of each numbered alarm that holds a text, and of Count.
    QMap<int, int> alarmLines;
    int countLine = 0;
    for (const settings::IniLine& line : file.lines()) {
        const bool inRecord = sameName(line.section, RecordSection);
        const bool inPublish = sameName(line.section, publish::PublishSection);
        const bool inAlarms = sameName(line.section, alarms);
        const bool inChannels = sameName(line.section, ChannelSection);
        const bool own = inRecord || inPublish || inAlarms || inChannels;
        switch (line.kind) {
        case settings::IniLine::Kind::Section:
            if (!own && !listed(windowSections, line.section))
                return QStringLiteral("%1: Den Abschnitt [%2] kennt wavelo-record nicht "
                                      "(bekannt: [Record], [Publish], [Alarms], [Channels]).")
                    .arg(at(line), line.section);
            break;
        case settings::IniLine::Kind::Other:
            if (own)
                return QStringLiteral("%1: \"%2\" ist keine Zeile SCHLÜSSEL=WERT.")
                    .arg(at(line), line.name);
            break;
        case settings::IniLine::Kind::Key:
            if (line.section.isEmpty())
                return QStringLiteral("%1: Der Schlüssel \"%2\" steht vor jedem Abschnitt.")
                    .arg(at(line), line.name);
            if (inAlarms && sameName(line.name, u"Count")) {
                countLine = countLine == 0 ? line.number : countLine;
            } else if (inAlarms && alarmNumber(line.name) > 0) {
                const int n = alarmNumber(line.name);
                const QString text = file.readString(alarms, line.name, QString()).trimmed();
                // The window leaves emptied keys behind when its list gets shorter.
                if (!text.isEmpty() && !alarmLines.contains(n))
                    alarmLines.insert(n, line.number);
            } else if ((inRecord && !listed(recordKeys, line.name)) ||
                       (inPublish && !listed(publishKeys, line.name)) ||
                       (inChannels && !listed(channelKeys, line.name)) || inAlarms) {
                return QStringLiteral("%1: Den Schlüssel \"%2\" kennt der Abschnitt [%3] nicht.")
                    .arg(at(line), line.name, line.section);
            }
            break;
        }
    }
    if (countLine == 0) {
        if (alarmLines.isEmpty())
            return {};
        return QStringLiteral("%1, Zeile %2: Alarm%3 ohne Count in [%4].")
            .arg(fileName)
            .arg(alarmLines.first())
            .arg(alarmLines.firstKey())
            .arg(alarms);
    }
    const QString countText = file.readString(alarms, QStringLiteral("Count"), QString()).trimmed();
    const std::optional<int> count = settings::parseProfileInteger(countText);
    if (!count || *count < 0 || *count > 1000)
        return QStringLiteral("%1, Zeile %2: [%3] Count: \"%4\" ist keine Anzahl (0 bis 1000).")
            .arg(fileName)
            .arg(countLine)
            .arg(alarms, countText);
    for (int n = 1; n <= *count; ++n)
        if (!alarmLines.contains(n))
            return QStringLiteral("%1, Zeile %2: Count=%3, aber Alarm%4 fehlt oder ist leer.")
                .arg(fileName)
                .arg(countLine)
                .arg(*count)
                .arg(n);
    if (!alarmLines.isEmpty() && alarmLines.lastKey() > *count)
        return QStringLiteral("%1, Zeile %2: Alarm%3 steht hinter Count=%4.")
            .arg(fileName)
            .arg(alarmLines.last())
            .arg(alarmLines.lastKey())
            .arg(*count);
    return {};
}

} // namespace wavelo::workbench
