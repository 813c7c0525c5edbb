#include "workbench/channels.h"

#include "settings/inifile.h"
#include "settings/settingsstore.h"

#include <algorithm>
#include <cmath>
#include <muParser.h>

namespace wavelo::workbench {

ChannelTextError::ChannelTextError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {
}

namespace {

[[noreturn]] void refuse(const QString& message) {
    throw ChannelTextError(message);
}

QString numberText(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// A number of a calibration text; a decimal comma is taken as a point.
double numberOf(QString text, const QString& place) {
    text = text.trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        refuse(QStringLiteral("%1: \"%2\" ist keine Zahl.").arg(place, text));
    return v;
}

QString pointText(const CalibrationPoint& p) {
    return numberText(p.volts) + u'=' + numberText(p.quantity);
}

// -1, 0 or 1.
int signOf(double v) {
    return (v > 0) - (v < 0);
}

const QString TwoPointsWord = QStringLiteral("Punkte");
const QString GainWord = QStringLiteral("Faktor");
const QString OffsetWord = QStringLiteral("Versatz");
const QString TableWord = QStringLiteral("Tabelle");

} // namespace

Calibration Calibration::twoPoints(CalibrationPoint first, CalibrationPoint second) {
    Calibration c = table({first, second});
    c.m_kind = Kind::TwoPoints;
    c.m_gain = (second.quantity - first.quantity) / (second.volts - first.volts);
    c.m_offset = first.quantity - c.m_gain * first.volts;
    return c;
}

Calibration Calibration::gainOffset(double gain, double offset) {
    if (!std::isfinite(gain) || !std::isfinite(offset))
        refuse(QStringLiteral("Faktor und Versatz müssen Zahlen sein."));
    // A flat line gives every voltage the same value, and no way back.
    if (gain == 0)
        refuse(QStringLiteral("Faktor 0 gibt jeder Spannung denselben Wert."));
    Calibration c;
    c.m_kind = Kind::GainOffset;
    c.m_gain = gain;
    c.m_offset = offset;
    return c;
}

Calibration Calibration::table(const QList<CalibrationPoint>& points) {
    if (points.size() < 2)
        refuse(QStringLiteral("Eine Tabelle braucht mindestens zwei Punkte, hier %1.")
                   .arg(points.size()));
    int voltsSign = 0;
    int quantitySign = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const CalibrationPoint& p = points[i];
        const QString place = QStringLiteral("Punkt %1 (%2)").arg(i + 1).arg(pointText(p));
        if (!std::isfinite(p.volts) || !std::isfinite(p.quantity))
            refuse(QStringLiteral("%1: keine Zahl.").arg(place));
        if (i == 0)
            continue;
        const int dv = signOf(p.volts - points[i - 1].volts);
        const int dq = signOf(p.quantity - points[i - 1].quantity);
        if (dv == 0 || (voltsSign != 0 && dv != voltsSign))
            refuse(QStringLiteral("%1: Die Spannungen müssen streng steigen oder streng fallen.")
                       .arg(place));
        if (dq == 0 || (quantitySign != 0 && dq != quantitySign))
            refuse(QStringLiteral("%1: Die Werte müssen streng steigen oder streng fallen.")
                       .arg(place));
        voltsSign = dv;
        quantitySign = dq;
    }
    Calibration c;
    c.m_kind = Kind::Table;
    c.m_points = points;
    c.m_byVolts = points;
    if (voltsSign < 0)
        std::reverse(c.m_byVolts.begin(), c.m_byVolts.end());
    c.m_byQuantity = c.m_byVolts;
    if (quantitySign * voltsSign < 0)
        std::reverse(c.m_byQuantity.begin(), c.m_byQuantity.end());
    return c;
}

double Calibration::interpolate(const QList<CalibrationPoint>& sorted, double x, bool inverse) {
    const auto in = [inverse](const CalibrationPoint& p) {
        return inverse ? p.quantity : p.volts;
    };
    const auto out = [inverse](const CalibrationPoint& p) {
        return inverse ? p.volts : p.quantity;
    };
    // The segment holding x; before the first and after the last, the end segment goes on.
    qsizetype i = 1;
    while (i < sorted.size() - 1 && x > in(sorted[i]))
        ++i;
    const CalibrationPoint& lo = sorted[i - 1];
    const CalibrationPoint& hi = sorted[i];
    return out(lo) + (x - in(lo)) * (out(hi) - out(lo)) / (in(hi)-in(lo));
}

std::optional<double> Calibration::voltsOfQuantity(double quantity) const {
    if (!std::isfinite(quantity))
        return std::nullopt;
    if (m_kind == Kind::Table)
        return interpolate(m_byQuantity, quantity, true);
    return (quantity - m_offset) / m_gain;
}

QString Calibration::text() const {
    QStringList points;
    for (const CalibrationPoint& p : m_points)
        points << pointText(p);
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::TwoPoints:
        return TwoPointsWord + u' ' + points.join(QStringLiteral("; "));
    case Kind::GainOffset:
        return QStringLiteral("%1 %2; %3 %4")
            .arg(GainWord, numberText(m_gain), OffsetWord, numberText(m_offset));
    case Kind::Table:
        return TableWord + u' ' + points.join(QStringLiteral("; "));
    }
    return {};
}

Calibration Calibration::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString word = trimmed.section(u' ', 0, 0);
    const QString rest = trimmed.section(u' ', 1).trimmed();
    const QStringList parts = rest.split(u';', Qt::SkipEmptyParts);
    if (word.compare(GainWord, Qt::CaseInsensitive) == 0) {
        if (parts.size() != 2 ||
            !parts[1].trimmed().startsWith(OffsetWord + u' ', Qt::CaseInsensitive))
            refuse(QStringLiteral("\"%1\": erwartet \"Faktor ZAHL; Versatz ZAHL\".").arg(trimmed));
        return gainOffset(numberOf(parts[0], GainWord),
                          numberOf(parts[1].trimmed().mid(OffsetWord.size()), OffsetWord));
    }
    const bool two = word.compare(TwoPointsWord, Qt::CaseInsensitive) == 0;
    if (!two && word.compare(TableWord, Qt::CaseInsensitive) != 0)
        refuse(QStringLiteral("\"%1\": erwartet \"Punkte\", \"Faktor\" oder \"Tabelle\" am Anfang.")
                   .arg(word));
    QList<CalibrationPoint> points;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString place = QStringLiteral("Punkt %1").arg(i + 1);
        const QStringList sides = parts[i].split(u'=');
        if (sides.size() != 2)
            refuse(QStringLiteral("%1: \"%2\" ist kein Punkt SPANNUNG=WERT.")
                       .arg(place, parts[i].trimmed()));
        points.append({numberOf(sides[0], place), numberOf(sides[1], place)});
    }
    if (two && points.size() != 2)
        refuse(QStringLiteral("\"Punkte\" braucht genau zwei Punkte, hier %1.").arg(points.size()));
    return two ? twoPoints(points[0], points[1]) : table(points);
}

// ---------------------------------------------------------------------------------------------

QStringList derivedVariables() {
    QStringList names{QStringLiteral("A"), QStringLiteral("B")};
    for (const char c : {'A', 'B', 'C', 'D'})
        names << QStringLiteral("count") + QLatin1Char(c);
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("in%1").arg(i);
    names << QStringLiteral("t") << QStringLiteral("dA") << QStringLiteral("dB")
          << QStringLiteral("dt");
    return names;
}

QString derivedNameProblem(const QString& name, const QStringList& taken) {
    if (name.isEmpty())
        return QStringLiteral("Der Name fehlt.");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return QStringLiteral("\"%1\", Zeichen %2: Ein Name besteht aus Buchstaben (A bis Z), "
                                  "Ziffern und \"_\" und beginnt nicht mit einer Ziffer.")
                .arg(name)
                .arg(i + 1);
    }
    if (derivedVariables().contains(name, Qt::CaseInsensitive))
        return QStringLiteral("\"%1\" ist schon eine Variable der Ausdrücke.").arg(name);
    if (taken.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("\"%1\" heißt schon ein anderer Kanal.").arg(name);
    return {};
}

namespace {

// muparser's error as the user reads it: the place (from 1) and what stands there.
QString expressionProblem(const mu::Parser::exception_type& e) {
    const QString token = QString::fromStdString(e.GetToken());
    const int place = e.GetPos() + 1;
    switch (e.GetCode()) {
    case mu::ecUNASSIGNABLE_TOKEN:
        return QStringLiteral("Zeichen %1: \"%2\" ist keine Variable und keine Funktion.")
            .arg(place)
            .arg(token);
    case mu::ecMISSING_PARENS:
        return QStringLiteral("Zeichen %1: Eine Klammer wird nicht geschlossen.").arg(place);
    case mu::ecUNEXPECTED_PARENS:
        return QStringLiteral("Zeichen %1: Die Klammer \"%2\" steht hier falsch.")
            .arg(place)
            .arg(token);
    case mu::ecUNEXPECTED_EOF:
        return QStringLiteral("Zeichen %1: Der Ausdruck endet zu früh.").arg(place);
    case mu::ecTOO_FEW_PARAMS:
    case mu::ecTOO_MANY_PARAMS:
        return QStringLiteral("Zeichen %1: Die Funktion \"%2\" hat nicht so viele Argumente.")
            .arg(place)
            .arg(token);
    default:
        return QStringLiteral("Zeichen %1: \"%2\" steht hier falsch.").arg(place).arg(token);
    }
}

} // namespace

// The variables the parsers read, at one address for their life; the parsers keep pointers.
struct ChannelModel::Evaluator {
    double a = 0, b = 0, t = 0, dA = 0, dB = 0, dt = 0;
    std::array<double, 4> counts{};
    std::array<double, 8> inputs{};
    struct Expression {
        mu::Parser parser;
        // It uses dA, dB or dt, which the first sample of a stream lacks.
        bool usesChange = false;
    };
    std::array<Expression, MaxDerivedChannels> expressions;
    int count = 0;

    void define(mu::Parser& p) {
        p.DefineVar("A", &a);
        p.DefineVar("B", &b);
        const char* countNames[] = {"countA", "countB", "countC", "countD"};
        for (int i = 0; i < 4; ++i)
            p.DefineVar(countNames[i], &counts[std::size_t(i)]);
        for (int i = 0; i < 8; ++i)
            p.DefineVar("in" + std::to_string(i), &inputs[std::size_t(i)]);
        p.DefineVar("t", &t);
        p.DefineVar("dA", &dA);
        p.DefineVar("dB", &dB);
        p.DefineVar("dt", &dt);
    }
};

ChannelModel::ChannelModel() : m_evaluator(std::make_unique<Evaluator>()) {
}
ChannelModel::~ChannelModel() = default;

void ChannelModel::set(const ChannelSettings& settings) {
    if (settings.derived.size() > MaxDerivedChannels)
        refuse(QStringLiteral("Höchstens %1 abgeleitete Kanäle.").arg(MaxDerivedChannels));
    auto evaluator = std::make_unique<Evaluator>();
    QStringList taken{settings.analog[0].name, settings.analog[1].name};
    for (qsizetype i = 0; i < settings.derived.size(); ++i) {
        const DerivedChannel& d = settings.derived[i];
        const QString key = QStringLiteral("Derived%1").arg(i + 1);
        if (const QString problem = derivedNameProblem(d.name, taken); !problem.isEmpty())
            refuse(QStringLiteral("%1.Name: %2").arg(key, problem));
        taken << d.name;
        const QString where = QStringLiteral("%1.Expression: \"%2\"").arg(key, d.expression);
        if (d.expression.trimmed().isEmpty())
            refuse(QStringLiteral("%1.Expression: Der Ausdruck ist leer.").arg(key));
        // muparser would assign to a variable; a channel only reads them.
        for (qsizetype c = 0; c < d.expression.size(); ++c) {
            if (d.expression[c] != u'=')
                continue;
            const QChar before = c > 0 ? d.expression[c - 1] : QChar();
            const QChar after = c + 1 < d.expression.size() ? d.expression[c + 1] : QChar();
            if (after == u'=' || before == u'=' || before == u'<' || before == u'>' ||
                before == u'!')
                continue;
            refuse(QStringLiteral("%1: Zeichen %2: \"=\" weist zu; ein Vergleich ist \"==\".")
                       .arg(where)
                       .arg(c + 1));
        }
        Evaluator::Expression& e = evaluator->expressions[std::size_t(i)];
        evaluator->define(e.parser);
        try {
            e.parser.SetExpr(d.expression.toStdString());
            // The first evaluation parses and names an unknown name; asked before it, the
            // parser would take any name as a variable.
            e.parser.Eval();
            const mu::varmap_type& used = e.parser.GetUsedVar();
            e.usesChange = used.count("dA") || used.count("dB") || used.count("dt");
            if (e.parser.GetNumResults() > 1)
                refuse(
                    QStringLiteral("%1: Ein Kanal hat einen Ausdruck, nicht mehrere.").arg(where));
        } catch (const mu::Parser::exception_type& error) {
            refuse(QStringLiteral("%1: %2").arg(where, expressionProblem(error)));
        }
    }
    evaluator->count = int(settings.derived.size());
    m_evaluator = std::move(evaluator);
    // The last sample's quantities were of the channels before.
    m_hasPrevious = false;
    m_settings = settings;
    m_plain = settings.derived.isEmpty() && settings.analog[0].calibration.isNone() &&
              settings.analog[1].calibration.isNone();
}

ChannelValues ChannelModel::evaluate(const device::DeviceSample& sample) {
    Evaluator& v = *m_evaluator;
    ChannelValues values;
    values.a =
        m_settings.analog[0].calibration.quantityOfVolts(sample.CountA / device::CountsPerVolt);
    values.b =
        m_settings.analog[1].calibration.quantityOfVolts(sample.CountB / device::CountsPerVolt);
    values.derivedCount = v.count;
    if (v.count > 0) {
        const double t = double(sample.TimeStampMs) / 1000.0;
        v.dA = values.a - v.a;
        v.dB = values.b - v.b;
        v.dt = t - v.t;
        v.a = values.a;
        v.b = values.b;
        v.t = t;
        v.counts = {double(sample.CountA), double(sample.CountB), double(sample.CountC),
                    double(sample.CountD)};
        for (int i = 0; i < 8; ++i)
            v.inputs[std::size_t(i)] = (sample.Inputs >> i) & 1;
        for (int i = 0; i < v.count; ++i) {
            Evaluator::Expression& e = v.expressions[std::size_t(i)];
            if (e.usesChange && !m_hasPrevious)
                continue;
            try {
                const double result = e.parser.Eval();
                if (std::isfinite(result))
                    values.derived[std::size_t(i)] = result;
            } catch (const mu::Parser::exception_type&) {
                // A value the expression cannot give for this sample is no value, as 1/0 is.
            }
        }
    }
    m_hasPrevious = true;
    return values;
}

// ---------------------------------------------------------------------------------------------

namespace {

QString analogPrefix(int i) {
    return i == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

} // namespace

QStringList channelKeys() {
    QStringList keys;
    for (int i = 0; i < 2; ++i)
        for (const char* part : {".Name", ".Unit", ".Calibration"})
            keys << analogPrefix(i) + QLatin1String(part);
    for (int n = 1; n <= MaxDerivedChannels; ++n)
        for (const char* part : {".Name", ".Unit", ".Expression"})
            keys << QStringLiteral("Derived%1").arg(n) + QLatin1String(part);
    return keys;
}

ReadChannels readChannels(const settings::IniSnapshot& file) {
    const QString section = ChannelSection.toString();
    const auto read = [&](const QString& key) {
        return file.readString(section, key, QString()).trimmed();
    };
    ReadChannels result;
    ChannelSettings& s = result.settings;
    for (int i = 0; i < 2; ++i) {
        const QString prefix = analogPrefix(i);
        const QString name = read(prefix + QStringLiteral(".Name"));
        const QString unit = read(prefix + QStringLiteral(".Unit"));
        const QString key = prefix + QStringLiteral(".Calibration");
        try {
            AnalogChannel channel{name.isEmpty() ? prefix : name, unit,
                                  Calibration::parse(read(key))};
            // Uncalibrated the channel shows volts, whatever unit was typed.
            if (channel.calibration.isNone())
                channel.unit = QStringLiteral("V");
            s.analog[std::size_t(i)] = channel;
        } catch (const ChannelTextError& e) {
            result.refusals.append({key, e.message()});
        }
    }
    ChannelModel check;
    ChannelSettings accepted = s;
    for (int n = 1; n <= MaxDerivedChannels; ++n) {
        const QString prefix = QStringLiteral("Derived%1").arg(n);
        const DerivedChannel d{read(prefix + QStringLiteral(".Name")),
                               read(prefix + QStringLiteral(".Unit")),
                               read(prefix + QStringLiteral(".Expression"))};
        if (d.name.isEmpty() && d.unit.isEmpty() && d.expression.isEmpty())
            continue;
        ChannelSettings trial = accepted;
        trial.derived.append(d);
        try {
            check.set(trial);
            accepted = trial;
        } catch (const ChannelTextError& e) {
            // The model counts the channels it was given; the file's key is wanted.
            QString message = e.message();
            const QString listed = QStringLiteral("Derived%1.").arg(trial.derived.size());
            if (message.startsWith(listed))
                message.replace(0, listed.size() - 1, prefix);
            const qsizetype colon = message.indexOf(u':');
            result.refusals.append({message.left(colon), message.mid(colon + 1).trimmed()});
        }
    }
    s = accepted;
    return result;
}

void writeChannels(const settings::SettingsStore& store, const ChannelSettings& channels) {
    const QString section = ChannelSection.toString();
    for (int i = 0; i < 2; ++i) {
        const AnalogChannel& a = channels.analog[std::size_t(i)];
        const QString prefix = analogPrefix(i);
        store.writeString(section, prefix + QStringLiteral(".Name"), a.name);
        store.writeString(section, prefix + QStringLiteral(".Unit"), a.unit);
        store.writeString(section, prefix + QStringLiteral(".Calibration"), a.calibration.text());
    }
    for (int n = 1; n <= MaxDerivedChannels; ++n) {
        const DerivedChannel d =
            n <= channels.derived.size() ? channels.derived[n - 1] : DerivedChannel{};
        const QString prefix = QStringLiteral("Derived%1").arg(n);
        store.writeString(section, prefix + QStringLiteral(".Name"), d.name);
        store.writeString(section, prefix + QStringLiteral(".Unit"), d.unit);
        store.writeString(section, prefix + QStringLiteral(".Expression"), d.expression);
    }
}

} // namespace wavelo::workbench
