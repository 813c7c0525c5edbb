#include "controls/consoleview.h"

#include <algorithm>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

ConsoleView::ConsoleView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Every pixel of the view is painted here: nothing beneath it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    fontChanged();
}

void ConsoleView::fontChanged() {
    const QFontMetrics metrics(font());
    m_lineHeight = std::max(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
    m_raw = QRawFont::fromFont(font());
    m_glyph.fill(0);
    m_advance.fill(0);
    if (!m_raw.isValid())
        return;
    for (int c = 0x20; c < 0x100; ++c) {
        if (c >= 0x7f && c < 0xa0)
            continue;
        const QList<quint32> glyphs = m_raw.glyphIndexesForString(QString(QChar(c)));
        if (glyphs.size() != 1 || glyphs[0] == 0)
            continue;
        m_glyph[c] = glyphs[0];
        m_advance[c] = m_raw.advancesForGlyphIndexes(glyphs).value(0).x();
    }
}

namespace {
// Lines the glyph table can draw: Latin-1 characters the font has.
bool drawsFromTable(const QString& line, const std::array<quint32, 256>& glyph) {
    for (const QChar ch : line) {
        if (ch.unicode() > 0xff || glyph[ch.unicode()] == 0)
            return false;
    }
    return true;
}
} // namespace

int ConsoleView::textWidth(const QString& line) const {
    if (!drawsFromTable(line, m_glyph))
        return QFontMetrics(font()).horizontalAdvance(line);
    qreal width = 0;
    for (const QChar ch : line)
        width += m_advance[ch.unicode()];
    return static_cast<int>(std::ceil(width));
}

void ConsoleView::setLines(const QStringList& lines, qint64 firstNumber) {
    const qsizetype oldCount = m_lines.size();
    const int oldWidest = m_widest;
    m_lines = lines;
    m_firstNumber = firstNumber;
    // The width only grows until the view is emptied: at 1 ms polling a read may carry several
    // frames in one line, and a scroll bar that came and went with each would redraw the view.
    if (m_lines.isEmpty())
        m_widest = 0;
    for (const QString& line : m_lines)
        m_widest = std::max(m_widest, textWidth(line));
    if (m_anchor >= 0 && std::max(m_anchor, m_selEnd) < m_firstNumber)
        m_anchor = m_selEnd = -1;

    updateScrollBars();
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() != bar->maximum()) {
        bar->setValue(bar->maximum()); // repaints the whole view
        return;
    }
    // Only the rows that hold text, old or new; a selection's highlight spans the full width.
    const qsizetype rows = std::max(oldCount, m_lines.size());
    const int width = m_anchor >= 0 ? viewport()->width()
                                    : TextMargin + std::max(oldWidest, m_widest) + 1 -
                                          horizontalScrollBar()->value();
    const int height = TextMargin + static_cast<int>(rows) * m_lineHeight - bar->value();
    viewport()->update(0, 0, width, height);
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
    h->setSingleStep(std::max(1, static_cast<int>(m_advance['0'])));
}

int ConsoleView::rowAt(int y) const {
    const int offset = y + verticalScrollBar()->value() - TextMargin;
    return offset < 0 ? -1 : offset / m_lineHeight;
}

bool ConsoleView::isSelected(int row) const {
    if (m_anchor < 0)
        return false;
    const qint64 number = m_firstNumber + row;
    return number >= std::min(m_anchor, m_selEnd) && number <= std::max(m_anchor, m_selEnd);
}

void ConsoleView::drawLine(QPainter& painter, const QString& line, QPointF baseline) {
    if (!drawsFromTable(line, m_glyph)) {
        painter.drawText(baseline, line);
        return;
    }
    const auto n = line.size();
    m_runGlyphs.resize(n);
    m_runPositions.resize(n);
    qreal x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = line[i].unicode();
        m_runGlyphs[i] = m_glyph[c];
        m_runPositions[i] = QPointF(x, 0);
        x += m_advance[c];
    }
    m_run.setRawFont(m_raw);
    m_run.setRawData(m_runGlyphs.constData(), m_runPositions.constData(), static_cast<int>(n));
    painter.drawGlyphRun(baseline, m_run);
}

void ConsoleView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    if (m_lines.isEmpty())
        return;
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(static_cast<int>(m_lines.size()) - 1, rowAt(area.bottom()));
    const QColor text = palette().text().color();
    const QColor selectedText = palette().highlightedText().color();
    for (int row = first; row <= last; ++row) {
        const int y = TextMargin + row * m_lineHeight - top;
        const bool selected = isSelected(row);
        if (selected)
            painter.fillRect(QRect(0, y, viewport()->width(), m_lineHeight), palette().highlight());
        painter.setPen(selected ? selectedText : text);
        drawLine(painter, m_lines[row], QPointF(TextMargin - left, y + m_ascent));
    }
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
