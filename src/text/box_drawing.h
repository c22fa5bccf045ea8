// The code page 437 codes the operator's screens and the bulletins draw their boxes, rules and
// bars with.
#pragma once

namespace text {

inline constexpr unsigned char kLightShade = 176;
inline constexpr unsigned char kDarkShade = 178;

// Single lines.
inline constexpr unsigned char kVertical = 179;
inline constexpr unsigned char kTopRight = 191;
inline constexpr unsigned char kBottomLeft = 192;
inline constexpr unsigned char kHorizontal = 196;
inline constexpr unsigned char kBottomRight = 217;
inline constexpr unsigned char kTopLeft = 218;

// Double lines.
inline constexpr unsigned char kDoubleVertical = 186;
inline constexpr unsigned char kDoubleTopRight = 187;
inline constexpr unsigned char kDoubleBottomRight = 188;
inline constexpr unsigned char kDoubleBottomLeft = 200;
inline constexpr unsigned char kDoubleTopLeft = 201;
inline constexpr unsigned char kDoubleHorizontal = 205;

}  // namespace text
