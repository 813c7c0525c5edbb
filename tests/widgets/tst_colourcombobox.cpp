/*
 * Checks a colour list and the combo box filled from it: texts, stored values, swatches, lookup by
 * colour, and when a choice is signalled. The box works on a fresh, shown widget for every test
 * row, with a spy and a handler attached to its signal. Selections made by code must stay silent,
 * while a selection moved by key or mouse must signal once, after the index has changed. The
 * palette test changes application-wide state and puts it back at the end.
 */
#include "colours/colourlist.h"
#include "widgets/colourcombobox.h"
#include "widgets/qtcolour.h"

#include <memory>
#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

using namespace wavelo::colours;
using namespace wavelo::widgets;

namespace {

// The swatch's fill as RGBA, so that colours given in other colour models (HSV) compare by value.
QRgb swatchCentre(const ColourComboBox& box, int index) {
    // The centre is taken from the rendered image's own size, not from the icon size, so it also
    // holds where the pixmap has more pixels than the icon has units. It also keeps clear of a
    // frame around the swatch.
    const QImage img = box.itemIcon(index).pixmap(box.iconSize()).toImage();
    return img.pixel(img.width() / 2, img.height() / 2);
}

} // namespace

class ColourComboBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void colorList_data();
    void colorList();
    void indexOf_data();
    void indexOf();
    void boxShape();
    void noEntrySelected_data();
    void noEntrySelected();
    void selectingFromCodeIsSilent();
    void noneEntry();
    void keyboardStep_data();
    void keyboardStep();
    void everyArrowStepCounts();
    void popupPickByMouse();
    void popupPickByKeyboard();
    void swatchesFollowThePalette();
    void destroyingIsSilent();

private:
    // A shown, focused box whose colourChosen is counted; the handler records what it sees.
    std::unique_ptr<ColourComboBox> m_box;
    // Declared after the box and therefore destroyed before it.
    std::unique_ptr<QSignalSpy> m_changes;
    // The selected index as read inside the handler, one entry per signal. It shows the order of
    // events, which a count alone cannot.
    QList<int> m_seenIndex;
};

void ColourComboBoxTest::init() {
    m_box = std::make_unique<ColourComboBox>();
    m_box->resize(160, 22);
    m_box->show();
    m_box->activateWindow();
    // Key clicks are sent to the box itself, and it needs the focus to act like a box in use.
    m_box->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    m_changes = std::make_unique<QSignalSpy>(m_box.get(), &ColourComboBox::colourChosen);
    // One test object serves all the tests, so what the previous one recorded has to be removed
    // here.
    m_seenIndex.clear();
    connect(m_box.get(), &ColourComboBox::colourChosen, this,
            [this] { m_seenIndex.append(m_box->selectedIndex()); });
}

void ColourComboBoxTest::cleanup() {
    // The spy goes first because it watches the box.
    m_changes.reset();
    m_box.reset();
}

void ColourComboBoxTest::colorList_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("value");

    // System colours are stored as 0xFF000000 plus an index, so Button Face is 0xFF00000F. The
    // plain colours above them have red in the lowest byte: Red is 0x0000FF and Blue is 0xFF0000.
    const uint sys = 0xFF000000u;
    QTest::newRow("0") << 0 << "Black" << 0x000000u;
    QTest::newRow("1") << 1 << "Maroon" << 0x000080u;
    QTest::newRow("2") << 2 << "Green" << 0x008000u;
    QTest::newRow("3") << 3 << "Olive" << 0x008080u;
    QTest::newRow("4") << 4 << "Navy" << 0x800000u;
    QTest::newRow("5") << 5 << "Purple" << 0x800080u;
    QTest::newRow("6") << 6 << "Teal" << 0x808000u;
    QTest::newRow("7") << 7 << "Gray" << 0x808080u;
    QTest::newRow("8") << 8 << "Silver" << 0xC0C0C0u;
    QTest::newRow("9") << 9 << "Red" << 0x0000FFu;
    QTest::newRow("10") << 10 << "Lime" << 0x00FF00u;
    QTest::newRow("11") << 11 << "Yellow" << 0x00FFFFu;
    QTest::newRow("12") << 12 << "Blue" << 0xFF0000u;
    QTest::newRow("13") << 13 << "Fuchsia" << 0xFF00FFu;
    QTest::newRow("14") << 14 << "Aqua" << 0xFFFF00u;
    QTest::newRow("15") << 15 << "White" << 0xFFFFFFu;
    QTest::newRow("16") << 16 << "Money Green" << 0xC0DCC0u;
    QTest::newRow("17") << 17 << "Sky Blue" << 0xF0CAA6u;
    QTest::newRow("18") << 18 << "Cream" << 0xF0FBFFu;
    QTest::newRow("19") << 19 << "Medium Gray" << 0xA4A0A0u;
    QTest::newRow("20") << 20 << "Active Border" << sys + 10;
    QTest::newRow("21") << 21 << "Active Caption" << sys + 2;
    QTest::newRow("22") << 22 << "Application Workspace" << sys + 12;
    QTest::newRow("23") << 23 << "Background" << sys + 1;
    QTest::newRow("24") << 24 << "Button Face" << sys + 15;
    QTest::newRow("25") << 25 << "Button Highlight" << sys + 20;
    QTest::newRow("26") << 26 << "Button Shadow" << sys + 16;
    QTest::newRow("27") << 27 << "Button Text" << sys + 18;
    QTest::newRow("28") << 28 << "Caption Text" << sys + 9;
    QTest::newRow("29") << 29 << "Gradient Active Caption" << sys + 27;
    QTest::newRow("30") << 30 << "Gradient Inactive Caption" << sys + 28;
    QTest::newRow("31") << 31 << "Gray Text" << sys + 17;
    QTest::newRow("32") << 32 << "Highlight Background" << sys + 13;
    QTest::newRow("33") << 33 << "Highlight Text" << sys + 14;
    QTest::newRow("34") << 34 << "Hot Light" << sys + 26;
    QTest::newRow("35") << 35 << "Inactive Border" << sys + 11;
    QTest::newRow("36") << 36 << "Inactive Caption" << sys + 3;
    QTest::newRow("37") << 37 << "Inactive Caption Text" << sys + 19;
    QTest::newRow("38") << 38 << "Info Background" << sys + 24;
    QTest::newRow("39") << 39 << "Info Text" << sys + 23;
    QTest::newRow("40") << 40 << "Menu Background" << sys + 4;
    QTest::newRow("41") << 41 << "Menu Bar" << sys + 30;
    QTest::newRow("42") << 42 << "Menu Highlight" << sys + 29;
    QTest::newRow("43") << 43 << "Menu Text" << sys + 7;
    // None lies among the system colours by its place in the list, but its value does not follow
    // their pattern.
    QTest::newRow("44") << 44 << "None" << 0x1FFFFFFFu;
    QTest::newRow("45") << 45 << "Scroll Bar" << sys + 0;
    QTest::newRow("46") << 46 << "3D Dark Shadow" << sys + 21;
    QTest::newRow("47") << 47 << "3D Light" << sys + 22;
    QTest::newRow("48") << 48 << "Window Background" << sys + 5;
    QTest::newRow("49") << 49 << "Window Frame" << sys + 6;
    QTest::newRow("50") << 50 << "Window Text" << sys + 8;
}

// The list, the box's items and their swatches all agree with the table, entry by entry.
void ColourComboBoxTest::colorList() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(uint, value);
    // The row number is the position in the list, so inserting or reordering an entry shifts the
    // rows behind it and has to be matched in the table.
    const ColourListEntry& e = ColourList[std::size_t(index)];
    QCOMPARE(QString::fromLatin1(e.text), text);
    QCOMPARE(e.colour.value, value);

    QCOMPARE(m_box->itemText(index), text);
    // Selecting by index and reading back the colour ties the box's order to the list's order; the
    // text alone would not show a wrong value behind a right name.
    m_box->setSelectedIndex(index);
    QCOMPARE(m_box->selectedIndex(), index);
    QCOMPARE(m_box->selectedColour().value, value);
    QCOMPARE(m_box->currentText(), text);
    // None has no colour to compare a swatch with, so only its text and value are checked.
    if (!e.colour.isNone())
        QCOMPARE(swatchCentre(*m_box, index), toQColor(e.colour).rgba());
}

void ColourComboBoxTest::indexOf_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("index");

    QTest::newRow("black") << 0x000000u << 0;
    QTest::newRow("silver") << clSilver.value << 8;
    QTest::newRow("white") << 0xFFFFFFu << 15;
    QTest::newRow("medium gray") << 0xA4A0A0u << 19;
    QTest::newRow("none") << 0x1FFFFFFFu << 44;
    QTest::newRow("system 0") << 0xFF000000u << 45;
    QTest::newRow("system 8") << 0xFF000008u << 50;
    // 0x19 is system index 25, which has no row in the list although its neighbours 24 and 26 do.
    QTest::newRow("system 25 not listed") << 0xFF000019u << -1;
    QTest::newRow("plain not listed") << 0x123456u << -1;
    // One step away from black is not found: the lookup wants the exact value and does not settle
    // for the nearest colour.
    QTest::newRow("near black") << 0x000001u << -1;
}

void ColourComboBoxTest::indexOf() {
    QFETCH(uint, value);
    QFETCH(int, index);
    QCOMPARE(colourListIndexOf(StoredColour(value)), index);
    // Starting from a valid entry shows that a colour missing from the list clears the selection
    // instead of leaving entry 3 in place.
    m_box->setSelectedIndex(3);
    m_box->selectColour(StoredColour(value));
    QCOMPARE(m_box->selectedIndex(), index);
    // With nothing selected the box reports the scroll bar colour, which is also the value of
    // entry 45. The colour alone therefore does not tell the two cases apart; the index does.
    QCOMPARE(m_box->selectedColour(), index < 0 ? clScrollBar : StoredColour(value));
}

void ColourComboBoxTest::boxShape() {
    QCOMPARE(m_box->count(), ColourListCount);
    // More than the 51 entries, so the limit on visible rows does not cut the open list short.
    QCOMPARE(m_box->maxVisibleItems(), 100);
    QVERIFY(!m_box->isEditable());
    // A plain QComboBox selects the first item added to it, so starting with no entry is something
    // the box has to bring about itself.
    QCOMPARE(m_box->selectedIndex(), -1);
}

void ColourComboBoxTest::noEntrySelected_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // The list ends at index 50, so 51 is the first index past it.
    QTest::newRow("51") << 51;
    QTest::newRow("-2") << -2;
    QTest::newRow("1000") << 1000;
}

// An index outside the list shows no entry at all, not the one selected before.
void ColourComboBoxTest::noEntrySelected() {
    QFETCH(int, index);
    // Entry 8 is the selection that must disappear.
    m_box->setSelectedIndex(8);
    m_box->setSelectedIndex(index);
    QCOMPARE(m_box->selectedIndex(), -1);
    QCOMPARE(m_box->currentIndex(), -1);
    QCOMPARE(m_box->currentText(), QString());
    QCOMPARE(m_box->selectedColour().value, 0xFF000000u);
    QCOMPARE(m_changes->count(), 0);
}

void ColourComboBoxTest::selectingFromCodeIsSilent() {
    m_box->setSelectedIndex(5);
    m_box->selectColour(clSilver);
    QCOMPARE(m_box->selectedIndex(), 8);
    // Clearing the selection through an unlisted colour is a change too, and like the others here
    // it must not signal.
    m_box->selectColour(StoredColour(0x123456));
    QCOMPARE(m_box->selectedIndex(), -1);
    m_box->setSelectedIndex(50);
    m_box->setSelectedIndex(51);
    QCOMPARE(m_changes->count(), 0);
}

void ColourComboBoxTest::noneEntry() {
    m_box->selectColour(clNone);
    QCOMPARE(m_box->selectedIndex(), 44);
    QCOMPARE(m_box->currentText(), QStringLiteral("None"));

    // None can be reached by key as well as by code, and counts as a choice like its neighbours.
    m_box->setSelectedIndex(43);
    QTest::keyClick(m_box.get(), Qt::Key_Down);
    QCOMPARE(m_changes->count(), 1);
    QCOMPARE(m_box->selectedIndex(), 44);
    QCOMPARE(m_box->selectedColour().value, 0x1FFFFFFFu);
}

void ColourComboBoxTest::keyboardStep_data() {
    QTest::addColumn<int>("start");
    // The key is stored as int, since that type already works as a data column, and is cast back
    // when it is used.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("index");

    QTest::newRow("down") << 7 << int(Qt::Key_Down) << 8;
    QTest::newRow("up") << 7 << int(Qt::Key_Up) << 6;
    // With no entry selected the index is -1, so one step down reaches the first entry.
    QTest::newRow("down from no entry") << -1 << int(Qt::Key_Down) << 0;
    QTest::newRow("end") << 3 << int(Qt::Key_End) << 50;
    QTest::newRow("home") << 30 << int(Qt::Key_Home) << 0;
    // The selection stops at both ends and does not wrap round, so these two rows expect no
    // signal.
    QTest::newRow("down at the last entry") << 50 << int(Qt::Key_Down) << 50;
    QTest::newRow("up at the first entry") << 0 << int(Qt::Key_Up) << 0;
}

// A key that moves the selection fires colourChosen once, after the move; one that cannot move it
// fires nothing.
void ColourComboBoxTest::keyboardStep() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, index);
    m_box->setSelectedIndex(start);
    QTest::keyClick(m_box.get(), Qt::Key(key));
    QCOMPARE(m_box->selectedIndex(), index);
    const bool moved = index != start;
    QCOMPARE(m_changes->count(), moved ? 1 : 0);
    // The handler read the new index during the signal, so the selection had already moved when it
    // was sent.
    if (moved)
        QCOMPARE(m_seenIndex, QList<int>{index});
}

void ColourComboBoxTest::everyArrowStepCounts() {
    m_box->setSelectedIndex(10);
    QTest::keyClick(m_box.get(), Qt::Key_Down);
    QTest::keyClick(m_box.get(), Qt::Key_Down);
    QTest::keyClick(m_box.get(), Qt::Key_Down);
    QTest::keyClick(m_box.get(), Qt::Key_Up);
    // Starting at 10, three steps down and one up pass 11, 12, 13 and 12 again. Quick steps are
    // not merged into one signal, and coming back to an earlier entry counts too.
    QCOMPARE(m_seenIndex, (QList<int>{11, 12, 13, 12}));
    QCOMPARE(m_box->selectedColour(), clBlue);
}

void ColourComboBoxTest::popupPickByMouse() {
    m_box->setSelectedIndex(2);
    QAbstractItemView* view = m_box->view();
    // The popup may open and close with a delay, so both are waited for. The row's rectangle is in
    // viewport coordinates, which is why the click goes to the viewport and not to the view.
    auto click = [&](int row) {
        m_box->showPopup();
        QTRY_VERIFY(view->isVisible());
        const QRect r = view->visualRect(m_box->model()->index(row, 0));
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(!view->isVisible());
    };

    click(9);
    QCOMPARE(m_box->selectedIndex(), 9);
    QCOMPARE(m_seenIndex, QList<int>{9});

    // Picking the entry that is already selected changes nothing.
    click(9);
    QCOMPARE(m_box->selectedIndex(), 9);
    QCOMPARE(m_changes->count(), 1);
}

void ColourComboBoxTest::popupPickByKeyboard() {
    m_box->setSelectedIndex(20);
    QAbstractItemView* view = m_box->view();
    m_box->showPopup();
    QTRY_VERIFY(view->isVisible());
    // Moving through the open list only browses; the pick is the one change.
    QTest::keyClick(view, Qt::Key_Down);
    // Two steps down from 20 mark row 22 in the open list, while the signal count stays at zero
    // until Return confirms the pick.
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(m_changes->count(), 0);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(m_box->selectedIndex(), 22);
    QCOMPARE(m_seenIndex, QList<int>{22});
}

void ColourComboBoxTest::swatchesFollowThePalette() {
    // The palette belongs to the whole application, so it is kept here and set again below;
    // otherwise later tests would run with the odd colour.
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    const QColor odd(12, 34, 56);
    pal.setColor(QPalette::Active, QPalette::Base, odd);
    QApplication::setPalette(pal);
    // The swatches are redrawn in response to the palette change, which may arrive through events,
    // so the check retries. Entry 48 follows the palette's base colour, while plain white at 15
    // must stay as it was.
    QTRY_COMPARE(swatchCentre(*m_box, 48), odd.rgba()); // "Window Background"
    QCOMPARE(swatchCentre(*m_box, 15), QColor(Qt::white).rgba());
    QApplication::setPalette(saved);
    QTRY_COMPARE(swatchCentre(*m_box, 48), toQColor(StoredColour::system(scWindow)).rgba());
}

// Tearing down the window must not look like a colour pick to its handlers.
void ColourComboBoxTest::destroyingIsSilent() {
    int fired = 0;
    // A separate box is used because the handler from init() reads m_box, which cannot be asked
    // while it is being destroyed. This handler touches only a local counter that outlives the
    // box.
    auto box = std::make_unique<ColourComboBox>();
    connect(box.get(), &ColourComboBox::colourChosen, this, [&fired] { ++fired; });
    // Gives the box a selection, so there is something that its destruction could clear and
    // signal.
    box->setSelectedIndex(12);
    box.reset();
    QCOMPARE(fired, 0);
}

QTEST_MAIN(ColourComboBoxTest)
#include "tst_colourcombobox.moc"
