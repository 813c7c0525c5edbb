/*
 * Checks how tabs are split into rows, selected and kept in step with their pages, first with bare
 * numbers and then on real widgets. The layout test feeds five fixed widths to the free function
 * layoutTabRows and compares exact rectangles. The widget tests read tabRect(), which is in the
 * header's coordinates, and set it against the header, the size hints and the visible pages. Most
 * of them build a Window of their own and need ready() to succeed before they send keys or move
 * the focus. Tests that resize it wait for the new layout before they read any geometry.
 */
#include "widgets/wrappingtabwidget.h"

#include <array>
#include <memory>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <QVBoxLayout>

using namespace wavelo::widgets;

namespace {
// The position in this array is the tab index the tests expect. The letter after each ampersand is
// the tab's access key, here W, B, T, X and I, and accessKeys_data repeats these letters, so both
// have to change together. tabText() is expected to give the caption back with its ampersand.
const std::array<QString, 5> captions{
    QStringLiteral("&Wavelo"), QStringLiteral("Ver&bindung"), QStringLiteral("&TY-Schreiber"),
    QStringLiteral("&XY-Schreiber"), QStringLiteral("B&it-Schreiber")};

// The window's five pages in a top-level window; each page has a text field so that the
// focus can stand inside the control, and one more field stands outside it.
struct Window {
    // Owns the control and the outer field once the layout has made them its children, so the
    // plain pointers below need no delete.
    QWidget window;
    WrappingTabWidget* control = new WrappingTabWidget;
    QLineEdit* outside = new QLineEdit;
    // Plain pointers that nobody resets: after a test deletes a page, its entry here dangles, and
    // so does the entry in fields, since the field is a child of the page.
    std::array<QWidget*, 5> pages{};
    std::array<QLineEdit*, 5> fields{};

    // The zero margins make the control exactly as wide as the window, which wrapsWhenNarrow
    // relies on when it waits for a width of 150. The stretch of 1 gives the control the spare
    // height, so a change in the header's height is taken from the page and not from the field
    // below.
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control, 1);
        layout->addWidget(outside);
        for (int i = 0; i < 5; ++i) {
            pages[i] = new QWidget;
            fields[i] = new QLineEdit(pages[i]);
            control->addTab(pages[i], captions[i]);
        }
        window.resize(600, 300);
        window.show();
        // This is only a request to the window system, and the window becomes active some time
        // later. ready() waits for that.
        window.activateWindow();
    }
    // Gives false if the window is not active within QtTest's time limit. Call it inside QVERIFY,
    // which then leaves the test before keys go to a window without focus.
    bool ready() { return QTest::qWaitForWindowActive(&window); }
    QWidget* header() const { return control->tabBar(); }
    // A tab is in the row next to the pages when its bottom is the header's bottom.
    bool inBottomRow(int index) const {
        // QRect::bottom() is top + height - 1 on both sides, so the two compare directly: in a
        // header 40 high a tab at y 20 with height 20 has bottom 39, and so has the header.
        return control->tabRect(index).bottom() == header()->rect().bottom();
    }
    // The rectangle is read at the moment of the click, so the tab is hit even after a selection
    // has moved its row.
    void click(int index) {
        QTest::mouseClick(header(), Qt::LeftButton, {}, control->tabRect(index).center());
    }
};

// Counts the rows from the tabs' top edges and not from rowCount(), so that the tests can hold one
// against the other. With no tabs it gives 0.
int distinctRows(const WrappingTabWidget& control) {
    QSet<int> tops;
    for (int i = 0; i < control.count(); ++i)
        tops.insert(control.tabRect(i).top());
    return static_cast<int>(tops.size());
}
} // namespace

// QtTest runs the private slots as tests, but a slot ending in _data fills the table for the slot
// it is named after, which then runs once per table row. Each test creates its own widgets, so no
// selection or size carries over to the next.
class WrappingTabWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void layoutTabRows_data();
    void layoutTabRows();
    void addTab();
    void oneRowWhenWide();
    void wrapsWhenNarrow();
    void tabWiderThanHeaderIsCut();
    void clickSelectsTab_data();
    void clickSelectsTab();
    void setCurrentSwitchesAndShows();
    void accessKeys_data();
    void accessKeys();
    void ctrlTabSteps();
    void deletedPageTakesItsTab();
};

// The column names and types must match the QFETCH lines in layoutTabRows(). The rectangles stand
// in tab order, not in the order of the rows on screen.
void WrappingTabWidgetTest::layoutTabRows_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<QRect>>("rects");
    // Five tabs 50, 60, 70, 40 and 80 wide, 20 high.
    QTest::newRow("wide: one row") << 400 << 0 << 1
                                   << QList<QRect>{{0, 0, 50, 20},
                                                   {50, 0, 60, 20},
                                                   {110, 0, 70, 20},
                                                   {180, 0, 40, 20},
                                                   {220, 0, 80, 20}};
    // 50 + 60 + 70 + 40 + 80 is 300, the very width given: a tab whose right edge meets the
    // header's edge still fits.
    QTest::newRow("exact fit stays one row") << 300 << 4 << 1
                                             << QList<QRect>{{0, 0, 50, 20},
                                                             {50, 0, 60, 20},
                                                             {110, 0, 70, 20},
                                                             {180, 0, 40, 20},
                                                             {220, 0, 80, 20}};
    // 180 wide: rows {0,1,2} and {3,4}; the current row goes to the bottom.
    QTest::newRow("current in first row") << 180 << 1 << 2
                                          << QList<QRect>{{0, 20, 50, 20},
                                                          {50, 20, 60, 20},
                                                          {110, 20, 70, 20},
                                                          {0, 0, 40, 20},
                                                          {40, 0, 80, 20}};
    // Tab 3 is already in the last row, so the rows keep their order and the y values are the
    // reverse of those in the case above.
    QTest::newRow("current in second row") << 180 << 3 << 2
                                           << QList<QRect>{{0, 0, 50, 20},
                                                           {50, 0, 60, 20},
                                                           {110, 0, 70, 20},
                                                           {0, 20, 40, 20},
                                                           {40, 20, 80, 20}};
    // 120 wide: rows {0,1}, {2,3}, {4}. Current in the middle row: it goes to the bottom,
    // the last row above it and the first row on top.
    QTest::newRow("three rows rotate")
        << 120 << 2 << 3
        << QList<QRect>{
               {0, 0, 50, 20}, {50, 0, 60, 20}, {0, 40, 70, 20}, {70, 40, 40, 20}, {0, 20, 80, 20}};
    // At 65 no two neighbours fit together, as even 50 + 60 is too much, so there are five rows.
    // The 70 and 80 wide tabs are cut to 65, the others keep their width. Row 0 holds the current
    // tab and goes to the bottom at y 80; the following rows stack upwards from it, row 1 at 60
    // and so on to row 4 at 0.
    QTest::newRow("tab wider than header: own row, cut")
        << 65 << 0 << 5
        << QList<QRect>{
               {0, 80, 50, 20}, {0, 60, 60, 20}, {0, 40, 65, 20}, {0, 20, 40, 20}, {0, 0, 65, 20}};
    // A width of 0 counts as not known yet and not as very narrow: the tabs keep their full widths
    // in one row, just as at 400.
    QTest::newRow("no width yet: one row") << 0 << 0 << 1
                                           << QList<QRect>{{0, 0, 50, 20},
                                                           {50, 0, 60, 20},
                                                           {110, 0, 70, 20},
                                                           {180, 0, 40, 20},
                                                           {220, 0, 80, 20}};
}

void WrappingTabWidgetTest::layoutTabRows() {
    QFETCH(int, width);
    QFETCH(int, current);
    QFETCH(int, rows);
    QFETCH(QList<QRect>, rects);
    // The leading :: reaches the free function. Without it the name would find this test slot,
    // which takes no arguments.
    const TabRows placed = ::layoutTabRows({50, 60, 70, 40, 80}, 20, width, current);
    QCOMPARE(placed.rowCount, rows);
    // The rectangles are copied into a QList because QCOMPARE wants the same type on both sides.
    QCOMPARE(QList<QRect>(placed.rects.begin(), placed.rects.end()), rects);
    // With no tabs there is no current one either, hence the -1. The result has to be empty.
    QVERIFY(::layoutTabRows({}, 20, 100, -1).rects.empty());
}

// Needs no shown window. The first page added becomes current and is announced once with index 0;
// the second changes neither the selection nor the signal count.
void WrappingTabWidgetTest::addTab() {
    WrappingTabWidget control;
    QSignalSpy changed(&control, &WrappingTabWidget::currentChanged);
    auto* first = new QWidget;
    auto* second = new QWidget;
    QCOMPARE(control.currentIndex(), -1);
    QCOMPARE(control.addTab(first, captions[0]), 0);
    QCOMPARE(control.currentIndex(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 0);
    QCOMPARE(control.addTab(second, captions[1]), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(control.currentWidget(), first);

    // Refused: no page, or a page that is already here.
    QCOMPARE(control.addTab(nullptr, QStringLiteral("&Leer")), -1);
    // A page that is already here gives back its present index, 1, and the new caption is dropped:
    // the count stays 2 and tabText(1) keeps the old text.
    QCOMPARE(control.addTab(second, QStringLiteral("&Nochmal")), 1);
    QCOMPARE(control.count(), 2);
    QCOMPARE(control.tabText(1), captions[1]);
    QCOMPARE(control.widget(1), second);
    QCOMPARE(control.indexOf(second), 1);
    QCOMPARE(control.indexOf(nullptr), -1);
    // Index 2 is the first one past the end when there are two tabs. It gives a null page and an
    // empty caption.
    QCOMPARE(control.widget(2), nullptr);
    QCOMPARE(control.tabText(2), QString());
}

void WrappingTabWidgetTest::oneRowWhenWide() {
    Window w;
    QVERIFY(w.ready());
    QCOMPARE(w.control->rowCount(), 1);
    QCOMPARE(distinctRows(*w.control), 1);
    // The left edge the next tab must have. QRect::right() is the last column inside the tab, so a
    // tab 50 wide at 0 has right 49 and the next must start at 50. This shows that there are
    // neither gaps nor overlaps.
    int x = 0;
    for (int i = 0; i < 5; ++i) {
        const QRect r = w.control->tabRect(i);
        QCOMPARE(r.left(), x);
        QCOMPARE(r.size(), w.control->tabSizeHint(i));
        x = r.right() + 1;
    }
    QCOMPARE(w.header()->height(), w.control->tabRect(0).height());
    // The pages lie below the header, inside the control.
    QWidget* page = w.control->currentWidget();
    // A widget's own position is relative to its direct parent, so the page's corner is mapped
    // into the control's coordinates first.
    const QRect pageArea(page->mapTo(w.control, QPoint(0, 0)), page->size());
    QVERIFY(pageArea.top() > w.header()->geometry().bottom());
    QVERIFY(w.control->rect().contains(pageArea));
}

// Takes the heights in one row as a base, narrows the window at the same height, and expects the
// page to lose and the minimum height to gain exactly what the header grew by. Widening the window
// again must bring back the first values.
void WrappingTabWidgetTest::wrapsWhenNarrow() {
    Window w;
    QVERIFY(w.ready());
    const int wideHeader = w.header()->height();
    const int widePage = w.control->currentWidget()->height();
    const int wideMinimum = w.control->minimumSizeHint().height();

    w.window.resize(150, 300);
    // The layout passes the new size on through events, so the test waits for the control's width.
    // Geometry read before that could still be the wide one.
    QTRY_COMPARE(w.control->width(), 150);
    QVERIFY(w.control->rowCount() > 1);
    QCOMPARE(distinctRows(*w.control), w.control->rowCount());
    for (int i = 0; i < 5; ++i) {
        const QRect r = w.control->tabRect(i);
        QVERIFY2(w.header()->rect().contains(r), qPrintable(captions[i]));
        QCOMPARE(r.size(), w.control->tabSizeHint(i));
        // Starting at i + 1 checks each pair of tabs once, ten pairs for five tabs, and never a
        // tab against itself.
        for (int j = i + 1; j < 5; ++j)
            QVERIFY(!r.intersects(w.control->tabRect(j)));
    }
    const int growth = w.header()->height() - wideHeader;
    QCOMPARE(w.header()->height(), w.control->rowCount() * w.control->tabRect(0).height());
    QVERIFY(growth > 0);
    QCOMPARE(w.control->currentWidget()->height(), widePage - growth);
    QCOMPARE(w.control->minimumSizeHint().height(), wideMinimum + growth);

    w.window.resize(600, 300);
    QTRY_COMPARE(w.control->rowCount(), 1);
    QCOMPARE(w.header()->height(), wideHeader);
    QCOMPARE(w.control->currentWidget()->height(), widePage);
}

void WrappingTabWidgetTest::tabWiderThanHeaderIsCut() {
    // Narrower than a caption, as a splitter may make it: every tab stays inside the header.
    WrappingTabWidget control;
    // The control stands alone here, without Window, because the test sets its width directly.
    for (const QString& caption : captions)
        control.addTab(new QWidget, caption);
    control.resize(40, 300);
    control.show();
    // Being exposed is enough, as this test sends no keys and needs no focus.
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QCOMPARE(control.rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(control.tabBar()->rect().contains(control.tabRect(i)));
        QCOMPARE(control.tabRect(i).width(), 40);
    }
}

void WrappingTabWidgetTest::clickSelectsTab_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < 5; ++i)
        QTest::newRow(qPrintable(captions[i])) << i;
}

void WrappingTabWidgetTest::clickSelectsTab() {
    QFETCH(int, index);
    Window w;
    QVERIFY(w.ready());
    w.window.resize(150, 300);
    QTRY_VERIFY(w.control->rowCount() > 1);
    // Start from a page whose row is another than the clicked tab's.
    const int start = index == 0 ? 4 : 0;
    // Done before the spy exists, so this selection is not counted. For tabs 1 to 4 the start is
    // page 0, which is current already; for tab 0 it is page 4.
    w.control->setCurrentIndex(start);
    QSignalSpy changed(w.control, &WrappingTabWidget::currentChanged);

    w.click(index);
    QCOMPARE(w.control->currentIndex(), index);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), index);
    QVERIFY(w.pages[index]->isVisible());
    QVERIFY(!w.pages[start]->isVisible());
    // The selection has rearranged the rows, so this reads the tab's new rectangle and not the
    // place that was clicked.
    QVERIFY(w.inBottomRow(index));

    // A click on the current tab changes nothing.
    w.click(index);
    QCOMPARE(changed.count(), 1);
    // Only the left button selects.
    QTest::mouseClick(w.header(), Qt::RightButton, {}, w.control->tabRect(start).center());
    QCOMPARE(w.control->currentIndex(), index);
}

void WrappingTabWidgetTest::setCurrentSwitchesAndShows() {
    Window w;
    QVERIFY(w.ready());
    w.window.resize(150, 300);
    QTRY_VERIFY(w.control->rowCount() > 1);
    QSignalSpy changed(w.control, &WrappingTabWidget::currentChanged);

    w.control->setCurrentWidget(w.pages[3]);
    QCOMPARE(w.control->currentIndex(), 3);
    QCOMPARE(w.control->currentWidget(), w.pages[3]);
    QVERIFY(w.pages[3]->isVisible());
    QVERIFY(!w.pages[0]->isVisible());
    QVERIFY(w.inBottomRow(3));
    QCOMPARE(changed.count(), 1);

    w.control->setCurrentIndex(1);
    QCOMPARE(w.control->currentWidget(), w.pages[1]);
    QVERIFY(w.pages[1]->isVisible());
    QVERIFY(!w.pages[3]->isVisible());
    QVERIFY(w.inBottomRow(1));
    // The spy keeps collecting, so the second switch makes the count 2 and its argument is at
    // position 1.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toInt(), 1);

    // The same page again, an index out of range or a stranger page: nothing happens.
    QWidget stranger;
    // None of these five calls may move the selection or emit the signal. Index 5 is one past the
    // last page.
    w.control->setCurrentIndex(1);
    w.control->setCurrentIndex(-1);
    w.control->setCurrentIndex(5);
    w.control->setCurrentWidget(&stranger);
    w.control->setCurrentWidget(nullptr);
    QCOMPARE(w.control->currentIndex(), 1);
    QCOMPARE(changed.count(), 2);
}

void WrappingTabWidgetTest::accessKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("Alt+W") << int(Qt::Key_W) << 0;
    QTest::newRow("Alt+B") << int(Qt::Key_B) << 1;
    QTest::newRow("Alt+T") << int(Qt::Key_T) << 2;
    QTest::newRow("Alt+X") << int(Qt::Key_X) << 3;
    QTest::newRow("Alt+I") << int(Qt::Key_I) << 4;
    // The S in the three Schreiber captions has no ampersand before it, so the page chosen at the
    // start, 2, stays.
    QTest::newRow("Alt+S, no tab's key") << int(Qt::Key_S) << 2;
}

void WrappingTabWidgetTest::accessKeys() {
    QFETCH(int, key);
    QFETCH(int, expected);
    Window w;
    QVERIFY(w.ready());
    w.control->setCurrentIndex(2);
    // The focus is put outside the control to show that the access keys work from anywhere in the
    // window.
    w.outside->setFocus();
    QTest::keyClick(&w.window, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(w.control->currentIndex(), expected);
    QVERIFY(w.pages[expected]->isVisible());
}

void WrappingTabWidgetTest::ctrlTabSteps() {
    Window w;
    QVERIFY(w.ready());
    w.fields[0]->setFocus();
    QTRY_VERIFY(w.fields[0]->hasFocus());

    // Forward through all pages and round to the first.
    for (int expected : {1, 2, 3, 4, 0}) {
        // The focus widget is asked for anew on each step, because the page that held the focus is
        // hidden by the switch.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.control->currentIndex(), expected);
        // isAncestorOf() is false for the control itself, so the focus must be on something inside
        // it. Otherwise the next Ctrl+Tab would not reach the control.
        QVERIFY(w.control->isAncestorOf(QApplication::focusWidget()));
    }
    // Back, as a keyboard sends it (Backtab) and as Tab with Shift.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    // One step back from page 0 wraps round to the last page.
    QCOMPARE(w.control->currentIndex(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.control->currentIndex(), 3);

    // With the focus outside the control the keys are not its business.
    w.outside->setFocus();
    QTRY_VERIFY(w.outside->hasFocus());
    QTest::keyClick(w.outside, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w.control->currentIndex(), 3);
}

void WrappingTabWidgetTest::deletedPageTakesItsTab() {
    Window w;
    QVERIFY(w.ready());
    w.control->setCurrentIndex(1);
    QSignalSpy changed(w.control, &WrappingTabWidget::currentChanged);

    // Deletes the current page directly, without telling the control first. Page 2 moves up to
    // index 1 and becomes current, so the index is 1 before and after, yet the signal must come
    // once because the page is another.
    delete w.pages[1];
    QCOMPARE(w.control->count(), 4);
    QCOMPARE(w.control->tabText(1), captions[2]);
    QCOMPARE(w.control->currentWidget(), w.pages[2]);
    QCOMPARE(changed.count(), 1);
    QVERIFY(w.inBottomRow(w.control->currentIndex()));

    // The remaining access keys still reach their own pages, the removed one none.
    QTest::keyClick(&w.window, Qt::Key_I, Qt::AltModifier);
    // Compared by page and not by index, since page 4 is now at index 3.
    QCOMPARE(w.control->currentWidget(), w.pages[4]);
    QTest::keyClick(&w.window, Qt::Key_B, Qt::AltModifier);
    QCOMPARE(w.control->currentWidget(), w.pages[4]);
    QTest::keyClick(&w.window, Qt::Key_W, Qt::AltModifier);
    QCOMPARE(w.control->currentIndex(), 0);
}

// Creates the QApplication the widgets need and runs the tests. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(WrappingTabWidgetTest)
#include "tst_wrappingtabwidget.moc"
