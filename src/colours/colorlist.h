#pragma once

#include "colours/tcolor.h"

#include <array>

namespace wavelo::colours {

// One entry of the colour boxes: the text shown beside the swatch and the colour it stands for.
struct ColorListEntry {
    const char* Text;
    TColor Color;
};

inline constexpr int ColorListCount = 51;

// The colours the user can pick, in the order the settings file stores them by index: a new
// entry may only ever be appended, or stored settings would pick other colours.
inline constexpr std::array<ColorListEntry, ColorListCount> ColorList{{
    {"Black", clBlack},
    {"Maroon", clMaroon},
    {"Green", clGreen},
    {"Olive", clOlive},
    {"Navy", clNavy},
    {"Purple", clPurple},
    {"Teal", clTeal},
    {"Gray", clGray},
    {"Silver", clSilver},
    {"Red", clRed},
    {"Lime", clLime},
    {"Yellow", clYellow},
    {"Blue", clBlue},
    {"Fuchsia", clFuchsia},
    {"Aqua", clAqua},
    {"White", clWhite},
    {"Money Green", TColor(0xC0DCC0)},
    {"Sky Blue", TColor(0xF0CAA6)},
    {"Cream", clCream},
    {"Medium Gray", TColor(0xA4A0A0)},
    {"Active Border", TColor::system(scActiveBorder)},
    {"Active Caption", TColor::system(scActiveCaption)},
    {"Application Workspace", TColor::system(scAppWorkSpace)},
    {"Background", TColor::system(scBackground)},
    {"Button Face", TColor::system(scBtnFace)},
    {"Button Highlight", TColor::system(scBtnHighlight)},
    {"Button Shadow", TColor::system(scBtnShadow)},
    {"Button Text", TColor::system(scBtnText)},
    {"Caption Text", TColor::system(scCaptionText)},
    {"Gradient Active Caption", TColor::system(scGradientActiveCaption)},
    {"Gradient Inactive Caption", TColor::system(scGradientInactiveCaption)},
    {"Gray Text", TColor::system(scGrayText)},
    {"Highlight Background", TColor::system(scHighlight)},
    {"Highlight Text", TColor::system(scHighlightText)},
    {"Hot Light", TColor::system(scHotLight)},
    {"Inactive Border", TColor::system(scInactiveBorder)},
    {"Inactive Caption", TColor::system(scInactiveCaption)},
    {"Inactive Caption Text", TColor::system(scInactiveCaptionText)},
    {"Info Background", TColor::system(scInfoBk)},
    {"Info Text", TColor::system(scInfoText)},
    {"Menu Background", TColor::system(scMenu)},
    {"Menu Bar", TColor::system(scMenuBar)},
    {"Menu Highlight", TColor::system(scMenuHighlight)},
    {"Menu Text", TColor::system(scMenuText)},
    {"None", clNone},
    {"Scroll Bar", TColor::system(scScrollBar)},
    {"3D Dark Shadow", TColor::system(sc3DDkShadow)},
    {"3D Light", TColor::system(sc3DLight)},
    {"Window Background", TColor::system(scWindow)},
    {"Window Frame", TColor::system(scWindowFrame)},
    {"Window Text", TColor::system(scWindowText)},
}};

// What a colour box reports when no entry is selected: the value of "Scroll Bar".
inline constexpr TColor ColorOfNoEntry = clScrollBar;

// The first index whose colour equals c, or -1 when no entry has it.
int ColorListIndexOf(TColor c);

} // namespace wavelo::colours
