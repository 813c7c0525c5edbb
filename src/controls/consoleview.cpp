/*
 * Shows a block of text lines, follows the newest one at the bottom and lets the user select and
 * copy whole lines. setLines() replaces the text, adjusts the scroll range and asks for a repaint
 * of the area that may have changed. paintEvent() then composes the exposed rows in m_frame and
 * copies that part to the screen. With a fixed-pitch font, rows are assembled from glyph pictures
 * prepared in m_cells; other lines go through QPainter. The selection is held as absolute line
 * numbers, so it stays with its lines while older ones drop off the top.
 */
#include "controls/consoleview.h"

#include <algorithm>
#include <cstring>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>

// The last call measures the font, so line height and cell width are set before the first lines
// arrive or a row is computed.
ConsoleView::ConsoleView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Every pixel of the view is painted here: nothing beneath it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The background is filled in paintEvent(); an automatic fill would be wasted work and could
    // flicker.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    fontChanged();
}

// Measures the font and decides whether lines can be built from cells. The old cell image is
// dropped here and rebuilt at the next paint, because its cell size and glyphs belong to the
// previous font.
void ConsoleView::fontChanged() {
    const QFontMetrics metrics(font());
    const QFontMetricsF exact(font());
    // At least 1, because rowAt() divides by it.
    m_lineHeight = std::max(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
    m_cells = QImage();
    m_inFont.fill(false);
    // The digit 0 sets the pitch that the other characters are compared with, in fractions of a
    // pixel so that small differences are not rounded away.
    const qreal pitch = exact.horizontalAdvance(QLatin1Char('0'));
    bool fixed = pitch > 0;
    for (int c = 0x20; c < 0x100; ++c) {
        // Control characters have no picture and stay marked as missing, which sends a line
        // containing one to QPainter.
        if (c >= 0x7f && c < 0xa0)
            continue;
        const QChar ch(c);
        if (!metrics.inFont(ch))
            continue;
        m_inFont[c] = true;
        fixed = fixed && std::abs(exact.horizontalAdvance(ch) - pitch) < 0.01;
    }
    // Zero stands for "not fixed pitch" and switches the cells off. Otherwise the pitch is rounded
    // to whole pixels, so 8.4 gives cells 8 wide.
    m_cellWidth = fixed ? std::max(1, qRound(pitch)) : 0;
}

// Draws the character pictures side by side, column c for character code c, with the normal
// colours in the upper half and the selection colours in the lower. Colours and font are baked in,
// so a change of either must discard the image.
void ConsoleView::buildCells() {
    const int w = m_cellWidth;
    const int h = m_lineHeight;
    m_cells = QImage(256 * w, 2 * h, QImage::Format_RGB32);
    m_cells.fill(palette().base().color());
    QPainter painter(&m_cells);
    painter.fillRect(0, h, m_cells.width(), h, palette().highlight());
    painter.setFont(font());
    for (int c = 0; c < 256; ++c) {
        if (!m_inFont[c])
            continue;
        for (int selected = 0; selected < 2; ++selected) {
            const QRect cell(c * w, selected * h, w, h);
            // Keeps a glyph that overhangs its cell from leaving marks in the neighbouring
            // character's picture.
            painter.setClipRect(cell);
            painter.setPen(selected ? palette().highlightedText().color()
                                    : palette().text().color());
            painter.drawText(QPoint(cell.x(), cell.y() + m_ascent), QString(QChar(c)));
        }
    }
}

// Lines the cells can build: a fixed-pitch font and Latin-1 characters it has.
bool ConsoleView::fromCells(const QString& line) const {
    // An empty line passes the loop and counts as buildable as long as the pitch is fixed.
    if (m_cellWidth == 0)
        return false;
    for (const QChar ch : line) {
        if (ch.unicode() > 0xff || !m_inFont[ch.unicode()])
            return false;
    }
    return true;
}

// Has to agree with the way composeRow() draws the line, or the horizontal scroll range would not
// match the text.
int ConsoleView::textWidth(const QString& line) const {
    if (fromCells(line))
        return static_cast<int>(line.size()) * m_cellWidth;
    return QFontMetrics(font()).horizontalAdvance(line);
}

// Takes the complete new text; firstNumber is the running number of its first line. The view is
// scrolled to the bottom on each call, even if the user had scrolled up.
void ConsoleView::setLines(const QStringList& lines, qint64 firstNumber) {
    const qsizetype oldCount = m_lines.size();
    const int oldWidest = m_widest;
    m_lines = lines;
    m_firstNumber = firstNumber;
    // The scroll width grows at once but shrinks only after the lines have been narrower for a
    // while: at 1 ms polling a read may carry several frames in one line, and a scroll bar that
    // came and went with each would redraw the view. It never falls below a shown line.
    int widestNow = 0;
    for (const QString& line : m_lines)
        widestNow = std::max(widestNow, textWidth(line));
    if (m_lines.isEmpty() || widestNow >= m_widest) {
        // Growing, or losing all lines, takes effect at once and cancels a pending shrink.
        m_widest = widestNow;
        m_narrowerSince.invalidate();
    } else if (!m_narrowerSince.isValid()) {
        // The first narrower text starts the clock. A later call shrinks the width once the time
        // is up, provided no line as wide as the old width came in between.
        m_narrowerSince.start();
    } else if (m_narrowerSince.hasExpired(ShrinkAfterMs)) {
        m_widest = widestNow;
        m_narrowerSince.invalidate();
    }
    if (m_anchor >= 0 && std::max(m_anchor, m_selEnd) < m_firstNumber)
        m_anchor = m_selEnd = -1;

    // Must come before the comparison below, which needs the maximum for the new line count.
    updateScrollBars();
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() != bar->maximum()) {
        bar->setValue(bar->maximum()); // repaints the whole view
        return;
    }
    // Only the rows that hold text, old or new; a selection's highlight spans the full width.
    const qsizetype rows = std::max(oldCount, m_lines.size());
    // The old width counts too, so that the remains of longer text are erased. Subtracting the
    // scroll position turns text coordinates into viewport coordinates.
    const int width = m_anchor >= 0 ? viewport()->width()
                                    : TextMargin + std::max(oldWidest, m_widest) + 1 -
                                          horizontalScrollBar()->value();
    const int height = TextMargin + static_cast<int>(rows) * m_lineHeight - bar->value();
    viewport()->update(0, 0, width, height);
}

// Numbering continues after the removed lines, so a number is not given to a second line by
// clearing.
void ConsoleView::clear() {
    m_anchor = m_selEnd = -1;
    setLines({}, m_firstNumber + m_lines.size());
    // setLines() no longer sees a selection here and would refresh just the text's width, leaving
    // the highlight beside it on screen.
    viewport()->update();
}

void ConsoleView::updateScrollBars() {
    const QSize view = viewport()->size();
    const int contentHeight = 2 * TextMargin + static_cast<int>(m_lines.size()) * m_lineHeight;
    const int contentWidth = 2 * TextMargin + m_widest;
    QScrollBar* v = verticalScrollBar();
    // The scroll unit is a pixel, not a line, so the top row may be cut off partway.
    v->setRange(0, std::max(0, contentHeight - view.height()));
    v->setPageStep(view.height());
    v->setSingleStep(m_lineHeight);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, contentWidth - view.width()));
    h->setPageStep(view.width());
    h->setSingleStep(std::max(1, m_cellWidth));
}

// Maps a viewport y to a row index. The result may lie past the last line, so callers check or
// clamp it.
int ConsoleView::rowAt(int y) const {
    const int offset = y + verticalScrollBar()->value() - TextMargin;
    // Division rounds towards zero, so without the test a point just above the text would give row
    // 0 instead of -1.
    return offset < 0 ? -1 : offset / m_lineHeight;
}

bool ConsoleView::isSelected(int row) const {
    if (m_anchor < 0)
        return false;
    const qint64 number = m_firstNumber + row;
    // A drag upwards leaves the end below the anchor, hence min and max. Both ends are included.
    return number >= std::min(m_anchor, m_selEnd) && number <= std::max(m_anchor, m_selEnd);
}

namespace {
// Writes pixels directly, so the image must have 32 bits per pixel and the area must lie inside
// it, in image pixels.
void fillRows(QImage& image, const QRect& area, QRgb value) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left(), area.width(), value);
}
} // namespace

// Puts one line into the frame image, within the area that is being painted.
void ConsoleView::composeRow(const QString& line, int y, bool selected, const QRect& area) {
    const QRect row = QRect(0, y, m_frame.width(), m_lineHeight) & area;
    if (row.isEmpty())
        return;
    const QBrush& background = selected ? palette().highlight() : palette().base();
    const int left = TextMargin - horizontalScrollBar()->value();
    // The cell image holds one image pixel per logical pixel, so on a scaled display the line is
    // drawn by QPainter to stay sharp.
    if (!fromCells(line) || devicePixelRatioF() != 1.0) {
        QPainter painter(&m_frame);
        painter.setClipRect(row);
        painter.fillRect(row, background);
        painter.setFont(font());
        painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        painter.drawText(QPoint(left, y + m_ascent), line);
        return;
    }
    // The cells bring their own background: only what lies beside the text is filled.
    const int w = m_cellWidth;
    const QRgb fill = background.color().rgb();
    const int textEnd = left + static_cast<int>(line.size()) * w;
    fillRows(m_frame, row & QRect(row.left(), row.top(), left - row.left(), row.height()), fill);
    fillRows(m_frame, row & QRect(textEnd, row.top(), row.right() - textEnd + 1, row.height()),
             fill);
    // Added to a frame row, this gives the matching row of the cell image. With a line height of
    // 16 and y = 40, a selected line has -24, so frame row 40 reads cell row 16, the top of the
    // selected half.
    const int cellTop = (selected ? m_lineHeight : 0) - y;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int x = left + static_cast<int>(i) * w;
        if (x > row.right())
            break;
        // Cuts the character to the painted area. With w = 8, x = -3 and the area starting at 0,
        // pixels 0 to 4 are written from the fourth column of the cell onwards.
        const int from = std::max(x, row.left());
        const int to = std::min(x + w - 1, row.right());
        if (from > to)
            continue;
        const int cellX = line[i].unicode() * w + (from - x);
        for (int py = row.top(); py <= row.bottom(); ++py)
            std::memcpy(reinterpret_cast<QRgb*>(m_frame.scanLine(py)) + from,
                        reinterpret_cast<const QRgb*>(m_cells.constScanLine(py + cellTop)) + cellX,
                        sizeof(QRgb) * (to - from + 1));
    }
}

// Composes just the exposed area. m_frame keeps its content between paints, but nothing outside
// the area is shown, so a fresh image needs no initial fill.
void ConsoleView::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    // The frame is sized in device pixels, while rows and areas are computed in logical ones.
    const QSize pixels = viewport()->size() * ratio;
    if (m_frame.size() != pixels) {
        m_frame = QImage(pixels, QImage::Format_RGB32);
        m_frame.setDevicePixelRatio(ratio);
    }
    if (m_cellWidth > 0 && m_cells.isNull())
        buildCells();
    const QRect area = event->rect() & viewport()->rect();
    const int top = verticalScrollBar()->value();
    const int first = std::max(0, rowAt(area.top()));
    // With no lines, or an area wholly above the text, last is -1 and below first, so the loop is
    // skipped and the area is filled as blank.
    const int last = std::min(static_cast<int>(m_lines.size()) - 1, rowAt(area.bottom()));
    // Rows fill their own background; the rest of the area is filled here.
    const int rowsTop = TextMargin + first * m_lineHeight - top;
    const int rowsBottom = TextMargin + (last + 1) * m_lineHeight - top;
    QRegion blank(area);
    if (last >= first)
        blank -= QRect(area.left(), rowsTop, area.width(), rowsBottom - rowsTop);
    for (const QRect& r : blank) {
        if (ratio == 1.0)
            fillRows(m_frame, r, palette().base().color().rgb());
        else
            QPainter(&m_frame).fillRect(r, palette().base());
    }
    for (int row = first; row <= last; ++row)
        composeRow(m_lines[row], TextMargin + row * m_lineHeight - top, isSelected(row), area);
    QPainter painter(viewport());
    // The source rectangle is given in image pixels, hence the ratio; the target stays in logical
    // units.
    painter.drawImage(QRectF(area), m_frame,
                      QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

void ConsoleView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ConsoleView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fontChanged();
        // The same text is set again because line widths, scroll ranges and row positions depend
        // on the font.
        setLines(m_lines, m_firstNumber);
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        // The cells contain the old colours; the next paint rebuilds them.
        m_cells = QImage();
        viewport()->update();
    }
}

void ConsoleView::scrollContentsBy(int, int) {
    viewport()->update();
}

void ConsoleView::setSelection(qint64 anchor, qint64 end) {
    // Mouse moves within one row arrive here unchanged and cost no repaint.
    if (anchor == m_anchor && end == m_selEnd)
        return;
    m_anchor = anchor;
    m_selEnd = end;
    viewport()->update();
}

void ConsoleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0 || row >= m_lines.size()) {
        setSelection(-1, -1);
        return;
    }
    const qint64 number = m_firstNumber + row;
    // Shift extends from the existing anchor, which stays where the selection began.
    if ((event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0)
        setSelection(m_anchor, number);
    else
        setSelection(number, number);
}

void ConsoleView::mouseMoveEvent(QMouseEvent* event) {
    // No anchor means that the press hit no line or that the selection has since scrolled away.
    // The empty test also protects the clamp, whose upper bound would be -1.
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0 || m_lines.isEmpty())
        return;
    const int row =
        std::clamp(rowAt(event->position().toPoint().y()), 0, static_cast<int>(m_lines.size()) - 1);
    setSelection(m_anchor, m_firstNumber + row);
}

void ConsoleView::mouseReleaseEvent(QMouseEvent* event) {
    // The selection was made by press and move; the release only ends the drag.
    event->setAccepted(event->button() == Qt::LeftButton);
}

// Joins the selected lines that are still held, from top to bottom whatever the drag direction.
QString ConsoleView::selectedText() const {
    QStringList chosen;
    for (int row = 0; row < m_lines.size(); ++row) {
        if (isSelected(row))
            chosen.append(m_lines[row]);
    }
    return chosen.join(QLatin1Char('\n'));
}

void ConsoleView::selectAll() {
    if (m_lines.isEmpty())
        return;
    // Fixes the present numbers, so 50 lines from 200 select 200 to 249 and later lines are not
    // included.
    setSelection(m_firstNumber, m_firstNumber + m_lines.size() - 1);
}

void ConsoleView::copy() const {
    // Without a selection the whole text is copied. An empty result leaves the clipboard as it
    // was.
    const QString text = m_anchor >= 0 ? selectedText() : m_lines.join(QLatin1Char('\n'));
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ConsoleView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ConsoleView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Kopieren"), this, &ConsoleView::copy);
    copyAction->setEnabled(!m_lines.isEmpty());
    QAction* all =
        menu.addAction(QStringLiteral("Alles &markieren"), this, &ConsoleView::selectAll);
    all->setEnabled(!m_lines.isEmpty());
    // exec() waits while events go on, so the lines may change under the open menu; both actions
    // cope with an empty view.
    menu.exec(event->globalPos());
}
