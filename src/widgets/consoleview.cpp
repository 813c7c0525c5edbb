#include "widgets/consoleview.h"

#include "widgets/devicepixels.h"

#include <algorithm>
#include <cmath>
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

namespace wavelo::widgets {

ConsoleView::ConsoleView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Every pixel of the view is painted here: nothing beneath it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_ratio = devicePixelRatioF();
    fontChanged();
}

void ConsoleView::fontChanged() {
    const QFontMetrics metrics(font());
    const QFontMetricsF exact(font());
    m_lineHeight = std::max(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
    m_cells = QImage();
    m_inFont.fill(false);
    const qreal pitch = exact.horizontalAdvance(QLatin1Char('0'));
    bool fixed = pitch > 0;
    for (int c = 0x20; c < 0x100; ++c) {
        if (c >= 0x7f && c < 0xa0)
            continue;
        const QChar ch(c);
        if (!metrics.inFont(ch))
            continue;
        m_inFont[c] = true;
        fixed = fixed && std::abs(exact.horizontalAdvance(ch) - pitch) < 0.01;
    }
    m_cellWidth = fixed ? std::max(1, qRound(pitch)) : 0;
    m_pitch = fixed ? pitch : 0;
}

// A cell takes the font's advance in whole device pixels, so that characters stand on device
// pixels and no glyph reaches into its neighbour's cell.
int ConsoleView::deviceCellWidth() const {
    return m_ratio == 1 ? m_cellWidth : std::max(1, qRound(m_pitch * m_ratio));
}

int ConsoleView::deviceLineHeight() const {
    return m_ratio == 1 ? m_lineHeight : int(std::ceil(m_lineHeight * m_ratio));
}

int ConsoleView::deviceY(int y) const {
    return deviceEdge(y, m_ratio);
}

void ConsoleView::buildCells() {
    const int w = deviceCellWidth();
    const int h = deviceLineHeight();
    m_cellsRatio = m_ratio;
    m_cells = QImage(256 * w, 2 * h, QImage::Format_RGB32);
    m_cells.fill(palette().base().color());
    QPainter painter(&m_cells);
    painter.fillRect(0, h, m_cells.width(), h, palette().highlight());
    painter.setFont(font());
    // At another scale the glyphs are drawn as a painter on the screen draws them, from the
    // font at its size times the scale, with each cell's origin on a device pixel.
    const qreal s = m_ratio;
    const int ascent = s == 1 ? m_ascent : qRound(m_ascent * s);
    for (int c = 0; c < 256; ++c) {
        if (!m_inFont[c])
            continue;
        for (int selected = 0; selected < 2; ++selected) {
            const QRect cell(c * w, selected * h, w, h);
            painter.resetTransform();
            painter.setClipRect(cell);
            painter.setPen(selected ? palette().highlightedText().color()
                                    : palette().text().color());
            if (s == 1) {
                painter.drawText(QPoint(cell.x(), cell.y() + m_ascent), QString(QChar(c)));
            } else {
                painter.scale(s, s);
                painter.drawText(QPointF(cell.x() / s, (cell.y() + ascent) / s), QString(QChar(c)));
            }
        }
    }
}

// Lines the cells can build: a fixed-pitch font and Latin-1 characters it has.
bool ConsoleView::fromCells(const QString& line) const {
    if (m_cellWidth == 0)
        return false;
    for (const QChar ch : line) {
        if (ch.unicode() > 0xff || !m_inFont[ch.unicode()])
            return false;
    }
    return true;
}

int ConsoleView::textWidth(const QString& line) const {
    if (fromCells(line) && m_ratio == 1)
        return static_cast<int>(line.size()) * m_cellWidth;
    if (fromCells(line))
        return int(std::ceil(qreal(line.size()) * deviceCellWidth() / m_ratio));
    return QFontMetrics(font()).horizontalAdvance(line);
}

// The view's pixels that cover device columns [deviceLeft, deviceRight) of the row at y. At a
// scale other than 100 % the screen rounds a repaint area its own way: a pixel more on every side
// keeps the changed device pixels inside it.
QRect ConsoleView::logicalCover(int deviceLeft, int deviceRight, int y) const {
    if (m_ratio == 1)
        return QRect(deviceLeft, y, deviceRight - deviceLeft, m_lineHeight);
    const int left = int(std::floor(deviceLeft / m_ratio)) - 1;
    const int right = int(std::ceil(deviceRight / m_ratio)) + 1;
    return QRect(left, y - 1, right - left, m_lineHeight + 2);
}

void ConsoleView::setLines(const QStringList& lines, qint64 firstNumber) {
    const QStringList oldLines = std::exchange(m_lines, lines);
    const qint64 oldFirst = std::exchange(m_firstNumber, firstNumber);
    const qint64 oldAnchor = m_anchor;
    const qint64 oldSelEnd = m_selEnd;
    const int oldTop = verticalScrollBar()->value();
    const int oldLeft = horizontalScrollBar()->value();
    // The scroll width grows at once but shrinks only after the lines have been narrower for a
    // while: at 1 ms polling a read may carry several frames in one line, and a scroll bar that
    // came and went with each would redraw the view. It never falls below a shown line.
    int widestNow = 0;
    for (const QString& line : m_lines)
        widestNow = std::max(widestNow, textWidth(line));
    if (m_lines.isEmpty() || widestNow >= m_widest) {
        m_widest = widestNow;
        m_narrowerSince.invalidate();
    } else if (!m_narrowerSince.isValid()) {
        m_narrowerSince.start();
    } else if (m_narrowerSince.hasExpired(ShrinkAfterMs)) {
        m_widest = widestNow;
        m_narrowerSince.invalidate();
    }
    if (m_anchor >= 0 && std::max(m_anchor, m_selEnd) < m_firstNumber)
        m_anchor = m_selEnd = -1;

    updateScrollBars();
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() != bar->maximum()) {
        bar->setValue(bar->maximum()); // repaints the whole view
        return;
    }
    if (bar->value() != oldTop || horizontalScrollBar()->value() != oldLeft) {
        viewport()->update();
        return;
    }
    // Only what differs from the last lines at the same place: at 1 ms polling every line is
    // new at each refresh, but a frame differs from the one above it in a few digits.
    QRegion changed;
    const qsizetype rows = std::max(oldLines.size(), m_lines.size());
    const int left = TextMargin - oldLeft;
    for (qsizetype row = 0; row < rows; ++row) {
        const int y = TextMargin + static_cast<int>(row) * m_lineHeight - oldTop;
        if (y >= viewport()->height())
            break;
        if (y + m_lineHeight <= 0)
            continue;
        const QString before = row < oldLines.size() ? oldLines[row] : QString();
        const QString after = row < m_lines.size() ? m_lines[row] : QString();
        const bool wasSelected =
            row < oldLines.size() && inSelection(oldFirst + row, oldAnchor, oldSelEnd);
        const bool selected = row < m_lines.size() && isSelected(static_cast<int>(row));
        if (wasSelected != selected) {
            changed += logicalCover(0, deviceEdge(viewport()->width(), m_ratio), y);
            continue;
        }
        if (before == after)
            continue;
        if (!fromCells(before) || !fromCells(after)) {
            // Drawn as text: glyphs may reach a pixel past their advance.
            const int width = std::max(textWidth(before), textWidth(after));
            changed += logicalCover(0, deviceEdge(left + width + 1, m_ratio), y);
            continue;
        }
        const int cellWidth = deviceCellWidth();
        const int deviceLeft = deviceEdge(left, m_ratio);
        for (const auto& [from, to] : changedRuns(before, after))
            changed += logicalCover(deviceLeft + from * cellWidth, deviceLeft + to * cellWidth, y);
    }
    viewport()->update(changed);
}

// Runs of character positions [from, to) in which two lines differ; runs a few characters apart
// are joined, since each run costs the screen more than a few cells.
std::vector<std::pair<int, int>> ConsoleView::changedRuns(const QString& before,
                                                          const QString& after) {
    constexpr int JoinGap = 3;
    std::vector<std::pair<int, int>> runs;
    const int common = static_cast<int>(std::min(before.size(), after.size()));
    const int longest = static_cast<int>(std::max(before.size(), after.size()));
    for (int i = 0; i < longest; ++i) {
        if (i < common && before[i] == after[i])
            continue;
        if (!runs.empty() && i - runs.back().second <= JoinGap)
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }
    return runs;
}

void ConsoleView::clear() {
    m_anchor = m_selEnd = -1;
    setLines({}, m_firstNumber + m_lines.size());
    viewport()->update();
}

void ConsoleView::updateScrollBars() {
    const QSize view = viewport()->size();
    const int contentHeight = 2 * TextMargin + static_cast<int>(m_lines.size()) * m_lineHeight;
    const int contentWidth = 2 * TextMargin + m_widest;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, contentHeight - view.height()));
    v->setPageStep(view.height());
    v->setSingleStep(m_lineHeight);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, contentWidth - view.width()));
    h->setPageStep(view.width());
    h->setSingleStep(std::max(1, m_cellWidth));
}

int ConsoleView::rowAt(int y) const {
    const int offset = y + verticalScrollBar()->value() - TextMargin;
    return offset < 0 ? -1 : offset / m_lineHeight;
}

bool ConsoleView::inSelection(qint64 number, qint64 anchor, qint64 end) {
    return anchor >= 0 && number >= std::min(anchor, end) && number <= std::max(anchor, end);
}

bool ConsoleView::isSelected(int row) const {
    return inSelection(m_firstNumber + row, m_anchor, m_selEnd);
}

namespace {
// Raw access to 32-bit pixels: QImage::scanLine() checks for sharing on every call, and the
// console copies a cell's rows many thousand times a second.
struct Pixels {
    uchar* bits;
    qsizetype stride;
    QRgb* at(int x, int y) const { return reinterpret_cast<QRgb*>(bits + y * stride) + x; }
};

void fillRows(const Pixels& image, const QRect& area, QRgb value) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(image.at(area.left(), y), area.width(), value);
}
} // namespace

// Puts the line whose row starts at y into the frame image, within the device pixels that are
// being painted.
void ConsoleView::composeRow(const QString& line, int y, bool selected, const QRect& pixels) {
    const int rowTop = deviceY(y);
    const QRect row =
        QRect(0, rowTop, m_frame.width(), deviceY(y + m_lineHeight) - rowTop) & pixels;
    if (row.isEmpty())
        return;
    const QBrush& background = selected ? palette().highlight() : palette().base();
    const int logicalLeft = TextMargin - horizontalScrollBar()->value();
    if (!fromCells(line)) {
        QPainter painter(&m_frame);
        painter.setClipRect(row);
        painter.fillRect(row, background);
        painter.setFont(font());
        painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        if (m_ratio != 1)
            painter.scale(m_ratio, m_ratio);
        painter.drawText(QPoint(logicalLeft, y + m_ascent), line);
        return;
    }
    // The cells bring their own background: only what lies beside the text is filled.
    const Pixels frame{m_frame.bits(), m_frame.bytesPerLine()};
    const Pixels cells{const_cast<uchar*>(m_cells.constBits()), m_cells.bytesPerLine()};
    const int w = deviceCellWidth();
    const int left = deviceEdge(logicalLeft, m_ratio);
    const QRgb fill = background.color().rgb();
    const int textEnd = left + static_cast<int>(line.size()) * w;
    fillRows(frame, row & QRect(row.left(), row.top(), left - row.left(), row.height()), fill);
    fillRows(frame, row & QRect(textEnd, row.top(), row.right() - textEnd + 1, row.height()), fill);
    const int cellTop = (selected ? m_cells.height() / 2 : 0) - rowTop;
    // Only the characters that reach into the area.
    const int firstChar = std::max(0, (row.left() - left) / w);
    const int lastChar = std::min(static_cast<int>(line.size()) - 1, (row.right() - left) / w);
    for (int i = firstChar; i <= lastChar; ++i) {
        const int x = left + i * w;
        const int from = std::max(x, row.left());
        const int to = std::min(x + w - 1, row.right());
        if (from > to)
            continue;
        const int cellX = line[i].unicode() * w + (from - x);
        const std::size_t bytes = sizeof(QRgb) * static_cast<std::size_t>(to - from + 1);
        for (int py = row.top(); py <= row.bottom(); ++py)
            std::memcpy(frame.at(from, py), cells.at(cellX, py + cellTop), bytes);
    }
}

void ConsoleView::paintEvent(QPaintEvent* event) {
    // The scale can change with the screen the window is on; the frame and the cells follow, and
    // the whole view is painted again at it. (Asked here, not per refresh: asking costs more than
    // working out a refresh's areas.)
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_ratio) {
        m_ratio = ratio;
        updateScrollBars();
        viewport()->update();
    }
    const QSize pixels = viewport()->size() * ratio;
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_RGB32);
    if (m_cellWidth > 0 && (m_cells.isNull() || m_cellsRatio != ratio))
        buildCells();
    // A refresh at 1 ms polling asks for a few cells in many rows: each part is composed and
    // handed over on its own rather than the box around them all.
    QPainter painter(viewport());
    for (const QRect& part : event->region()) {
        const QRect area = part & viewport()->rect();
        if (area.isEmpty())
            continue;
        if (ratio == 1) {
            composeArea(area);
            painter.drawImage(QRectF(area), m_frame, QRectF(area));
            continue;
        }
        // The screen may round the area's edges either way: a device pixel more on every side
        // is composed, and the painter's clip keeps to the area.
        const QRect device = deviceRect(area, ratio).adjusted(-1, -1, 1, 1) & m_frame.rect();
        composeArea(device);
        painter.drawImage(QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                                 device.height() / ratio),
                          m_frame, QRectF(device));
    }
}

// Composes the frame's device pixels in the given rectangle.
void ConsoleView::composeArea(const QRect& pixels) {
    const int top = verticalScrollBar()->value();
    // The rows that reach into the pixels; at another scale a row either side may share a
    // device row with them.
    const int spare = m_ratio == 1 ? 0 : 1;
    const int first = std::max(0, rowAt(int(std::floor(pixels.top() / m_ratio))) - spare);
    const int last = std::min(static_cast<int>(m_lines.size()) - 1,
                              rowAt(int(std::floor(pixels.bottom() / m_ratio))) + spare);
    // Rows fill their own background; the rest of the area is filled here.
    const int rowsTop = deviceY(TextMargin + first * m_lineHeight - top);
    const int rowsBottom = deviceY(TextMargin + (last + 1) * m_lineHeight - top);
    QRegion blank(pixels);
    if (last >= first)
        blank -= QRect(pixels.left(), rowsTop, pixels.width(), rowsBottom - rowsTop);
    for (const QRect& r : blank)
        fillRows(Pixels{m_frame.bits(), m_frame.bytesPerLine()}, r, palette().base().color().rgb());
    for (int row = first; row <= last; ++row)
        composeRow(m_lines[row], TextMargin + row * m_lineHeight - top, isSelected(row), pixels);
}

void ConsoleView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ConsoleView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fontChanged();
        setLines(m_lines, m_firstNumber);
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        m_cells = QImage();
        viewport()->update();
    }
}

void ConsoleView::scrollContentsBy(int, int) {
    viewport()->update();
}

void ConsoleView::setSelection(qint64 anchor, qint64 end) {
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
    if ((event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0)
        setSelection(m_anchor, number);
    else
        setSelection(number, number);
}

void ConsoleView::mouseMoveEvent(QMouseEvent* event) {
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
    setSelection(m_firstNumber, m_firstNumber + m_lines.size() - 1);
}

void ConsoleView::copy() const {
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
    menu.exec(event->globalPos());
}

} // namespace wavelo::widgets
