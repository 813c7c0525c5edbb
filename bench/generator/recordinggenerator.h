#pragma once

#include "recording/recordingfiles.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace wavelo::generator {

// A recording made up for the benches and the browser's suites, in the recording format of the
// window and wavelo-record: A a slow sine, B a ramp, the inputs counting, single-record spikes
// and spans without records, in one file or in files cut as wavelo-record cuts them.
struct GeneratorSetup {
    QString dir;
    // The files' names start with it, as wavelo-record's --name.
    QString name = QStringLiteral("wavelo");
    // The first record's stamp (ms since 1970 UTC) and the span the records cover.
    qint64 startMs = 0;
    qint64 durationMs = 0;
    qint64 intervalMs = 1;
    // Kind::None writes one file, Kind::Period a file per period as wavelo-record --rotate.
    recording::Rotation rotation;
    // Also NAME-events.jsonl beside the files, in wavelo-record's journal format.
    bool journal = false;
    int spikes = 8;
    int gaps = 3;
    QByteArray decimalPoint = ",";
    quint64 variant = 1;
    // The free space to assume instead of the folder's own (for checking the refusal).
    std::optional<qint64> freeBytes;
};

// What stands in the way of a setup or a run, in German for the user.
class GeneratorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One record whose value stands alone: on A at 5 V among records at 0 V, on B at 0 V in the ramp.
struct GeneratedSpike {
    qint64 stampMs = 0;
    char channel = 'A';
    qint32 counts = 0;
};

// A span without records: the stamps of the records before and after it.
struct GeneratedGap {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

struct GeneratedFile {
    QString path;
    quint64 rows = 0;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};

// Where the spikes and gaps will be, decided before a row is written.
struct GeneratorPlan {
    QList<GeneratedSpike> spikes;
    QList<GeneratedGap> gaps;
    quint64 rows = 0;
    // At most this many bytes of files (rows at their widest, headers, journal).
    qint64 bytesAtMost = 0;
};

struct GeneratedRecording {
    GeneratorPlan plan;
    QList<GeneratedFile> files;
    qint64 bytes = 0;
    double seconds = 0;
    QString journalPath;
    // NAME-generated.json: the plan and the files, for suites and benches to check against.
    QString listPath;
};

// Throws GeneratorError for a setup that cannot be made (nothing of it written yet).
GeneratorPlan planRecording(const GeneratorSetup& setup);

// The values of the record at `stampMs`, spikes aside: A's sine, B's ramp, the inputs.
qint32 sineCounts(qint64 sinceStartMs);
qint32 rampCounts(qint64 sinceStartMs);
qint32 inputsAt(qint64 sinceStartMs);
// Records on either side of an A spike held at 0 V, so the spike is the only high one near.
inline constexpr int QuietRecords = 10;

// The alarms the journal says fired at the spikes, in their text form.
QString spikeAlarmText(char channel);

// Writes the recording; `progress` hears the share done (0 … 1) now and then. Refuses, before
// writing anything, a folder that lacks room for `bytesAtMost` or already holds files of this
// name. Throws GeneratorError.
GeneratedRecording generateRecording(const GeneratorSetup& setup,
                                     const std::function<void(double)>& progress = {});

} // namespace wavelo::generator
