#pragma once

#include <array>
#include <QHash>
#include <QLabel>
#include <QRawFont>

namespace wavelo::widgets {

// A label for a value that changes with every polled frame (the time of the measurement, the
// poll state, the read-out). A label lays out and shapes its whole text on each paint; this one
// draws digits, blanks and punctuation from a glyph table made once per font and keeps each word
// with letters (a month, a unit) as the shaper shaped it once. Everything else is left to the
// label's own painting: rich text, wrapping, frames, margins, shortcuts, and characters beyond
// Latin-1 or drawn from another font.
class LiveLabel : public QLabel {
    Q_OBJECT
public:
    explicit LiveLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Word {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal width = 0;
    };
    static constexpr qsizetype MaxWords = 64;

    bool plainEnough() const;
    void makeTable();
    const Word* shapedWord(const QString& word);
    bool appendTableRun(QStringView part, QList<quint32>& glyphs, QList<QPointF>& positions,
                        qreal& width) const;
    // The glyphs and their x positions for the text; false when a character has no glyph here.
    bool layoutGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions,
                      qreal& width);

    struct Glyph {
        quint32 index = 0;
        bool usable = false;
    };
    QRawFont m_rawFont;
    std::array<Glyph, 256> m_glyphs{};
    bool m_tableMade = false;
    QHash<QString, Word> m_words;
};

} // namespace wavelo::widgets
