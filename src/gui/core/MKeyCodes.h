/*
 * Gives names to the key codes that controls compare m_Key with, as plain integer constants.
 */
#pragma once
// The key codes of MSystemEventParams::m_Key that the controls handle by name.
#include <cstdint>

namespace MKeyCodes {
inline constexpr int32_t kKeyHome = 1;
inline constexpr int32_t kKeyEnd = 4;
inline constexpr int32_t kKeyBackspace = 8;
inline constexpr int32_t kKeyTab = 9;
inline constexpr int32_t kKeyPageUp = 11;
inline constexpr int32_t kKeyPageDown = 12;
inline constexpr int32_t kKeyEnter = 13;
inline constexpr int32_t kKeyEscape = 27;
inline constexpr int32_t kKeyLeft = 28;
inline constexpr int32_t kKeyRight = 29;
inline constexpr int32_t kKeyUp = 30;
inline constexpr int32_t kKeyDown = 31;
inline constexpr int32_t kKeySpace = 32;
// The letters have the ASCII code of their capital: 65 for A, 72 for H.
inline constexpr int32_t kKeyA = 65;
inline constexpr int32_t kKeyH = 72;
inline constexpr int32_t kKeyDelete = 127;
// Above 255, so a key code must not be narrowed to a byte.
inline constexpr int32_t kKeyF1 = 300;
}  // namespace MKeyCodes
