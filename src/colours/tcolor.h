/*
 * Packs colours into single 32-bit values and tells the kinds apart again by their bits. A value
 * comes from rgb(), from system() or from a raw number, and the named constants below are made in
 * these same ways. Everything is constexpr and holds no shared state, so the constants need no
 * start-up code and can serve as default member values.
 */
#pragma once

#include <cstdint>

namespace wavelo::colours {

// A colour in the device program's 32-bit encoding: 0x00BBGGRR for a plain colour,
// 0xFF000000 + n for the desktop's system colour n, 0x1FFFFFFF for "no colour".
// Kept as it is because the settings and the colour list speak this encoding.
struct TColor {
    // Zero is plain black, so an unset colour cannot be told from clBlack.
    std::uint32_t value = 0;

    constexpr TColor() = default;
    constexpr explicit TColor(std::uint32_t v) : value(v) {}

    // Each component is cut to its low 8 bits before it is shifted: rgb(0, 128, 0) gives
    // 0x00008000, and -1 becomes 255.
    static constexpr TColor rgb(int r, int g, int b) {
        return TColor(std::uint32_t(r & 0xFF) | (std::uint32_t(g & 0xFF) << 8) |
                      (std::uint32_t(b & 0xFF) << 16));
    }
    // Adds without a range check: 256 would give 0xFF000100, which still passes isSystem() but
    // reads back as index 0.
    static constexpr TColor system(int n) { return TColor(0xFF000000u + std::uint32_t(n)); }

    // Looks at the top byte alone, so a raw value with that byte set counts as a system colour
    // whatever the rest holds.
    constexpr bool isSystem() const { return (value & 0xFF000000u) == 0xFF000000u; }
    // "No colour" is one exact value, not a range. Test for it before taking the bytes apart,
    // since its low three bytes would read as white.
    constexpr bool isNone() const { return value == 0x1FFFFFFFu; }
    // Undoes system() for 0..255; call it when isSystem() holds.
    constexpr int systemIndex() const { return int(value & 0xFFu); }

    friend constexpr bool operator==(TColor a, TColor b) { return a.value == b.value; }
    friend constexpr bool operator!=(TColor a, TColor b) { return a.value != b.value; }
};

// System colour numbers of the desktop, as the encoding counts them.
enum SystemColor {
    scScrollBar = 0,
    scBackground = 1,
    scActiveCaption = 2,
    scInactiveCaption = 3,
    scMenu = 4,
    scWindow = 5,
    scWindowFrame = 6,
    scMenuText = 7,
    scWindowText = 8,
    scCaptionText = 9,
    scActiveBorder = 10,
    scInactiveBorder = 11,
    scAppWorkSpace = 12,
    scHighlight = 13,
    scHighlightText = 14,
    scBtnFace = 15,
    scBtnShadow = 16,
    scGrayText = 17,
    scBtnText = 18,
    scInactiveCaptionText = 19,
    scBtnHighlight = 20,
    sc3DDkShadow = 21,
    sc3DLight = 22,
    scInfoText = 23,
    scInfoBk = 24,
    // The step from 24 to 26 is deliberate in the numbering: an entry without its explicit value
    // would shift what follows.
    scHotLight = 26,
    scGradientActiveCaption = 27,
    scGradientInactiveCaption = 28,
    scMenuHighlight = 29,
    scMenuBar = 30,
};

inline constexpr TColor clBlack = TColor::rgb(0, 0, 0);
inline constexpr TColor clMaroon = TColor::rgb(128, 0, 0);
inline constexpr TColor clGreen = TColor::rgb(0, 128, 0);
inline constexpr TColor clOlive = TColor::rgb(128, 128, 0);
inline constexpr TColor clNavy = TColor::rgb(0, 0, 128);
inline constexpr TColor clPurple = TColor::rgb(128, 0, 128);
inline constexpr TColor clTeal = TColor::rgb(0, 128, 128);
inline constexpr TColor clGray = TColor::rgb(128, 128, 128);
inline constexpr TColor clSilver = TColor::rgb(192, 192, 192);
inline constexpr TColor clRed = TColor::rgb(255, 0, 0);
inline constexpr TColor clLime = TColor::rgb(0, 255, 0);
inline constexpr TColor clYellow = TColor::rgb(255, 255, 0);
inline constexpr TColor clBlue = TColor::rgb(0, 0, 255);
inline constexpr TColor clFuchsia = TColor::rgb(255, 0, 255);
inline constexpr TColor clAqua = TColor::rgb(0, 255, 255);
inline constexpr TColor clWhite = TColor::rgb(255, 255, 255);
// Raw form, blue first: red 255, green 251, blue 240.
inline constexpr TColor clCream = TColor(0xF0FBFF);
inline constexpr TColor clNone = TColor(0x1FFFFFFF);
inline constexpr TColor clWindow = TColor::system(scWindow);
inline constexpr TColor clWindowText = TColor::system(scWindowText);
inline constexpr TColor clBtnFace = TColor::system(scBtnFace);
inline constexpr TColor clHighlightText = TColor::system(scHighlightText);
inline constexpr TColor clActiveBorder = TColor::system(scActiveBorder);
inline constexpr TColor clInactiveCaption = TColor::system(scInactiveCaption);
inline constexpr TColor clScrollBar = TColor::system(scScrollBar);

} // namespace wavelo::colours
