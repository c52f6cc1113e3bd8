// HUD windows of package libraries: parameter records, parts and referenced resources.
#include "Engine/Hud/HUDWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Os/Log.h"

namespace {
// The two screens: 400 x 240 above, 320 x 240 below.
constexpr float kUpperAspect = 400.0f / 240.0f;
constexpr float kLowerAspect = 320.0f / 240.0f;
constexpr uint32_t kHUDRes_TextStyle = 25;

// A part's parameter record is allocated on the first call and overwritten on later ones. False
// means the allocation failed, with part still null.
template <class T>
bool SetPart(T*& part, const T& p) {
    if (!part) part = new (std::nothrow) T;
    if (!part) return false;
    *part = p;
    return true;
}
}  // namespace

float HUDScreenAspectRatio(uint32_t screen) { return screen == 0 ? kUpperAspect : kLowerAspect; }

// uiFlags is the working copy: ChangeFlags and SetWndParams alter it, while mParams.uiFlags keeps
// the record's value.
HUDWindow::HUDWindow(const HUDWndLoadParam& params) : mParams(params), uiFlags(params.uiFlags) {}

// The children are only orphaned here, not deleted, so whoever owns them must still free them.
HUDWindow::~HUDWindow() {
    // Leave the tree: the parent forgets this window, the children lose their parent.
    if (pParent) pParent->Unlink(this);
    // next is read first because pNext is cleared before the loop moves on.
    for (HUDWindow* c = pFirstChild; c;) {
        HUDWindow* next = c->pNext;
        c->pParent = nullptr;
        c->pNext = nullptr;
        c = next;
    }
    // The uses this window holds of its resources' streamed data go back.
    if (!(uiFlags & kFlag_Root)) {
        // These calls need pRefResources, so they must come before its release below. One use is
        // given back for being active and one for an immediate load; the loop then drains what is
        // left.
        if (IsActive()) UnloadUsedResourcesDiscardableData();
        if (uiFlags & kFlag_LoadedAtLoad) UnloadUsedResourcesDiscardableData();
        while (GetDiscardableUsers() > 0) UnloadUsedResourcesDiscardableData();
        // An active window whose count was already 0 goes to -1 above, so the count is put back to
        // 0.
        miDiscardableUsers.store(0, std::memory_order_release);
    }
    // The array is reference counted, so the window drops its reference instead of deleting it.
    if (pRefResources) pRefResources->ReleaseRef();
    delete pTextAttr;
    delete p2DAttr;
    delete p3DAttr;
    delete pText;
    delete p2D;
    delete p3D;
}

// Only the low 16 flag bits come from the record; the high 16 hold run-time state and survive. For
// example, flags 0x00030005 with a record value of 0x0012 become 0x00030012.
void HUDWindow::SetWndParams(const HUDWndLoadParam& params) {
    mParams = params;
    uiFlags = (uiFlags & ~0xFFFFu) | (params.uiFlags & 0xFFFFu);
}

bool HUDWindow::SetText(const HUDTextWndLoadParam& p) {
    if (!SetPart(pText, p)) return false;
    HUDTextWindow* t = CreateTextAttribute();
    if (!t) return false;
    // Style: the record's resource, or the text manager's default style for -1.
    uint32_t handle = p.hStyle;
    if (handle == 0xFFFFFFFFu) handle = HUDTxtMgrBC::GetDefaultStyle();
    // The default style can itself be 0xFFFFFFFF when none was set; the lookup is then skipped and
    // the text part gets a null style along with that handle.
    RZResource* r = gpResourceMgrPtr && handle != 0xFFFFFFFFu ? gpResourceMgrPtr->GetResourceByHandle(handle) : nullptr;
    // The type check guards the cast: a handle naming another kind of resource gives a null style.
    RZTextStyle* style = r && r->GetType() == kHUDRes_TextStyle ? static_cast<RZTextStyle*>(r) : nullptr;
    t->SetStyle(style, handle);
    if (r) r->Release();  // the lookup's reference: the text part holds its own
    std::memcpy(t->mafMargins, p.afMargins, sizeof(t->mafMargins));
    t->mhString = p.hString;
    t->muiFitLines = p.uiFitLines;
    t->mfMaxScale = p.fMaxScale, t->mfMinScale = p.fMinScale;
    t->mfMaxWidth = p.fMaxWidth, t->mfMaxHeight = p.fMaxHeight;
    t->muiAlignX = p.uiHAlign, t->muiAlignY = p.uiVAlign;
    std::memcpy(t->mafColour, p.afColour, sizeof(t->mafColour));
    SetStringChanged(true);
    return true;
}

// The record is stored first, then handed to the 2D part, which is created on first use. False can
// therefore come back with p2D already updated.
bool HUDWindow::Set2D(const HUD2dWndLoadParam& p) {
    if (!SetPart(p2D, p)) return false;
    if (p2DAttr) return p2DAttr->SetWndParams(&p) == 1;
    p2DAttr = new (std::nothrow) HUD2DWindow(p, this);
    return p2DAttr != nullptr;
}

bool HUDWindow::Set3D(const HUD3dWndLoadParam& p) {
    // Parameters given to an existing part drop the object's CRC.
    const bool existed = p3D != nullptr;
    if (!SetPart(p3D, p)) return false;
    // This must follow SetPart, which copies p's CRC in. Only the stored record loses it; the 3D
    // part below still receives p unchanged.
    if (existed) p3D->uiObjectCRC = 0xFFFFFFFFu;
    if (p3DAttr) return p3DAttr->SetWndParams(&p) == 1;
    p3DAttr = new (std::nothrow) HUD3DWindow(p, this, true);
    return p3DAttr != nullptr;
}

// Links the window into the tree. A parent other than the two roots is looked up through the
// manager, and one that is not found falls back to the upper root.
void HUDWindow::PostInit() {
    bPostInitDone = true;
    HUDWndHandle parent = mParams.uiParent;
    HUDMgrBC* mgr = GetHUDMgr();
    if (parent != kHUDWnd_UpperRoot && parent != kHUDWnd_LowerRoot)
        parent = mgr ? mgr->FindWindowHandle(parent) : kInvalidHUDWndHandle;
    if (parent == kInvalidHUDWndHandle) parent = kHUDWnd_UpperRoot;
    HUDWindow* p = mgr ? mgr->GetWin(parent) : nullptr;
    // A root resolves to itself here and must not become its own child, so it ends up without a
    // parent.
    if (p && p != this)
        p->AddChild(this, false);
    else
        pParent = nullptr;
    if (pTextAttr) pTextAttr->PostInit();
}

bool HUDWindow::LoadRefResourceArray(LDChunk& chunk, BUStream& stream) {
    if (pRefResources) pRefResources->ReleaseRef();
    pRefResources = new (std::nothrow) RZRefResourceArrayRef;
    if (!pRefResources) return false;
    if (!pRefResources->GetArray().Load(chunk, stream, RZRefResource::kType_Object, uiCRC)) {
        // A failed load leaves no array at all, which the other methods treat as having nothing to
        // load.
        pRefResources->ReleaseRef();
        pRefResources = nullptr;
        return false;
    }
    return true;
}

void HUDWindow::ResolveCRC() {
    if (pRefResources) pRefResources->GetArray().ResolveCRC();
    if (p3DAttr) p3DAttr->ResolveCRC();
    if (pTextAttr) pTextAttr->PostInit();
}

// Uses are counted, and only the step from 0 to 1 requests the data. Two loads followed by one
// unload go 1, 2, 1 and request nothing more; the second unload reaches 0 and releases the data.
void HUDWindow::LoadUsedResourcesDiscardableData(bool immediate) {
    // The flag records this use so that the destructor can give it back.
    if (immediate) uiFlags |= kFlag_LoadedAtLoad;
    // The count rises even without an array, so loads and unloads stay paired.
    if (miDiscardableUsers.fetch_add(1, std::memory_order_acq_rel) + 1 != 1 || !pRefResources) return;
    RZRefResource r = RZRefResource::ForObjectArray(pRefResources);
    if (immediate)
        RZRefResourceArray::RequestLoadImmediate(r, kResPriority_Normal);
    else
        RZRefResourceArray::RequestLoad(r, kResPriority_Normal);
}

void HUDWindow::UnloadUsedResourcesDiscardableData() {
    if (miDiscardableUsers.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0 || !pRefResources) return;
    RZRefResource r = RZRefResource::ForObjectArray(pRefResources);
    RZRefResourceArray::RequestUnload(r);
}

bool HUDWindow::IsUsedResourcesDiscardableDataLoaded() {
    if (!pRefResources) return true;
    RZRefResource r = RZRefResource::ForObjectArray(pRefResources);
    return RZRefResourceArray::IsSubResourcesLoaded(r);
}

// Replaces the whole flag word. Only a change of the active state takes or returns a use of the
// resource data, so setting the same state twice does not count twice.
void HUDWindow::ChangeFlags(uint32_t f) {
    const bool was = IsActive();
    uiFlags = f;
    const bool now = IsActive();
    if (now && !was) LoadUsedResourcesDiscardableData(false);
    if (was && !now) UnloadUsedResourcesDiscardableData();
}

void HUDScreenSize(uint32_t screen, float& width, float& height) {
    const HUDMgrBC* mgr = GetHUDMgr();
    const uint32_t s = screen ? 1 : 0;
    uint32_t w = mgr ? mgr->GetScreenWidth(s) : 0, h = mgr ? mgr->GetScreenHeight(s) : 0;
    // If either dimension is missing, both are replaced, so the pair always belongs to one screen.
    if (!w || !h) w = s ? 320 : 400, h = 240;
    width = float(w);
    height = float(h);
}

// Walks the links themselves, so the first child needs no special case. pParent is left alone:
// callers clear or replace it. A window not in the list changes nothing.
void HUDWindow::Unlink(HUDWindow* child) {
    for (HUDWindow** p = &pFirstChild; *p; p = &(*p)->pNext)
        if (*p == child) {
            *p = child->pNext;
            child->pNext = nullptr;
            return;
        }
}

// A window's colours and text can depend on its ancestors, so the whole subtree is marked for
// recomputing after a change of place.
void HUDWindow::MarkMoved() {
    bColorDirty = true;
    bChanged = true;
    for (HUDWindow* c = pFirstChild; c; c = c->pNext) {
        c->SetStringChanged(true);
        c->SetColorDirty();
    }
}

// Setting goes down the whole subtree; clearing affects this window alone.
void HUDWindow::SetStringChanged(bool changed) {
    bChanged = changed;
    if (changed)
        for (HUDWindow* c = pFirstChild; c; c = c->pNext) c->SetStringChanged(true);
}

void HUDWindow::SetColorDirty() {
    bColorDirty = true;
    bChanged = true;
    for (HUDWindow* c = pFirstChild; c; c = c->pNext) c->SetColorDirty();
}

// With detach false the child is not taken out of an old parent's list, so it must not be in one:
// its pNext is overwritten here.
void HUDWindow::AddChild(HUDWindow* child, bool detach) {
    if (!child || child->pParent == this) return;
    if (detach && child->pParent) {
        child->pParent->Unlink(child);
        child->MarkMoved();
    }
    // The list is kept in ascending priority, and equals go after those already present. Adding
    // priority 3 to 1, 3, 5 gives 1, 3, 3, 5 with the new window third.
    HUDWindow** at = &pFirstChild;
    while (*at && (*at)->mParams.uiPriority <= child->mParams.uiPriority) at = &(*at)->pNext;
    child->pNext = *at;
    *at = child;
    child->pParent = this;
    child->MarkMoved();
}

int HUDWindow::RemoveChild(HUDWindow* child) {
    if (!child || child->pParent != this) return 0;
    Unlink(child);
    child->pParent = nullptr;
    child->MarkMoved();
    return 1;
}

void HUDWindow::SetPriority(uint32_t priority) {
    if (priority == mParams.uiPriority) return;
    mParams.uiPriority = priority;
    // The list is sorted only on insertion, so the window is taken out and added again. pParent
    // must be cleared in between, or AddChild would see its own child and return at once.
    if (HUDWindow* parent = pParent) {
        parent->Unlink(this);
        pParent = nullptr;
        MarkMoved();
        parent->AddChild(this, true);
    }
}

// The topmost ancestor decides the screen; a tree not attached to either root counts as the upper
// one.
uint32_t HUDWindow::GetScreen() const {
    for (const HUDWindow* w = this; w; w = w->pParent) {
        if (w->mParams.hHandle == kHUDWnd_UpperRoot) return 0;
        if (w->mParams.hHandle == kHUDWnd_LowerRoot) return 1;
    }
    return 0;
}

namespace {

// Rectangles are x, y, width, height. The new size is worked out before c[0] and c[1] are
// overwritten, because it needs the old origin.
void Intersect(float* c, const float* o) {
    const float l = std::max(c[0], o[0]), t = std::max(c[1], o[1]);
    c[2] = std::min(c[0] + c[2], o[0] + o[2]) - l;
    c[3] = std::min(c[1] + c[3], o[1] + o[3]) - t;
    c[0] = l;
    c[1] = t;
}

// Per axis, 0 keeps the position as the near edge, 1 makes it the centre and 2 the far edge. With
// x 100 and width 40, the left edge becomes 100, 80 or 60. The size must already be in pixels.
void Anchor(float* r, const uint32_t* anchor) {
    if (anchor[0] == 1) r[0] -= r[2] / 2.0f;
    if (anchor[0] == 2) r[0] -= r[2];
    if (anchor[1] == 1) r[1] -= r[3] / 2.0f;
    if (anchor[1] == 2) r[1] -= r[3];
}

// The search starts at the parent, so a true result also guarantees that pParent is not null,
// which ComputePos relies on.
bool AncestorModulates(const HUDWindow* w) {
    for (const HUDWindow* p = w->pParent; p; p = p->pParent)
        if (p->uiFlags & HUDWindow::kFlag_ModulateDescendants) return true;
    return false;
}

}  // namespace

// Works from the parent's stored results, so those must be current: pass true to refresh the
// ancestors from the top down first, or false when the caller already goes through the tree in
// that order.
void HUDWindow::ComputePos(bool recursive) {
    if (recursive && pParent) pParent->ComputePos(true);
    float W, H;
    HUDScreenSize(GetScreen(), W, H);
    // Reference rectangle: the parent's, or the whole screen without one.
    float R[4] = {0.0f, 0.0f, W, H};
    if (pParent) std::memcpy(R, pParent->afComputedPos, sizeof(R));
    const float* pos = mParams.afPosition;
    float* P = afComputedPos;
    if (uiFlags & kFlag_ScreenRelative) {
        P[0] = pos[0] * W, P[1] = pos[1] * H, P[2] = pos[2] * W, P[3] = pos[3] * H;
        fAccDepth = mParams.fDepth;
    } else {
        // Position and size are fractions of the parent's rectangle. With a parent at x 100 and
        // width 200, position 0.25 and width 0.5 give x 150 and width 100. Depth adds up along the
        // tree, whereas a screen-relative window uses its own alone.
        P[0] = R[0] + pos[0] * R[2], P[1] = R[1] + pos[1] * R[3], P[2] = pos[2] * R[2], P[3] = pos[3] * R[3];
        fAccDepth = mParams.fDepth + (pParent ? pParent->fAccDepth : 0.0f);
    }
    Anchor(P, mParams.auiAnchor);

    float C[4];
    if (uiFlags & kFlag_Clip) {
        const float* clip = mParams.afClip;
        if (uiFlags & kFlag_ScreenRelative)
            std::memcpy(C, clip, sizeof(C));
        else
            C[0] = R[0] + clip[0] * R[2], C[1] = R[1] + clip[1] * R[3], C[2] = clip[2] * R[2], C[3] = clip[3] * R[3];
        Anchor(C, mParams.auiAnchor);
        Intersect(C, P);
    } else if (mParams.fRotation == 0.0f) {
        std::memcpy(C, P, sizeof(C));
    } else {
        // A rotated window is clipped to the box around its four turned corners; P itself stays
        // unrotated. A 100 x 20 window at the origin, turned a quarter about its centre (50, 10),
        // covers x 40 to 60 and y -40 to 60.
        const float px = P[0] + P[2] * mParams.afPivot[0], py = P[1] + P[3] * mParams.afPivot[1];
        const float cx[4] = {P[0], P[0] + P[2], P[0] + P[2], P[0]};
        const float cy[4] = {P[1], P[1], P[1] + P[3], P[1] + P[3]};
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int i = 0; i < 4; ++i) {
            const float dx = cx[i] - px, dy = cy[i] - py;
            const float d = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx) + mParams.fRotation;
            const float x = px + d * std::cos(a), y = py + d * std::sin(a);
            if (i == 0 || x < minX) minX = x;
            if (i == 0 || x > maxX) maxX = x;
            if (i == 0 || y < minY) minY = y;
            if (i == 0 || y > maxY) maxY = y;
        }
        C[0] = minX, C[1] = minY, C[2] = maxX - minX, C[3] = maxY - minY;
    }
    if ((uiFlags & kFlag_ClipParent) && pParent) Intersect(C, pParent->afComputedClip);
    // Positions are cut to whole pixels and sizes rounded up: x 3.7 becomes 3, width 10.2 becomes
    // 11 and width 10 stays 10.
    C[2] += 0.999f;
    C[3] += 0.999f;
    for (float& v : C) v = std::trunc(v);
    // A negative size is turned round so that the screen clamp gets a positive one: x 10 with
    // width -4 becomes x 6 with width 4.
    if (C[2] < 0) C[0] += C[2], C[2] = -C[2];
    if (C[3] < 0) C[1] += C[3], C[3] = -C[3];
    // Clamps to the screen. The new origin is kept aside because the size still needs the old one:
    // x -5 with width 20 becomes x 0 with width 15.
    const float nx = std::max(C[0], 0.0f), ny = std::max(C[1], 0.0f);
    C[2] = std::min(C[0] + C[2], W) - nx;
    C[3] = std::min(C[1] + C[3], H) - ny;
    C[0] = nx, C[1] = ny;
    // Written as negated comparisons so that a NaN size also gives the empty rectangle.
    if (!(C[2] > 0) || !(C[3] > 0)) C[0] = C[1] = C[2] = C[3] = 0.0f;
    std::memcpy(afComputedClip, C, sizeof(C));

    // Positions are computed on every call, colours only when marked dirty, so code that changes a
    // colour must set the mark.
    if (bColorDirty) {
        std::memcpy(afComputedColours, mParams.afColours, sizeof(afComputedColours));
        const bool parentIsRoot = pParent && (pParent->uiFlags & kFlag_Root);
        if ((pParent && !parentIsRoot && (uiFlags & kFlag_ModulateByParent)) || AncestorModulates(this)) {
            const float cx[4] = {P[0], P[0] + P[2], P[0] + P[2], P[0]};
            const float cy[4] = {P[1], P[1], P[1] + P[3], P[1] + P[3]};
            const float(*pc)[4] = pParent->afComputedColours;
            for (int i = 0; i < 4; ++i) {
                // Where this corner lies within the parent, from 0 to 1; a parent without extent
                // counts as 0 instead of dividing by zero.
                const float u = R[2] != 0 ? std::clamp((cx[i] - R[0]) / R[2], 0.0f, 1.0f) : 0.0f;
                const float v = R[3] != 0 ? std::clamp((cy[i] - R[1]) / R[3], 0.0f, 1.0f) : 0.0f;
                for (int k = 0; k < 4; ++k) {
                    // Blends the parent's corner colours, ordered top left, top right, bottom
                    // right, bottom left. At u 1, v 0 only the top right counts; at the middle
                    // each gives a quarter.
                    const float mix = pc[0][k] * (1 - u) * (1 - v) + pc[1][k] * u * (1 - v) + pc[2][k] * u * v +
                                      pc[3][k] * (1 - u) * v;
                    // The cap keeps parent components above 1 from brightening the child.
                    afComputedColours[i][k] *= std::min(mix, 1.0f);
                }
            }
        }
        for (int i = 0; i < 4; ++i) {
            const float* c = afComputedColours[i];
            auiPackedColours[i] =
                (HUD2DWindow::PackComponent(c[0]) << 24) | (HUD2DWindow::PackComponent(c[1]) << 16) |
                (HUD2DWindow::PackComponent(c[2]) << 8) | HUD2DWindow::PackComponent(c[3]);
        }
        bColorDirty = false;
    }
}

bool HUDWindow::WillRender() {
    if (!IsActive()) return false;
    ComputePos(false);
    // Clip sizes are whole numbers by now, so this asks for at least one pixel each way.
    return afComputedClip[2] > 0.5f && afComputedClip[3] > 0.5f;
}

// Tests the descendants, not this window, and answers how many were added from index on: starting
// at 2, a result of 3 makes 5 the next free slot. Parents come before their children. capacity
// counts the whole array, including entries before index.
uint32_t HUDWindow::HitTest(float x, float y, HUDWindow** array, uint32_t capacity, uint32_t index) {
    uint32_t n = index;
    for (HUDWindow* c = pFirstChild; c && n < capacity; c = c->pNext) {
        if (!c->IsActive()) continue;
        c->ComputePos(false);
        const float* k = c->afComputedClip;
        if (k[2] <= 0.5f || k[3] <= 0.5f) continue;
        // Both edges count as inside. A child that is missed, or does not take hits, still has its
        // own children tested, while an inactive or fully clipped one was skipped with its subtree
        // above.
        if ((c->uiFlags & kFlag_HitTest) && k[0] <= x && x <= k[0] + k[2] && k[1] <= y && y <= k[1] + k[3])
            array[n++] = c;
        n += c->HitTest(x, y, array, capacity, n);
    }
    return n - index;
}

// Creates the text part on first use and returns the same one afterwards; null only when the
// allocation fails.
HUDTextWindow* HUDWindow::CreateTextAttribute() {
    if (!pTextAttr) pTextAttr = new (std::nothrow) HUDTextWindow(this);
    return pTextAttr;
}

void HUDWindow::UpdateActiveLanguage() {
    for (HUDWindow* c = pFirstChild; c; c = c->pNext) c->UpdateActiveLanguage();
    if (pTextAttr) pTextAttr->UpdateActiveLanguage();
}

// A part made here starts from default parameters and leaves the p2D record untouched; Set2D later
// updates this same part.
HUD2DWindow* HUDWindow::Create2DAttribute() {
    if (!p2DAttr) p2DAttr = new (std::nothrow) HUD2DWindow(HUD2DWindow::DefaultParams(), this);
    return p2DAttr;
}

HUD3DWindow* HUDWindow::Create3DAttribute() {
    if (!p3DAttr) p3DAttr = new (std::nothrow) HUD3DWindow(HUD3DWindow::DefaultParams(), this, false);
    return p3DAttr;
}

RZResource* HUDWindow::GetMaskTexture() const { return p2DAttr ? p2DAttr->GetMaskTexture() : nullptr; }

const float* HUDWindow::GetMaskCoord() const { return p2DAttr ? p2DAttr->GetMaskCoord() : nullptr; }
