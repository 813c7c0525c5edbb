/*
 * Lays out three large labels and a link at fixed places on a 414 by 441 page, and moves them when
 * the page changes size. The constructor and resizeEvent share the X constants, so a label's
 * starting place and its later shift agree.
 */
#include "app/titlepage.h"

#include "app/widgets.h"

#include <QDesktopServices>
#include <QLabel>
#include <QResizeEvent>
#include <QUrl>

namespace {
// The page's size at which the places below are given.
constexpr int DesignWidth = 414;
constexpr int DesignHeight = 441;
// The gap is measured from the link's top edge, 441 - 420 = 21, and has to match the 420 in the
// constructor.
constexpr int Label6X = -90, Label7X = 131, Label9X = 147, WebLabelBottomGap = 441 - 420;

QStringList cambria() {
    return {QStringLiteral("Cambria"), QStringLiteral("Caladea"), QStringLiteral("DejaVu Serif")};
}
} // namespace

QString TitlePage::HomePage() {
    return QStringLiteral("https://wavelo.example.org/");
}

TitlePage::TitlePage(QWidget* parent) : QWidget(parent) {
    // Wider than the page on purpose of centring: it spans -90 to 511, and its middle, about 210,
    // lies near the page's 207.
    Label6 = makeLabel(this, QStringLiteral("Wavelo"), QRect(Label6X, 104, 601, 129));
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label6->setFont(makeFont(cambria(), 64, true, true));
    setTextColor(Label6, clNavy);

    Label7 = makeLabel(this, QStringLiteral("Client"), QRect(Label7X, 152, 165, 75));
    Label7->setWordWrap(true);
    Label7->setFont(makeFont(cambria(), 64, true, true));
    setTextColor(Label7, clNavy);

    Label9 = makeLabel(this, QStringLiteral("Bench Edition"), QRect(Label9X, 312, 118, 74));
    Label9->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label9->setWordWrap(true);
    Label9->setFont(makeFont(cambria(), 32, true, true));
    setTextColor(Label9, clNavy);

    WebLabel1 = makeLabel(this, QStringLiteral("Homepage"), QRect(8, 420, 62, 16));
    QFont f = makeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 13);
    f.setUnderline(true);
    WebLabel1->setFont(f);
    setTextColor(WebLabel1, clNavy);
    WebLabel1->setCursor(Qt::PointingHandCursor);
    WebLabel1->setToolTip(HomePage());
    WebLabel1->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:#000080\">Homepage</a>").arg(HomePage()));
    WebLabel1->setTextFormat(Qt::RichText);
    // The label opens the link itself, so no linkActivated handler is needed.
    WebLabel1->setOpenExternalLinks(true);
    WebLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    resize(DesignWidth, DesignHeight);
}

void TitlePage::resizeEvent(QResizeEvent* event) {
    // The labels keep their horizontal centre; the link keeps its distance to the bottom.
    const int shift = (event->size().width() - DesignWidth) / 2;
    // Each place is counted from the design constant, not from the current one, so repeated
    // resizing adds up no error. A width of 514 gives a shift of 50 and puts Label7 at 181.
    Label6->move(Label6X + shift, Label6->y());
    Label7->move(Label7X + shift, Label7->y());
    Label9->move(Label9X + shift, Label9->y());
    WebLabel1->move(8, event->size().height() - WebLabelBottomGap);
}
