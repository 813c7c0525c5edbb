#pragma once

#include <memory>
#include <QRect>
#include <QWidget>
#include <vector>

class QShortcut;
class QStackedWidget;
class QStyleOptionTabWidgetFrame;

namespace wavelo::widgets {
class TabHeader;

// Where the tabs of a header stand: tabs go left to right and wrap into a further row when
// the next one would pass `width`. A tab wider than `width` gets a row of its own, cut to
// `width`. Rows are numbered in filling order; the row holding `current` is drawn at the
// bottom, next to the pages, and the rows after it follow upwards in turn, wrapping round.
struct TabRows {
    std::vector<QRect> rects; // one per tab, in header coordinates
    std::vector<int> rowOf;   // filling row of each tab
    int rowCount = 0;
};
TabRows layoutTabRows(const std::vector<int>& widths, int tabHeight, int width, int current);

// A tab control whose tabs wrap into several rows when they do not fit side by side, drawn
// with the current style. A caption's "&" marks the access key that selects its page with Alt;
// Ctrl+Tab and Ctrl+Shift+Tab step through the pages while the focus is inside the control.
class WrappingTabWidget : public QWidget {
    Q_OBJECT
public:
    explicit WrappingTabWidget(QWidget* parent = nullptr);
    ~WrappingTabWidget() override;

    // Adds `page` behind the last tab and returns its index; the first page becomes current.
    // A null page or one that is already here is refused with -1 or its present index.
    int addTab(QWidget* page, const QString& caption);

    int count() const;
    int currentIndex() const;
    QWidget* currentWidget() const;
    QWidget* widget(int index) const;
    int indexOf(QWidget* page) const;
    QString tabText(int index) const;

    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget* page);

    // The header that draws the tabs; tabRect is in its coordinates.
    QWidget* tabBar() const;
    QRect tabRect(int index) const;
    // The size a tab needs to show its whole caption.
    QSize tabSizeHint(int index) const;
    int rowCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TabHeader;

    void relayout();
    void stackCurrentChanged(int index);
    void stackWidgetRemoved(int index);
    void step(int delta);
    // The frame option for this control at `size` with a header `headerHeight` high.
    QStyleOptionTabWidgetFrame frameOption(QSize size, int headerHeight) const;
    // What the header and the page frame add to a page's size.
    QSize chromeSize(int headerHeight) const;

    TabHeader* m_header;
    QStackedWidget* m_stack;
    // One access-key shortcut per tab; null where the caption has no "&".
    std::vector<std::unique_ptr<QShortcut>> m_mnemonics;
};

} // namespace wavelo::widgets
