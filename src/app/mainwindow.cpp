/*
 * Builds the main window and carries its start and end steps. The constructor makes the pages and
 * the panel, then the session, the signal connections and the recorders, in that order, since each
 * step uses objects from the ones before. FormCreate then fills the fields from the settings file
 * and writes the network details to the console; FormDestroy stores server and port and closes the
 * session. The small getters forward to the session or the pacer, both of which exist once the
 * constructor is done.
 */
#include "app/mainwindow.h"

#include "app/coloursettings.h"
#include "app/connectionpage.h"
#include "app/inifile.h"
#include "app/livepanel.h"
#include "app/pagecontrol.h"
#include "app/recorderpages.h"
#include "app/screenpacer.h"
#include "app/titlepage.h"
#include "app/widgets.h"
#include "link/devicesession.h"
#include "link/socketclient.h"
#include "recorders/bitrecorder.h"
#include "recorders/tyrecorder.h"
#include "recorders/xyrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

TForm1::TForm1(const QString& programPath, QWidget* parent)
    : QMainWindow(parent), m_programPath(programPath) {
    buildWindow();
}

// Defaulted here and not in the header, because the unique_ptr members need the full
// ColourSettings type to delete it, and the header only declares that class.
TForm1::~TForm1() = default;

QString TForm1::logPath() const {
    return m_session->logPath();
}

int TForm1::digitalOut() const {
    return m_session->outputs();
}

quint64 TForm1::framesProcessed() const {
    return m_session->framesProcessed();
}

quint64 TForm1::badFrames() const {
    return m_session->badFrames();
}

// Derived from the program path at each call, so FormCreate and FormDestroy work on the same file.
QString TForm1::settingsPath() const {
    return SettingsFilePath(m_programPath);
}

void TForm1::buildWindow() {
    setWindowTitle(QStringLiteral("Wavelo"));
    setWindowOpacity(1.0); // blended, at full opacity
    setFont(makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")},
                     11));

    // The main menu exists with its three entries, all hidden.
    for (const QString& title :
         {QStringLiteral("Darei"), QStringLiteral("Bearbeiten"), QStringLiteral("Ansicht")}) {
        menuBar()->addMenu(title)->menuAction()->setVisible(false);
    }
    menuBar()->setVisible(false);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);

    PageControl1 = new TPageControl(Splitter1);
    PageControl1->setMinimumWidth(4);
    TabSheet3 = new TitlePage;
    TabSheet1 = new ConnectionPage;
    PageControl1->addTab(TabSheet3, QStringLiteral("&Wavelo"));
    TabSheet2 = new TyPage;
    TabSheet4 = new XyPage;
    TabSheet5 = new BitPage;
    PageControl1->addTab(TabSheet1, QStringLiteral("Ver&bindung"));
    PageControl1->addTab(TabSheet2, QStringLiteral("&TY-Schreiber"));
    PageControl1->addTab(TabSheet4, QStringLiteral("&XY-Schreiber"));
    PageControl1->addTab(TabSheet5, QStringLiteral("B&it-Schreiber"));
    // The window opens on the connection page, although the title page is the first tab.
    PageControl1->setCurrentWidget(TabSheet1);

    Panel1 = new LivePanel(Splitter1);
    Panel1->setMinimumWidth(4);
    Splitter1->addWidget(PageControl1);
    Splitter1->addWidget(Panel1);
    // Extra width goes to the pages alone; the panel has stretch 0 and keeps its width when the
    // window grows.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // With the handle of 4 these fill the window's width: 422 + 219 + 4 = 645.
    Splitter1->setSizes({422, 219});
    setCentralWidget(Splitter1);

    StatusBar1 = new QLabel;
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(19);
    statusBar()->addWidget(StatusBar1, 1);

    resize(645, 488);

    // Has to exist before wireSession and before any handler can run, as the handlers use
    // m_session without a null check.
    m_session = new DeviceSession(LogFilePath(m_programPath), this);
    wireSession();

    ConnectionPage* page = TabSheet1;
    handle(page->Button4, &QPushButton::clicked, &TForm1::Button1Click);
    handle(Panel1->Button1, &QPushButton::clicked, &TForm1::Button1Click);
    // Both Connect buttons show Alt+O. Two buttons with one key would only move the focus
    // between them, so the key belongs to the window and does what both buttons do.
    page->Button4->setShortcut(QKeySequence());
    // Clears the key Qt took from the ampersand in the caption. Setting a different caption with
    // an ampersand later would bring the key back.
    Panel1->Button1->setShortcut(QKeySequence());
    // The key is read from the panel button's caption, so C&onnect gives Alt+O and the two stay in
    // step at start.
    auto* connectKey = new QShortcut(QKeySequence::mnemonic(Panel1->Button1->text()), this);
    connect(connectKey, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the window and stays active while the button is disabled, so the
        // state is checked here.
        if (Panel1->Button1->isEnabled())
            Panel1->Button1->click();
    });
    handle(page->Button2, &QPushButton::clicked, &TForm1::Button2Click);
    handle(page->Button3, &QPushButton::clicked, &TForm1::Button3Click);
    handle(page->ButtonErase, &QPushButton::clicked, &TForm1::ButtonEraseClick);
    // A box set from code sends like a click: toggled fires for both.
    for (QCheckBox* box : Panel1->OutputBoxes)
        handle(box, &QCheckBox::toggled, &TForm1::CheckBox7Click);
    // The slider got its start value in the panel's constructor, before this connection, so
    // TrackBar1Change runs only for later changes.
    handle(Panel1->TrackBar1, &QSlider::valueChanged, &TForm1::TrackBar1Change);

    // The recorders and their buffers live as long as the window.
    m_ty = new TyRecorder(TabSheet2->ytdiagram, this);
    // Each recorder is handed its page's chart, so the pages must be built first; the window as
    // parent deletes the recorders.
    m_xy = new XyRecorder(TabSheet4->xydiagram, this);
    m_bit = new BitRecorder(TabSheet5->ddiagram, this);
    wireRecorders();
    wireColours();

    m_pacer = new ScreenPacer(this);
}

// Expects a fully built window. A missing address falls back to DefaultServer() and a missing port
// to 1080; both are kept as text in editable lists.
void TForm1::FormCreate() {
    const IniFile ini(settingsPath());
    TabSheet1->Edit1->setEditText(
        ini.ReadString(QStringLiteral("Net"), QStringLiteral("IP"), DefaultServer()));
    TabSheet1->Edit2->setEditText(
        ini.ReadString(QStringLiteral("Net"), QStringLiteral("PORT"), QStringLiteral("1080")));

    restoreColours();
    // The recorders' buffers were made with the window; the lists show their start items.
    TabSheet4->xytime->setCurrentIndex(1);
    // These are the indexes BitPage starts with, so Qt signals no index change unless something
    // has moved the lists since.
    TabSheet5->timedd->setCurrentIndex(3);
    TabSheet5->ddcolorsel->setCurrentIndex(0);

    // ConsoleWrite drops a line while CheckBoxlog is unchecked, so these details appear only if it
    // is checked at this point.
    ConsoleWrite(QStringLiteral("WinSocket Version: ") + TTCPClient::Version());
    ConsoleWrite(QStringLiteral("Description: ") + TTCPClient::Description());
    ConsoleWrite(QStringLiteral("SystemStatus: ") + TTCPClient::SystemStatus());
    ConsoleWrite(QString());
    ConsoleWrite(QStringLiteral("Local Host Name: ") + TTCPClient::LocalHostName());
    ConsoleWrite(QStringLiteral("Local Host Address: ") + TTCPClient::LocalHostAddress());
    ConsoleWrite(QString());
}

void TForm1::FormDestroy() {
    const IniFile ini(settingsPath());
    // End the connection whatever the writes do: the program ends either way.
    struct Release {
        // The destructor closes the session on leaving FormDestroy, even when the first write
        // throws and the second is skipped.
        DeviceSession* session;
        ~Release() { session->closeQuietly(); }
    } release{m_session};
    ini.WriteString(QStringLiteral("Net"), QStringLiteral("IP"), TabSheet1->Edit1->currentText());
    ini.WriteString(QStringLiteral("Net"), QStringLiteral("PORT"), TabSheet1->Edit2->currentText());
}

quint64 TForm1::screenRefreshes() const {
    return m_pacer->refreshes();
}

QString TForm1::statusText() const {
    return StatusBar1->text();
}

void TForm1::setStatus(const QString& text) {
    StatusBar1->setText(text);
}
