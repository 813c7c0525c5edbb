/*
 * Implements a tab control whose tabs wrap onto several rows when the header is too narrow for
 * one. layoutTabRows does the arithmetic, TabHeader draws the captions and turns mouse input into
 * requests, and WrappingTabWidget joins that header to a QStackedWidget of pages. The stack
 * decides what is current: a click, shortcut or call sets its index, and its currentChanged signal
 * leads back to the header and a new layout. Captions, access keys and pages are parallel lists,
 * so an index must mean the same tab in all three.
 */
#include "widgets/wrappingtabwidget.h"

#include <algorithm>
#include <QEvent>
#include <QHoverEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

namespace wavelo::widgets {

// Fills rows from left to right, then turns the rows round so that the current tab's row is the
// lowest, next to the page. With widths 60, 60, 60, a header of 130 and tab 0 current, tabs 0 and
// 1 share the bottom row and tab 2 stands above them at y 0.
TabRows layoutTabRows(const std::vector<int>& widths, int tabHeight, int width, int current) {
    TabRows rows;
    const int n = static_cast<int>(widths.size());
    if (n == 0)
        return rows;
    rows.rects.resize(n);
    rows.rowOf.resize(n);
    // A header that has no width yet is not a reason to stack every tab on its own row.
    const bool limited = width > 0;
    std::vector<int> xs(n), ws(n);
    int row = 0;
    int x = 0;
    for (int i = 0; i < n; ++i) {
        // A tab wider than the header is cut to the header's width, and a negative width counts as
        // 0.
        const int w = std::max(0, limited ? std::min(widths[i], width) : widths[i]);
        // A tab that ends exactly at the edge still fits: in a header of 120 with x at 60, a width
        // of 60 stays and 61 wraps.
        if (limited && x > 0 && x + w > width) {
            ++row;
            x = 0;
        }
        xs[i] = x;
        ws[i] = w;
        rows.rowOf[i] = row;
        x += w;
    }
    rows.rowCount = row + 1;
    // Without a valid current tab the first row goes to the bottom.
    const int currentRow = current >= 0 && current < n ? rows.rowOf[current] : 0;
    for (int i = 0; i < n; ++i) {
        // The order of rows is kept as a cycle. With three rows and row 1 current, row 1 gets 0,
        // row 2 gets 1 and row 0 gets (0 - 1 + 3) % 3 = 2. Adding rowCount keeps the dividend from
        // going negative, where % would give a negative row.
        const int fromBottom = (rows.rowOf[i] - currentRow + rows.rowCount) % rows.rowCount;
        rows.rects[i] =
            QRect(xs[i], (rows.rowCount - 1 - fromBottom) * tabHeight, ws[i], tabHeight);
    }
    return rows;
}

// The tab header: keeps the captions and draws them; the control owns the pages and decides
// which one is current.
class TabHeader : public QWidget {
public:
    explicit TabHeader(WrappingTabWidget* owner) : QWidget(owner), m_owner(owner) {
        // Without this attribute Qt sends the widget no hover events, which event() needs to mark
        // the tab under the mouse.
        setAttribute(Qt::WA_Hover);
        // A click on a tab must not take the keyboard focus away from where it is.
        setFocusPolicy(Qt::NoFocus);
    }

    int count() const { return static_cast<int>(m_captions.size()); }
    QString text(int index) const { return m_captions.value(index); }
    int rowCount() const { return m_rows.rowCount; }

    // Answers from the last stored layout, which lags behind the captions until layoutTabs runs;
    // an index it does not cover gives an empty rectangle.
    QRect tabRect(int index) const {
        return index >= 0 && index < static_cast<int>(m_rows.rects.size()) ? m_rows.rects[index]
                                                                           : QRect();
    }

    // Inserting or removing changes the captions alone. The rectangles and rows stay as they were
    // until the control calls relayout.
    void insertTab(int index, const QString& caption) { m_captions.insert(index, caption); }
    void removeTab(int index) { m_captions.removeAt(index); }
    void setCurrent(int index) { m_current = index; }

    // The size the style wants for the full caption, before any cut to the header's width. place()
    // builds the rows from it and drawTab compares it with the room a tab really got.
    QSize tabSizeHint(int index) const {
        QStyleOptionTab option;
        initTabOption(&option, index);
        const int hSpace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        const int vSpace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        const QSize contents(textWidth(text(index)) + hSpace, fontMetrics().height() + vSpace);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
    }

    // Works out a trial layout for the width and throws it away, so size hints can ask about any
    // width without disturbing the tabs on show; layoutTabs is the one that stores its result.
    int headerHeight(int width) const { return place(width).rowCount * rowHeight(); }
    void layoutTabs(int width) { m_rows = place(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        // The current tab goes last so that its raised shape lies over its neighbours.
        for (int i = 0; i < count(); ++i) {
            if (i != m_current)
                drawTab(painter, i);
        }
        if (m_current >= 0 && m_current < count())
            drawTab(painter, m_current);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            // An ignored press is passed on to the parent widget.
            event->ignore();
            return;
        }
        const int index = tabAt(event->position().toPoint());
        // The header does not mark the tab itself. The request goes through the control to the
        // stack, whose signal then calls setCurrent.
        if (index >= 0)
            m_owner->setCurrentIndex(index);
    }

    // QWidget has no separate handlers for hover events, so they are picked out here and still
    // passed on to the base class.
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            setHover(tabAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
            break;
        case QEvent::HoverLeave:
            setHover(-1);
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

    void changeEvent(QEvent* event) override {
        // Font and style both decide the tab sizes, so the rows may break at other places
        // afterwards.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_owner->relayout();
        QWidget::changeEvent(event);
    }

private:
    // Measured with the mnemonic flag, so that the & marking an access key takes up no width.
    int textWidth(const QString& caption) const {
        return fontMetrics().size(Qt::TextShowMnemonic, caption).width();
    }

    // The tallest tab sets the height of all rows; without tabs it is 0, and so is the header's
    // height.
    int rowHeight() const {
        int height = 0;
        for (int i = 0; i < count(); ++i)
            height = std::max(height, tabSizeHint(i).height());
        return height;
    }

    TabRows place(int width) const {
        std::vector<int> widths;
        widths.reserve(m_captions.size());
        for (int i = 0; i < count(); ++i)
            widths.push_back(tabSizeHint(i).width());
        return layoutTabRows(widths, rowHeight(), width, m_current);
    }

    int tabAt(QPoint pos) const {
        for (int i = 0; i < count(); ++i) {
            if (tabRect(i).contains(pos))
                return i;
        }
        return -1;
    }

    // Moving the mouse within one tab repaints nothing; -1 stands for no tab.
    void setHover(int index) {
        if (index == m_hover)
            return;
        m_hover = index;
        update();
    }

    // An index outside the layout shares a row with nothing, which lets callers ask about the
    // neighbours of the first and last tab without checking.
    bool sameRow(int a, int b) const {
        const int n = static_cast<int>(m_rows.rowOf.size());
        return a >= 0 && b >= 0 && a < n && b < n && m_rows.rowOf[a] == m_rows.rowOf[b];
    }

    void initTabOption(QStyleOptionTab* option, int index) const {
        option->initFrom(this);
        // initFrom copies the state of the whole header. Its focus and mouse-over flags would show
        // on all tabs at once, so they are cleared and mouse-over is set again for the hovered tab
        // alone.
        option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        option->shape = QTabBar::RoundedNorth;
        option->text = text(index);
        option->tabIndex = index;
        option->documentMode = false;
        option->features = QStyleOptionTab::HasFrame;
        option->rect = tabRect(index);
        option->row = index < static_cast<int>(m_rows.rowOf.size()) ? m_rows.rowOf[index] : 0;
        if (index == m_current)
            option->state |= QStyle::State_Selected;
        if (index == m_hover)
            option->state |= QStyle::State_MouseOver;
        if (isActiveWindow())
            option->state |= QStyle::State_Active;
        // Beginning and end are counted per row: with rows 0, 0, 1, tab 1 is an End and tab 2 an
        // OnlyOneTab.
        const bool first = !sameRow(index - 1, index);
        const bool last = !sameRow(index, index + 1);
        option->position = first && last ? QStyleOptionTab::OnlyOneTab
                           : first       ? QStyleOptionTab::Beginning
                           : last        ? QStyleOptionTab::End
                                         : QStyleOptionTab::Middle;
        // Tabs next to each other by index may stand on different rows, so the selected tab counts
        // as adjacent only within the same row.
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
        if (sameRow(index, m_current) && m_current == index + 1)
            option->selectedPosition = QStyleOptionTab::NextIsSelected;
        else if (sameRow(index, m_current) && m_current == index - 1)
            option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    }

    void drawTab(QStylePainter& painter, int index) const {
        QStyleOptionTab option;
        initTabOption(&option, index);
        // A tab cut to a narrow header shows its caption shortened rather than chopped.
        const int missing = tabSizeHint(index).width() - option.rect.width();
        // The shortfall is taken from the caption alone, as the style's padding stays. With a hint
        // of 150, a tab of 120 and a caption of 110, the text is shortened to 80.
        if (missing > 0) {
            option.text =
                fontMetrics().elidedText(option.text, Qt::ElideRight,
                                         textWidth(option.text) - missing, Qt::TextShowMnemonic);
        }
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }

    WrappingTabWidget* m_owner;
    QStringList m_captions;
    TabRows m_rows;
    int m_current = -1;
    int m_hover = -1;
};

WrappingTabWidget::WrappingTabWidget(QWidget* parent)
    : QWidget(parent), m_header(new TabHeader(this)), m_stack(new QStackedWidget(this)) {
    // Pages can change or vanish without a call to this class, so the header follows the stack's
    // signals rather than the setters.
    connect(m_stack, &QStackedWidget::currentChanged, this,
            &WrappingTabWidget::stackCurrentChanged);
    connect(m_stack, &QStackedWidget::widgetRemoved, this, &WrappingTabWidget::stackWidgetRemoved);

    const auto addStep = [this](const QKeySequence& key, int delta) {
        auto* shortcut = new QShortcut(key, this);
        // The keys work only while the focus is in this control or its children, so several such
        // controls can share a window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, delta] { step(delta); });
    };
    addStep(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    // Shift turns Tab into Backtab on most keyboards; either spelling steps back.
    addStep(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
    addStep(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
}

WrappingTabWidget::~WrappingTabWidget() {
    // The pages die after this object's members; their removal must not call back in here.
    disconnect(m_stack, nullptr, this, nullptr);
}

// Appends a page and returns its index. A null page gives -1, and a page already present keeps its
// place and caption and gives its existing index.
int WrappingTabWidget::addTab(QWidget* page, const QString& caption) {
    if (!page)
        return -1;
    if (const int present = indexOf(page); present >= 0)
        return present;
    const int index = count();
    // Caption and access key go in before the page, because adding the page can emit
    // currentChanged at once, and the layout that follows must already know the tab.
    m_header->insertTab(index, caption);
    std::unique_ptr<QShortcut> mnemonic;
    if (const QKeySequence key = QKeySequence::mnemonic(caption); !key.isEmpty()) {
        mnemonic = std::make_unique<QShortcut>(key, this);
        // The shortcut holds the page rather than its index, since indexes shift when an earlier
        // page is removed.
        connect(mnemonic.get(), &QShortcut::activated, this,
                [this, page] { setCurrentWidget(page); });
    }
    // A caption without an access key adds a null entry, which keeps this list in step with the
    // tabs.
    m_mnemonics.push_back(std::move(mnemonic));
    // The first page added becomes current here, which lays the header out.
    m_stack->addWidget(page);
    // Pages after the first do not become current, so no signal would lay out their tabs.
    relayout();
    return index;
}

int WrappingTabWidget::count() const {
    return m_stack->count();
}
int WrappingTabWidget::currentIndex() const {
    return m_stack->currentIndex();
}
QWidget* WrappingTabWidget::currentWidget() const {
    return m_stack->currentWidget();
}
QWidget* WrappingTabWidget::widget(int index) const {
    return m_stack->widget(index);
}
int WrappingTabWidget::indexOf(QWidget* page) const {
    return page ? m_stack->indexOf(page) : -1;
}
QString WrappingTabWidget::tabText(int index) const {
    return m_header->text(index);
}

// An index out of range is ignored. setCurrentWidget relies on this, as an unknown page arrives
// here as -1.
void WrappingTabWidget::setCurrentIndex(int index) {
    if (index >= 0 && index < count())
        m_stack->setCurrentIndex(index);
}

void WrappingTabWidget::setCurrentWidget(QWidget* page) {
    setCurrentIndex(indexOf(page));
}

QWidget* WrappingTabWidget::tabBar() const {
    return m_header;
}
QRect WrappingTabWidget::tabRect(int index) const {
    return m_header->tabRect(index);
}

QSize WrappingTabWidget::tabSizeHint(int index) const {
    // The header's version expects a valid index, so the check is made here.
    return index >= 0 && index < count() ? m_header->tabSizeHint(index) : QSize();
}

int WrappingTabWidget::rowCount() const {
    return m_header->rowCount();
}

// How much larger the control is than its page: the frame on all sides plus the header. The size
// hints add it to the page's size.
QSize WrappingTabWidget::chromeSize(int headerHeight) const {
    // The frame does not depend on the size; any size that leaves room for a page will do.
    const QStyleOptionTabWidgetFrame option =
        frameOption(QSize(200, headerHeight + 200), headerHeight);
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return option.rect.size() - contents.size();
}

QStyleOptionTabWidgetFrame WrappingTabWidget::frameOption(QSize size, int headerHeight) const {
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.rect = QRect(QPoint(0, 0), size);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = QSize(size.width(), headerHeight);
    option.tabBarRect = QRect(0, 0, size.width(), headerHeight);
    // Comes from the header's stored layout, so relayout has to lay out the tabs before it asks
    // for this option.
    option.selectedTabRect = m_header->tabRect(currentIndex());
    return option;
}

// Asks for enough width to put all tabs on one row, or for the page and its frame if that is
// wider. Tabs of 80, 90 and 70 need at least 240.
QSize WrappingTabWidget::sizeHint() const {
    int oneRow = 0;
    for (int i = 0; i < count(); ++i)
        oneRow += m_header->tabSizeHint(i).width();
    // An invalid size hint has negative sides; they are raised to 0 so that they do not eat into
    // the frame.
    const QSize page = m_stack->sizeHint().expandedTo(QSize(0, 0));
    const int width = std::max(page.width() + chromeSize(0).width(), oneRow);
    return QSize(width, page.height() + chromeSize(m_header->headerHeight(width)).height());
}

// Tabs can wrap but not split, so the widest single tab bounds the width, not their sum.
QSize WrappingTabWidget::minimumSizeHint() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, m_header->tabSizeHint(i).width());
    const QSize page = m_stack->minimumSizeHint().expandedTo(QSize(0, 0));
    // Until it is laid out the control has a placeholder width, whose many tab rows would make
    // the window grow beyond its start size before it is first shown.
    const int headerHeight = m_header->headerHeight(isVisible() ? width() : sizeHint().width());
    const QSize chrome = chromeSize(headerHeight);
    return QSize(std::max(widest, page.width() + chrome.width()), page.height() + chrome.height());
}

// A narrower control needs more tab rows and so more height; the page's part stays the same.
int WrappingTabWidget::heightForWidth(int width) const {
    const int page = std::max(0, m_stack->sizeHint().height());
    return page + chromeSize(m_header->headerHeight(width)).height();
}

void WrappingTabWidget::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option = frameOption(size(), m_header->height());
    // The style needs the whole control's rectangle to find the pane, so the option is replaced by
    // the pane only after that question.
    option.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

namespace {
constexpr int PageBorder = 4;
} // namespace

void WrappingTabWidget::resizeEvent(QResizeEvent* event) {
    relayout();
    QWidget::resizeEvent(event);
}

// Brings header, page area and painting in line with the current size, tabs and selection. It has
// to run after any change to one of these, since tabRect and rowCount answer from what it stores.
void WrappingTabWidget::relayout() {
    const int rowsBefore = m_header->rowCount();
    m_header->layoutTabs(width());
    const int headerHeight = m_header->headerHeight(width());
    m_header->setGeometry(0, 0, width(), headerHeight);
    const QStyleOptionTabWidgetFrame option = frameOption(size(), headerHeight);
    // Pages sit inside a border of PageBorder pixels, as on the desktop the layout was made for:
    // a 422-pixel control has 414-pixel pages.
    QRect pages = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    pages.setLeft(std::max(pages.left(), PageBorder));
    // right() is the last column inside the rectangle, hence the extra 1: at width 422 the limit
    // is 417, and columns 4 to 417 make 414.
    pages.setRight(std::min(pages.right(), width() - 1 - PageBorder));
    pages.setBottom(std::min(pages.bottom(), height() - 1 - PageBorder));
    m_stack->setGeometry(pages);
    // The header's height is part of this control's size hints; a layout above must hear of it.
    if (m_header->rowCount() != rowsBefore)
        updateGeometry();
    m_header->update();
    update();
}

// The header learns the new index before the layout, which moves that tab's row to the bottom. The
// signal goes out last, so listeners find the tabs already in place.
void WrappingTabWidget::stackCurrentChanged(int index) {
    m_header->setCurrent(index);
    relayout();
    emit currentChanged(index);
}

void WrappingTabWidget::stackWidgetRemoved(int index) {
    // A page deleted from outside takes its tab and access key with it.
    if (index < 0 || index >= m_header->count())
        return;
    // Caption and access key are removed at the same index, or later tabs would answer to the
    // wrong key.
    m_header->removeTab(index);
    m_mnemonics.erase(m_mnemonics.begin() + index);
    // Removing a tab ahead of the current one shifts the current index although the page on show
    // stays, so it is read afresh.
    m_header->setCurrent(m_stack->currentIndex());
    relayout();
}

void WrappingTabWidget::step(int delta) {
    if (count() > 0)
        setCurrentIndex((currentIndex() + delta + count()) % count());
}

} // namespace wavelo::widgets
