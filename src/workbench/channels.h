#pragma once

#include "device/frame.h"

#include <array>
#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace wavelo::settings {
class IniSnapshot;
class SettingsStore;
} // namespace wavelo::settings

namespace wavelo::workbench {

// A text of a channel (a calibration, a name, an expression) that cannot be taken; the message
// says where and why, in German, as the user sees it.
class ChannelTextError : public std::runtime_error {
public:
    explicit ChannelTextError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One point of a calibration: this many volts are this much of the quantity.
struct CalibrationPoint {
    double volts = 0;
    double quantity = 0;
    friend bool operator==(const CalibrationPoint&, const CalibrationPoint&) = default;
};

// From a channel's volts to its quantity. None leaves the volts as they are; two points and
// gain with offset are one straight line; a table interpolates linearly between its points and
// goes on along its end segments beyond them, so a reading outside the table stays visible as
// such instead of sticking at the end value. Every calibration is strictly monotonic, so each
// has its inverse.
class Calibration {
public:
    enum class Kind { None, TwoPoints, GainOffset, Table };

    Calibration() = default;
    // Throw ChannelTextError when the line is flat or a number is not finite.
    static Calibration twoPoints(CalibrationPoint first, CalibrationPoint second);
    static Calibration gainOffset(double gain, double offset);
    // At least two points, strictly monotonic in the volts and in the quantity (each either
    // rising or falling); else ChannelTextError naming the point.
    static Calibration table(const QList<CalibrationPoint>& points);
    // The text form of the settings file (see text()); ChannelTextError with the place.
    static Calibration parse(const QString& text);

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    // The points as given (two points or the table); empty otherwise.
    const QList<CalibrationPoint>& points() const { return m_points; }

    double quantityOfVolts(double volts) const {
        if (m_kind != Kind::Table)
            return m_gain * volts + m_offset;
        return interpolate(m_byVolts, volts, false);
    }
    // The volts of a quantity; nothing only for a non-finite quantity.
    std::optional<double> voltsOfQuantity(double quantity) const;

    // "" (none), "Punkte 0.5=0; 4.5=100", "Faktor 25; Versatz -12.5" or
    // "Tabelle 0.2=100; 1=60; 4.8=-10": points as VOLTS=QUANTITY, numbers with "." written in
    // their shortest exact form (a "," is taken too when read), so the text reads back the same.
    QString text() const;

    friend bool operator==(const Calibration& a, const Calibration& b) {
        return a.m_kind == b.m_kind && a.m_points == b.m_points && a.m_gain == b.m_gain &&
               a.m_offset == b.m_offset;
    }

private:
    static double interpolate(const QList<CalibrationPoint>& sorted, double x, bool inverse);

    Kind m_kind = Kind::None;
    QList<CalibrationPoint> m_points;
    // The table's points by rising volts, and by rising quantity for the inverse.
    QList<CalibrationPoint> m_byVolts;
    QList<CalibrationPoint> m_byQuantity;
    double m_gain = 1;
    double m_offset = 0;
};

// Channel A or B: its name and unit and how its volts become the quantity. Uncalibrated it is
// "A" (or "B") in "V".
struct AnalogChannel {
    QString name;
    QString unit;
    Calibration calibration;
    friend bool operator==(const AnalogChannel&, const AnalogChannel&) = default;
};

// A channel computed per sample from an expression over the variables (derivedVariables).
struct DerivedChannel {
    QString name;
    QString unit;
    QString expression;
    friend bool operator==(const DerivedChannel&, const DerivedChannel&) = default;
};

inline constexpr int MaxDerivedChannels = 4;

struct ChannelSettings {
    // A, then B.
    std::array<AnalogChannel, 2> analog{{{QStringLiteral("A"), QStringLiteral("V"), {}},
                                         {QStringLiteral("B"), QStringLiteral("V"), {}}}};
    QList<DerivedChannel> derived;
    friend bool operator==(const ChannelSettings&, const ChannelSettings&) = default;
};

// The names an expression may use, whatever the channels are called: A, B (the quantities),
// countA … countD (the counts), in0 … in7 (0 or 1), t (the device time in s), dA, dB (the
// change of A and B since the last sample) and dt (the seconds since it).
QStringList derivedVariables();

// A channel's name: ASCII letters, digits and "_", not starting with a digit, none of the
// variables (in any case) nor a name in `taken`. Empty when it is fine, else why not.
QString derivedNameProblem(const QString& name, const QStringList& taken);

// The quantities of one sample: A and B, and each derived channel in its order (nothing where
// it has no value: a division by zero, a rate at the first sample).
struct ChannelValues {
    double a = 0;
    double b = 0;
    std::array<std::optional<double>, MaxDerivedChannels> derived{};
    int derivedCount = 0;
};

// The channels in force: the expressions parsed once, then evaluated per sample. One thread.
class ChannelModel {
public:
    ChannelModel();
    ~ChannelModel();
    ChannelModel(const ChannelModel&) = delete;
    ChannelModel& operator=(const ChannelModel&) = delete;

    // Throws ChannelTextError ("Derived2.Expression: …") for a name or expression that cannot be
    // taken; the model is unchanged then.
    void set(const ChannelSettings& settings);
    const ChannelSettings& settings() const { return m_settings; }
    // Whether anything beyond plain A and B in volts is to be computed.
    bool isPlain() const { return m_plain; }

    ChannelValues evaluate(const device::DeviceSample& sample);
    // A new stream of samples: the next one has no predecessor for dA, dB and dt.
    void reset() { m_hasPrevious = false; }

private:
    struct Evaluator;
    ChannelSettings m_settings;
    std::unique_ptr<Evaluator> m_evaluator;
    bool m_plain = true;
    bool m_hasPrevious = false;
};

// [Channels] of the settings file: A.Name, A.Unit, A.Calibration, the same for B, and
// Derived1.Name, Derived1.Unit, Derived1.Expression up to Derived4.
inline constexpr QStringView ChannelSection = u"Channels";
QStringList channelKeys();

struct ChannelRefusal {
    QString key;
    QString reason;
};

// What [Channels] gives: a channel whose key is refused is left as if uncalibrated (A or B) or
// out (a derived one), and the refusal names the key.
struct ReadChannels {
    ChannelSettings settings;
    QList<ChannelRefusal> refusals;
};
ReadChannels readChannels(const settings::IniSnapshot& file);

// Writes every key of [Channels]; the derived channels not in `channels` are emptied.
// Throws SettingsWriteError.
void writeChannels(const settings::SettingsStore& store, const ChannelSettings& channels);

} // namespace wavelo::workbench
