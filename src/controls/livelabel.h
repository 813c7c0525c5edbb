#pragma once

#include <array>
#include <QLabel>
#include <QRawFont>

// A label for a value that changes with every polled frame (the time of the measurement, the
// poll state, the read-out). A label lays out and shapes its text on each paint; this one draws
// numbers, blanks and punctuation from a glyph table made once per font, and leaves everything
// else to the label's own painting: letters, rich text, wrapping, frames, margins, shortcuts and
// characters beyond Latin-1 or missing from the font.
class LiveLabel : public QLabel {
    Q_OBJECT
public:
    explicit LiveLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool plainEnough() const;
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
};
