// HUD manager: screen roots, run-time window slots with serial handles, creation, copies,
// destruction and hit tests.
#include <cstring>
#include <new>

#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Platform/Os/Log.h"

namespace {

// Builds the two screen roots and the default window, and creates, copies, finds and destroys the
// windows below the roots. CreateWin takes a free slot and forms a handle from slot and serial;
// GetWin accepts that handle only while the serial matches; DestroyWin advances the serial, so old
// handles stop resolving. CopyWin builds on CreateWin, and the package and destructor paths end in
// DestroyWin. Slot pointers, serials and muiFreeSlots have to change together.
HUDWndLoadParam RootParams(HUDWndHandle h) {
    HUDWndLoadParam p;
    p.hHandle = h;
    p.uiFlags = 0x100401u;
    p.afPosition[2] = p.afPosition[3] = 1.0f;
    p.afClip[2] = p.afClip[3] = 1.0f;
    p.uiParent = kInvalidHUDWndHandle;
    // Sets indices 0 to 2, 4 to 6, 8 to 10 and 12 to 14; the fourth component of each colour keeps
    // the record's own default, unlike in DefaultParams.
    for (int c = 0; c < 4; ++c) p.afColours[c * 4 + 0] = p.afColours[c * 4 + 1] = p.afColours[c * 4 + 2] = 1.0f;
    return p;
}

// Default parameter record of a window.
HUDWndLoadParam DefaultParams() {
    HUDWndLoadParam p;
    p.afPosition[2] = p.afPosition[3] = 1.0f;
    p.afClip[2] = p.afClip[3] = 1.0f;
    p.uiParent = kInvalidHUDWndHandle;
    for (float& c : p.afColours) c = 1.0f;
    p.afPivot[0] = p.afPivot[1] = 0.5f;
    return p;
}

}  // namespace

HUDMgrBC::HUDMgrBC() {
    mHudLights.SetGrowth(4, 4, false);
    mpRoots[0] = new (std::nothrow) HUDWindow(RootParams(kHUDWnd_UpperRoot));
    mpRoots[1] = new (std::nothrow) HUDWindow(RootParams(kHUDWnd_LowerRoot));
    // Construction goes on without a root; GetWin then answers null for its handle and CreateWin
    // refuses to build under it.
    if (!mpRoots[0] || !mpRoots[1]) VK_LOG("memory", "HUD: no memory for the screen roots");
    mpDefaultWnd = new (std::nothrow) HUDWindow(DefaultParams());
    if (mpDefaultWnd && (!mpDefaultWnd->Create2DAttribute() || !mpDefaultWnd->Create3DAttribute() ||
                         !mpDefaultWnd->CreateTextAttribute())) {
        VK_LOG("memory", "HUD: no memory for the default attributes");
    }
}

HUDMgrBC::~HUDMgrBC() {
    // Run-time windows still alive go with the manager.
    for (Slot& slot : mSlots)
        if (slot.pWindow) DestroyWin(slot.pWindow);
    // The roots go after the run-time windows; DestroyWin accepts a root that was never allocated.
    // The default window has no slot and no parent, so a plain delete is enough for it.
    for (HUDWindow*& r : mpRoots) {
        DestroyWin(r);
        r = nullptr;
    }
    delete mpDefaultWnd;
    mpDefaultWnd = nullptr;
}

void HUDMgrBC::SetScreenSize(uint32_t screen, uint32_t width, uint32_t height) {
    muiScreenW[screen ? 1 : 0] = width;
    muiScreenH[screen ? 1 : 0] = height;
}

HUDWindow* HUDMgrBC::GetWin(HUDWndHandle h) const {
    // The root handles and -1 have bit 31 set too, so they are told apart before the run-time
    // test, which would read them as slot 0x7FFF and answer null.
    if (h == kHUDWnd_UpperRoot) return mpRoots[0];
    if (h == kHUDWnd_LowerRoot) return mpRoots[1];
    if (h == kInvalidHUDWndHandle) return nullptr;
    if (h & 0x80000000u) {
        const uint32_t slot = (h >> 16) & 0x7FFFu;
        // Handle 0x80030001 means slot 3 with serial 1; once that window is destroyed the serial
        // is 2 and the handle finds nothing.
        if (slot >= kSlotCount || mSlots[slot].uiSerial != (h & 0xFFFFu)) return nullptr;
        return mSlots[slot].pWindow;
    }
    return mPackageHooks.find ? mPackageHooks.find(mPackageHooks.ctx, (h >> 16) & 0xFFFu, h & 0xFFFFu) : nullptr;
}

uint32_t HUDMgrBC::GetOwnerPackage(const HUDWindow* w) {
    if (w->uiFlags & HUDWindow::kFlag_RunTime) return w->uiOwnerPackage;
    return (w->mParams.hHandle >> 16) & 0xFFFu;
}

HUDWindow* HUDMgrBC::CreateWin(uint32_t type, HUDWndHandle parentHandle, uint32_t priority, uint32_t ownerPackage) {
    HUDWindow* parent = GetWin(parentHandle);
    if (!parent || type > kHUDWnd_3D) return nullptr;
    // All slots in use: nothing is created (a window there could never be found again).
    uint32_t slot = 0;
    while (slot < kSlotCount && mSlots[slot].pWindow) ++slot;
    if (slot == kSlotCount) {
        VK_LOG("hud", "CreateWin: all %u window slots are in use", kSlotCount);
        return nullptr;
    }
    float W, H;
    HUDScreenSize(parent->GetScreen(), W, H);
    HUDWndLoadParam p = DefaultParams();
    // A 400 by 240 screen gives 1.67 and counts as wide, a 320 by 240 one gives 1.33 and does not.
    p.uiFlags = HUDWindow::kFlag_RunTime | (W / H >= 1.6f ? HUDWindow::kFlag_Wide : 0u);
    p.uiPriority = priority;
    p.hHandle = mSlots[slot].uiSerial | (slot << 16) | 0x80000000u;
    HUDWindow* w = new (std::nothrow) HUDWindow(p);
    if (!w) return nullptr;
    bool ok = true;
    if (type == kHUDWnd_Text) ok = w->SetText(HUDTextWndLoadParam()) && w->CreateTextAttribute();
    if (type == kHUDWnd_2D) ok = w->Set2D(HUD2DWindow::DefaultParams());
    if (type == kHUDWnd_3D) ok = w->Set3D(HUD3DWindow::DefaultParams());
    // The window is in no slot and no tree yet, so deleting it is enough and the serial stays
    // unused.
    if (!ok) {
        delete w;
        return nullptr;
    }
    mSlots[slot].pWindow = w;
    --muiFreeSlots;
    w->uiOwnerPackage = ownerPackage;
    w->SetFlags(HUDWindow::kFlag_Active);
    parent->AddChild(w, true);
    return w;
}

HUDWindow* HUDMgrBC::CopyWin(HUDWindow* src, HUDWndHandle parent) {
    if (!src) return nullptr;
    HUDWindow* w = CreateWin(kHUDWnd_Plain, parent, src->mParams.uiPriority, GetOwnerPackage(src));
    if (!w) return nullptr;
    // An unnamed source passes on its own uiSourceCRC, so a copy of an unnamed copy still leads to
    // the named window.
    w->uiSourceCRC = src->uiCRC != 0xFFFFFFFFu ? src->uiCRC : src->uiSourceCRC;
    // Parameters, keeping the copy's own visible, run-time, enabled, loaded and root flags.
    const uint32_t keep = 0x180481u;
    HUDWndLoadParam p = src->mParams;
    // Both are put back before the record is assigned: with the source's handle, the copy could
    // not be found by its slot and DestroyWin would not free that slot.
    p.hHandle = w->mParams.hHandle;
    p.uiParent = w->mParams.uiParent;
    w->mParams = p;
    w->uiFlags = (src->uiFlags & ~keep) | (w->uiFlags & keep);
    w->SetColorDirty();
    if (src->pRefResources) {
        src->pRefResources->AddRef();
        w->pRefResources = src->pRefResources;
    }
    bool ok = true;
    if (src->p2DAttr) {
        // The attribute as it stands now (textures set at run time included), then its sprites.
        HUD2dWndLoadParam q;
        src->p2DAttr->GetWndParams(&q);
        ok = w->Set2D(q);
        if (ok) src->p2DAttr->Copy(*w->p2DAttr);
    }
    if (src->p3DAttr && ok) {
        HUD3dWndLoadParam q;
        src->p3DAttr->GetWndParams(&q);
        q.uiObjectCRC = 0xFFFFFFFFu;
        ok = w->Set3D(q);
    }
    if (src->pText) ok = ok && w->SetText(*src->pText);
    if (src->pTextAttr && ok && w->CreateTextAttribute()) {
        HUDTextWindow* t = w->pTextAttr;
        const HUDTextWindow* from = src->pTextAttr;
        t->SetStyle(from->GetStyle(), 0xFFFFFFFFu);
        t->mhString = from->mhString;
        t->mfScaleX = from->mfScaleX, t->mfScaleY = from->mfScaleY;
        std::memcpy(t->mafMargins, from->mafMargins, sizeof(t->mafMargins));
        std::memcpy(t->mafAltColors, from->mafAltColors, sizeof(t->mafAltColors));
        t->SetString(from->GetText());
    }
    if (!ok) VK_LOG("memory", "CopyWin: no memory for an attribute");
    // Each child is copied under the new window's handle and takes a slot of its own; when slots
    // run out the remaining children are missing, and the copy is returned all the same.
    for (HUDWindow* c = src->pFirstChild; c; c = c->pNext) CopyWin(c, w->mParams.hHandle);
    return w;
}

int HUDMgrBC::DestroyWin(HUDWindow* w) {
    if (!w) return 0;
    const uint32_t owner = GetOwnerPackage(w);
    // Every child is detached, but just those of the same owner are destroyed; a child of another
    // package stays alive without a parent. Detaching first also lets the loop end, as the first
    // child changes on each pass.
    while (HUDWindow* c = w->pFirstChild) {
        w->RemoveChild(c);
        if (GetOwnerPackage(c) == owner && !(c->uiFlags & HUDWindow::kFlag_Root)) DestroyWin(c);
    }
    if (w->pParent) w->pParent->RemoveChild(w);
    const HUDWndHandle h = w->mParams.hHandle;
    if ((w->uiFlags & HUDWindow::kFlag_RunTime) && (h & 0x80000000u)) {
        const uint32_t slot = (h >> 16) & 0x7FFFu;
        // The slot is released only if it still holds this very window. The serial runs from 1 to
        // 0xFFFF and then starts at 1 again, so it is never 0.
        if (slot < kSlotCount && mSlots[slot].uiSerial == (h & 0xFFFFu) && mSlots[slot].pWindow == w) {
            mSlots[slot].uiSerial = mSlots[slot].uiSerial == 0xFFFFu ? 1u : mSlots[slot].uiSerial + 1u;
            mSlots[slot].pWindow = nullptr;
            ++muiFreeSlots;
        }
    } else if (!(w->uiFlags & HUDWindow::kFlag_Root) && mPackageHooks.removed) {
        mPackageHooks.removed(mPackageHooks.ctx, (h >> 16) & 0xFFFu, h & 0xFFFFu);
    }
    delete w;
    return 1;
}

void HUDMgrBC::DestroyWinFromPackageHierarchy(uint32_t package, HUDWindow* w) {
    for (HUDWindow* c = w->pFirstChild; c;) {
        // The next sibling is read first because DestroyWin deletes c.
        HUDWindow* next = c->pNext;
        if (GetOwnerPackage(c) == package)
            DestroyWin(c);
        else
            DestroyWinFromPackageHierarchy(package, c);
        c = next;
    }
}

void HUDMgrBC::DestroyWinFromPackage(uint32_t package) {
    for (HUDWindow* r : mpRoots)
        if (r) DestroyWinFromPackageHierarchy(package, r);
}

void HUDMgrBC::RemoveCRCFromPak(uint32_t package) {
    mStrings.RemoveIf([package](uint32_t v) { return (v >> 20) == package; });
    mWindows.RemoveIf([package](uint32_t v) { return !(v & 0x80000000u) && ((v >> 16) & 0xFFFu) == package; });
}

HUDWindow* HUDMgrBC::HitTest(float x, float y, uint32_t screen) {
    HUDWindow* root = GetRoot(screen);
    if (!root) return nullptr;
    float W, H;
    HUDScreenSize(screen, W, H);
    root->ComputePos(false);  // the root's geometry may not have been computed this frame
    HUDWindow* hits[kMaxHits];
    // Fractions become pixels, so x 0.5 on a 400 pixel wide screen tests at 200. The last recorded
    // hit is the answer.
    const uint32_t n = root->HitTest(x * W, y * H, hits, kMaxHits, 0);
    return n ? hits[n - 1] : nullptr;
}
