#pragma once

#include <QString>
#include <QStringList>

namespace wavelo::settings {
class IniSnapshot;
}

namespace wavelo::recorder {

// A service that runs for weeks must not take a mistyped key for the default: in the recorder's
// own sections ([Record] with `recordKeys`, [Publish], [Alarms]) only their keys, and an
// [Alarms] whose Count matches its entries; the window's sections may stand beside them, as
// its wavelo.ini may serve here. The refusal names the file, the line and the key; empty when
// the file is fine. Names are matched without regard to case, as the reader does.
QString checkSettingsFile(const settings::IniSnapshot& file, const QString& fileName,
                          const QStringList& recordKeys);

} // namespace wavelo::recorder
