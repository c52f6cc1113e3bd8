// HUD: the game's one-word handle on an engine HUD window, and HUDUtil, free helpers over raw
// window handles. Everything goes through the HUD, string and engine facades; an invalid
// handle (-1) or a window gone with its package is ignored by the facade, so every call on an
// empty HUD does nothing and getters answer zeros (or -1 for handles).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "BaseUtils/Math/BUVector2.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/GLAPIHUD.h"

// Four bytes r, g, b, a; a colour component is the byte / 255.
struct RGBA {
    uint8_t r, g, b, a;
};

enum HUDHAligns_e : uint32_t { kHUDHAlign_Left = 0, kHUDHAlign_Centre = 1, kHUDHAlign_Right = 2 };
enum HUDVAligns_e : uint32_t { kHUDVAlign_Top = 0, kHUDVAlign_Centre = 1, kHUDVAlign_Bottom = 2 };

// Window flag 1: visible.
constexpr uint32_t kHUDWndFlag_Visible = 1;

class HUD {
public:
    HUD() : mhWnd(kInvalidHUDWndHandle) {}
    explicit HUD(uint32_t crc) { Init(crc); }
    static HUD FromHandle(HUDWndHandle h) {
        HUD hud;
        hud.mhWnd = h;
        return hud;
    }

    // Binds to the window of that name CRC (-1 when no loaded window has it).
    void Init(uint32_t crc);
    bool IsValid() const { return mhWnd != kInvalidHUDWndHandle; }
    HUDWndHandle GetHandle() const { return mhWnd; }

    // A new window under the upper screen's root or under `parent` (-1 when refused).
    void Create(HUDWndTypes_e type, uint32_t priority);
    void Create(HUDWndTypes_e type, const HUD& parent, uint32_t priority);
    // A copy of the named window under the upper screen's root or under `parent`.
    void CreateCopy(uint32_t crc);
    void CreateCopyInParent(uint32_t crc, const HUD& parent);
    // Destroys the window (when there is one) and empties the wrapper.
    void Destroy();

    void SetParent(const HUD& parent) const;
    void ClearParent() const;
    uint32_t GetPriority() const;

    void SetVisible(bool visible) const;
    bool IsVisible() const;
    void SetFlag(uint32_t bits) const;
    void ClearFlag(uint32_t bits) const;

    void SetSizeAndPos(const BURect& rect) const;
    void SetPos(const BUVector2& pos) const;
    void SetPosX(float x) const;
    void SetPosY(float y) const;
    void SetSize(const BUVector2& size) const { SetSize(size.x, size.y); }
    void SetSize(float width, float height) const;
    void SetWidth(float width) const;
    void SetHeight(float height) const;
    BURect GetSizeAndPos() const;
    BUVector2 GetPos() const;
    float GetPosX() const { return GetSizeAndPos().x; }
    float GetPosY() const { return GetSizeAndPos().y; }
    BUVector2 GetSize() const;
    float GetWidth() const { return GetSizeAndPos().width; }
    float GetHeight() const { return GetSizeAndPos().height; }
    void CenterInParent() const;
    void SetSizeAndPosRelative(const HUD& parent, float rx, float ry, float ox, float oy, HUDHAligns_e h,
                               HUDVAligns_e v) const;

    // Colour setters; `recursive` applies the change to the whole subtree below as well.
    void SetColor(const BUVector4& colour, bool recursive) const;
    void SetColor(const RGBA& colour, bool recursive) const;
    // Red, green and blue of every corner; each corner keeps its alpha.
    void SetRGB(const BUVector4& colour, bool recursive) const;
    void SetRGB(const RGBA& colour, bool recursive) const;
    // Alpha (clamped to 0..1) of every corner; each corner keeps its red, green and blue.
    void SetAlpha(float alpha, bool recursive) const;
    float GetAlpha() const;
    BUVector4 GetColor() const;
    void SetColors(const BUVector4 colours[4]) const;
    void GetColors(BUVector4 colours[4]) const;

    void SetTexture(ResourceHandle texture) const;
    void ClearTexture() const { SetTexture(0xFFFFFFFFu); }
    void SetMaskCoords(const BUVector2 coords[4]) const;

    void Set3DObject(GameObjHandle object) const;
    GameObjHandle Get3DObject() const;
    void Set3DObjectScale(float scale) const;
    void Set3DObjectAlpha(float alpha) const;

    void SetRotation(float radians) const;

    void SetText(StringHandle text, ...) const;
    void SetVAText(StringHandle text, va_list args) const;
    void SetString(const char16_t* text, uint32_t length) const;
    void ClearText() const;
    void SetSubtitleText(StringHandle text, uint32_t column) const;
    void SetTextStyle(ResourceHandle style) const;
    ResourceHandle GetTextStyle() const;
    float GetStringWidth(const char16_t* text) const;
    void SetAlternateTextColor(uint32_t index, const RGBA& colour) const;
    void SetTextAlign(HUDHAligns_e h, HUDVAligns_e v) const;
    // The localised text upper-cased; text too long for the 1,024-character buffer is not shown.
    void SetTextUppercase(StringHandle text, ...) const;
    void SetVATextUppercase(StringHandle text, va_list args) const;
    // Shrinks the current text until it fits in `lines` lines (it never grows past the style).
    void FitCurrentText(uint32_t lines) const;
    void FitText(StringHandle text, ...) const;
    void FitString(const char16_t* text, uint32_t length) const;
    void FitTextUppercase(StringHandle text, ...) const;
    // The date and time formats' strings (three numbers; hours, two-digit minutes and a suffix).
    static constexpr uint32_t kDateFormatCRC = 0x70E989E0u, kTimeFormatCRC = 0xDDE9B18Cu;
    void SetFormattedDate(uint32_t a, uint32_t b, uint32_t c) const;
    void SetFormattedTime(uint32_t hours, uint32_t minutes) const;
    void SetFormattedNumber(uint32_t n) const;

    // The arguments SetFormattedTime passes with the time format: hours and the suffix for the
    // active language (a 12-hour clock with " a.m."/" p.m." or "AM"/"PM", else 24 hours and "").
    static void TimeArgs(uint32_t language, uint32_t hours, uint32_t* shownHours, const char** suffix);
    // Which of the four number formats (0..3) and its up to four groups.
    static uint32_t NumberGroups(uint32_t n, uint32_t groups[4]);
    // The string of that CRC in the loaded tables; -1 (and one `gamehud` line per CRC,
    // "missing string crc:XXXXXXXX") when no table holds it. A CRC of -1 asks for nothing.
    static StringHandle FindString(uint32_t crc);
    // Called with each string CRC a class can look up (for checks of the game's string tables).
    using StringVisitor = void (*)(uint32_t crc, void* user);

private:
    // Reads the rectangle, lets `fn` change it and writes it back.
    template <class Fn>
    void EditRect(const Fn& fn) const;

    HUDWndHandle mhWnd;
};
static_assert(sizeof(HUD) == sizeof(HUDWndHandle), "a HUD is its handle");

namespace HUDUtil {
void SetVisible(HUDWndHandle wnd, bool visible);
// Alpha (clamped to 0..1) of the four corner colours; red, green and blue stay.
void SetWndAlpha(HUDWndHandle wnd, float alpha);
// Places the window so that its aligned point is at (x, y); the size stays.
void SetPos(HUDWndHandle wnd, float x, float y, HUDHAligns_e h, HUDVAligns_e v);
// Target (parent x + ox + rx x parent width, parent y + oy + ry x parent height), aligned.
void SetPosRelative(HUDWndHandle wnd, HUDWndHandle parent, float rx, float ry, float ox, float oy, HUDHAligns_e h,
                    HUDVAligns_e v);
// The window's size multiplied by that of every ancestor: its size in screen units.
BUVector2 GetHUDScreenSize(HUDWndHandle wnd);
// The window and every window below it get the alpha by kind (text: corners and alternate
// colours; 3D: the object's opacity; others: corners).
void SetWindowAlphaRecursive(HUDWndHandle wnd, float alpha);
HUDWndHandle CopyWnd(HUDWndHandle source, HUDWndHandle parent);

using RecursionCallback = bool (*)(HUDWndHandle wnd, void* context);
// Pre-order walk of the window and its descendants (and, with `siblings`, the following
// siblings); a callback answering false stops the walk, which then answers false.
bool HUDUtilRecursionHelper(RecursionCallback callback, bool siblings, HUDWndHandle wnd, void* context);
bool SetWindowAlphaCallback(HUDWndHandle wnd, void* alpha);
}  // namespace HUDUtil
