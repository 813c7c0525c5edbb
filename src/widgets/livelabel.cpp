#include "widgets/livelabel.h"

#include <algorithm>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

namespace wavelo::widgets {

LiveLabel::LiveLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

void LiveLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_tableMade = false;
}

bool LiveLabel::plainEnough() const {
    return textFormat() == Qt::PlainText && !wordWrap() && frameWidth() == 0 && margin() == 0 &&
           indent() <= 0 && buddy() == nullptr && layoutDirection() == Qt::LeftToRight &&
           !testAttribute(Qt::WA_StyleSheet) && pixmap().isNull();
}

void LiveLabel::makeTable() {
    m_rawFont = QRawFont::fromFont(font());
    m_glyphs = {};
    m_words.clear();
    // Letters are left to the text shaper: fonts join some of them (fi, ffl) into one glyph.
    // Digits, blanks and punctuation map to one glyph each.
    for (int c = 0x20; c < 0x100; ++c) {
        const QChar ch(c);
        if ((c >= 0x7f && c < 0xa0) || ch.isLetter() || !m_rawFont.isValid() ||
            !m_rawFont.supportsCharacter(ch))
            continue;
        const QList<quint32> index = m_rawFont.glyphIndexesForString(QString(ch));
        if (index.size() == 1 && index[0] != 0)
            m_glyphs[c] = {index[0], true};
    }
    m_tableMade = true;
}

// A word with letters, shaped once: a live text keeps its words (a month, a unit) while its
// numbers change. Nothing when the shaper needs another font for it.
const LiveLabel::Word* LiveLabel::shapedWord(const QString& word) {
    if (const auto found = m_words.constFind(word); found != m_words.cend())
        return &*found;
    if (m_words.size() >= MaxWords)
        m_words.clear();
    QTextLayout layout(word, font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!line.isValid() || runs.size() != 1 || runs[0].rawFont() != m_rawFont)
        return nullptr;
    Word shaped{runs[0].glyphIndexes(), runs[0].positions(), line.horizontalAdvance()};
    for (QPointF& p : shaped.positions)
        p.ry() = 0;
    return &*m_words.insert(word, shaped);
}

bool LiveLabel::appendTableRun(QStringView part, QList<quint32>& glyphs, QList<QPointF>& positions,
                               qreal& width) const {
    QList<quint32> run(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char16_t c = part[i].unicode();
        if (c > 0xff || !m_glyphs[c].usable)
            return false;
        run[i] = m_glyphs[c].index;
    }
    // Kerned as the shaper kerns: some fonts pair digits and punctuation too.
    const QList<QPointF> advances =
        m_rawFont.advancesForGlyphIndexes(run, QRawFont::KernedAdvances);
    for (qsizetype i = 0; i < run.size(); ++i) {
        glyphs.append(run[i]);
        positions.append(QPointF(width, 0));
        width += advances[i].x();
    }
    return true;
}

bool LiveLabel::layoutGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions,
                             qreal& width) {
    if (!m_tableMade)
        makeTable();
    glyphs.clear();
    positions.clear();
    width = 0;
    // Words with letters come shaped, everything between them from the table. A word is what
    // stands between blanks.
    const QStringView all(text);
    qsizetype tableFrom = 0;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != u' ')
            ++end;
        const QStringView word = all.mid(start, end - start);
        if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); })) {
            const Word* shaped = shapedWord(word.toString());
            if (!shaped ||
                !appendTableRun(all.mid(tableFrom, start - tableFrom), glyphs, positions, width))
                return false;
            for (qsizetype i = 0; i < shaped->glyphs.size(); ++i) {
                glyphs.append(shaped->glyphs[i]);
                positions.append(QPointF(width + shaped->positions[i].x(), 0));
            }
            width += shaped->width;
            tableFrom = end;
        }
        start = end + 1;
    }
    return appendTableRun(all.mid(tableFrom), glyphs, positions, width);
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
    painter.drawGlyphRun(QPointF(r.x() + xoff, r.y() + yoff + metrics.ascent()), run);
}

} // namespace wavelo::widgets
