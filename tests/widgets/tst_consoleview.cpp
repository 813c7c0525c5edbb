#include "widgets/consoleview.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace wavelo::widgets;

// The console view draws its own text and repaints only the rows that change: these check
// what reaches the screen and what the user selects and copies.
class ConsoleViewTest : public QObject {
    Q_OBJECT
private slots:
    void changedRowsReachTheScreen_data();
    void changedRowsReachTheScreen();
    void screenMatchesAWholeRepaint_data();
    void screenMatchesAWholeRepaint();
    void selectionFollowsItsLines();
    void copiesSelectedOrAllLines();
    void scrollBarFollowsLongLinesLazily();
};

namespace {
QStringList numbered(int first, int count, const QString& stem = QStringLiteral("line ")) {
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines.append(stem + QString::number(i));
    return lines;
}

// What the window shows of the view's text area, as the screen has it.
QImage onScreen(ConsoleView& view) {
    const QImage window = view.screen()->grabWindow(view.winId()).toImage();
    const QRect area(view.viewport()->mapTo(&view, QPoint(0, 0)), view.viewport()->size());
    return window.copy(area).convertToFormat(QImage::Format_RGB32);
}

// Pixels in the rectangle that are not the view's background.
int inked(const QImage& image, const QRect& rect, QRgb base) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) != base;
    return n;
}

struct ShownView {
    ConsoleView view;
    int lineHeight;
    QRgb base;
    explicit ShownView(const QString& family = QStringLiteral("DejaVu Sans Mono")) {
        view.resize(400, 300);
        view.setFont(QFont(family, 12));
        view.show();
        lineHeight = QFontMetrics(view.font()).lineSpacing();
        base = view.palette().base().color().rgb() | 0xFF000000u;
    }
    QRect row(int r) const {
        return {0, ConsoleView::TextMargin + r * lineHeight, 400, lineHeight};
    }
    QPoint inRow(int r) const { return {20, row(r).center().y()}; }
};
} // namespace

// A fixed-pitch font builds lines from character cells, a proportional one draws them as text.
void ConsoleViewTest::changedRowsReachTheScreen_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("fixed pitch") << QStringLiteral("DejaVu Sans Mono");
    QTest::newRow("proportional") << QStringLiteral("DejaVu Sans");
}

void ConsoleViewTest::changedRowsReachTheScreen() {
    QFETCH(QString, family);
    ShownView s(family);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    const QString wide(50, QLatin1Char('W'));
    s.view.setLines({wide, wide, wide, wide, wide});
    QTRY_VERIFY(inked(onScreen(s.view), s.row(4), s.base) > 0);

    // Fewer, shorter lines: what the longer ones left must be gone, on the screen, not only
    // in a fresh rendering of the widget.
    s.view.setLines({QStringLiteral("ab"), QStringLiteral("ñ Ω")}, 5);
    // A fixed pitch may round its cells up by a fraction of a pixel per character.
    const int shortWidth = QFontMetrics(s.view.font()).horizontalAdvance(QStringLiteral("ñ Ω")) + 3;
    const QRect pastShortText(ConsoleView::TextMargin + shortWidth + 2, 0, 400, 300);
    QTRY_COMPARE(inked(onScreen(s.view), pastShortText, s.base), 0);
    const QImage shown = onScreen(s.view);
    for (int r = 2; r < 5; ++r)
        QCOMPARE(inked(shown, s.row(r), s.base), 0);
    // Both the Latin-1 line and the line with a character beyond Latin-1 are drawn.
    QVERIFY(inked(shown, s.row(0), s.base) > 0);
    QVERIFY(inked(shown, s.row(1), s.base) > 0);
}

void ConsoleViewTest::screenMatchesAWholeRepaint_data() {
    changedRowsReachTheScreen_data();
}

// A refresh repaints only the characters that differ from the lines shown before at the same
// place. After updates that change a few digits, add and drop rows, lengthen and shorten lines
// and move a selection, some painted at once and some gathered, the screen must show what a
// repaint of the whole view shows.
void ConsoleViewTest::screenMatchesAWholeRepaint() {
    QFETCH(QString, family);
    ShownView s(family);
    // Wide enough for two frames in a line: a scroll bar that came or went would repaint all.
    s.view.resize(800, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    const auto frame = [](int n) {
        return QStringLiteral("][17975078%1;%2;%3;%4")
            .arg(42000 + n * 7, 5, 10, QLatin1Char('0'))
            .arg(n % 300, 4, 10, QLatin1Char('0'))
            .arg((n * 13) % 256, 4, 10, QLatin1Char('0'))
            .arg(n % 3 == 0 ? 255 : 0, 4, 10, QLatin1Char('0'));
    };
    // After the click at step 34 the selected line moves up a row per step while rows are
    // dropped and added and lines shorten, each step painted, with no repaint of the whole view
    // in between.
    const int lastCounts[] = {8, 5, 7, 3, 6};
    qint64 first = 0;
    for (int step = 0; step < 40; ++step) {
        QStringList lines;
        const int count = step < 35 ? 3 + (step * 5) % 9 : lastCounts[step - 35];
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0)
                lines.append(QStringLiteral("D"));
            else if (step % 7 == 3 && i == 1)
                lines.append(frame(step) + frame(step + 1)); // two frames in one read
            else if ((step + i) % 3 == 0)
                lines.append(frame(step * 10 + i).left(12 + step % 5)); // a cut-off read
            else
                lines.append(frame(step * 10 + i));
        }
        s.view.setLines(lines, first);
        first += step < 35 ? step % 4 : 1;
        if (step == 12)
            QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, s.inRow(1));
        if (step == 34)
            QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, s.inRow(6));
        if (step % 3 == 0 || step >= 35)
            QCoreApplication::processEvents();
    }
    QVERIFY(!s.view.selectedText().isEmpty());
    QCOMPARE(s.view.horizontalScrollBar()->maximum(), 0);
    // The repaint that is due goes to the screen now; the grab waits for the X server.
    QCoreApplication::sendPostedEvents(&s.view, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    const QImage whole = s.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen(s.view), whole);
}

void ConsoleViewTest::selectionFollowsItsLines() {
    ShownView s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.view.setLines(numbered(0, 10), 0);
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, s.inRow(3));
    QCOMPARE(s.view.selectedText(), QStringLiteral("line 3"));

    // Newer lines push it up: the same line stays selected, now one row higher.
    s.view.setLines(numbered(2, 10), 2);
    QCOMPARE(s.view.selectedText(), QStringLiteral("line 3"));
    QTRY_VERIFY(onScreen(s.view).pixel(s.view.viewport()->width() - 2, s.row(1).center().y()) !=
                s.base);

    // Once it has left the view, nothing is selected.
    s.view.setLines(numbered(4, 10), 4);
    QCOMPARE(s.view.selectedText(), QString());
}

void ConsoleViewTest::copiesSelectedOrAllLines() {
    ShownView s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.view.setLines(numbered(0, 6), 0);
    QGuiApplication::clipboard()->clear();

    s.view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), numbered(0, 6).join(QLatin1Char('\n')));

    QTest::mousePress(s.view.viewport(), Qt::LeftButton, {}, s.inRow(1));
    QTest::mouseMove(s.view.viewport(), s.inRow(3));
    QTest::mouseRelease(s.view.viewport(), Qt::LeftButton, {}, s.inRow(3));
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\nline 2\nline 3"));

    QTest::keyClick(&s.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s.view.selectedText(), numbered(0, 6).join(QLatin1Char('\n')));
}

// A long line brings the horizontal scroll bar at once; it goes only once the lines have been
// short for a while, so that frequent long lines do not make it come and go.
void ConsoleViewTest::scrollBarFollowsLongLinesLazily() {
    ShownView s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    QScrollBar* bar = s.view.horizontalScrollBar();
    const QString shortLine = QStringLiteral("][1797507824238;0186;0235;0000");
    s.view.setLines({shortLine, shortLine + shortLine + shortLine + shortLine});
    QVERIFY(bar->maximum() > 0);
    s.view.setLines({shortLine, shortLine});
    QVERIFY(bar->maximum() > 0);
    QTRY_VERIFY((s.view.setLines({shortLine, shortLine}), bar->maximum() == 0));
    s.view.setLines({shortLine + shortLine + shortLine + shortLine});
    QVERIFY(bar->maximum() > 0);
}

QTEST_MAIN(ConsoleViewTest)
#include "tst_consoleview.moc"
