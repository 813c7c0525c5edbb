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
constexpr int TitleX = -90, ClientX = 131, EditionX = 147, WebLabelBottomGap = 441 - 420;
constexpr int FilesBottomGap = 441 - 386, FilesHeight = 32;

QStringList cambria() {
    return {QStringLiteral("Cambria"), QStringLiteral("Caladea"), QStringLiteral("DejaVu Serif")};
}
} // namespace

QString TitlePage::homePage() {
    return QStringLiteral("https://wavelo.example.org/");
}

TitlePage::TitlePage(QWidget* parent) : QWidget(parent) {
    titleLabel = widgets::makeLabel(this, QStringLiteral("Wavelo"), QRect(TitleX, 104, 601, 129));
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    titleLabel->setFont(widgets::makeFont(cambria(), 64, true, true));
    widgets::setTextColor(titleLabel, colours::clNavy);

    clientLabel = widgets::makeLabel(this, QStringLiteral("Client"), QRect(ClientX, 152, 165, 75));
    clientLabel->setWordWrap(true);
    clientLabel->setFont(widgets::makeFont(cambria(), 64, true, true));
    widgets::setTextColor(clientLabel, colours::clNavy);

    editionLabel =
        widgets::makeLabel(this, QStringLiteral("Bench Edition"), QRect(EditionX, 312, 118, 74));
    editionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    editionLabel->setWordWrap(true);
    editionLabel->setFont(widgets::makeFont(cambria(), 32, true, true));
    widgets::setTextColor(editionLabel, colours::clNavy);

    homePageLink = widgets::makeLabel(this, QStringLiteral("Homepage"), QRect(8, 420, 62, 16));
    QFont f = widgets::makeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 13);
    f.setUnderline(true);
    homePageLink->setFont(f);
    widgets::setTextColor(homePageLink, colours::clNavy);
    homePageLink->setCursor(Qt::PointingHandCursor);
    homePageLink->setToolTip(homePage());
    homePageLink->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:#000080\">Homepage</a>").arg(homePage()));
    homePageLink->setTextFormat(Qt::RichText);
    homePageLink->setOpenExternalLinks(true);
    homePageLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    filesLabel = widgets::makeLabel(this, QString(), QRect(8, 386, DesignWidth - 16, FilesHeight));
    filesLabel->setFont(
        widgets::makeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 11));
    filesLabel->setTextFormat(Qt::PlainText);
    filesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widgets::nameObjects({{editionLabel, "editionLabel"},
                          {homePageLink, "homePageLink"},
                          {filesLabel, "filesLabel"}});
    resize(DesignWidth, DesignHeight);
}

void TitlePage::resizeEvent(QResizeEvent* event) {
    // The labels keep their horizontal centre; the link keeps its distance to the bottom.
    const int shift = (event->size().width() - DesignWidth) / 2;
    titleLabel->move(TitleX + shift, titleLabel->y());
    clientLabel->move(ClientX + shift, clientLabel->y());
    editionLabel->move(EditionX + shift, editionLabel->y());
    homePageLink->move(8, event->size().height() - WebLabelBottomGap);
    filesLabel->setGeometry(8, event->size().height() - FilesBottomGap,
                            qMax(0, event->size().width() - 16), FilesHeight);
    layOutFiles();
}

void TitlePage::showFiles(const QString& settings, const QString& log) {
    m_settingsFile = QDir::toNativeSeparators(settings);
    m_logFile = QDir::toNativeSeparators(log);
    filesLabel->setToolTip(QStringLiteral("Einstellungen: ") + m_settingsFile + u'\n' +
                           QStringLiteral("Log-Datei: ") + m_logFile);
    layOutFiles();
}

// A long path loses its middle, so the file name and the start of the folder stay in view.
void TitlePage::layOutFiles() {
    const QFontMetrics metrics(filesLabel->font());
    const int width = filesLabel->width();
    const auto line = [&](const QString& caption, const QString& path) {
        const QString whole = caption + path;
        return metrics.horizontalAdvance(whole) <= width
                   ? whole
                   : caption + metrics.elidedText(path, Qt::ElideMiddle,
                                                  width - metrics.horizontalAdvance(caption));
    };
    filesLabel->setText(line(QStringLiteral("Einstellungen: "), m_settingsFile) + u'\n' +
                        line(QStringLiteral("Log-Datei: "), m_logFile));
}

} // namespace wavelo::ui
