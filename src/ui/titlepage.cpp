#include "ui/titlepage.h"

#include "widgets/formbuilders.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QUrl>

namespace wavelo::ui {

namespace {
// The page's size at which the places below are given.
constexpr int DesignWidth = 414;
constexpr int DesignHeight = 441;
// The title label is 601 wide on a page of 414, so it starts left of the page and hangs over both
// edges, which keeps its centred text near the middle. The gap runs from the link's top to the
// page's bottom: 21.
constexpr int TitleX = -90, ClientX = 131, EditionX = 147, WebLabelBottomGap = 441 - 420;
// The files label starts 55 above the bottom and is 32 high, so it ends 2 above the link.
constexpr int FilesBottomGap = 441 - 386, FilesHeight = 32;

QStringList cambria() {
    return {QStringLiteral("Cambria"), QStringLiteral("Caladea"), QStringLiteral("DejaVu Serif")};
}
} // namespace

QString TitlePage::homePage() {
    return QStringLiteral(WAVELO_HOMEPAGE);
}

TitlePage::TitlePage(QWidget* parent) : QWidget(parent) {
    m_titleLabel = widgets::makeLabel(this, QStringLiteral("Wavelo"), QRect(TitleX, 104, 601, 129));
    m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_titleLabel->setFont(widgets::makeFont(cambria(), 64, true, true));
    widgets::setTextColor(m_titleLabel, colours::clNavy);

    m_clientLabel =
        widgets::makeLabel(this, QStringLiteral("Client"), QRect(ClientX, 152, 165, 75));
    m_clientLabel->setWordWrap(true);
    m_clientLabel->setFont(widgets::makeFont(cambria(), 64, true, true));
    widgets::setTextColor(m_clientLabel, colours::clNavy);

    m_editionLabel =
        widgets::makeLabel(this, QStringLiteral("Bench Edition"), QRect(EditionX, 312, 118, 74));
    m_editionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_editionLabel->setWordWrap(true);
    m_editionLabel->setFont(widgets::makeFont(cambria(), 32, true, true));
    widgets::setTextColor(m_editionLabel, colours::clNavy);

    m_homePageLink = widgets::makeLabel(this, QStringLiteral("Homepage"), QRect(8, 420, 62, 16));
    QFont f = widgets::makeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 13);
    f.setUnderline(true);
    m_homePageLink->setFont(f);
    widgets::setTextColor(m_homePageLink, colours::clNavy);
    m_homePageLink->setCursor(Qt::PointingHandCursor);
    m_homePageLink->setToolTip(homePage());
    // Rich text paints an anchor in the palette's link colour rather than the label's text colour,
    // so the navy is given again inside the markup.
    m_homePageLink->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:#000080\">Homepage</a>").arg(homePage()));
    m_homePageLink->setTextFormat(Qt::RichText);
    // The label opens the address itself, so no handler for a clicked link is needed.
    m_homePageLink->setOpenExternalLinks(true);
    m_homePageLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    m_filesLabel =
        widgets::makeLabel(this, QString(), QRect(8, 386, DesignWidth - 16, FilesHeight));
    m_filesLabel->setFont(
        widgets::makeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 11));
    // Keeps a path that contains characters such as < or & from being read as markup.
    m_filesLabel->setTextFormat(Qt::PlainText);
    m_filesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widgets::nameObjects({{m_editionLabel, "editionLabel"},
                          {m_homePageLink, "homePageLink"},
                          {m_filesLabel, "filesLabel"}});
    // Comes last because resizeEvent moves the labels, which must exist by then.
    resize(DesignWidth, DesignHeight);
}

void TitlePage::resizeEvent(QResizeEvent* event) {
    // The labels keep their horizontal centre; the link keeps its distance to the bottom.
    const int shift = (event->size().width() - DesignWidth) / 2;
    // The shift is added to the design place, not to the present one, so repeated resizing does
    // not drift. A page 614 wide gives a shift of 100 and puts the title at 10.
    m_titleLabel->move(TitleX + shift, m_titleLabel->y());
    m_clientLabel->move(ClientX + shift, m_clientLabel->y());
    m_editionLabel->move(EditionX + shift, m_editionLabel->y());
    m_homePageLink->move(8, event->size().height() - WebLabelBottomGap);
    // Leaves a margin of 8 on both sides; qMax keeps the width from going negative on a page
    // narrower than 16.
    m_filesLabel->setGeometry(8, event->size().height() - FilesBottomGap,
                              qMax(0, event->size().width() - 16), FilesHeight);
    // Has to follow setGeometry, since it measures against the label's new width.
    layOutFiles();
}

// The tooltip holds both paths unshortened, for when the label has to cut them.
void TitlePage::showFiles(const QString& settings, const QString& log) {
    m_settingsFile = QDir::toNativeSeparators(settings);
    m_logFile = QDir::toNativeSeparators(log);
    m_filesLabel->setToolTip(QStringLiteral("Einstellungen: ") + m_settingsFile + u'\n' +
                             QStringLiteral("Log-Datei: ") + m_logFile);
    layOutFiles();
}

// A long path loses its middle, so the file name and the start of the folder stay in view.
void TitlePage::layOutFiles() {
    const QFontMetrics metrics(m_filesLabel->font());
    const int width = m_filesLabel->width();
    // Only the path is shortened, never the caption. At the design width the label has 398 pixels;
    // a caption of 80 would leave 318 for the path. Until showFiles is called the paths are empty
    // and the captions stand alone.
    const auto line = [&](const QString& caption, const QString& path) {
        const QString whole = caption + path;
        return metrics.horizontalAdvance(whole) <= width
                   ? whole
                   : caption + metrics.elidedText(path, Qt::ElideMiddle,
                                                  width - metrics.horizontalAdvance(caption));
    };
    m_filesLabel->setText(line(QStringLiteral("Einstellungen: "), m_settingsFile) + u'\n' +
                          line(QStringLiteral("Log-Datei: "), m_logFile));
}

} // namespace wavelo::ui
