/*
 * Sets up an ordinary QLabel and a LiveLabel in the same way, renders both off screen and requires
 * the two images to be equal pixel for pixel. The plain label is the reference, so no expected
 * picture is stored. One test runs over a table of texts, fonts, alignments and sizes, and the
 * others change a label already drawn or put both under a parent's style sheet.
 */
#include "widgets/livelabel.h"

#include <QtTest>

using namespace wavelo::widgets;

// The live label draws numbers from glyphs looked up once per font and words as shaped once. It
// must look exactly like a label with the same text, and leave to the label's painting what it
// cannot draw that way.
class LiveLabelTest : public QObject {
    Q_OBJECT
private slots:
    void looksLikeALabel_data();
    void looksLikeALabel();
    void followsTextAndFontChanges();
    void followsAStyleSheet();
};

namespace {
// grab() paints the widget into a pixmap without it being shown. Both images get one pixel format
// because QImage counts images of different formats as unequal.
QImage rendered(QLabel& label) {
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The cast gives both list entries the type QLabel*; with a QLabel* and a LiveLabel* the list's
// element type could not be deduced.
template <typename Setup> void setUpBoth(QLabel& plain, LiveLabel& live, Setup setup) {
    for (QLabel* l : {&plain, static_cast<QLabel*>(&live)})
        setup(*l);
}
} // namespace

void LiveLabelTest::looksLikeALabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("align");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("enabled");
    // The flags travel as int to match the "align" column, since QFETCH needs the column's exact
    // type; the test turns them back into Qt::Alignment.
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int centre = int(Qt::AlignCenter);
    QTest::newRow("time of measurement")
        << "17.12.2026 13:45:12.345"
        << "DejaVu Sans" << 8 << false << left << QSize(202, 13) << true;
    QTest::newRow("poll state") << "1-1000-734"
                                << "DejaVu Sans" << 8 << false << left << QSize(170, 16) << true;
    QTest::newRow("read-out, bold fixed pitch")
        << "-005"
        << "DejaVu Sans Mono" << 18 << true << centre << QSize(57, 28) << true;
    QTest::newRow("volts, right") << "2,51"
                                  << "DejaVu Sans" << 8 << false
                                  << int(Qt::AlignRight | Qt::AlignBottom) << QSize(26, 13) << true;
    QTest::newRow("time of measurement, month named")
        << "17 Dec 2026 14:07:38.556"
        << "DejaVu Sans" << 8 << false << left << QSize(202, 13) << true;
    // Pairs such as AV and Wy are set closer than their single advances add up to, so placing
    // letters one by one would show here.
    QTest::newRow("letters that kern")
        << "AVATAR Täst Wy"
        << "DejaVu Sans" << 10 << false << left << QSize(160, 20) << true;
    QTest::newRow("letters that join")
        << "office fluff ffi"
        << "DejaVu Sans" << 10 << false << left << QSize(160, 20) << true;
    // 27 characters at 9 points do not fit into 60 pixels, so this row also compares where centred
    // text is cut off.
    QTest::newRow("wider than the label")
        << "1797507824238 1797507824238"
        << "DejaVu Sans" << 9 << false << centre << QSize(60, 14) << true;
    // Ω (U+03A9) and € (U+20AC) lie above U+00FF, while the digits between them do not.
    QTest::newRow("beyond Latin-1 falls back")
        << "Ω 12 €"
        << "DejaVu Sans" << 9 << false << left << QSize(80, 16) << true;
    QTest::newRow("disabled") << "30-1000-0"
                              << "DejaVu Sans" << 8 << false << left << QSize(170, 16) << false;
    QTest::newRow("empty") << ""
                           << "DejaVu Sans" << 8 << false << left << QSize(40, 13) << true;
}

// Runs once for each row of the data function, with new labels each time, so no row sees glyphs
// kept by an earlier label.
void LiveLabelTest::looksLikeALabel() {
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    QFETCH(int, align);
    QFETCH(QSize, size);
    QFETCH(bool, enabled);
    QLabel plain;
    // The braces matter: with QString() this line would declare a function.
    LiveLabel live(QString{});
    setUpBoth(plain, live, [&](QLabel& l) {
        l.setTextFormat(Qt::PlainText);
        QFont font(family, pointSize);
        font.setBold(bold);
        l.setFont(font);
        l.setAlignment(Qt::Alignment(align));
        l.setFixedSize(size);
        l.setEnabled(enabled);
        l.setText(text);
    });
    QCOMPARE(rendered(live), rendered(plain));
}

// The glyph table is made per font; new text and a new font must both show.
void LiveLabelTest::followsTextAndFontChanges() {
    QLabel plain;
    LiveLabel live(QStringLiteral("0"));
    setUpBoth(plain, live, [](QLabel& l) {
        l.setFixedSize(120, 24);
        l.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        l.setText(QStringLiteral("0"));
    });
    (void)rendered(live); // makes the table for the first font
    // The labels are the same two as before, so anything kept from the 9 point font would make the
    // images differ.
    setUpBoth(plain, live, [](QLabel& l) {
        l.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
        l.setText(QStringLiteral("12:34,5"));
    });
    QCOMPARE(rendered(live), rendered(plain));
    // A frame makes the label paint itself.
    setUpBoth(plain, live, [](QLabel& l) { l.setFrameStyle(QFrame::Box); });
    QCOMPARE(rendered(live), rendered(plain));
}

// A style sheet, here one of the parent's, may paint a label's background and border.
void LiveLabelTest::followsAStyleSheet() {
    QWidget parent;
    // The QLabel selector also matches subclasses, so both children get the colours and the 7
    // pixel padding that shifts the text.
    parent.setStyleSheet(
        QStringLiteral("QLabel { color: red; background: yellow; padding-left: 7px; }"));
    QLabel plain(&parent);
    LiveLabel live(QString{}, &parent);
    setUpBoth(plain, live, [](QLabel& l) {
        l.setFixedSize(120, 24);
        l.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        l.setText(QStringLiteral("12:34,5"));
    });
    QCOMPARE(rendered(live), rendered(plain));
}

QTEST_MAIN(LiveLabelTest)
#include "tst_livelabel.moc"
