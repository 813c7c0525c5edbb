// The recorders' colour settings: which colour each target has, and keeping the choice.
#include "app/coloursettings.h"
#include "app/mainwindow.h"
#include "app/recorderpages.h"
#include "controls/colorbox.h"
#include "controls/diagram.h"
#include "recorders/bitrecorder.h"
#include "recorders/tyrecorder.h"
#include "recorders/xyrecorder.h"

#include <QComboBox>
#include <QTimer>

namespace {
// The getter and setter hold the bare diagram pointer, so the diagram must live as long as the
// settings that own this target. The default index is a parameter because the recorders differ: 2
// for YT and DD, 4 for XY.
ColourTarget background(TDefDiagram* d, int defaultIndex) {
    return {QStringLiteral("DIAGRAM"), defaultIndex, [d] { return d->Color(); },
            [d](TColor c) {
                d->setColor(c);
            }};
}
ColourTarget grid(TDefDiagram* d) {
    return {QStringLiteral("GRID"), 8, [d] { return d->ColorGrid(); },
            [d](TColor c) {
                d->setColorGrid(c);
            }};
}
ColourTarget text(TDefDiagram* d) {
    return {QStringLiteral("TEXT"), 8, [d] { return d->ColorText(); },
            [d](TColor c) {
                d->setColorText(c);
            }};
}
} // namespace

// Has to run before restoreColours and the handlers below, which use the three settings objects
// without a null check. The recorders and tab sheets must exist by then, since their pointers are
// copied into the lambdas.
void TForm1::wireColours() {
    TyRecorder* ty = m_ty;
    TDefDiagram* yt = TabSheet2->ytdiagram;
    std::vector<ColourTarget> tyTargets{background(yt, 2)};
    const int penDefaults[4] = {11, 10, 9, 15};
    for (int ch = 0; ch < 4; ++ch) {
        // The channel is captured by value, so each pair of lambdas keeps its own pen after the
        // loop has moved on. Channel 0 becomes PEN1 with default 11, channel 3 becomes PEN4 with
        // default 15.
        tyTargets.push_back({QStringLiteral("PEN%1").arg(ch + 1), penDefaults[ch],
                             [ty, ch] { return ty->ytpen()[std::size_t(ch)]; },
                             [ty, ch](TColor c) {
                                 ty->setPen(ch, c);
                             }});
    }
    tyTargets.push_back(grid(yt));
    tyTargets.push_back(text(yt));
    // The number list holds each position in tyTargets once: the pens at 1 to 4, grid at 5, text
    // at 6, and the background, position 0, at the end. A target added or moved above changes
    // these positions, so the list must change with it.
    m_tyColours = std::make_unique<ColourSettings>(QStringLiteral("YT"), TabSheet2->ytcolorsel,
                                                   TabSheet2->ytcolor, std::move(tyTargets),
                                                   std::vector<int>{1, 2, 3, 4, 5, 6, 0});

    XyRecorder* xy = m_xy;
    TDefDiagram* xd = TabSheet4->xydiagram;
    m_xyColours = std::make_unique<ColourSettings>(
        QStringLiteral("XY"), TabSheet4->xycolorsel, TabSheet4->xycolor,
        std::vector<ColourTarget>{background(xd, 4),
                                  {QStringLiteral("POINT"), 11, [xd] { return xd->ColorPoint(); },
                                   [xd](TColor c) {
                                       xd->setColorPoint(c);
                                       // The point colour is the one setter here that is followed
                                       // by an explicit Invalidate.
                                       xd->Invalidate();
                                   }},
                                  {QStringLiteral("PEN"), 11, [xy] { return xy->xypen(); },
                                   [xy](TColor c) {
                                       xy->setPen(c);
                                   }},
                                  grid(xd),
                                  text(xd)},
        std::vector<int>{1, 2, 3, 4, 0});

    BitRecorder* bit = m_bit;
    TDefDiagram* dd = TabSheet5->ddiagram;
    m_bitColours = std::make_unique<ColourSettings>(
        QStringLiteral("DD"), TabSheet5->ddcolorsel, TabSheet5->ddcolor,
        std::vector<ColourTarget>{background(dd, 2),
                                  {QStringLiteral("PEN"), 15, [bit] { return bit->ddpen(); },
                                   [bit](TColor c) {
                                       bit->setPen(c);
                                   }},
                                  grid(dd),
                                  text(dd)},
        std::vector<int>{1, 2, 3, 0});

    // The activated signal comes only from a choice by the user, so setting the index in code does
    // not run these handlers.
    handle(TabSheet2->ytcolorsel, &QComboBox::activated, &TForm1::ytcolorselChange);
    handle(TabSheet4->xycolorsel, &QComboBox::activated, &TForm1::xycolorselChange);
    handle(TabSheet5->ddcolorsel, &QComboBox::activated, &TForm1::ddcolorselChange);
    handle(TabSheet2->ytcolor, &TColorBox::OnChange, &TForm1::ytcolorChange);
    handle(TabSheet4->xycolor, &TColorBox::OnChange, &TForm1::xycolorChange);
    handle(TabSheet5->ddcolor, &TColorBox::OnChange, &TForm1::ddcolorChange);
}

void TForm1::restoreColours() {
    QString error;
    for (ColourSettings* settings : {m_tyColours.get(), m_xyColours.get(), m_bitColours.get()}) {
        // A failure does not end the loop: the remaining recorders still get their colours, and
        // only the first error text is kept for the message.
        const QString e = settings->restore(settingsPath());
        if (error.isEmpty())
            error = e;
    }
    // The settings file could not be written: say so once, when the window is up, and go on
    // with the colours as they are.
    if (!error.isEmpty())
        QTimer::singleShot(0, this,
                           [this, error] { m_errors.show(ErrorReporter::withFullStop(error)); });
}

void TForm1::ytcolorselChange() {
    m_tyColours->showTarget();
}
void TForm1::xycolorselChange() {
    m_xyColours->showTarget();
}
void TForm1::ddcolorselChange() {
    m_bitColours->showTarget();
}
// The settings path goes along with the colour so that the choice can be kept, not just shown.
void TForm1::ytcolorChange() {
    m_tyColours->applyColour(settingsPath());
}
void TForm1::xycolorChange() {
    m_xyColours->applyColour(settingsPath());
}
void TForm1::ddcolorChange() {
    m_bitColours->applyColour(settingsPath());
}
