// Handles of localised strings and HUD windows.
#pragma once

#include <cstdint>

// Row (bits 0 to 15) | table (bits 16 to 19) | package (bits 20 to 31).
using StringHandle = uint32_t;
constexpr StringHandle kInvalidStringHandle = 0xFFFFFFFFu;

inline StringHandle MakeStringHandle(uint32_t package, uint32_t table, uint32_t row) {
    return (row & 0xFFFFu) | ((table & 0xFu) << 16) | (package << 20);
}
inline uint32_t StringHandlePackage(StringHandle h) { return h >> 20; }
inline uint32_t StringHandleTable(StringHandle h) { return (h >> 16) & 0xFu; }
inline uint32_t StringHandleRow(StringHandle h) { return h & 0xFFFFu; }

// -1 none, -2 the upper screen's root, -3 the lower screen's root; a package window is
// window index (low 16 bits) | package index << 16 (bits 16 to 27); bit 31 marks a run-time
// window.
using HUDWndHandle = uint32_t;
constexpr HUDWndHandle kInvalidHUDWndHandle = 0xFFFFFFFFu;
constexpr HUDWndHandle kHUDWnd_UpperRoot = 0xFFFFFFFEu;
constexpr HUDWndHandle kHUDWnd_LowerRoot = 0xFFFFFFFDu;

inline HUDWndHandle MakePackageWndHandle(uint32_t package, uint32_t index) {
    return (index & 0xFFFFu) | ((package & 0xFFFu) << 16);
}
