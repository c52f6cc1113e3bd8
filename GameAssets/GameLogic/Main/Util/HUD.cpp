// The HUD window wrapper and HUDUtil.
#include "GameAssets/GameLogic/Main/Util/HUD.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "Platform/Os/Log.h"

namespace {


// Gives game code a light wrapper around a window handle, plus free functions that work on bare
// handles. Wrapper methods forward to the engine's HUD interface and, when it is missing, do
// nothing or return a neutral value. Partial changes to a rectangle, corner colours or parameters
// are made by reading the whole record, editing it and writing it back, so the untouched parts
// survive. Text goes from a string handle and arguments to the window, and the fitting variants
// then measure what the window holds. Format string handles and the set of reported missing
// strings are kept in function statics.
float Clamp01(float a) { return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a); }

void GetCorners(HUDWndHandle w, BUVector4 c[4]) {
    // Cleared first so that callers read transparent black, not garbage, when there is no
    // interface.
    for (int i = 0; i < 4; ++i) c[i] = BUVector4(0.0f, 0.0f, 0.0f, 0.0f);
    if (gpAPIHUD != nullptr) gpAPIHUD->WndGetColors(w, c[0], c[1], c[2], c[3]);
}
void SetCorners(HUDWndHandle w, const BUVector4 c[4]) {
    if (gpAPIHUD != nullptr) gpAPIHUD->WndSetColors(w, c[0], c[1], c[2], c[3]);
}

BUVector4 ToColour(const RGBA& c) {
    // Maps bytes 0..255 to 0..1, so 255 becomes exactly 1.0 and 51 becomes 0.2.
    return BUVector4(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}

// Applies `fn` to the window and, with `recursive`, to every window below it, depth first.
template <class Fn>
void ForSubtree(HUDWndHandle w, bool recursive, const Fn& fn) {
    // The window is handled before its children, and its own siblings are never visited. The next
    // sibling is fetched after the callback has run, so `fn` must not destroy or move windows.
    fn(w);
    if (!recursive || gpAPIHUD == nullptr) return;
    for (HUDWndHandle c = gpAPIHUD->WndGetChild(w); c != kInvalidHUDWndHandle; c = gpAPIHUD->WndGetSibling(c)) {
        ForSubtree(c, true, fn);
    }
}

// Format strings looked up once, on first use.
StringHandle LazyString(StringHandle* cache, uint32_t crc) {
    // A failed lookup leaves the cache invalid, so the next call tries again instead of keeping
    // the failure.
    if (*cache == kInvalidStringHandle && gpAPIHUD != nullptr) *cache = gpAPIHUD->FindStringFromCRC(crc);
    return *cache;
}

// Indexed by the result of NumberGroups, which is the number of groups after the first.
constexpr uint32_t kNumberFormatCRCs[4] = {0x3C21CE29u, 0x77626464u, 0xD1350E69u, 0x42CDFAAFu};
// In characters, terminator included. It sizes both the uppercase buffer and the one used for
// fitting.
constexpr uint32_t kUppercaseCapacity = 1024;
// Window flags that make the text attribute use its own alignment.
constexpr uint32_t kTextAlignFlags = 0x30000u;

}  // namespace

void HUD::Init(uint32_t crc) {
    // Only looks up an existing window; an unknown CRC leaves whatever handle the engine returns
    // for a failed search.
    mhWnd = gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(crc) : kInvalidHUDWndHandle;
}

void HUD::Create(HUDWndTypes_e type, uint32_t priority) { Create(type, FromHandle(kHUDWnd_UpperRoot), priority); }

void HUD::Create(HUDWndTypes_e type, const HUD& parent, uint32_t priority) {
    // Replaces the held handle without destroying the window it named, so call Destroy first if
    // that window is no longer wanted.
    mhWnd = gpAPIHUD != nullptr ? gpAPIHUD->CreateWnd(type, parent.mhWnd, priority) : kInvalidHUDWndHandle;
}

void HUD::CreateCopy(uint32_t crc) { CreateCopyInParent(crc, FromHandle(kHUDWnd_UpperRoot)); }

void HUD::CreateCopyInParent(uint32_t crc, const HUD& parent) {
    // Cleared before the checks so that each early return leaves the wrapper invalid rather than
    // still naming its earlier window.
    mhWnd = kInvalidHUDWndHandle;
    if (gpAPIHUD == nullptr) return;
    const HUDWndHandle source = gpAPIHUD->FindHUDWndFromCRC(crc);
    if (source == kInvalidHUDWndHandle) return;
    mhWnd = HUDUtil::CopyWnd(source, parent.mhWnd);
}

void HUD::Destroy() {
    if (mhWnd != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->DestroyWnd(mhWnd);
    // Forgetting the handle makes a second Destroy harmless. Other wrappers holding the same
    // handle are not updated.
    mhWnd = kInvalidHUDWndHandle;
}

void HUD::SetParent(const HUD& parent) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->WndSetParent(mhWnd, parent.mhWnd);
}
void HUD::ClearParent() const {
    if (gpAPIHUD != nullptr) gpAPIHUD->WndLeaveParent(mhWnd);
}
uint32_t HUD::GetPriority() const { return gpAPIHUD != nullptr ? gpAPIHUD->WndGetPriority(mhWnd) : 0xFFFFFFFFu; }

void HUD::SetVisible(bool visible) const { HUDUtil::SetVisible(mhWnd, visible); }
bool HUD::IsVisible() const {
    // Tests the window's own flag only; a hidden parent is not taken into account.
    return gpAPIHUD != nullptr && (gpAPIHUD->WndGetFlags(mhWnd) & kHUDWndFlag_Visible) != 0;
}
void HUD::SetFlag(uint32_t bits) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->WndAddFlags(mhWnd, bits);
}
void HUD::ClearFlag(uint32_t bits) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->WndRemoveFlags(mhWnd, bits);
}

void HUD::SetSizeAndPos(const BURect& rect) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->WndSetPos(mhWnd, rect);
}
BURect HUD::GetSizeAndPos() const {
    BURect r(0.0f, 0.0f, 0.0f, 0.0f);
    if (gpAPIHUD != nullptr) gpAPIHUD->WndGetPos(mhWnd, r);
    return r;
}
template <class Fn>
void HUD::EditRect(const Fn& fn) const {
    // Reads the full rectangle, lets `fn` change some members and writes it all back, which is how
    // SetPosX keeps y, width and height.
    BURect r = GetSizeAndPos();
    fn(r);
    SetSizeAndPos(r);
}
void HUD::SetPos(const BUVector2& pos) const {
    EditRect([&pos](BURect& r) {
        r.x = pos.x;
        r.y = pos.y;
    });
}
void HUD::SetPosX(float x) const {
    EditRect([x](BURect& r) { r.x = x; });
}
void HUD::SetPosY(float y) const {
    EditRect([y](BURect& r) { r.y = y; });
}
void HUD::SetSize(float width, float height) const {
    EditRect([width, height](BURect& r) {
        r.width = width;
        r.height = height;
    });
}
void HUD::SetWidth(float width) const {
    EditRect([width](BURect& r) { r.width = width; });
}
void HUD::SetHeight(float height) const {
    EditRect([height](BURect& r) { r.height = height; });
}
BUVector2 HUD::GetPos() const {
    const BURect r = GetSizeAndPos();
    return BUVector2(r.x, r.y);
}
BUVector2 HUD::GetSize() const {
    const BURect r = GetSizeAndPos();
    return BUVector2(r.width, r.height);
}
void HUD::CenterInParent() const {
    const HUDWndHandle parent = gpAPIHUD != nullptr ? gpAPIHUD->GetParent(mhWnd) : kInvalidHUDWndHandle;
    // Anchors at half the parent's size and then aligns by the window's own centre. The position
    // is computed once, so it must be called again after either size changes.
    HUDUtil::SetPosRelative(mhWnd, parent, 0.5f, 0.5f, 0.0f, 0.0f, kHUDHAlign_Centre, kHUDVAlign_Centre);
}
void HUD::SetSizeAndPosRelative(const HUD& parent, float rx, float ry, float ox, float oy, HUDHAligns_e h,
                                HUDVAligns_e v) const {
    HUDUtil::SetPosRelative(mhWnd, parent.mhWnd, rx, ry, ox, oy, h, v);
}

void HUD::SetColor(const BUVector4& colour, bool recursive) const {
    // Overwrites alpha as well as colour at all four corners; SetRGB is the variant that leaves
    // alpha alone.
    ForSubtree(mhWnd, recursive, [&colour](HUDWndHandle w) {
        const BUVector4 c[4] = {colour, colour, colour, colour};
        SetCorners(w, c);
    });
}
void HUD::SetColor(const RGBA& colour, bool recursive) const { SetColor(ToColour(colour), recursive); }
void HUD::SetRGB(const BUVector4& colour, bool recursive) const {
    ForSubtree(mhWnd, recursive, [&colour](HUDWndHandle w) {
        BUVector4 c[4];
        GetCorners(w, c);
        // Each corner keeps its own alpha, so a fade across the window survives a change of tint.
        for (BUVector4& corner : c) corner = BUVector4(colour.x, colour.y, colour.z, corner.w);
        SetCorners(w, c);
    });
}
void HUD::SetRGB(const RGBA& colour, bool recursive) const { SetRGB(ToColour(colour), recursive); }
void HUD::SetAlpha(float alpha, bool recursive) const {
    // Changes corner colours only. HUDUtil::SetWindowAlphaRecursive also covers alternate text
    // colours and the opacity of 3D objects.
    ForSubtree(mhWnd, recursive, [alpha](HUDWndHandle w) { HUDUtil::SetWndAlpha(w, alpha); });
}
float HUD::GetAlpha() const { return GetColor().w; }
BUVector4 HUD::GetColor() const {
    BUVector4 c[4];
    GetCorners(mhWnd, c);
    // The first corner stands for the whole window, so a gradient needs GetColors.
    return c[0];
}
void HUD::SetColors(const BUVector4 colours[4]) const { SetCorners(mhWnd, colours); }
void HUD::GetColors(BUVector4 colours[4]) const { GetCorners(mhWnd, colours); }

void HUD::SetTexture(ResourceHandle texture) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->Wnd2DSetTexture(mhWnd, texture, false);
}
void HUD::SetMaskCoords(const BUVector2 coords[4]) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->Wnd2DSetUVs(mhWnd, coords[0], coords[1], coords[2], coords[3], true);
}

void HUD::Set3DObject(GameObjHandle object) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->Wnd3DSetObj(mhWnd, object, nullptr);
}
GameObjHandle HUD::Get3DObject() const {
    return gpAPIHUD != nullptr ? gpAPIHUD->Wnd3DGetObj(mhWnd) : kInvalidGameObjHandle;
}
void HUD::Set3DObjectScale(float scale) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->Wnd3DSetScaling(mhWnd, scale);
}
void HUD::Set3DObjectAlpha(float alpha) const {
    const GameObjHandle object = Get3DObject();
    // Fades the shown object and its children, not the window, so the change is seen wherever else
    // that object is displayed.
    if (object != kInvalidGameObjHandle) GOUtil::SetObjectOpacityRecursive(object, alpha);
}

void HUD::SetRotation(float radians) const {
    if (gpAPIHUD == nullptr) return;
    HUDWndParam param;
    // Without the current record there is nothing to edit, and writing a fresh one would reset the
    // window's other parameters.
    if (!gpAPIHUD->WndGetParam(mhWnd, &param, nullptr, nullptr, nullptr)) return;
    param.fRotation = radians;
    gpAPIHUD->WndSetParam(mhWnd, &param, nullptr, nullptr, nullptr);
}

void HUD::SetText(StringHandle text, ...) const {
    va_list args;
    va_start(args, text);
    // This function owns the argument list and ends it. SetVAText may consume it, so it must not
    // be read again afterwards.
    SetVAText(text, args);
    va_end(args);
}
void HUD::SetVAText(StringHandle text, va_list args) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->TextWndSetTextVA(mhWnd, text, args);
}
void HUD::SetString(const char16_t* text, uint32_t length) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->TextWndSetFormatedString(mhWnd, text, length);
}
void HUD::ClearText() const { SetString(u"", 0); }
void HUD::SetSubtitleText(StringHandle text, uint32_t column) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->SubTitleWndSetText(mhWnd, text, column);
}
void HUD::SetTextStyle(ResourceHandle style) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->TextWndSetStyle(mhWnd, style);
}
ResourceHandle HUD::GetTextStyle() const {
    return gpAPIHUD != nullptr ? gpAPIHUD->TextWndGetStyle(mhWnd) : 0xFFFFFFFFu;
}
float HUD::GetStringWidth(const char16_t* text) const {
    return gpAPIHUD != nullptr ? gpAPIHUD->TextWndGetStringWidth(mhWnd, text) : 0.0f;
}
void HUD::SetAlternateTextColor(uint32_t index, const RGBA& colour) const {
    if (gpAPIHUD != nullptr) gpAPIHUD->TextWndSetAlternateColor(mhWnd, index, ToColour(colour));
}
void HUD::SetTextAlign(HUDHAligns_e h, HUDVAligns_e v) const {
    if (gpAPIHUD == nullptr) return;
    bool hasText = false;
    // Only text windows carry the record edited below; others are left unchanged.
    if (!gpAPIHUD->WndExists(mhWnd, nullptr, nullptr, &hasText) || !hasText) return;
    HUDTextWndParam text;
    if (!gpAPIHUD->WndGetParam(mhWnd, nullptr, nullptr, nullptr, &text)) return;
    text.uiHAlign = h;
    text.uiVAlign = v;
    gpAPIHUD->WndSetParam(mhWnd, nullptr, nullptr, nullptr, &text);
    // Without these flags the alignment just stored would not be used.
    gpAPIHUD->WndAddFlags(mhWnd, kTextAlignFlags);
}

void HUD::SetTextUppercase(StringHandle text, ...) const {
    va_list args;
    va_start(args, text);
    SetVATextUppercase(text, args);
    va_end(args);
}
void HUD::SetVATextUppercase(StringHandle text, va_list args) const {
    if (gpAPIString == nullptr) return;
    char16_t buffer[kUppercaseCapacity];
    buffer[0] = 0;
    // Formats before changing case, so text inserted through the arguments is uppercased too.
    const uint32_t length = gpAPIString->VFormatWString(buffer, kUppercaseCapacity, text, args);
    // A result that fills the buffer is dropped and the window keeps its previous text. The check
    // also keeps the write of the terminator in range: 1022 is the longest length accepted.
    if (length >= kUppercaseCapacity - 1) return;
    buffer[length] = 0;
    gpAPIString->WStrUpper(buffer);
    SetString(buffer, length);
}

void HUD::FitCurrentText(uint32_t lines) const {
    if (gpAPIHUD == nullptr) return;
    BUVector2 styleScale(0.0f, 0.0f);
    gpAPIHUD->TextStyleGetScale(gpAPIHUD->TextWndGetStyle(mhWnd), styleScale);
    char16_t current[kUppercaseCapacity];
    current[0] = 0;
    // Reads the text back from the window, so fitting works the same whether it was set from a
    // handle or from characters.
    gpAPIHUD->TextWndGetFormatedString(mhWnd, current, kUppercaseCapacity);
    const float best = gpAPIHUD->TextWndGetBestScaleToFit(mhWnd, current, 0.01f, styleScale.x, 1.0f, 1.0f, lines);
    // Writes 0 when the style's own scale already fits, otherwise the smaller scale found. With a
    // style scale of 0.8, a best of 0.8 writes 0 and a best of 0.5 writes 0.5.
    gpAPIHUD->TextWndSetScale(mhWnd, styleScale.x <= best ? 0.0f : best);
}
void HUD::FitText(StringHandle text, ...) const {
    va_list args;
    va_start(args, text);
    // The text has to be set before fitting, because FitCurrentText measures what the window
    // currently holds.
    SetVAText(text, args);
    va_end(args);
    FitCurrentText(1);
}
void HUD::FitString(const char16_t* text, uint32_t length) const {
    SetString(text, length);
    FitCurrentText(1);
}
void HUD::FitTextUppercase(StringHandle text, ...) const {
    va_list args;
    va_start(args, text);
    SetVATextUppercase(text, args);
    va_end(args);
    // If the uppercase text was too long to be set, this fits the text that was there before.
    FitCurrentText(1);
}

void HUD::SetFormattedDate(uint32_t a, uint32_t b, uint32_t c) const {
    static StringHandle format = kInvalidStringHandle;
    const StringHandle s = LazyString(&format, kDateFormatCRC);
    const uint32_t language = gpAPIEngine != nullptr ? gpAPIEngine->GetActiveLanguage() : 0;
    if (language == kLanguage_English) {
        // English swaps the first two values: (1, 2, 3) is passed to the format as 2, 1, 3.
        SetText(s, b, a, c);
    } else {
        SetText(s, a, b, c);
    }
}

void HUD::TimeArgs(uint32_t language, uint32_t hours, uint32_t* shownHours, const char** suffix) {
    *shownHours = hours;
    *suffix = "";
    // These two languages use a 12-hour clock and differ only in the suffix: hour 15 becomes 3
    // with " p.m." in English and 3 with "PM" in the other. Further languages keep the hour as
    // given.
    if (language == kLanguage_English || language == 14) {
        *shownHours = hours % 12;
        const bool morning = hours < 12;
        if (language == kLanguage_English) {
            *suffix = morning ? " a.m." : " p.m.";
        } else {
            *suffix = morning ? "AM" : "PM";
        }
    }
}

void HUD::SetFormattedTime(uint32_t hours, uint32_t minutes) const {
    static StringHandle format = kInvalidStringHandle;
    const StringHandle s = LazyString(&format, kTimeFormatCRC);
    const uint32_t language = gpAPIEngine != nullptr ? gpAPIEngine->GetActiveLanguage() : 0;
    uint32_t shown = 0;
    const char* suffix = "";
    TimeArgs(language, hours, &shown, &suffix);
    // The suffix points to a string literal, so it stays valid while the text is formatted.
    SetText(s, shown, minutes, suffix);
}

uint32_t HUD::NumberGroups(uint32_t n, uint32_t groups[4]) {
    // Splits into thousands groups, highest first, and returns the index of the last one written;
    // later entries are left untouched. 1234567 gives 1, 234, 567 and returns 2. 1005 gives 1 and
    // 5, so any zero padding must come from the format string.
    if (n < 1000u) {
        groups[0] = n;
        return 0;
    }
    if (n < 1000000u) {
        groups[0] = n / 1000u;
        groups[1] = n % 1000u;
        return 1;
    }
    if (n < 1000000000u) {
        groups[0] = n / 1000000u;
        groups[1] = n / 1000u % 1000u;
        groups[2] = n % 1000u;
        return 2;
    }
    // Four groups are enough for any 32-bit value: the largest splits into 4, 294, 967, 295.
    groups[0] = n / 1000000000u;
    groups[1] = n / 1000000u % 1000u;
    groups[2] = n / 1000u % 1000u;
    groups[3] = n % 1000u;
    return 3;
}

void HUD::SetFormattedNumber(uint32_t n) const {
    static StringHandle formats[4] = {kInvalidStringHandle, kInvalidStringHandle, kInvalidStringHandle,
                                      kInvalidStringHandle};
    // Zeroed because all four are passed on below, including those NumberGroups does not write.
    // The format for `which` decides how many are shown.
    uint32_t g[4] = {};
    const uint32_t which = NumberGroups(n, g);
    const StringHandle s = LazyString(&formats[which], kNumberFormatCRCs[which]);
    SetText(s, g[0], g[1], g[2], g[3]);
}

namespace HUDUtil {

void SetVisible(HUDWndHandle wnd, bool visible) {
    if (gpAPIHUD == nullptr) return;
    if (visible) {
        gpAPIHUD->WndAddFlags(wnd, kHUDWndFlag_Visible);
    } else {
        gpAPIHUD->WndRemoveFlags(wnd, kHUDWndFlag_Visible);
    }
}

void SetWndAlpha(HUDWndHandle wnd, float alpha) {
    // Clamped once here, so callers may pass a fade value that overshoots 0 or 1.
    const float a = Clamp01(alpha);
    BUVector4 c[4];
    GetCorners(wnd, c);
    for (BUVector4& corner : c) corner.w = a;
    SetCorners(wnd, c);
}

void SetPos(HUDWndHandle wnd, float x, float y, HUDHAligns_e h, HUDVAligns_e v) {
    if (gpAPIHUD == nullptr) return;
    BURect r(0.0f, 0.0f, 0.0f, 0.0f);
    // The current size is needed to turn the anchor point into the top left corner.
    gpAPIHUD->WndGetPos(wnd, r);
    // Shifts left by half or all of the width. With x = 100 and a width of 40, centre gives 80,
    // right gives 60 and any other value gives 100.
    r.x = x - (h == kHUDHAlign_Centre ? r.width * 0.5f : (h == kHUDHAlign_Right ? r.width : 0.0f));
    r.y = y - (v == kHUDVAlign_Centre ? r.height * 0.5f : (v == kHUDVAlign_Bottom ? r.height : 0.0f));
    gpAPIHUD->WndSetPos(wnd, r);
}

void SetPosRelative(HUDWndHandle wnd, HUDWndHandle parent, float rx, float ry, float ox, float oy, HUDHAligns_e h,
                    HUDVAligns_e v) {
    if (gpAPIHUD == nullptr) return;
    BURect p(0.0f, 0.0f, 0.0f, 0.0f);
    gpAPIHUD->WndGetPos(parent, p);
    // The anchor is the parent's position plus the offset plus a fraction of the parent's size. A
    // parent at x 10 with width 200, rx 0.5 and ox 5 gives 10 + 5 + 100 = 115, which SetPos then
    // aligns.
    SetPos(wnd, p.x + ox + rx * p.width, p.y + oy + ry * p.height, h, v);
}

BUVector2 GetHUDScreenSize(HUDWndHandle wnd) {
    BUVector2 size(1.0f, 1.0f);
    if (gpAPIHUD == nullptr) return BUVector2(0.0f, 0.0f);
    // A window tree is never deeper than this; the bound only guards against a cycle.
    for (uint32_t depth = 0; wnd != kInvalidHUDWndHandle && depth < 256; ++depth) {
        BURect r(0.0f, 0.0f, 0.0f, 0.0f);
        gpAPIHUD->WndGetPos(wnd, r);
        // Multiplies the window's size by that of each ancestor, so a width of 0.5 inside a parent
        // of 0.5 under a root of 1 gives 0.25. An invalid handle never enters the loop and yields
        // (1, 1).
        size.x *= r.width;
        size.y *= r.height;
        wnd = gpAPIHUD->GetParent(wnd);
    }
    return size;
}

bool SetWindowAlphaCallback(HUDWndHandle wnd, void* context) {
    const float a = *static_cast<const float*>(context);
    bool has3D = false, hasText = false;
    // A window that no longer exists still returns true, because false would end the walk for all
    // the others.
    if (gpAPIHUD == nullptr || !gpAPIHUD->WndExists(wnd, nullptr, &has3D, &hasText)) return true;
    // Tested before the 3D case, so a window reporting both is treated as text.
    if (hasText) {
        SetWndAlpha(wnd, a);
        // Alternate colours are stored apart from the corner colours and would stay opaque during
        // a fade if they were skipped.
        for (uint32_t i = 0; i < 4; ++i) {
            BUVector4 c(0.0f, 0.0f, 0.0f, 0.0f);
            gpAPIHUD->TextWndGetAlternateColor(wnd, i, c);
            c.w = Clamp01(a);
            gpAPIHUD->TextWndSetAlternateColor(wnd, i, c);
        }
    } else if (has3D) {
        const GameObjHandle object = gpAPIHUD->Wnd3DGetObj(wnd);
        if (object != kInvalidGameObjHandle) GOUtil::SetObjectOpacityRecursive(object, a);
    } else {
        SetWndAlpha(wnd, a);
    }
    return true;
}

bool HUDUtilRecursionHelper(RecursionCallback callback, bool siblings, HUDWndHandle wnd, void* context) {
    // Parent first, then its children. The first false from the callback ends the whole walk, and
    // each level passes it up.
    if (!callback(wnd, context)) return false;
    if (gpAPIHUD == nullptr) return true;
    const HUDWndHandle child = gpAPIHUD->WndGetChild(wnd);
    // Siblings are switched on for the first child, so that one call covers the whole row of
    // children.
    if (child != kInvalidHUDWndHandle && !HUDUtilRecursionHelper(callback, true, child, context)) return false;
    if (siblings) {
        for (HUDWndHandle s = gpAPIHUD->WndGetSibling(wnd); s != kInvalidHUDWndHandle; s = gpAPIHUD->WndGetSibling(s)) {
            // Siblings are switched off here because this loop already visits them all. For
            // children A, B, C, passing true would have B visit C and then the loop visit C again.
            if (!HUDUtilRecursionHelper(callback, false, s, context)) return false;
        }
    }
    return true;
}

void SetWindowAlphaRecursive(HUDWndHandle wnd, float alpha) {
    // Starts with siblings off, so windows beside `wnd` keep their alpha. The walk finishes before
    // returning, which keeps the pointer to the local parameter valid.
    HUDUtilRecursionHelper(&SetWindowAlphaCallback, false, wnd, &alpha);
}

HUDWndHandle CopyWnd(HUDWndHandle source, HUDWndHandle parent) {
    if (gpAPIHUD == nullptr) return kInvalidHUDWndHandle;
    const HUDWndHandle copy = gpAPIHUD->CopyWnd(source);
    gpAPIHUD->WndSetParent(copy, parent);
    return copy;
}

}  // namespace HUDUtil

StringHandle HUD::FindString(uint32_t crc) {
    // The invalid handle's value doubles as a CRC meaning no string, so it is answered without a
    // lookup or a log entry.
    if (crc == kInvalidStringHandle || gpAPIHUD == nullptr) return kInvalidStringHandle;
    const StringHandle h = gpAPIHUD->FindStringFromCRC(crc);
    // Found strings return before the lock, so only missing ones pay for it.
    if (h != kInvalidStringHandle) return h;
    static std::mutex sLock;
    static std::unordered_set<uint32_t> sReported;
    std::lock_guard<std::mutex> lock(sLock);
    // The insertion succeeds only the first time a CRC is seen, so a string requested each frame
    // is logged once. The lock guards the shared set against concurrent callers.
    if (sReported.insert(crc).second) VK_LOG("gamehud", "missing string crc:%08X", crc);
    return kInvalidStringHandle;
}
