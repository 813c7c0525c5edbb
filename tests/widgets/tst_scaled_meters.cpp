#include "widgets/consoleview.h"
#include "widgets/devicepixels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QtTest>

using namespace wavelo::widgets;

class ScaledMetersTest : public QObject {
    Q_OBJECT
private slots:
    void consoleScreenMatchesAWholeRepaint_data();
    void consoleScreenMatchesAWholeRepaint();
    void consoleTextAtDeviceResolution_data();
    void consoleTextAtDeviceResolution();
};

namespace {
// The window's device pixels as the screen has them.
QImage windowShot(QWidget& w) {
    QImage shot = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1);
    return shot;
}
} // namespace

void ScaledMetersTest::consoleScreenMatchesAWholeRepaint_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("fixed pitch") << QStringLiteral("DejaVu Sans Mono");
    QTest::newRow("proportional") << QStringLiteral("DejaVu Sans");
}

// A refresh repaints only what differs from the lines before; at any scale what reaches the
// screen must equal a repaint of the whole view: no glyph left over, none cut.
void ScaledMetersTest::consoleScreenMatchesAWholeRepaint() {
    QFETCH(QString, family);
    ConsoleView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setFont(QFont(family, 12));
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto stamp = [](int n) {
        return QStringLiteral("][17975239030%1;%2;0219;0000")
            .arg(n, 2, 10, QLatin1Char('0'))
            .arg(n * 37 % 256, 4, 10, QLatin1Char('0'));
    };
    for (int n = 0; n < 30; ++n) {
        view.setLines({stamp(n), stamp(n + 1), QStringLiteral("D")});
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    const QImage shown = windowShot(view);
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    const QImage whole = windowShot(view);
    QCOMPARE(shown.size(), whole.size());
    if (shown != whole) {
        shown.save(QStringLiteral("/tmp/hm/shown.png"));
        whole.save(QStringLiteral("/tmp/hm/whole.png"));
    }
    QCOMPARE(shown, whole);
}

void ScaledMetersTest::consoleTextAtDeviceResolution_data() {
    consoleScreenMatchesAWholeRepaint_data();
}

// The text is drawn from the font at the screen's resolution, not drawn at 100 % and enlarged:
// it equals a painter's rendering at device resolution. A fixed-pitch line is built from cells
// whose width is the font's advance in whole device pixels, so there each character is compared
// with the same rendering at its cell.
void ScaledMetersTest::consoleTextAtDeviceResolution() {
    QFETCH(QString, family);
    ConsoleView view;
    view.setFrameShape(QFrame::NoFrame);
    const QFont font(family, 12);
    view.setFont(font);
    view.resize(400, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString line = QStringLiteral("][1797523903072;0219;0000");
    view.setLines({line});
    QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    const qreal s = view.devicePixelRatioF();
    QCOMPARE(s, qApp->devicePixelRatio());
    const QImage shown = windowShot(view);

    const QFontMetricsF metrics(font);
    const bool fixedPitch = family.endsWith(QStringLiteral("Mono"));
    const int margin = ConsoleView::TextMargin;
    const QRect band(0, deviceEdge(margin, s), deviceEdge(400, s),
                     deviceEdge(margin + QFontMetrics(font).lineSpacing(), s) -
                         deviceEdge(margin, s));
    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.fill(view.palette().base().color());
    expected.setDevicePixelRatio(s);
    {
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(view.palette().text().color());
        if (fixedPitch) {
            const int cell = qRound(metrics.horizontalAdvance(QLatin1Char('0')) * s);
            const int baseline = band.top() + qRound(QFontMetrics(font).ascent() * s);
            for (int i = 0; i < line.size(); ++i)
                painter.drawText(QPointF((deviceEdge(margin, s) + i * cell) / s, baseline / s),
                                 QString(line[i]));
        } else {
            painter.drawText(QPoint(margin, margin + QFontMetrics(font).ascent()), line);
        }
    }
    expected.setDevicePixelRatio(1);
    QCOMPARE(shown.copy(band), expected.copy(band));
}

QTEST_MAIN(ScaledMetersTest)
#include "tst_scaled_meters.moc"
