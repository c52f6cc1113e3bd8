// Facade table APIHUD: the entry bodies.
#include "Engine/GameLogic/GLAPIHUD.h"

// Gives game code handle-based access to HUD windows and their 2D, 3D and text attributes. Entries
// turn the handle into a window through Win and return a neutral value when there is none. Setters
// create a missing attribute on demand in many cases, while getters often fall back to the default
// window's attribute, so a read can describe the default window and not the one asked for. Changes
// that affect layout or colour also mark the window, since writing its parameters alone raises no
// flag. Text setters format into a scratch buffer or pass the arguments on to the text attribute.
#define VK_API_SERVICE HUD
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/GameLogic/GLAPIScratch.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// A non-null window proves that the HUD manager exists, which is why code after a successful
// lookup calls GetHUDMgr without testing it.
HUDWindow* Win(HUDWndHandle w) {
    HUDMgrBC* m = GetHUDMgr();
    return m != nullptr ? m->GetWin(w) : nullptr;
}

// Lets window pointers that may be null, such as the parent of a top window, go straight back to
// the caller as the invalid handle.
HUDWndHandle HandleOf(const HUDWindow* w) { return w != nullptr ? w->GetHandle() : kInvalidHUDWndHandle; }

// The text attribute a getter reads: the window's, else the default window's.
HUDTextWindow* TextToRead(HUDWindow* w) {
    // Reading never creates an attribute, so a query cannot change what kind of window this is.
    // The result can still be null when the default window has no text either.
    if (w->pTextAttr != nullptr) return w->pTextAttr;
    HUDWindow* d = GetHUDMgr()->GetDefaultWindow();
    return d != nullptr ? d->pTextAttr : nullptr;
}

// The window and its children's texts are marked changed (their layout depends on the size).
void MarkChanged(HUDWindow& w) {
    // Reaches the direct children only, not their children.
    w.bChanged = true;
    for (HUDWindow* c = w.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) c->SetStringChanged(true);
}

uint32_t WindowType(const HUDWindow& w) {
    // A window can carry several attributes but one type is reported, with 2D before 3D before
    // text. WndExists reports the three separately.
    if (w.p2DAttr != nullptr) return kHUDWnd_2D;
    if (w.p3DAttr != nullptr) return kHUDWnd_3D;
    if (w.pTextAttr != nullptr) return kHUDWnd_Text;
    return kHUDWndType_None;
}

uint32_t SetNarrow(HUDWndHandle w, const char* format, va_list args) {
    HUDWindow* win = Win(w);
    if (win == nullptr || format == nullptr) return 0;
    // The scratch memory may be unavailable, hence the null test below; the call then returns 0
    // and leaves the window's text alone.
    GLAPIScratch scratch(kGLAPIFormatScratchBytes);
    char16_t* text = scratch.As<char16_t>();
    if (text == nullptr) return 0;
    // Starts as an empty string, so SetString gets terminated text even if formatting writes
    // nothing.
    text[0] = 0;
    const uint32_t n = GetHUDTxtMgr().FormatStrings(text, format, args);
    // The attribute is created after formatting, so a failed scratch allocation does not leave the
    // window with a new, empty text attribute.
    HUDTextWindow* t = win->CreateTextAttribute();
    if (t == nullptr) return 0;
    t->SetString(text);
    return n;
}

void SetLocalised(HUDWndHandle w, StringHandle s, va_list args) {
    HUDWindow* win = Win(w);
    if (win == nullptr || s == kInvalidStringHandle) return;
    // The list is used up here, so a caller must not read its arguments again; ending it stays the
    // job of the function that started it.
    if (HUDTextWindow* t = win->CreateTextAttribute()) t->SetText(s, false, args);
}

}  // namespace

HUDWndHandle GLAPIHUD::GetParent(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // The invalid handle has two meanings here: an unknown window, or a window without a parent.
    // WndExists tells them apart.
    return win != nullptr ? HandleOf(win->GetParent()) : kInvalidHUDWndHandle;
}

uint32_t GLAPIHUD::WndGetFlags(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    return win != nullptr ? win->GetFlags() : 0u;
}

void GLAPIHUD::WndAddFlags(HUDWndHandle w, uint32_t bits) {
    if (HUDWindow* win = Win(w)) win->SetFlags(bits);
}

void GLAPIHUD::WndRemoveFlags(HUDWndHandle w, uint32_t bits) {
    if (HUDWindow* win = Win(w)) win->ClearFlags(bits);
}

void GLAPIHUD::WndGetPos(HUDWndHandle w, BURect& rect) {
    if (HUDWindow* win = Win(w)) {
        const float* p = win->mParams.afPosition;
        // The four floats are x, y, width and height, the order WndSetPos writes. An unknown
        // window leaves rect unchanged.
        rect = BURect(p[0], p[1], p[2], p[3]);
    }
}

void GLAPIHUD::WndSetPos(HUDWndHandle w, const BURect& rect) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    float* p = win->mParams.afPosition;
    // Must be worked out before the stores below overwrite the old size. A plain move keeps the
    // layout valid, so only a change in width or height marks the window and its children: going
    // from (0, 0, 100, 20) to (5, 5, 100, 20) marks nothing.
    const bool resized = p[2] != rect.width || p[3] != rect.height;
    p[0] = rect.x;
    p[1] = rect.y;
    p[2] = rect.width;
    p[3] = rect.height;
    if (resized) MarkChanged(*win);
}

void GLAPIHUD::WndGetClipRect(HUDWndHandle w, BURect& rect) {
    if (HUDWindow* win = Win(w)) {
        const float* c = win->mParams.afClip;
        rect = BURect(c[0], c[1], c[2], c[3]);
    }
}

void GLAPIHUD::WndSetClipRect(HUDWndHandle w, const BURect& rect) {
    if (HUDWindow* win = Win(w)) {
        // Unlike a resize, a new clip rectangle does not mark the window or its children as
        // changed.
        float* c = win->mParams.afClip;
        c[0] = rect.x;
        c[1] = rect.y;
        c[2] = rect.width;
        c[3] = rect.height;
    }
}

void GLAPIHUD::WndSetAnchor(HUDWndHandle w, const HUDAlignment& anchor) {
    if (HUDWindow* win = Win(w)) {
        win->mParams.auiAnchor[0] = anchor.uiHorizontal;
        win->mParams.auiAnchor[1] = anchor.uiVertical;
    }
}

void GLAPIHUD::WndGetAnchor(HUDWndHandle w, HUDAlignment& anchor) {
    if (HUDWindow* win = Win(w)) {
        anchor.uiHorizontal = win->mParams.auiAnchor[0];
        anchor.uiVertical = win->mParams.auiAnchor[1];
    }
}

// The four colours go to slots 0, 1, 3 and 2 (and come back from them), so a get returns what
// was set.
void GLAPIHUD::WndSetColors(HUDWndHandle w, const BUVector4& c1, const BUVector4& c2, const BUVector4& c3,
                            const BUVector4& c4) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    // The third and fourth colours trade places: c4 goes to slot 2, floats 8 to 11, and c3 to slot
    // 3, floats 12 to 15. Keep this table the same as the one in WndGetColors.
    const BUVector4* in[4] = {&c1, &c2, &c4, &c3};
    for (int slot = 0; slot < 4; ++slot) {
        float* d = &win->mParams.afColours[slot * 4];
        d[0] = in[slot]->x;
        d[1] = in[slot]->y;
        d[2] = in[slot]->z;
        d[3] = in[slot]->w;
    }
    // The colours were written straight into the parameters, so the window has to be told that
    // they changed.
    win->SetColorDirty();
}

void GLAPIHUD::WndGetColors(HUDWndHandle w, BUVector4& c1, BUVector4& c2, BUVector4& c3, BUVector4& c4) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    // Same order as in WndSetColors, so each colour returns to the argument it came from.
    BUVector4* out[4] = {&c1, &c2, &c4, &c3};
    for (int slot = 0; slot < 4; ++slot) {
        const float* s = &win->mParams.afColours[slot * 4];
        *out[slot] = BUVector4(s[0], s[1], s[2], s[3]);
    }
}

uint32_t GLAPIHUD::WndGetPriority(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // An unknown window gives 0xFFFFFFFF, so a priority of 0 can be told from a missing window.
    return win != nullptr ? win->mParams.uiPriority : 0xFFFFFFFFu;
}

void GLAPIHUD::WndSetPriority(HUDWndHandle w, uint32_t priority) {
    // Goes through the window's own method and not its parameter field, unlike the read above; do
    // not replace it with a plain store.
    if (HUDWindow* win = Win(w)) win->SetPriority(priority);
}

bool GLAPIHUD::WndExists_Deprecated(HUDWndHandle w, uint32_t* type) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return false;
    // Written only when the window exists, and holds a single type even if the window has several
    // attributes.
    if (type != nullptr) *type = WindowType(*win);
    return true;
}

void GLAPIHUD::TextWndSetText(HUDWndHandle w, StringHandle s, ...) {
    va_list args;
    va_start(args, s);
    // The list is started and ended in this function, with SetLocalised only reading it.
    // TextWndSetTextVA is the way in for callers that already hold a list.
    SetLocalised(w, s, args);
    va_end(args);
}

uint32_t GLAPIHUD::TextWndSetString(HUDWndHandle w, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The count is saved first so that va_end runs before the return.
    const uint32_t n = SetNarrow(w, format, args);
    va_end(args);
    return n;
}

// Uniform scale is the two-axis call with equal values, so both share its handling of missing
// windows and attributes.
void GLAPIHUD::TextWndSetScale(HUDWndHandle w, float scale) { TextWndSetXYScale(w, scale, scale); }

uint32_t GLAPIHUD::TextWndGetNbLines(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // Counts the default window's lines when this window has no text attribute of its own.
    HUDTextWindow* t = win != nullptr ? TextToRead(win) : nullptr;
    return t != nullptr ? t->GetNbLines(nullptr) : 0u;
}

void GLAPIHUD::Wnd2DSetWrap(HUDWndHandle w, bool wrap) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    // Asks for the 2D attribute even on a text or 3D window. Once one exists, the deprecated type
    // queries report 2D, because that is tested first.
    if (HUD2DWindow* a = win->Create2DAttribute()) a->SetWrap(wrap);
}

void GLAPIHUD::Wnd3DSetObj(HUDWndHandle w, GameObjHandle h, GetObjParams* p) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    if (HUD3DWindow* a = win->Create3DAttribute()) a->SetObj(h, p);
}

// A run-time window owned by the package of the running logic's object (the main package when
// no logic runs).
HUDWndHandle GLAPIHUD::CreateWnd(uint32_t type, HUDWndHandle parent, uint32_t priority) {
    HUDMgrBC* m = GetHUDMgr();
    // kHUDWndType_None doubles as the upper limit, so it and anything above it are refused.
    if (m == nullptr || type >= kHUDWndType_None) return kInvalidHUDWndHandle;
    uint32_t package = 1;
    if (GLLogicInstance* logic = GLLogicMgrBC::GetCurrentLogicInstance()) {
        // A running logic may have no owner; package 1 then stays in place.
        if (logic->GetOwner() != nullptr) package = logic->GetOwner()->GetPackageIndex();
    }
    return HandleOf(m->CreateWin(type, parent, priority, package));
}

void GLAPIHUD::DestroyWnd(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // Only windows carrying the run-time flag, such as those meant to come from CreateWnd, may be
    // destroyed here. For others the call does nothing, and gives no sign of it.
    if (win != nullptr && (win->GetFlags() & HUDWindow::kFlag_RunTime) != 0) GetHUDMgr()->DestroyWin(win);
}

HUDWndHandle GLAPIHUD::HitTest(const BUVector2& point, Screens_e screen) {
    HUDMgrBC* m = GetHUDMgr();
    // The cast to unsigned makes a negative screen value very large, so one comparison rejects
    // both ends.
    if (m == nullptr || uint32_t(screen) >= 2) return kInvalidHUDWndHandle;
    return HandleOf(m->HitTest(point.x, point.y, uint32_t(screen)));
}

HUDWndHandle GLAPIHUD::WndGetChild(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // Start of a walk over the children: take this handle, then follow WndGetSibling until the
    // invalid handle comes back. Fetch the next sibling before destroying or moving the current
    // window.
    return win != nullptr ? HandleOf(win->GetFirstChild()) : kInvalidHUDWndHandle;
}

HUDWndHandle GLAPIHUD::WndGetSibling(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    return win != nullptr ? HandleOf(win->GetNextSibling()) : kInvalidHUDWndHandle;
}

void GLAPIHUD::TextWndSetFormatedString(HUDWndHandle w, const char16_t* text, uint32_t length) {
    (void)length;
    HUDWindow* win = Win(w);
    if (win == nullptr || text == nullptr) return;
    // No length is passed on, so the text must be zero-terminated. TextWndSetFormatedStringWithTag
    // does pass its length.
    if (HUDTextWindow* t = win->CreateTextAttribute()) t->SetString(text);
}

void GLAPIHUD::TextWndSetTagValue(const char16_t* tag, const char16_t* value) {
    // Tag values are held by the text manager and not by a window, so one call serves the whole
    // HUD.
    if (tag != nullptr && value != nullptr) GetHUDTxtMgr().SetTagValue(tag, value);
}

void GLAPIHUD::TextWndSetXYScale(HUDWndHandle w, float x, float y) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    if (HUDTextWindow* t = win->CreateTextAttribute()) t->SetXYScale(x, y);
}

float GLAPIHUD::TextWndGetStringWidth(HUDWndHandle w, const char16_t* text) {
    HUDWindow* win = Win(w);
    HUDTextWindow* t = win != nullptr ? TextToRead(win) : nullptr;
    // The false asks for the width without word wrap; TextWndGetStringWidthUsingWordWrap passes
    // true for the same measurement with it.
    return t != nullptr ? t->GetStringWidth(text, false) : 0.0f;
}

float GLAPIHUD::TextWndGetLineHeight(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    HUDTextWindow* t = win != nullptr ? TextToRead(win) : nullptr;
    return t != nullptr ? t->GetLineHeight() : 0.0f;
}

float GLAPIHUD::TextWndGetStringWidthUsingWordWrap(HUDWndHandle w, const char16_t* text) {
    HUDWindow* win = Win(w);
    HUDTextWindow* t = win != nullptr ? TextToRead(win) : nullptr;
    return t != nullptr ? t->GetStringWidth(text, true) : 0.0f;
}

void GLAPIHUD::WndSetParent(HUDWndHandle w, HUDWndHandle parent) {
    HUDWindow* win = Win(w);
    HUDWindow* p = win != nullptr ? Win(parent) : nullptr;
    // An unknown parent, or the window itself, leaves the current parent in place. To detach a
    // window use WndLeaveParent, not an invalid parent handle.
    if (p != nullptr && p != win) p->AddChild(win, true);
}

void GLAPIHUD::WndLeaveParent(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // A window without a parent is already detached, and the test avoids calling through a null
    // parent.
    if (win != nullptr && win->GetParent() != nullptr) win->GetParent()->RemoveChild(win);
}

uint32_t GLAPIHUD::WndGetType_Deprecated(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return kHUDWndType_None;
    const uint32_t t = WindowType(*win);
    // Two kinds of nothing are kept apart: an unknown window returns kHUDWndType_None, while a
    // window that exists without attributes returns 0.
    return t == kHUDWndType_None ? 0u : t;
}

void GLAPIHUD::Activate(HUDWndHandle w, bool on) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    // Only the visible flag of this one window is touched; its children are not visited. IsActive
    // asks the window's own test and does not read the flag here.
    if (on) win->SetFlags(HUDWindow::kFlag_Visible);
    else win->ClearFlags(HUDWindow::kFlag_Visible);
}

bool GLAPIHUD::IsActive(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    return win != nullptr && win->IsActive();
}

GameObjHandle GLAPIHUD::Wnd3DGetObj(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // Reads the window's own 3D attribute without falling back to the default window, so an object
    // shown elsewhere is never reported.
    return win != nullptr && win->p3DAttr != nullptr ? win->p3DAttr->GetObj() : 0xFFFFFFFFu;
}

// Copies the formatted text, always terminated (a longer text is cut).
void GLAPIHUD::TextWndGetFormatedString(HUDWndHandle w, char16_t* buffer, uint32_t capacity) {
    HUDWindow* win = Win(w);
    // A capacity of 0 is refused because there would be no room even for the terminator. The
    // buffer is also left untouched when no text attribute is found, so clear it first if that
    // matters.
    if (win == nullptr || buffer == nullptr || capacity == 0) return;
    if (HUDTextWindow* t = TextToRead(win)) t->GetString(buffer, capacity);
}

void GLAPIHUD::TextWndGetXYScale(HUDWndHandle w, float* x, float* y) {
    HUDWindow* win = Win(w);
    HUDTextWindow* t = win != nullptr ? TextToRead(win) : nullptr;
    if (t == nullptr) return;
    // Both axes are read into locals, so a caller may pass null for the one it does not need. With
    // no text attribute neither output is written.
    float sx = 0.0f, sy = 0.0f;
    t->GetXYScale(&sx, &sy);
    if (x != nullptr) *x = sx;
    if (y != nullptr) *y = sy;
}

float GLAPIHUD::TextWndGetStringHeight(HUDWndHandle w, const char16_t* text) {
    HUDWindow* win = Win(w);
    HUDTextWindow* t = win != nullptr ? TextToRead(win) : nullptr;
    return t != nullptr ? t->GetStringHeight(text) : 0.0f;
}

HUDWndHandle GLAPIHUD::FindHUDWndFromCRC(uint32_t crc) {
    HUDMgrBC* m = GetHUDMgr();
    // 0xFFFFFFFF means no CRC: it is what GetHudCRC returns for an unknown window, so feeding that
    // result back in finds nothing.
    if (m == nullptr || crc == 0xFFFFFFFFu) return kInvalidHUDWndHandle;
    return m->FindWindowHandle(crc);
}

uint32_t GLAPIHUD::GetHudCRC(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    return win != nullptr ? win->uiCRC : 0xFFFFFFFFu;
}

void GLAPIHUD::TextWndSetDefaultStyle(ResourceHandle style) {
    // The style is set for the text manager as a whole and no window is named; without a resource
    // manager the call is dropped.
    if (gpResourceMgrPtr != nullptr) HUDTxtMgrBC::SetDefaultStyle(style, *gpResourceMgrPtr);
}

void GLAPIHUD::TextWndSetTextVA(HUDWndHandle w, StringHandle s, va_list args) { SetLocalised(w, s, args); }

uint32_t GLAPIHUD::TextWndSetStringVA(HUDWndHandle w, const char* format, va_list args) {
    return SetNarrow(w, format, args);
}

float GLAPIHUD::WndGetRotation(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    return win != nullptr ? win->mParams.fRotation : 0.0f;
}

void GLAPIHUD::WndSetRotation(HUDWndHandle w, float radians) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    win->mParams.fRotation = radians;
    // Marks the window and its children on each call, even if the angle is the same, whereas
    // WndSetPos compares first. Avoid calling it needlessly every frame.
    MarkChanged(*win);
}

StringHandle GLAPIHUD::FindStringFromCRC(uint32_t crc) {
    HUDMgrBC* m = GetHUDMgr();
    if (m == nullptr || crc == 0xFFFFFFFFu) return kInvalidStringHandle;
    return m->FindStringHandle(crc);
}

bool GLAPIHUD::WndExists(HUDWndHandle w, bool* has2D, bool* has3D, bool* hasText) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return false;
    // The three outputs are optional and independent, so several can be true at once. They are
    // written only for an existing window.
    if (has2D != nullptr) *has2D = win->p2DAttr != nullptr;
    if (has3D != nullptr) *has3D = win->p3DAttr != nullptr;
    if (hasText != nullptr) *hasText = win->pTextAttr != nullptr;
    return true;
}

HUDWndHandle GLAPIHUD::CopyWnd(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    if (win == nullptr || win->GetParent() == nullptr) return kInvalidHUDWndHandle;
    // The copy is created under the same parent as the original, which is why a window without a
    // parent cannot be copied.
    return HandleOf(GetHUDMgr()->CopyWin(win, win->GetParent()->GetHandle()));
}

HUDWndHandle GLAPIHUD::GetChildHandleFromSourceCRC(HUDWndHandle w, uint32_t crc) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return kInvalidHUDWndHandle;
    for (HUDWindow* c = win->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        // Looks at direct children only and accepts either the child's own CRC or its source CRC.
        // The first match in sibling order wins, so later children with the same source are not
        // found.
        if (c->uiCRC == crc || c->uiSourceCRC == crc) return c->GetHandle();
    }
    return kInvalidHUDWndHandle;
}

void GLAPIHUD::LoadUsedResourcesDiscardableData(HUDWndHandle w) {
    if (HUDWindow* win = Win(w)) win->LoadUsedResourcesDiscardableData(false);
}

void GLAPIHUD::UnloadUsedResourcesDiscardableData(HUDWndHandle w) {
    if (HUDWindow* win = Win(w)) win->UnloadUsedResourcesDiscardableData();
}

bool GLAPIHUD::IsUsedResourcesDiscardableDataLoaded(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    return win != nullptr && win->IsUsedResourcesDiscardableDataLoaded();
}

void GLAPIHUD::Wnd3DRemoveObj(HUDWndHandle w, GameObjHandle h, GetObjParams* p) {
    (void)h;
    (void)p;
    HUDWindow* win = Win(w);
    // Whatever object the attribute shows is removed: the handle and parameters are not compared
    // with it. No attribute is created just to be emptied.
    if (win != nullptr && win->p3DAttr != nullptr) win->p3DAttr->RemoveObj();
}

namespace {

// The 2D attribute a getter reads: the window's, else the default window's.
HUD2DWindow* TwoDToRead(HUDWindow* w) {
    // The 2D counterpart of TextToRead: no attribute is created by reading, and the result can be
    // null.
    if (w->p2DAttr != nullptr) return w->p2DAttr;
    HUDWindow* d = GetHUDMgr()->GetDefaultWindow();
    return d != nullptr ? d->p2DAttr : nullptr;
}

// 255 from 0.99999 up, else floor(c * 256); red in the top byte.
uint32_t QuantiseColour(const float* c) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const float v = c[i];
        uint32_t b;
        // The negated comparison sends NaN to 0 together with negatives.
        if (!(v > 0.0f)) b = 0;
        else if (v >= 0.99999f) b = 255;
        else b = uint32_t(v * 256.0f) > 255u ? 255u : uint32_t(v * 256.0f);
        // Shifts earlier channels up, so the first one ends in the top byte and alpha in the
        // lowest. For example (1, 0.5, 0, 1) builds 0xFF, 0xFF80, 0xFF8000 and then 0xFF8000FF.
        out = (out << 8) | b;
    }
    return out;
}

// State bits that belong to the sprite store. SpriteGet hides them from callers and SpriteSet
// always puts them back.
constexpr uint32_t kSpriteInternalFlags = HUDSpriteRecord::kAllocated | HUDSpriteRecord::kSet;

}  // namespace

void GLAPIHUD::SpriteSetup(HUDWndHandle w, uint32_t layers, const uint32_t* counts) {
    HUDWindow* win = Win(w);
    // A null counts array is accepted only with 0 layers, when there is nothing to read from it.
    if (win == nullptr || (layers != 0 && counts == nullptr)) return;
    if (HUD2DWindow* a = win->Create2DAttribute()) a->SetupSprites(layers, counts);
}

uint32_t GLAPIHUD::SpriteGetCount(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    // Falls back to the default window as the other 2D getters do, so a non-zero count does not
    // prove that this window has sprites of its own.
    HUD2DWindow* a = win != nullptr ? TwoDToRead(win) : nullptr;
    return a != nullptr ? a->GetSpriteCount() : 0u;
}

uint32_t GLAPIHUD::SpriteGetCountInLayer(HUDWndHandle w, uint32_t layer) {
    HUDWindow* win = Win(w);
    HUD2DWindow* a = win != nullptr ? TwoDToRead(win) : nullptr;
    return a != nullptr ? a->GetCountInLayer(layer) : 0u;
}

uint32_t GLAPIHUD::SpriteGetLayerCount(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    HUD2DWindow* a = win != nullptr ? TwoDToRead(win) : nullptr;
    return a != nullptr ? a->GetLayerCount() : 0u;
}

uint32_t GLAPIHUD::SpriteCreate(HUDWndHandle w, uint32_t layer) {
    HUDWindow* win = Win(w);
    // Unlike SpriteSetup, this does not create the 2D attribute, so call SpriteSetup first;
    // otherwise the invalid sprite handle comes back.
    return win != nullptr && win->p2DAttr != nullptr ? win->p2DAttr->CreateSprite(layer) : kInvalidSpriteHandle;
}

void GLAPIHUD::SpriteDelete(HUDWndHandle w, uint32_t sprite) {
    HUDWindow* win = Win(w);
    if (win != nullptr && win->p2DAttr != nullptr) win->p2DAttr->DeleteSprite(sprite);
}

void GLAPIHUD::SpriteGet(HUDWndHandle w, HUDSprite* sprites, uint32_t count) {
    HUDWindow* win = Win(w);
    if (win == nullptr || sprites == nullptr) return;
    HUD2DWindow* a = TwoDToRead(win);
    for (uint32_t i = 0; i < count; ++i) {
        HUDSprite& out = sprites[i];
        // uiId is both input and output: the caller fills it in for each element before the call.
        const HUDSpriteRecord* s = a != nullptr ? a->GetSprite(out.uiId) : nullptr;
        if (s == nullptr) {
            // A sprite that cannot be found is marked through its id, and the element's other
            // fields keep their old values. Check the id before using them.
            out.uiId = 0xFFFFFFFFu;
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const HUDSpriteCorner& c = s->aCorners[k];
            out.afPos[k][0] = c.fX;
            out.afPos[k][1] = c.fY;
            out.afUV[k][0] = c.fU;
            out.afUV[k][1] = c.fV;
            // Undoes QuantiseColour: shifts of 24, 16, 8 and 0 pick out the four channels. Byte
            // 128 reads as 0.50196 and quantises back to 128, so repeated get and set does not
            // drift.
            for (int j = 0; j < 4; ++j) out.afColor[k][j] = float((c.uiColor >> (24 - 8 * j)) & 0xFFu) / 255.0f;
        }
        out.uiFlags = s->uiFlags & ~kSpriteInternalFlags;
    }
}

void GLAPIHUD::SpriteSet(HUDWndHandle w, const HUDSprite* sprites, uint32_t count) {
    HUDWindow* win = Win(w);
    if (win == nullptr || sprites == nullptr) return;
    // Creates the window's own attribute where SpriteGet may read the default window's, so ids
    // read through that fallback need not exist here.
    HUD2DWindow* a = win->Create2DAttribute();
    if (a == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        const HUDSprite& in = sprites[i];
        HUDSpriteRecord* s = a->GetSprite(in.uiId);
        // Unknown ids are skipped without a sign to the caller, since the input array is const;
        // the remaining sprites are still written.
        if (s == nullptr) continue;
        for (int k = 0; k < 4; ++k) {
            HUDSpriteCorner& c = s->aCorners[k];
            c.fX = in.afPos[k][0];
            c.fY = in.afPos[k][1];
            c.fU = in.afUV[k][0];
            c.fV = in.afUV[k][1];
            c.uiColor = QuantiseColour(in.afColor[k]);
        }
        // Replaces all the caller's flags, not just added ones, and forces the internal bits on.
        // Flags from SpriteGet lack those bits, so without this a get followed by a set would
        // clear the allocated mark.
        s->uiFlags = in.uiFlags | kSpriteInternalFlags;
    }
}

namespace {

// The 3D attribute a getter reads: the window's, else the default window's.
HUD3DWindow* ThreeDToRead(HUDWindow* w) {
    // The 3D counterpart of TextToRead, used by the field of view and scaling getters but not by
    // Wnd3DGetObj.
    if (w->p3DAttr != nullptr) return w->p3DAttr;
    HUDWindow* d = GetHUDMgr()->GetDefaultWindow();
    return d != nullptr ? d->p3DAttr : nullptr;
}

// Changes the 3D attribute's settings through its parameter record (the attribute made first).
template <class Fn>
void Edit3D(HUDWndHandle w, Fn&& fn) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    HUD3DWindow* a = win->Create3DAttribute();
    if (a == nullptr) return;
    // Read, change, write back: the record starts from the defaults, takes the attribute's current
    // settings, and fn alters its one field. Skipping the read would reset the other settings each
    // time one is changed.
    HUD3dWndLoadParam p = HUD3DWindow::DefaultParams();
    a->GetWndParams(&p);
    fn(p);
    a->SetWndParams(&p);
}

}  // namespace

void GLAPIHUD::Wnd2DSetTexture(HUDWndHandle w, ResourceHandle texture, bool second) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    // The second flag chooses between the two texture slots, as it does for the coordinates in
    // Wnd2DSetUVs.
    if (HUD2DWindow* a = win->Create2DAttribute()) a->SetTexture(texture, second);
}

void GLAPIHUD::Wnd2DSetUVs(HUDWndHandle w, const BUVector2& uv1, const BUVector2& uv2, const BUVector2& uv3,
                           const BUVector2& uv4, bool second) {
    HUDWindow* win = Win(w);
    if (win == nullptr) return;
    HUD2DWindow* a = win->Create2DAttribute();
    if (a == nullptr) return;
    // Eight floats in u, v pairs, so uv3 lands in elements 4 and 5. The corners are stored in
    // argument order, without the swap that WndSetColors makes.
    float* t = a->TexCoords(second);
    const BUVector2* in[4] = {&uv1, &uv2, &uv3, &uv4};
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = in[i]->x;
        t[2 * i + 1] = in[i]->y;
    }
}

void GLAPIHUD::Wnd2DGetUVs(HUDWndHandle w, BUVector2& uv1, BUVector2& uv2, BUVector2& uv3, BUVector2& uv4,
                           bool second) {
    HUDWindow* win = Win(w);
    HUD2DWindow* a = win != nullptr ? TwoDToRead(win) : nullptr;
    if (a == nullptr) return;
    // With second set, the mask coordinates are read in place of the main ones. Both are eight
    // floats in the same pair layout.
    const float* t = second ? a->GetMaskCoord() : a->GetTexCoords();
    BUVector2* out[4] = {&uv1, &uv2, &uv3, &uv4};
    for (int i = 0; i < 4; ++i) *out[i] = BUVector2(t[2 * i], t[2 * i + 1]);
}

void GLAPIHUD::Wnd3DSetFOV(HUDWndHandle w, float fov) {
    Edit3D(w, [fov](HUD3dWndLoadParam& p) { p.fFieldOfView = fov; });
}

float GLAPIHUD::Wnd3DGetFOV(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    HUD3DWindow* a = win != nullptr ? ThreeDToRead(win) : nullptr;
    // 0 stands for no attribute on either this window or the default one.
    if (a == nullptr) return 0.0f;
    HUD3dWndLoadParam p = HUD3DWindow::DefaultParams();
    a->GetWndParams(&p);
    return p.fFieldOfView;
}

void GLAPIHUD::Wnd3DSetScaling(HUDWndHandle w, float scaling) {
    // One factor is written to all three axes, which is why Wnd3DGetScaling can read just the
    // first.
    Edit3D(w, [scaling](HUD3dWndLoadParam& p) { p.afScaling[0] = p.afScaling[1] = p.afScaling[2] = scaling; });
}

float GLAPIHUD::Wnd3DGetScaling(HUDWndHandle w) {
    HUDWindow* win = Win(w);
    HUD3DWindow* a = win != nullptr ? ThreeDToRead(win) : nullptr;
    if (a == nullptr) return 0.0f;
    HUD3dWndLoadParam p = HUD3DWindow::DefaultParams();
    a->GetWndParams(&p);
    return p.afScaling[0];
}

void GLAPIHUD::TextWndSetFormatedStringWithTag(HUDWndHandle w, const char16_t* text, uint32_t length) {
    HUDWindow* win = Win(w);
    if (win == nullptr || text == nullptr) return;
    GLAPIScratch scratch(kGLAPIFormatScratchBytes);
    char16_t* out = scratch.As<char16_t>();
    if (out == nullptr) return;
    // The limit is counted in characters and not bytes, hence the division: 1024 bytes would hold
    // 512 of these 2-byte characters.
    GetHUDTxtMgr().ReplaceTagInString(out, text, length, nullptr, kGLAPIFormatScratchBytes / sizeof(char16_t));
    if (HUDTextWindow* t = win->CreateTextAttribute()) t->SetString(out);
}

void GLAPIHUD::Wnd3DGetScreenCoordFrom3d(HUDWndHandle w, uint32_t camera, const BUVector3& point, BUVector2& result) {
    HUDWindow* win = Win(w);
    // Needs the window's own 3D attribute, with no fallback to the default window; result is left
    // unchanged otherwise.
    if (win == nullptr || win->p3DAttr == nullptr) return;
    float x = 0.0f, y = 0.0f;
    // Only the low byte of the camera number is used, so 0x102 selects camera 2.
    win->p3DAttr->Wnd3DGetScreenCoordFrom3d(camera & 0xFFu, point, &x, &y);
    result = BUVector2(x, y);
}
