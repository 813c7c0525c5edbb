/*
 * Builds and inspects 32-bit colour values at compile time, for plain colours and system colours
 * alike. rgb() and system() do the packing, isSystem() and isNone() sort a value into its kind,
 * and systemIndex() recovers the number that system() put in. Nothing here turns a system colour
 * into red, green and blue, so code that draws with one has to test isSystem() first and look the
 * colour up itself.
 */
#pragma once

#include <cstdint>

namespace wavelo::colours {

// A colour in the device program's 32-bit encoding: 0x00BBGGRR for a plain colour,
// 0xFF000000 + n for the desktop's system colour n, 0x1FFFFFFF for "no colour".
// Kept as it is because the settings and the colour list speak this encoding.
struct StoredColour {
    // A default-constructed colour is 0, which equals clBlack and not clNone.
    std::uint32_t value = 0;

    constexpr StoredColour() = default;
    // Explicit, so that a bare number, perhaps in RRGGBB order, does not turn into a colour
    // unnoticed.
    constexpr explicit StoredColour(std::uint32_t v) : value(v) {}

    // Red goes into the lowest byte: rgb(128, 0, 0) gives 0x00000080. The masks keep a component
    // out of its neighbour's byte, so 256 wraps to 0 rather than saturating at 255.
    static constexpr StoredColour rgb(int r, int g, int b) {
        return StoredColour(std::uint32_t(r & 0xFF) | (std::uint32_t(g & 0xFF) << 8) |
                            (std::uint32_t(b & 0xFF) << 16));
    }
    // n is not masked and has to stay within 0..255 for systemIndex() to give it back; system(5)
    // is 0xFF000005.
    static constexpr StoredColour system(int n) {
        return StoredColour(0xFF000000u + std::uint32_t(n));
    }

    constexpr bool isSystem() const { return (value & 0xFF000000u) == 0xFF000000u; }
    // Compares the whole value. The top byte is 0x1F, so isSystem() is false for it.
    constexpr bool isNone() const { return value == 0x1FFFFFFFu; }
    // Meaningful only after isSystem(): for a plain colour it returns the red byte.
    constexpr int systemIndex() const { return int(value & 0xFFu); }

    // Compares encodings, not appearance: clWindow differs from clWhite even on a desktop whose
    // windows are white.
    friend constexpr bool operator==(StoredColour a, StoredColour b) { return a.value == b.value; }
    friend constexpr bool operator!=(StoredColour a, StoredColour b) { return a.value != b.value; }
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
    // 25 is not used, so the numbers are written out and must not be closed up.
    scHotLight = 26,
    scGradientActiveCaption = 27,
    scGradientInactiveCaption = 28,
    scMenuHighlight = 29,
    scMenuBar = 30,
};

inline constexpr StoredColour clBlack = StoredColour::rgb(0, 0, 0);
inline constexpr StoredColour clMaroon = StoredColour::rgb(128, 0, 0);
inline constexpr StoredColour clGreen = StoredColour::rgb(0, 128, 0);
inline constexpr StoredColour clOlive = StoredColour::rgb(128, 128, 0);
inline constexpr StoredColour clNavy = StoredColour::rgb(0, 0, 128);
inline constexpr StoredColour clPurple = StoredColour::rgb(128, 0, 128);
inline constexpr StoredColour clTeal = StoredColour::rgb(0, 128, 128);
inline constexpr StoredColour clGray = StoredColour::rgb(128, 128, 128);
inline constexpr StoredColour clSilver = StoredColour::rgb(192, 192, 192);
inline constexpr StoredColour clRed = StoredColour::rgb(255, 0, 0);
inline constexpr StoredColour clLime = StoredColour::rgb(0, 255, 0);
inline constexpr StoredColour clYellow = StoredColour::rgb(255, 255, 0);
inline constexpr StoredColour clBlue = StoredColour::rgb(0, 0, 255);
inline constexpr StoredColour clFuchsia = StoredColour::rgb(255, 0, 255);
inline constexpr StoredColour clAqua = StoredColour::rgb(0, 255, 255);
inline constexpr StoredColour clWhite = StoredColour::rgb(255, 255, 255);
// Written in the encoding's byte order: blue 0xF0, green 0xFB, red 0xFF, the same as rgb(255, 251,
// 240).
inline constexpr StoredColour clCream = StoredColour(0xF0FBFF);
inline constexpr StoredColour clNone = StoredColour(0x1FFFFFFF);
inline constexpr StoredColour clWindow = StoredColour::system(scWindow);
inline constexpr StoredColour clWindowText = StoredColour::system(scWindowText);
inline constexpr StoredColour clBtnFace = StoredColour::system(scBtnFace);
inline constexpr StoredColour clHighlightText = StoredColour::system(scHighlightText);
inline constexpr StoredColour clActiveBorder = StoredColour::system(scActiveBorder);
inline constexpr StoredColour clInactiveCaption = StoredColour::system(scInactiveCaption);
inline constexpr StoredColour clScrollBar = StoredColour::system(scScrollBar);

} // namespace wavelo::colours
