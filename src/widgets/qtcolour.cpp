/*
 * Turns a stored colour into the QColor to paint with. toQColor tells no colour, system colour and
 * plain colour apart, and hands the system case to systemColor, which chooses a palette role and
 * colour group. No result is kept, so a call after a palette change gives the new colour.
 */
#include "widgets/qtcolour.h"

#include <QGuiApplication>
#include <QPalette>

namespace wavelo::widgets {

namespace {

// Before an application object exists qGuiApp is null, and a default-built palette is used
// instead.
QColor systemColor(int n) {
    const QPalette pal = qGuiApp ? QGuiApplication::palette() : QPalette();
    using R = QPalette::ColorRole;
    // The shorthand reads the Active group; inactive captions and greyed text need another group
    // and so ask the palette directly.
    auto c = [&](R role) {
        return pal.color(QPalette::Active, role);
    };
    switch (n) {
    case colours::scScrollBar:
        return c(R::Midlight);
    case colours::scBackground:
        return c(R::Dark);
    case colours::scActiveCaption:
        return c(R::Highlight);
    case colours::scInactiveCaption:
        return pal.color(QPalette::Inactive, R::Highlight);
    case colours::scMenu:
        return c(R::Window);
    case colours::scWindow:
        return c(R::Base);
    case colours::scWindowFrame:
        return c(R::Shadow);
    case colours::scMenuText:
        return c(R::WindowText);
    case colours::scWindowText:
        return c(R::Text);
    case colours::scCaptionText:
        return c(R::HighlightedText);
    case colours::scActiveBorder:
        return c(R::Button);
    case colours::scInactiveBorder:
        return c(R::Button);
    case colours::scAppWorkSpace:
        return c(R::Mid);
    case colours::scHighlight:
        return c(R::Highlight);
    case colours::scHighlightText:
        return c(R::HighlightedText);
    case colours::scBtnFace:
        return c(R::Button);
    case colours::scBtnShadow:
        return c(R::Dark);
    case colours::scGrayText:
        return pal.color(QPalette::Disabled, R::Text);
    case colours::scBtnText:
        return c(R::ButtonText);
    case colours::scInactiveCaptionText:
        return pal.color(QPalette::Inactive, R::HighlightedText);
    case colours::scBtnHighlight:
        return c(R::Light);
    case colours::sc3DDkShadow:
        return c(R::Shadow);
    case colours::sc3DLight:
        return c(R::Midlight);
    case colours::scInfoText:
        return c(R::ToolTipText);
    case colours::scInfoBk:
        return c(R::ToolTipBase);
    case colours::scHotLight:
        return c(R::Link);
    case colours::scGradientActiveCaption:
        // lighter(130) multiplies the HSV value by 1.3, so a value of 100 becomes 130, while black
        // stays black.
        return c(R::Highlight).lighter(130);
    case colours::scGradientInactiveCaption:
        return pal.color(QPalette::Inactive, R::Highlight).lighter(130);
    case colours::scMenuHighlight:
        return c(R::Highlight);
    case colours::scMenuBar:
        return c(R::Window);
    // An index without a case of its own still gives a usable colour.
    default:
        return c(R::Window);
    }
}

} // namespace

QColor toQColor(colours::StoredColour c) {
    // The two special kinds must be sorted out first, because the plain reading at the end ignores
    // the bits above the low 24.
    if (c.isNone())
        return QColor(Qt::transparent);
    if (c.isSystem())
        return systemColor(c.systemIndex());
    // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255, fully opaque.
    return QColor(int(c.value & 0xFF), int((c.value >> 8) & 0xFF), int((c.value >> 16) & 0xFF));
}

} // namespace wavelo::widgets
