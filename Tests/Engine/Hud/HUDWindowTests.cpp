// HUD windows and the manager: geometry, colours, tree order, hit tests, handles and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// Builds small window trees through HUDMgrBC and checks what the windows compute and how the
// manager tracks them. Make creates a window under a root or another window's handle, writes its
// position into mParams as fractions and turns it visible; ComputePos then yields pixel positions,
// clip boxes and packed corner colours. The upper root measures 400 by 240 in the expected values.
// Each test starts from a new manager, so slots and serials begin again, which the literal handles
// rely on.
struct Env {
    std::unique_ptr<HUDMgrBC> mgr = std::make_unique<HUDMgrBC>();
    // A visible, enabled run-time window under the parent at a position (fractions).
    HUDWindow* Make(HUDWndHandle parent, float x, float y, float w, float h, uint32_t prio = 0, uint32_t owner = 0) {
        HUDWindow* win = mgr->CreateWin(kHUDWnd_Plain, parent, prio, owner);
        if (!win) return nullptr;
        win->mParams.afPosition[0] = x;
        win->mParams.afPosition[1] = y;
        win->mParams.afPosition[2] = w;
        win->mParams.afPosition[3] = h;
        win->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest);
        return win;
    }
};

}  // namespace

TEST(HUDWindow, ComputePosTable) {
    struct Case {
        const char* name;
        float pos[4];
        uint32_t anchor[2];
        uint32_t flags;
        float rotation;
        float pivot[2];
        float clip[4];
        float expectPos[4];
        float expectClip[4];
    };
    const float W = 400;
    // Anchors 1 and 2 centre the window on its position or end it there: 0.5 * 400 - 80 / 2 = 160,
    // and 400 - 100 = 300. Clip boxes are x, y, width, height, rounded up to whole pixels unless
    // the excess is under about 0.001. An own clip is also cut to the window: 0.9 * 240 = 216 from
    // y 24 ends past the window's bottom at 120, so 96 remain. A clip with no area left is all
    // zeros.
    const Case cases[] = {
        {"anchor centre", {0.5f, 0.5f, 0.2f, 0.2f}, {1, 1}, 0, 0, {0.5f, 0.5f}, {}, {160, 96, 80, 48}, {160, 96, 80, 48}},
        {"anchor right bottom", {1, 1, 0.25f, 0.25f}, {2, 2}, 0, 0, {}, {}, {300, 180, 100, 60}, {300, 180, 100, 60}},
        {"whole width stays", {0, 0, 10 / W, 1}, {}, 0, 0, {}, {}, {0, 0, 10, 240}, {0, 0, 10, 240}},
        {"rounded up", {0, 0, 10.002f / W, 1}, {}, 0, 0, {}, {}, {0, 0, 10.002f, 240}, {0, 0, 11, 240}},
        {"within 0.001", {0, 0, 9.9995f / W, 1}, {}, 0, 0, {}, {}, {0, 0, 9.9995f, 240}, {0, 0, 10, 240}},
        {"too thin", {0, 0, 0.0005f / W, 1}, {}, 0, 0, {}, {}, {0, 0, 0.0005f, 240}, {0, 0, 0, 0}},
        {"partly off left", {-0.1f, 0, 0.5f, 1}, {}, 0, 0, {}, {}, {-40, 0, 200, 240}, {0, 0, 160, 240}},
        {"off screen", {1.5f, 0, 0.5f, 1}, {}, 0, 0, {}, {}, {600, 0, 200, 240}, {0, 0, 0, 0}},
        {"own clip", {0, 0, 0.5f, 0.5f}, {}, 0x4, 0, {}, {0.1f, 0.1f, 0.2f, 0.9f}, {0, 0, 200, 120}, {40, 24, 80, 96}},
        {"clip ignores rotation", {0, 0, 0.5f, 0.5f}, {}, 0x4, 1.0f, {}, {0, 0, 1, 1}, {0, 0, 200, 120}, {0, 0, 200, 120}},
        {"screen relative clip in pixels", {0, 0, 0.5f, 0.5f}, {}, 0x6, 0, {}, {10, 10, 30, 30}, {0, 0, 200, 120}, {10, 10, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        HUDWindow* w = e.Make(kHUDWnd_UpperRoot, c.pos[0], c.pos[1], c.pos[2], c.pos[3]);
        ASSERT_NE(w, nullptr);
        w->mParams.auiAnchor[0] = c.anchor[0];
        w->mParams.auiAnchor[1] = c.anchor[1];
        w->SetFlags(c.flags);
        w->mParams.fRotation = c.rotation;
        w->mParams.afPivot[0] = c.pivot[0];
        w->mParams.afPivot[1] = c.pivot[1];
        for (int i = 0; i < 4; ++i) w->mParams.afClip[i] = c.clip[i];
        w->ComputePos(true);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(w->afComputedPos[i], c.expectPos[i], 1e-3) << i;
            EXPECT_EQ(w->afComputedClip[i], c.expectClip[i]) << i;
        }
    }
}

TEST(HUDWindow, RotatedClipIsTheBoundingBox) {
    Env e;
    // A 40 by 20 window at (100, 100), turned a quarter about its top left corner. Its width then
    // runs down and its height to the left, so it covers x 80 to 100 and y 100 to 140.
    HUDWindow* w = e.Make(kHUDWnd_UpperRoot, 0.25f, 100.0f / 240, 0.1f, 20.0f / 240);
    w->mParams.fRotation = float(M_PI / 2);
    w->mParams.afPivot[0] = w->mParams.afPivot[1] = 0.0f;
    w->ComputePos(true);
    EXPECT_NEAR(w->afComputedClip[0], 80, 1.0);
    EXPECT_NEAR(w->afComputedClip[1], 100, 1.0);
    EXPECT_NEAR(w->afComputedClip[2], 20, 1.0);
    EXPECT_NEAR(w->afComputedClip[3], 40, 1.0);
}

TEST(HUDWindow, ColourModulationAndPacking) {
    Env e;
    HUDWindow* parent = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1);
    for (int c = 0; c < 4; ++c) {
        parent->mParams.afColours[c * 4 + 0] = c == 0 ? 1.0f : 0.0f;  // red only at the top left
        parent->mParams.afColours[c * 4 + 1] = 0.5f;
        parent->mParams.afColours[c * 4 + 2] = 1.0f;
        parent->mParams.afColours[c * 4 + 3] = 1.0f;
    }
    // The colours were written straight into mParams, so the window has to be told to pack them
    // again.
    parent->SetColorDirty();
    HUDWindow* child = e.Make(parent->GetHandle(), 0, 0, 0.5f, 0.5f);
    HUDWindow* plain = e.Make(parent->GetHandle(), 0, 0, 0.5f, 0.5f);
    child->SetFlags(HUDWindow::kFlag_ModulateByParent);
    child->ComputePos(true);
    plain->ComputePos(true);
    // Nothing here calls ComputePos on the parent itself; its colours are packed by the time the
    // children are done. Bytes run red, green, blue, alpha from the top, and 0.5 packs to 0x80.
    EXPECT_EQ(parent->auiPackedColours[0], 0xFF80FFFFu);
    // Top left corner at (0, 0) takes the parent's top left; the top right at u = 0.5 half of it.
    EXPECT_EQ(child->auiPackedColours[0], 0xFF80FFFFu);
    EXPECT_EQ(child->auiPackedColours[1], 0x8080FFFFu);
    // Corner 2 is the bottom right, at (0.5, 0.5) in the parent: red is 0.5 * 0.5 = 0.25, packed
    // as 0x40.
    EXPECT_EQ(child->auiPackedColours[2], 0x4080FFFFu);
    EXPECT_EQ(plain->auiPackedColours[1], 0xFFFFFFFFu);
    // Under a root there is no modulation without 0x8000 above.
    HUDWindow* top = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1);
    top->SetFlags(HUDWindow::kFlag_ModulateByParent);
    top->ComputePos(true);
    EXPECT_EQ(top->auiPackedColours[0], 0xFFFFFFFFu);
}

TEST(HUDWindow, SiblingsInPriorityOrder) {
    Env e;
    HUDWindow* a = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 5);
    HUDWindow* b = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 6);
    HUDWindow* c = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 5);
    HUDWindow* d = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 1);
    std::vector<HUDWindow*> order;
    for (HUDWindow* w = e.mgr->GetRoot(0)->GetFirstChild(); w; w = w->GetNextSibling()) order.push_back(w);
    // Lower priority comes first and equal ones keep creation order, so c follows a although both
    // have 5.
    EXPECT_EQ(order, (std::vector<HUDWindow*>{d, a, c, b}));
    a->SetPriority(7);
    order.clear();
    for (HUDWindow* w = e.mgr->GetRoot(0)->GetFirstChild(); w; w = w->GetNextSibling()) order.push_back(w);
    EXPECT_EQ(order, (std::vector<HUDWindow*>{d, c, b, a}));
}

TEST(HUDWindow, HitTestOrder) {
    Env e;
    HUDWindow* low = e.Make(kHUDWnd_UpperRoot, 0, 0, 0.5f, 0.5f, 1);
    HUDWindow* high = e.Make(kHUDWnd_UpperRoot, 0.25f, 0.25f, 0.5f, 0.5f, 2);
    // Child fractions are of the parent, so inner covers 0 to 0.25 of the screen each way and
    // (0.4, 0.1) falls to low.
    HUDWindow* inner = e.Make(low->GetHandle(), 0, 0, 0.5f, 0.5f);
    struct Case {
        float x, y;
        HUDWindow* expect;
    };
    const Case cases[] = {
        {0.3f, 0.3f, high},           // both: the later sibling is on top
        {0.1f, 0.1f, inner},          // the child is drawn after its parent
        {0.4f, 0.1f, low},
        {0.5f, 0.5f, high},           // bottom-right edge of low is inside low too
        {0.75f, 0.75f, high},         // exactly on high's right and bottom edges
        {0.9f, 0.9f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(e.mgr->HitTest(c.x, c.y, 0), c.expect);
    }
    // Hidden windows and their children are out; non-hit-testable parents still pass to children.
    high->ClearFlags(HUDWindow::kFlag_Visible);
    EXPECT_EQ(e.mgr->HitTest(0.3f, 0.3f, 0), low);
    low->ClearFlags(HUDWindow::kFlag_HitTest);
    EXPECT_EQ(e.mgr->HitTest(0.1f, 0.1f, 0), inner);
    // With high hidden, low no longer taking hits and inner ending at 0.25, nothing is left at
    // this point.
    EXPECT_EQ(e.mgr->HitTest(0.3f, 0.3f, 0), nullptr);
    // The capacity bounds the collection.
    HUDWindow* hits[1] = {};
    // The window's own HitTest takes pixels where the manager's takes fractions, hence the
    // scaling.
    EXPECT_EQ(e.mgr->GetRoot(0)->HitTest(0.1f * 400, 0.1f * 240, hits, 1, 0), 1u);
}

TEST(HUDMgrBC, HandlesSerialsAndSlots) {
    Env e;
    HUDWindow* w = e.mgr->CreateWin(kHUDWnd_Plain, kHUDWnd_UpperRoot, 0, 0);
    ASSERT_NE(w, nullptr);
    const HUDWndHandle h = w->GetHandle();
    // Bit 31 is set, the slot sits from bit 16 up and the serial in the low 16 bits: slot 0,
    // serial 1.
    EXPECT_EQ(h, 0x80000001u);
    EXPECT_EQ(e.mgr->GetWin(h), w);
    // IsActive needs the window visible too: kFlag_Active is set here and it still returns false.
    EXPECT_FALSE(w->IsActive());  // created hidden and enabled
    EXPECT_TRUE(w->GetFlags() & HUDWindow::kFlag_Active);
    EXPECT_EQ(e.mgr->DestroyWin(w), 1);
    EXPECT_EQ(e.mgr->GetWin(h), nullptr);
    HUDWindow* again = e.mgr->CreateWin(kHUDWnd_Text, kHUDWnd_LowerRoot, 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetHandle(), 0x80000002u);  // same slot, next serial
    // The slot is in use again, but the old handle carries serial 1 and so does not find the new
    // window.
    EXPECT_EQ(e.mgr->GetWin(h), nullptr);
    EXPECT_NE(again->pText, nullptr);
    EXPECT_EQ(again->GetScreen(), 1u);
    EXPECT_EQ(again->GetFlags() & HUDWindow::kFlag_Wide, 0u);
    EXPECT_EQ(e.mgr->GetWin(0x80000000u | (1024u << 16) | 1u), nullptr);
    EXPECT_EQ(e.mgr->GetWin(kInvalidHUDWndHandle), nullptr);
    EXPECT_EQ(e.mgr->GetWin(MakePackageWndHandle(3, 0)), nullptr);  // no package
    EXPECT_EQ(e.mgr->CreateWin(4, kHUDWnd_UpperRoot, 0, 0), nullptr);
    // The parent handle names a destroyed window, so there is nothing to create under.
    EXPECT_EQ(e.mgr->CreateWin(0, h, 0, 0), nullptr);
    EXPECT_EQ(e.mgr->DestroyWin(nullptr), 0);
    // Serial 65,535 wraps to 1.
    e.mgr->DestroyWin(again);
    HUDWindow* last = nullptr;
    // A destroyed window gives its slot back, so slot 0 is taken on each pass and the serial
    // climbs by one. The bound ends the loop should 65,535 not turn up.
    for (uint32_t i = 0; i < 0x10000u && !last; ++i) {
        HUDWindow* x = e.mgr->CreateWin(0, kHUDWnd_UpperRoot, 0, 0);
        if (x->GetHandle() == 0x8000FFFFu) last = x;
        else e.mgr->DestroyWin(x);
    }
    ASSERT_NE(last, nullptr);
    e.mgr->DestroyWin(last);
    EXPECT_EQ(e.mgr->CreateWin(0, kHUDWnd_UpperRoot, 0, 0)->GetHandle(), 0x80000001u);
}

TEST(HUDMgrBC, AllSlotsInUseCreatesNothing) {
    Env e;
    // The full count can be created, so the roots take none of these slots.
    for (uint32_t i = 0; i < HUDMgrBC::kSlotCount; ++i) ASSERT_NE(e.mgr->CreateWin(0, kHUDWnd_UpperRoot, 0, 0), nullptr);
    EXPECT_EQ(e.mgr->GetFreeSlots(), 0u);
    EXPECT_EQ(e.mgr->CreateWin(0, kHUDWnd_UpperRoot, 0, 0), nullptr);
}

TEST(HUDMgrBC, DestroyKeepsOtherPackagesChildren) {
    Env e;
    HUDWindow* a = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 0, 1);
    HUDWindow* same = e.Make(a->GetHandle(), 0, 0, 1, 1, 0, 1);
    HUDWindow* other = e.Make(a->GetHandle(), 0, 0, 1, 1, 0, 2);
    const HUDWndHandle hs = same->GetHandle();
    // Children with the same owner go down with their parent. The one owned by 2 is unlinked and
    // lives on without a parent, holding its slot until it is destroyed itself.
    EXPECT_EQ(e.mgr->DestroyWin(a), 1);
    EXPECT_EQ(e.mgr->GetWin(hs), nullptr);
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_EQ(e.mgr->GetFreeSlots(), HUDMgrBC::kSlotCount - 1);
    e.mgr->DestroyWin(other);
    // Whole packages from under the roots.
    HUDWindow* p1 = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 0, 5);
    e.Make(p1->GetHandle(), 0, 0, 1, 1, 0, 5);
    HUDWindow* p2 = e.Make(kHUDWnd_UpperRoot, 0, 0, 1, 1, 0, 6);
    // A package 5 window below one of package 6: the sweep has to look beneath windows it keeps.
    e.Make(p2->GetHandle(), 0, 0, 1, 1, 0, 5);
    e.mgr->DestroyWinFromPackage(5);
    EXPECT_EQ(e.mgr->GetFreeSlots(), HUDMgrBC::kSlotCount - 1);
    EXPECT_EQ(p2->GetParent(), e.mgr->GetRoot(0));
    EXPECT_EQ(p2->GetFirstChild(), nullptr);
    e.mgr->DestroyWin(p2);
}

TEST(HUDMgrBC, CopiesStartHiddenAndNameTheFirstSource) {
    Env e;
    HUDWindow* src = e.Make(kHUDWnd_UpperRoot, 0.1f, 0.2f, 0.3f, 0.4f, 9);
    src->uiCRC = 0x1234u;
    src->mParams.afColours[5] = 0.25f;
    src->Set2D(HUD2dWndLoadParam());
    e.Make(src->GetHandle(), 0, 0, 1, 1);
    HUDWindow* copy = e.mgr->CopyWin(src, kHUDWnd_UpperRoot);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsActive());
    EXPECT_EQ(copy->mParams.uiPriority, 9u);
    EXPECT_EQ(copy->mParams.afColours[5], 0.25f);
    EXPECT_EQ(copy->uiSourceCRC, 0x1234u);
    EXPECT_NE(copy->p2D, nullptr);
    ASSERT_NE(copy->GetFirstChild(), nullptr);
    HUDWindow* copy2 = e.mgr->CopyWin(copy, kHUDWnd_UpperRoot);
    // This copy was made from a copy, yet it names the first source: uiSourceCRC is carried along
    // the chain.
    EXPECT_EQ(copy2->uiSourceCRC, 0x1234u);
    // Three trees of two windows each, so the child was copied both times.
    EXPECT_EQ(e.mgr->GetFreeSlots(), HUDMgrBC::kSlotCount - 6);
}
