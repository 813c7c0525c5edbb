#pragma once

#include "colours/storedcolour.h"

#include <array>

namespace wavelo::colours {

// One entry of the colour boxes: the text shown beside the swatch and the colour it stands for.
struct ColourListEntry {
    const char* text;
    StoredColour colour;
};

inline constexpr int ColourListCount = 51;

// The colours the user can pick, in the order the settings file stores them by index: a new
// entry may only ever be appended, or stored settings would pick other colours.
inline constexpr std::array<ColourListEntry, ColourListCount> ColourList{{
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
    {"Money Green", StoredColour(0xC0DCC0)},
    {"Sky Blue", StoredColour(0xF0CAA6)},
    {"Cream", clCream},
    {"Medium Gray", StoredColour(0xA4A0A0)},
    {"Active Border", StoredColour::system(scActiveBorder)},
    {"Active Caption", StoredColour::system(scActiveCaption)},
    {"Application Workspace", StoredColour::system(scAppWorkSpace)},
    {"Background", StoredColour::system(scBackground)},
    {"Button Face", StoredColour::system(scBtnFace)},
    {"Button Highlight", StoredColour::system(scBtnHighlight)},
    {"Button Shadow", StoredColour::system(scBtnShadow)},
    {"Button Text", StoredColour::system(scBtnText)},
    {"Caption Text", StoredColour::system(scCaptionText)},
    {"Gradient Active Caption", StoredColour::system(scGradientActiveCaption)},
    {"Gradient Inactive Caption", StoredColour::system(scGradientInactiveCaption)},
    {"Gray Text", StoredColour::system(scGrayText)},
    {"Highlight Background", StoredColour::system(scHighlight)},
    {"Highlight Text", StoredColour::system(scHighlightText)},
    {"Hot Light", StoredColour::system(scHotLight)},
    {"Inactive Border", StoredColour::system(scInactiveBorder)},
    {"Inactive Caption", StoredColour::system(scInactiveCaption)},
    {"Inactive Caption Text", StoredColour::system(scInactiveCaptionText)},
    {"Info Background", StoredColour::system(scInfoBk)},
    {"Info Text", StoredColour::system(scInfoText)},
    {"Menu Background", StoredColour::system(scMenu)},
    {"Menu Bar", StoredColour::system(scMenuBar)},
    {"Menu Highlight", StoredColour::system(scMenuHighlight)},
    {"Menu Text", StoredColour::system(scMenuText)},
    {"None", clNone},
    {"Scroll Bar", StoredColour::system(scScrollBar)},
    {"3D Dark Shadow", StoredColour::system(sc3DDkShadow)},
    {"3D Light", StoredColour::system(sc3DLight)},
    {"Window Background", StoredColour::system(scWindow)},
    {"Window Frame", StoredColour::system(scWindowFrame)},
    {"Window Text", StoredColour::system(scWindowText)},
}};

// What a colour box reports when no entry is selected: the value of "Scroll Bar".
inline constexpr StoredColour ColourOfNoEntry = clScrollBar;

// The first index whose colour equals c, or -1 when no entry has it.
int colourListIndexOf(StoredColour c);

} // namespace wavelo::colours
