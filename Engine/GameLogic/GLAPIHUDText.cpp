// Facade table APIHUD, the text and parameter-record entries: margins, alternate colours,
// lines to print, best fitting scale, styles, subtitles and the window's parameter records
// (current and deprecated forms).
#include <cstring>

#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIScratch.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Os/Log.h"

namespace glapi_hudtext {

// The text attribute's alternate colours.
constexpr uint32_t kAltColours = 4;
// Window flags the framework owns: a record applied to a window leaves them as they are.
constexpr uint32_t kFrameworkFlags = HUDWindow::kFlag_Visible | HUDWindow::kFlag_RunTime | HUDWindow::kFlag_Active |
                                     HUDWindow::kFlag_LoadedAtLoad | HUDWindow::kFlag_Root;

// Null when there is no HUD manager yet or the handle resolves to no window. The entries below
// test the result before they use it.
HUDWindow* Window(HUDWndHandle w) {
    HUDMgrBC* m = GetHUDMgr();
    return m != nullptr ? m->GetWin(w) : nullptr;
}

// The window whose attributes stand in when another window lacks its own; null without a manager.
HUDWindow* DefaultWindow() {
    HUDMgrBC* m = GetHUDMgr();
    return m != nullptr ? m->GetDefaultWindow() : nullptr;
}

// For reading only: the pointer may belong to the default window, so a write through it would
// change what other windows without a text attribute report. The setters call CreateTextAttribute
// on the window itself instead. w must not be null.
HUDTextWindow* TextOf(HUDWindow* w) {
    if (w->pTextAttr != nullptr) return w->pTextAttr;
    HUDWindow* d = DefaultWindow();
    return d != nullptr ? d->pTextAttr : nullptr;
}

// Same fallback as TextOf, for the 2D attribute; the result may be the default window's, so only
// Fill2D reads through it.
HUD2DWindow* TwoDOf(HUDWindow* w) {
    if (w->p2DAttr != nullptr) return w->p2DAttr;
    HUDWindow* d = DefaultWindow();
    return d != nullptr ? d->p2DAttr : nullptr;
}

// Same fallback for the 3D attribute; null when neither the window nor the default window has one.
HUD3DWindow* ThreeDOf(HUDWindow* w) {
    if (w->p3DAttr != nullptr) return w->p3DAttr;
    HUDWindow* d = DefaultWindow();
    return d != nullptr ? d->p3DAttr : nullptr;
}

// Marks the window and its string as changed, then the string of each direct child. The loop
// itself does not descend to grandchildren.
void TextChanged(HUDWindow& w) {
    w.bChanged = true;
    w.SetStringChanged(true);
    for (HUDWindow* c = w.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) c->SetStringChanged(true);
}

// 255 from 0.99999 up, else floor(c * 256) (0 below 0); read back as v / 255.
float Quantised(float c) {
    uint32_t v;
    // The negated test also sends NaN to 0, where converting it to an integer would be undefined.
    if (!(c > 0.0f)) v = 0;
    else if (c >= 0.99999f) v = 255;
    else v = uint32_t(c * 256.0f) > 255u ? 255u : uint32_t(c * 256.0f);
    // The divisor is 255 although the scale is 256: 0.5 gives 128, read back as 128/255, about
    // 0.50196. Quantising that again gives 128.5, floored to 128, so a value that went through
    // here once does not drift on later passes.
    return float(v) / 255.0f;
}

// A text style resource by handle with a reference taken (null when the handle names none).
RZTextStyle* TakeStyle(ResourceHandle h) {
    // Handle -1 is refused before the lookup, and no reference is taken on this path.
    if (gpResourceMgrPtr == nullptr || h == 0xFFFFFFFFu) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(h);
    if (r == nullptr) return nullptr;
    // The type must be checked before the static_cast below, since a handle can name a resource of
    // another kind. The lookup's reference is given back in that case, because the caller sees
    // only null and could not release it.
    if (r->GetType() != kRes_TextStyle) {
        r->Release();
        return nullptr;
    }
    // The reference passes to the caller, who must release it once.
    return static_cast<RZTextStyle*>(r);
}

// Runs fn only when the handle names a text style, so getters built on it leave their output
// untouched otherwise. The reference lasts just for the call: fn must copy what it needs and keep
// no pointer into the style.
template <class Fn>
void WithStyle(ResourceHandle h, Fn&& fn) {
    if (RZTextStyle* s = TakeStyle(h)) {
        fn(*s);
        s->Release();
    }
}

// --- records <-> the window and its attributes ---

void FillBase(HUDWindow& w, HUDWndParam& r) {
    // Everything but the tag, the size and hHandle is overwritten, so those three keep whatever
    // the caller's record held.
    r.uiFlags = w.GetFlags();
    r.mAnchor.uiHorizontal = w.mParams.auiAnchor[0];
    r.mAnchor.uiVertical = w.mParams.auiAnchor[1];
    std::memcpy(r.afPosition, w.mParams.afPosition, sizeof(r.afPosition));
    std::memcpy(r.afClip, w.mParams.afClip, sizeof(r.afClip));
    // A window without a parent reports the invalid handle.
    r.hParent = w.GetParent() != nullptr ? w.GetParent()->GetHandle() : kInvalidHUDWndHandle;
    r.uiPriority = w.mParams.uiPriority;
    std::memcpy(r.afColours, w.mParams.afColours, sizeof(r.afColours));
    r.fRotation = w.mParams.fRotation;
    std::memcpy(r.afPivot, w.mParams.afPivot, sizeof(r.afPivot));
    // The record's parallax is the window's fDepth; ApplyBase maps it back the same way.
    r.fParallax = w.mParams.fDepth;
}

// Writes the record into the window's parameters and marks what must be rebuilt. hHandle and
// hParent are ignored, so a record cannot move a window to another parent.
void ApplyBase(HUDWindow& w, const HUDWndParam& r) {
    // Framework bits come from the window, all others from the record: a record with 0x12 on a
    // window holding 0x81 gives 0x93.
    const uint32_t flags = (r.uiFlags & ~kFrameworkFlags) | (w.GetFlags() & kFrameworkFlags);
    // Clearing the complement and then setting the rest makes the window's flags equal to the
    // merged value. Framework bits already match it, so neither call alters them.
    w.ClearFlags(~flags);
    w.SetFlags(flags);
    // The stored parameters keep their own framework bits, which are taken from mParams and not
    // from the live flags.
    w.mParams.uiFlags = (w.mParams.uiFlags & kFrameworkFlags) | (flags & ~kFrameworkFlags);
    w.mParams.auiAnchor[0] = r.mAnchor.uiHorizontal;
    w.mParams.auiAnchor[1] = r.mAnchor.uiVertical;
    // Must be computed before the copy below, after which both sides would be equal. Only width
    // and height count: a pure move needs no new text layout.
    const bool resized = w.mParams.afPosition[2] != r.afPosition[2] || w.mParams.afPosition[3] != r.afPosition[3];
    std::memcpy(w.mParams.afPosition, r.afPosition, sizeof(r.afPosition));
    std::memcpy(w.mParams.afClip, r.afClip, sizeof(r.afClip));
    std::memcpy(w.mParams.afColours, r.afColours, sizeof(r.afColours));
    w.mParams.fRotation = r.fRotation;
    std::memcpy(w.mParams.afPivot, r.afPivot, sizeof(r.afPivot));
    w.mParams.fDepth = r.fParallax;
    // Priority goes through SetPriority instead of a plain store, and only when it differs, so
    // applying an unchanged record does not trigger it.
    if (w.mParams.uiPriority != r.uiPriority) w.SetPriority(r.uiPriority);
    // The colours were copied straight into the parameters, so the window has to be told about
    // them.
    w.SetColorDirty();
    // A new size also marks the strings of the window and its children; TextChanged sets bChanged
    // itself, hence the else.
    if (resized) TextChanged(w);
    else w.bChanged = true;
}

// Reports the default window's values when the window has no 2D attribute. False, with r
// untouched, when there is no attribute at all or it does not hand out its parameters.
bool Fill2D(HUDWindow& w, HUD2dWndParam& r) {
    HUD2DWindow* a = TwoDOf(&w);
    if (a == nullptr) return false;
    HUD2dWndLoadParam p = HUD2DWindow::DefaultParams();
    if (a->GetWndParams(&p) != 1) return false;
    r.hTexture = p.hTexture;
    // The record's second and third textures are the framework's mask and sprite; Apply2D must use
    // the same pairing.
    r.hSecond = p.hMask;
    r.hThird = p.hSprite;
    std::memcpy(r.afUVs, p.afTexCoords, sizeof(r.afUVs));
    std::memcpy(r.afSecondUVs, p.afMaskCoords, sizeof(r.afSecondUVs));
    r.ucWrap = p.bWrap ? 1 : 0;
    // Flag byte order: mirror horizontally, mirror vertically, then the same two for the mask.
    r.aucFlags[0] = p.bMirrorH ? 1 : 0;
    r.aucFlags[1] = p.bMirrorV ? 1 : 0;
    r.aucFlags[2] = p.bMaskMirrorH ? 1 : 0;
    r.aucFlags[3] = p.bMaskMirrorV ? 1 : 0;
    return true;
}

// The inverse of Fill2D, except that it works on the window's own attribute and asks for it to be
// created, so the default window is not written. False when creation fails or the parameters are
// refused.
bool Apply2D(HUDWindow& w, const HUD2dWndParam& r) {
    // Starting from the defaults gives a defined value to any parameter the record does not carry.
    HUD2dWndLoadParam p = HUD2DWindow::DefaultParams();
    p.hTexture = r.hTexture;
    p.hMask = r.hSecond;
    p.hSprite = r.hThird;
    std::memcpy(p.afTexCoords, r.afUVs, sizeof(r.afUVs));
    std::memcpy(p.afMaskCoords, r.afSecondUVs, sizeof(r.afSecondUVs));
    p.bWrap = r.ucWrap != 0;
    p.bMirrorH = r.aucFlags[0] != 0;
    p.bMirrorV = r.aucFlags[1] != 0;
    p.bMaskMirrorH = r.aucFlags[2] != 0;
    p.bMaskMirrorV = r.aucFlags[3] != 0;
    HUD2DWindow* a = w.Create2DAttribute();
    return a != nullptr && a->SetWndParams(&p) == 1;
}

// Like Fill2D, with the same fallback and the same failure cases, for the 3D attribute.
bool Fill3D(HUDWindow& w, HUD3dWndParam& r) {
    HUD3DWindow* a = ThreeDOf(&w);
    if (a == nullptr) return false;
    HUD3dWndLoadParam p = HUD3DWindow::DefaultParams();
    if (a->GetWndParams(&p) != 1) return false;
    r.hObject = p.hObject;
    std::memcpy(r.afScaling, p.afScaling, sizeof(r.afScaling));
    std::memcpy(r.afCentre, p.afCentre, sizeof(r.afCentre));
    r.fFactor = p.fFactor;
    r.fFieldOfView = p.fFieldOfView;
    return true;
}

// Creates the 3D attribute on the window itself, as Apply2D does for its kind.
bool Apply3D(HUDWindow& w, const HUD3dWndParam& r) {
    HUD3dWndLoadParam p = HUD3DWindow::DefaultParams();
    p.hObject = r.hObject;
    std::memcpy(p.afScaling, r.afScaling, sizeof(r.afScaling));
    std::memcpy(p.afCentre, r.afCentre, sizeof(r.afCentre));
    p.fFactor = r.fFactor;
    p.fFieldOfView = r.fFieldOfView;
    HUD3DWindow* a = w.Create3DAttribute();
    return a != nullptr && a->SetWndParams(&p) == 1;
}

// Copies the attribute's members directly, so the only failure is that neither the window nor the
// default window has a text attribute.
bool FillText(HUDWindow& w, HUDTextWndParam& r) {
    HUDTextWindow* t = TextOf(&w);
    if (t == nullptr) return false;
    r.hStyle = t->GetStyleHandle();
    std::memcpy(r.afMargins, t->mafMargins, sizeof(r.afMargins));
    r.hString = t->mhString;
    r.uiFitLines = t->muiFitLines;
    r.fMinScale = t->mfMinScale;
    r.fMaxScale = t->mfMaxScale;
    r.fMaxWidth = t->mfMaxWidth;
    r.fMaxHeight = t->mfMaxHeight;
    r.uiHAlign = t->muiAlignX;
    r.uiVAlign = t->muiAlignY;
    std::memcpy(r.afColour, t->mafColour, sizeof(r.afColour));
    return true;
}

// SetText does the work on the window; when it refuses, nothing is marked as changed here.
bool ApplyText(HUDWindow& w, const HUDTextWndParam& r) {
    HUDTextWndLoadParam p;
    p.hStyle = r.hStyle;
    std::memcpy(p.afMargins, r.afMargins, sizeof(p.afMargins));
    p.hString = r.hString;
    p.uiFitLines = r.uiFitLines;
    p.fMinScale = r.fMinScale;
    p.fMaxScale = r.fMaxScale;
    p.fMaxWidth = r.fMaxWidth;
    p.fMaxHeight = r.fMaxHeight;
    p.uiHAlign = r.uiHAlign;
    p.uiVAlign = r.uiVAlign;
    std::memcpy(p.afColour, r.afColour, sizeof(p.afColour));
    if (!w.SetText(p)) return false;
    TextChanged(w);
    return true;
}

// Body bytes of the deprecated record per kind, and the record size naming each.
constexpr uint32_t kHeadBytes = 12;
// 33 words are 132 bytes: the 144-byte window record less tag and size (8) and parallax (4).
constexpr uint32_t kGeneralBytes = HUDWndParam_Deprecated::kGeneralWords * 4;
// 12 + 132 = 144, the same for the three kinds.
constexpr uint32_t kBodyOffset = kHeadBytes + kGeneralBytes;
// The body lengths are the attribute records less tag and size: 92 - 8 = 84, 40 - 8 = 32 and 76 -
// 8 = 68. A field added to one of those records breaks the layout that BodyOut and BodyIn copy.
static_assert(kBodyOffset + 84 == HUDWndParam_Deprecated::kSize2D, "2D body");
static_assert(kBodyOffset + 32 == HUDWndParam_Deprecated::kSize3D, "3D body");
static_assert(kBodyOffset + 68 == HUDWndParam_Deprecated::kSizeText, "text body");

// The size word of a deprecated record; 0 (with an `api` line) for a size naming no kind.
uint32_t DeprecatedSize(const HUDWndParam_Deprecated* rec, const char* entry) {
    uint32_t size = 0;
    // Read by byte offset, because the caller's buffer may be shorter than the struct: a 3D record
    // ends at 176 of its 228 bytes. Nothing past this word may be touched until the size is known.
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(rec) + 4, sizeof(size));
    if (size == HUDWndParam_Deprecated::kSize2D || size == HUDWndParam_Deprecated::kSize3D ||
        size == HUDWndParam_Deprecated::kSizeText)
        return size;
    platform::Log("api", "%s: record refused (size %u)", entry, size);
    return 0;
}

// Copies sizeof(R) - 8 bytes without a check. The caller must have matched the size word to R
// first: a 2D body written to a 176-byte record would run 52 bytes past its end.
template <class R>
void BodyOut(const R& r, HUDWndParam_Deprecated* rec) {
    std::memcpy(reinterpret_cast<uint8_t*>(rec) + kBodyOffset, reinterpret_cast<const uint8_t*>(&r) + 8,
                sizeof(R) - 8);
}

// Tag and size keep R's defaults, since the old record has none for its body. The size word must
// already be known to carry an R.
template <class R>
R BodyIn(const HUDWndParam_Deprecated* rec) {
    R r;
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 8, reinterpret_cast<const uint8_t*>(rec) + kBodyOffset, sizeof(R) - 8);
    return r;
}

// Shared by both subtitle entries. Formats the string into scratch memory, hands it to the
// window's text attribute and returns the formatter's result, or 0 when a step before that fails.
uint32_t SubtitleSet(HUDWndHandle w, StringHandle s, uint32_t sub, va_list args) {
    HUDWindow* win = Window(w);
    if (win == nullptr || s == kInvalidStringHandle) return 0;
    GLAPIScratch scratch(kGLAPIFormatScratchBytes);
    char16_t* text = scratch.As<char16_t>();
    if (text == nullptr) return 0;
    // Leaves a terminated, empty string should the formatter write nothing.
    text[0] = 0;
    bool used = false;
    const uint32_t n = GetHUDTxtMgr().FormatTextID(text, s, sub, false, false, args, &used);
    HUDTextWindow* t = win->CreateTextAttribute();
    // The attribute is requested only after formatting, so an invalid window or string does not
    // create one.
    if (t == nullptr) return 0;
    t->SetString(text);
    return n;
}

}  // namespace glapi_hudtext

using namespace glapi_hudtext;

// The rectangle is just a carrier for four margins: x, y, width and height are stored as margins 0
// to 3, with no conversion.
void GLAPIHUD::TextWndSetMargins(HUDWndHandle w, const BURect& margins) {
    HUDWindow* win = Window(w);
    HUDTextWindow* t = win != nullptr ? win->CreateTextAttribute() : nullptr;
    if (t == nullptr) return;
    t->mafMargins[0] = margins.x;
    t->mafMargins[1] = margins.y;
    t->mafMargins[2] = margins.width;
    t->mafMargins[3] = margins.height;
    // Only this window's string is marked; its children do not depend on this call, unlike with
    // TextChanged.
    win->SetStringChanged(true);
}

// Falls back to the default window's margins; without any text attribute the output is left as it
// was.
void GLAPIHUD::TextWndGetMargins(HUDWndHandle w, BURect& margins) {
    HUDWindow* win = Window(w);
    HUDTextWindow* t = win != nullptr ? TextOf(win) : nullptr;
    if (t == nullptr) return;
    margins = BURect(t->mafMargins[0], t->mafMargins[1], t->mafMargins[2], t->mafMargins[3]);
}

// An index beyond the attribute's alternate colours names none.
void GLAPIHUD::TextWndSetAlternateColor(HUDWndHandle w, uint32_t index, const BUVector4& colour) {
    HUDWindow* win = Window(w);
    if (win == nullptr || index >= kAltColours) return;
    HUDTextWindow* t = win->CreateTextAttribute();
    if (t == nullptr) return;
    float* c = t->mafAltColors[index];
    // Stored already quantised, so a later get returns exactly these values.
    c[0] = Quantised(colour.x);
    c[1] = Quantised(colour.y);
    c[2] = Quantised(colour.z);
    c[3] = Quantised(colour.w);
    TextChanged(*win);
}

// Quantises on reading too, which changes nothing for colours set above but rounds any that
// reached the attribute another way. A bad index or a missing attribute leaves the output
// untouched.
void GLAPIHUD::TextWndGetAlternateColor(HUDWndHandle w, uint32_t index, BUVector4& colour) {
    HUDWindow* win = Window(w);
    HUDTextWindow* t = win != nullptr && index < kAltColours ? TextOf(win) : nullptr;
    if (t == nullptr) return;
    const float* c = t->mafAltColors[index];
    colour = BUVector4(Quantised(c[0]), Quantised(c[1]), Quantised(c[2]), Quantised(c[3]));
}

// Both numbers are stored as given, without a check against the lines the text really has.
void GLAPIHUD::TextWndSetLinesToPrint(HUDWndHandle w, uint32_t first, uint32_t count) {
    HUDWindow* win = Window(w);
    HUDTextWindow* t = win != nullptr ? win->CreateTextAttribute() : nullptr;
    if (t == nullptr) return;
    t->muiFirstLine = first;
    t->muiLineCount = count;
    win->SetStringChanged(true);
}

// Measures the passed text with the window's text attribute, or the default window's; 0 means that
// neither exists, so callers should not use it as a scale.
float GLAPIHUD::TextWndGetBestScaleToFit(HUDWndHandle w, const char16_t* text, float minScale, float maxScale,
                                         float maxWidth, float maxHeight, uint32_t lines) {
    HUDWindow* win = Window(w);
    HUDTextWindow* t = win != nullptr ? TextOf(win) : nullptr;
    return t != nullptr ? t->GetBestScaleToFit(text, minScale, maxScale, maxWidth, maxHeight, lines) : 0.0f;
}

// 0 and -1 name the text manager's default style; the same handle and resource change nothing.
void GLAPIHUD::TextWndSetStyle(HUDWndHandle w, ResourceHandle style) {
    HUDWindow* win = Window(w);
    HUDTextWindow* t = win != nullptr ? win->CreateTextAttribute() : nullptr;
    if (t == nullptr) return;
    // Replaced before the comparison below, so that asking for the default twice is recognised as
    // no change.
    if (style == 0 || style == 0xFFFFFFFFu) style = HUDTxtMgrBC::GetDefaultStyle();
    RZTextStyle* s = TakeStyle(style);
    // The resource is compared as well as the handle: if the handle now resolves to something
    // other than what the attribute holds, the style must still be replaced.
    if (t->GetStyleHandle() == style && t->GetStyle() == s) {
        // The reference from TakeStyle has to be returned on this early exit as well.
        if (s != nullptr) s->Release();
        return;
    }
    // s may be null here when the handle names no text style; the handle is passed on all the
    // same.
    t->ReplaceStyle(s, style);
    if (s != nullptr) s->Release();  // the attribute holds its own reference
    TextChanged(*win);
}

// Looks at the window's own attribute only. For a window without one this gives -1, while
// WndGetParam reports the default window's style.
ResourceHandle GLAPIHUD::TextWndGetStyle(HUDWndHandle w) {
    HUDWindow* win = Window(w);
    return win != nullptr && win->pTextAttr != nullptr ? win->pTextAttr->GetStyleHandle() : 0xFFFFFFFFu;
}

// The output keeps its value when the handle names no text style; the other style getters behave
// alike.
void GLAPIHUD::TextStyleGetScale(ResourceHandle style, BUVector2& scale) {
    WithStyle(style, [&](RZTextStyle& s) { scale = BUVector2(s.GetScaleX(), s.GetScaleY()); });
}

void GLAPIHUD::TextStyleGetAlignment(ResourceHandle style, HUDAlignment& alignment) {
    WithStyle(style, [&](RZTextStyle& s) {
        alignment.uiHorizontal = s.GetHorizontalAlign();
        alignment.uiVertical = s.GetVerticalAlign();
    });
}

void GLAPIHUD::TextStyleGetShadowOffset(ResourceHandle style, BUVector2& offset) {
    WithStyle(style, [&](RZTextStyle& s) { offset = BUVector2(s.GetShadowOffsetX(), s.GetShadowOffsetY()); });
}

void GLAPIHUD::TextStyleGetShadowColor(ResourceHandle style, BUVector4& colour) {
    WithStyle(style, [&](RZTextStyle& s) {
        // The pointer leads into the style, so the components are copied before WithStyle releases
        // it.
        const float* c = s.GetShadowColour();
        colour = BUVector4(c[0], c[1], c[2], c[3]);
    });
}

void GLAPIHUD::TextStyleGetColor(ResourceHandle style, BUVector4& colour) {
    WithStyle(style, [&](RZTextStyle& s) {
        const float* c = s.GetColour();
        colour = BUVector4(c[0], c[1], c[2], c[3]);
    });
}

// Asks for the times of sub-string 0 merely to obtain the count; the times are dropped. A failed
// lookup counts as 0.
uint32_t GLAPIHUD::SubTitleGetSubStringCount(StringHandle s) {
    if (s == kInvalidStringHandle) return 0;
    uint32_t count = 0;
    float start = 0.0f, end = 0.0f;
    return HUDTxtMgrBC::GetSubtitleTimes(s, 0, count, start, end) ? count : 0u;
}

// True when the sub-string exists; a missing one sets the given times to 0, an absent or
// loading package leaves them untouched.
bool GLAPIHUD::SubTitleGetSubStringTimes(StringHandle s, uint32_t index, float* start, float* end) {
    if (s == kInvalidStringHandle) return false;
    uint32_t count = 0;
    float a = 0.0f, b = 0.0f;
    if (!HUDTxtMgrBC::GetSubtitleTimes(s, index, count, a, b)) return false;
    // With 3 sub-strings the valid indices are 0 to 2; index 3 gives zero times and false. Either
    // pointer may be null.
    const bool exists = index < count;
    if (start != nullptr) *start = exists ? a : 0.0f;
    if (end != nullptr) *end = exists ? b : 0.0f;
    return exists;
}

uint32_t GLAPIHUD::SubTitleWndSetText(HUDWndHandle w, StringHandle s, uint32_t sub, ...) {
    va_list args;
    va_start(args, sub);
    // Kept in a variable so that va_end runs before the return.
    const uint32_t n = SubtitleSet(w, s, sub, args);
    va_end(args);
    return n;
}

// The list stays the caller's, who must end it and should treat it as used up after this call.
uint32_t GLAPIHUD::SubTitleWndSetTextVA(HUDWndHandle w, StringHandle s, uint32_t sub, va_list args) {
    return SubtitleSet(w, s, sub, args);
}

void GLAPIHUD::SubTitleSetManager(GameObjHandle h, GetObjParams* p) { GetHUDTxtMgr().SetSubtitleReceiver(h, p); }

// Each record is optional and handled on its own: a failure in one does not stop the next, so
// after false some records may still have been filled. A null pointer skips that part and does not
// count as a failure.
bool GLAPIHUD::WndGetParam(HUDWndHandle w, HUDWndParam* base, HUD2dWndParam* twoD, HUD3dWndParam* threeD,
                           HUDTextWndParam* text) {
    HUDWindow* win = Window(w);
    if (win == nullptr) return false;
    bool ok = true;
    if (base != nullptr) {
        HUDWndParam r;
        ok = GLRecordRead(base, r, "WndGetParam") && ok;
        if (ok) {
            FillBase(*win, r);
            GLRecordWrite(base, r, "WndGetParam");
        }
    }
    if (twoD != nullptr) {
        HUD2dWndParam r;
        // The read comes first so that a refused record is neither filled nor written back; the
        // fill then overwrites the attribute's fields.
        const bool read = GLRecordRead(twoD, r, "WndGetParam") && Fill2D(*win, r);
        if (read) GLRecordWrite(twoD, r, "WndGetParam");
        ok = ok && read;
    }
    if (threeD != nullptr) {
        HUD3dWndParam r;
        const bool read = GLRecordRead(threeD, r, "WndGetParam") && Fill3D(*win, r);
        if (read) GLRecordWrite(threeD, r, "WndGetParam");
        ok = ok && read;
    }
    if (text != nullptr) {
        HUDTextWndParam r;
        const bool read = GLRecordRead(text, r, "WndGetParam") && FillText(*win, r);
        if (read) GLRecordWrite(text, r, "WndGetParam");
        ok = ok && read;
    }
    return ok;
}

// Applies the given records in order, the window's part first. Nothing is rolled back: after
// false, the parts that succeeded stay applied. A body record also creates its attribute on a
// window that lacks it.
bool GLAPIHUD::WndSetParam(HUDWndHandle w, const HUDWndParam* base, const HUD2dWndParam* twoD,
                           const HUD3dWndParam* threeD, const HUDTextWndParam* text) {
    HUDWindow* win = Window(w);
    if (win == nullptr) return false;
    bool ok = true;
    if (base != nullptr) {
        HUDWndParam r;
        FillBase(*win, r);  // a record of size 140 keeps the window's parallax
        if (GLRecordRead(base, r, "WndSetParam")) ApplyBase(*win, r);
        else ok = false;
    }
    if (twoD != nullptr) {
        HUD2dWndParam r;
        // ok stands last on purpose: put first, an earlier failure would short-circuit this
        // record's read and apply.
        ok = GLRecordRead(twoD, r, "WndSetParam") && Apply2D(*win, r) && ok;
    }
    if (threeD != nullptr) {
        HUD3dWndParam r;
        ok = GLRecordRead(threeD, r, "WndSetParam") && Apply3D(*win, r) && ok;
    }
    if (text != nullptr) {
        HUDTextWndParam r;
        ok = GLRecordRead(text, r, "WndSetParam") && ApplyText(*win, r) && ok;
    }
    return ok;
}

// The general part always; then each body whose attribute the window has and whose kind the
// record's size names.
bool GLAPIHUD::WndGetParam_Deprecated(HUDWndHandle w, HUDWndParam_Deprecated* record) {
    HUDWindow* win = Window(w);
    if (win == nullptr || record == nullptr) return false;
    // Checked before any write, since the size word tells how much memory the record really has.
    const uint32_t size = DeprecatedSize(record, "WndGetParam_Deprecated");
    if (size == 0) return false;
    HUDWndParam base;
    FillBase(*win, base);
    // Starts at hHandle, which FillBase does not set, so the first general word receives the
    // invalid handle. The copy ends with the pivot and leaves out the parallax.
    std::memcpy(reinterpret_cast<uint8_t*>(record) + kHeadBytes, reinterpret_cast<const uint8_t*>(&base) + 8,
                kGeneralBytes);
    // The window's own attribute is required, so the default window's values do not appear here.
    // If the size names a kind the window lacks, the body stays untouched and the result is still
    // true. The type byte is not updated.
    if (win->p2DAttr != nullptr && size == HUDWndParam_Deprecated::kSize2D) {
        HUD2dWndParam r;
        if (!Fill2D(*win, r)) return false;
        BodyOut(r, record);
    }
    if (win->p3DAttr != nullptr && size == HUDWndParam_Deprecated::kSize3D) {
        HUD3dWndParam r;
        if (!Fill3D(*win, r)) return false;
        BodyOut(r, record);
    }
    if (win->pTextAttr != nullptr && size == HUDWndParam_Deprecated::kSizeText) {
        HUDTextWndParam r;
        if (!FillText(*win, r)) return false;
        BodyOut(r, record);
    }
    return true;
}

// The general part over a default window record (parallax 0); then the body the type byte
// names (3 3D, 1 text, else 2D) when the window has that attribute and the size carries it.
bool GLAPIHUD::WndSetParam_Deprecated(HUDWndHandle w, HUDWndParam_Deprecated* record) {
    HUDWindow* win = Window(w);
    if (win == nullptr || record == nullptr) return false;
    const uint32_t size = DeprecatedSize(record, "WndSetParam_Deprecated");
    if (size == 0) return false;
    uint8_t type = 0;
    std::memcpy(&type, reinterpret_cast<const uint8_t*>(record) + 8, 1);
    HUDWndParam base;
    // Overlays everything from hHandle to the pivot; the remaining fields keep the defaults of
    // base.
    std::memcpy(reinterpret_cast<uint8_t*>(&base) + 8, reinterpret_cast<const uint8_t*>(record) + kHeadBytes,
                kGeneralBytes);
    // Applied before the body is checked, so the general part takes effect even when the body is
    // then skipped.
    ApplyBase(*win, base);
    const uint32_t needed = type == kHUDWnd_3D     ? HUDWndParam_Deprecated::kSize3D
                            : type == kHUDWnd_Text ? HUDWndParam_Deprecated::kSizeText
                                                   : HUDWndParam_Deprecated::kSize2D;
    // The size must match exactly: type 3 needs 176, so a 228-byte record with that type is logged
    // and its body ignored. This check is also what keeps BodyIn within the record.
    if (size != needed) {
        platform::Log("api", "WndSetParam_Deprecated: type %u body absent from a record of size %u", type, size);
        return true;
    }
    if (type == kHUDWnd_3D) {
        // An attribute is only updated, not created, in contrast to WndSetParam, and the outcome
        // of applying the body does not affect the result.
        if (win->p3DAttr != nullptr) Apply3D(*win, BodyIn<HUD3dWndParam>(record));
    } else if (type == kHUDWnd_Text) {
        if (win->pTextAttr != nullptr) ApplyText(*win, BodyIn<HUDTextWndParam>(record));
    } else if (win->p2DAttr != nullptr) {
        Apply2D(*win, BodyIn<HUD2dWndParam>(record));
    }
    return true;
}
