/*
 * Converts a TColor to the QColor that Qt draws with. toQColor tells three cases apart: no colour,
 * a system colour index, and a packed value with one byte per channel. Indexes go on to
 * systemColor, which maps them to roles of the application palette. Nothing is cached, so a
 * changed palette shows at the next conversion.
 */
#include "controls/tcolor.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor systemColor(int n) {
    // Without an application object there is no palette to ask, so a default-constructed one
    // stands in.
    const QPalette pal = qGuiApp ? QGuiApplication::palette() : QPalette();
    using R = QPalette::ColorRole;
    auto c = [&](R role) {
        return pal.color(QPalette::Active, role);
    };
    switch (n) {
    case scScrollBar:
        return c(R::Midlight);
    case scBackground:
        return c(R::Dark);
    case scActiveCaption:
        return c(R::Highlight);
    case scInactiveCaption:
        return pal.color(QPalette::Inactive, R::Highlight);
    case scMenu:
        return c(R::Window);
    case scWindow:
        return c(R::Base);
    case scWindowFrame:
        return c(R::Shadow);
    case scMenuText:
        return c(R::WindowText);
    case scWindowText:
        return c(R::Text);
    case scCaptionText:
        return c(R::HighlightedText);
    case scActiveBorder:
        return c(R::Button);
    case scInactiveBorder:
        return c(R::Button);
    case scAppWorkSpace:
        return c(R::Mid);
    case scHighlight:
        return c(R::Highlight);
    case scHighlightText:
        return c(R::HighlightedText);
    case scBtnFace:
        return c(R::Button);
    case scBtnShadow:
        return c(R::Dark);
    case scGrayText:
        return pal.color(QPalette::Disabled, R::Text);
    case scBtnText:
        return c(R::ButtonText);
    case scInactiveCaptionText:
        return pal.color(QPalette::Inactive, R::HighlightedText);
    case scBtnHighlight:
        return c(R::Light);
    case sc3DDkShadow:
        return c(R::Shadow);
    case sc3DLight:
        return c(R::Midlight);
    case scInfoText:
        return c(R::ToolTipText);
    case scInfoBk:
        return c(R::ToolTipBase);
    case scHotLight:
        return c(R::Link);
    case scGradientActiveCaption:
        // No palette role exists for the gradient's end; it is derived by raising the highlight's
        // HSV value by 30 %, e.g. 100 to 130.
        return c(R::Highlight).lighter(130);
    case scGradientInactiveCaption:
        return pal.color(QPalette::Inactive, R::Highlight).lighter(130);
    case scMenuHighlight:
        return c(R::Highlight);
    case scMenuBar:
        return c(R::Window);
    // An unlisted index still yields a usable colour, the window background.
    default:
        return c(R::Window);
    }
}

} // namespace

QColor toQColor(TColor c) {
    // Alpha is 0 here; the other two cases normally give opaque colours.
    if (c.isNone())
        return QColor(Qt::transparent);
    if (c.isSystem())
        return systemColor(c.systemIndex());
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. Bits above the third byte
    // are dropped.
    return QColor(int(c.value & 0xFF), int((c.value >> 8) & 0xFF), int((c.value >> 16) & 0xFF));
}
