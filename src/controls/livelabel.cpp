/*
 * Paints short plain texts from stored glyph numbers instead of having them shaped anew each time.
 * paintEvent() asks plainEnough() about the label's settings and layoutGlyphs() about its
 * characters, and if either declines, QLabel paints as usual. The glyph table is filled on the
 * first such paint and again after a font change.
 */
#include "controls/livelabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

LiveLabel::LiveLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // QLabel's default format guesses between plain and rich text, and plainEnough() would then
    // refuse each paint.
    setTextFormat(Qt::PlainText);
}

void LiveLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Only marks the table as stale; the next layout makes it again.
    if (event->type() == QEvent::FontChange)
        m_tableMade = false;
}

// Lists the settings under which a single aligned line is all that QLabel would draw. A negative
// indent is QLabel's default and adds nothing without a frame.
bool LiveLabel::plainEnough() const {
    return textFormat() == Qt::PlainText && !wordWrap() && frameWidth() == 0 && margin() == 0 &&
           indent() <= 0 && buddy() == nullptr && layoutDirection() == Qt::LeftToRight &&
           styleSheet().isEmpty() && pixmap().isNull();
}

// On false the output lists may be partly filled and must not be used. Empty text succeeds with
// width 0.
bool LiveLabel::layoutGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions,
                             qreal& width) {
    if (!m_tableMade) {
        m_rawFont = QRawFont::fromFont(font());
        m_glyphs = {};
        // Letters are left to the text shaper: fonts join some of them (fi, ffl) into one glyph.
        // Digits, blanks and punctuation map to one glyph each.
        for (int c = 0x20; c < 0x100; ++c) {
            const QChar ch(c);
            if ((c >= 0x7f && c < 0xa0) || ch.isLetter() || !m_rawFont.isValid() ||
                !m_rawFont.supportsCharacter(ch))
                continue;
            const QList<quint32> index = m_rawFont.glyphIndexesForString(QString(ch));
            // Glyph 0 is the font's sign for a missing character, so it is not accepted.
            if (index.size() == 1 && index[0] != 0)
                m_glyphs[c] = {index[0], true};
        }
        m_tableMade = true;
    }
    glyphs.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Line breaks and tabs lie below 0x20, are not in the table and so end here too.
        if (c > 0xff || !m_glyphs[c].usable)
            return false;
        glyphs[i] = m_glyphs[c].index;
    }
    // Kerned as the shaper kerns: some fonts pair digits and punctuation too.
    const QList<QPointF> advances =
        m_rawFont.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    positions.resize(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each glyph starts where the advances before it end: advances 7, 7 and 4 give positions
        // 0, 7 and 14 and a width of 18.
        positions[i] = QPointF(x, 0);
        x += advances[i].x();
    }
    width = x;
    return true;
}

void LiveLabel::paintEvent(QPaintEvent* event) {
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal width = 0;
    if (!plainEnough() || !layoutGlyphs(text(), glyphs, positions, width)) {
        QLabel::paintEvent(event);
        return;
    }
    if (glyphs.isEmpty())
        return;
    // Placed as the label places its one line: the line's box aligned in the contents.
    const QRect r = contentsRect();
    const QFontMetricsF metrics(font());
    const qreal height = metrics.ascent() + metrics.descent();
    const Qt::Alignment align = alignment();
    // Zero offsets mean top and left. For a box 20 high and a line of 14, bottom gives 6 and
    // centre 3.
    qreal xoff = 0;
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    if (align & Qt::AlignRight)
        xoff = r.width() - width;
    else if (align & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), 0));
    // Glyph runs are placed by their baseline, hence the added ascent.
    painter.drawGlyphRun(QPointF(r.x() + xoff, r.y() + yoff + metrics.ascent()), run);
}
