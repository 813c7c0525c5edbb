#include "recorder/settingscheck.h"

#include "publish/publishoptions.h"
#include "recorder/recorderoptions.h"
#include "settings/inifile.h"
#include "settings/windowsettings.h"

#include <QMap>

namespace wavelo::recorder {

namespace {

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

QString checkSettingsFile(const settings::IniSnapshot& file, const QString& fileName,
                          const QStringList& recordKeys) {
    const QStringList windowSections{QStringLiteral("Net"), QStringLiteral("YT"),
                                     QStringLiteral("XY"), QStringLiteral("DD")};
    const QString alarms = settings::AlarmSection.toString();
    const QStringList publishKeys = publishKeyNames();
    const auto at = [&fileName](const settings::IniLine& line) {
        return QStringLiteral("%1, Zeile %2").arg(fileName).arg(line.number);
    };
    // The first line of each numbered alarm that holds a text, and of Count.
    QMap<int, int> alarmLines;
    int countLine = 0;
    for (const settings::IniLine& line : file.lines()) {
        const bool inRecord = sameName(line.section, RecorderSection);
        const bool inPublish = sameName(line.section, publish::PublishSection);
        const bool inAlarms = sameName(line.section, alarms);
        const bool own = inRecord || inPublish || inAlarms;
        switch (line.kind) {
        case settings::IniLine::Kind::Section:
            if (!own && !listed(windowSections, line.section))
                return QStringLiteral("%1: Den Abschnitt [%2] kennt wavelo-record nicht "
                                      "(bekannt: [Record], [Publish], [Alarms]).")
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
                       (inPublish && !listed(publishKeys, line.name)) || inAlarms) {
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

} // namespace wavelo::recorder
