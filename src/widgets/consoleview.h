#pragma once

#include <array>
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QStringList>
#include <utility>
#include <vector>

namespace wavelo::widgets {

// A read-only view of a few short lines that are replaced many times a second (the console at
// 1 ms polling). A text document lays out and shapes every line again on each change; this view
// builds Latin-1 text from character cells drawn once per font and screen scale, and asks the
// screen only for the characters that differ from the line shown before at the same place. Lines
// are selected whole with the mouse and copied as text.
class ConsoleView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Space between the frame and the text, as a text document leaves it.
    static constexpr int TextMargin = 4;

    explicit ConsoleView(QWidget* parent = nullptr);

    // Shows these lines and scrolls to the last. firstNumber counts the lines that have scrolled
    // out of the top so far: a selection stays on its lines while newer ones push them up.
    void setLines(const QStringList& lines, qint64 firstNumber = 0);
    void clear();
    const QStringList& lines() const { return m_lines; }

    // The view takes what room its page leaves; it asks for no more than its least.
    QSize sizeHint() const override { return minimumSizeHint(); }

    QString selectedText() const;
    void selectAll();
    // Puts the selected lines, or every line when none is selected, on the clipboard.
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void fontChanged();
    void buildCells();
    void updateScrollBars();
    int rowAt(int y) const;
    bool isSelected(int row) const;
    static bool inSelection(qint64 number, qint64 anchor, qint64 end);
    static std::vector<std::pair<int, int>> changedRuns(const QString& before,
                                                        const QString& after);
    bool fromCells(const QString& line) const;
    int textWidth(const QString& line) const;
    int deviceCellWidth() const;
    int deviceLineHeight() const;
    int deviceY(int y) const;
    QRect logicalCover(int deviceLeft, int deviceRight, int y) const;
    void composeArea(const QRect& pixels);
    void composeRow(const QString& line, int y, bool selected, const QRect& pixels);
    void setSelection(qint64 anchor, qint64 end);

    QStringList m_lines;
    qint64 m_firstNumber = 0;
    // The width the horizontal scroll bar allows for; see setLines.
    int m_widest = 0;
    static constexpr qint64 ShrinkAfterMs = 2000;
    QElapsedTimer m_narrowerSince;
    // Selection in line numbers (counted from the first line ever shown); -1: none.
    qint64 m_anchor = -1;
    qint64 m_selEnd = -1;

    int m_lineHeight = 1;
    int m_ascent = 0;
    // Fixed-pitch fonts only: the width of a character cell, 0 when the font is proportional.
    int m_cellWidth = 0;
    // The font's advance, of which a cell at device resolution takes the nearest whole pixels.
    qreal m_pitch = 0;
    // The screen's device pixels per pixel, as last seen; the cells and the frame are made at it.
    qreal m_ratio = 1;
    // Which Latin-1 characters the font has (a cell is drawn for each).
    std::array<bool, 256> m_inFont{};
    // One cell per Latin-1 character at device resolution, plain in the top row and selected in
    // the bottom row; made anew when the font, the palette or the screen's scale changes.
    QImage m_cells;
    qreal m_cellsRatio = 0;
    // The view's device pixels, composed here and handed to the screen as one image.
    QImage m_frame;
};

} // namespace wavelo::widgets
