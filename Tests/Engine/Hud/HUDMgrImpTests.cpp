// The HUD manager's frame preparation: the root of a screen when it renders, the count of its
// 3D windows with the union of their clip rectangles, and the HUD's parallax.
#include <gtest/gtest.h>

#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// Creates a visible window below the upper root. The position and size are fractions of the
// screen, not pixels, and have to be stored before ComputePos uses them. The manager keeps
// ownership of the window returned.
HUDWindow* HUDImpTestWindow(HUDMgrImp& mgr, uint32_t type, float x, float y, float w, float h) {
    HUDWindow* win = mgr.CreateWin(type, kHUDWnd_UpperRoot, 0, 0);
    win->mParams.afPosition[0] = x, win->mParams.afPosition[1] = y;
    win->mParams.afPosition[2] = w, win->mParams.afPosition[3] = h;
    win->SetFlags(HUDWindow::kFlag_Visible);
    win->ComputePos(true);
    return win;
}

}  // namespace

TEST(HUDMgrImp, RenderRootCountsThreeDWindows) {
    struct Case {
        const char* name;
        int threeD;  // number of 3D windows
        bool hideRoot;
        bool root;
        BURect rect;
    };
    // On the 400 x 240 screen the first window covers 40, 24 with size 80 x 48 and the second 160,
    // 72 with the same size. Their union runs from 40 to 240 and from 24 to 120, so it is 200 wide
    // and 96 high. The value 7 marks a rectangle that must stay as it was, either because no 3D
    // window exists or because the root is hidden.
    const Case cases[] = {
        {"no 3D window", 0, false, true, {7, 7, 7, 7}},
        {"one", 1, false, true, {40, 24, 80, 48}},
        {"two: the union of their clips", 2, false, true, {40, 24, 200, 96}},
        {"hidden root", 2, true, false, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps the windows of one case out of the count of the next.
        HUDMgrImp mgr;
        mgr.SetScreenSize(0, 400, 240);
        mgr.SetScreenSize(1, 320, 240);
        // A plain window over the whole screen. It must neither be counted nor widen the
        // rectangle.
        HUDImpTestWindow(mgr, kHUDWnd_Plain, 0, 0, 1, 1);
        if (c.threeD >= 1) HUDImpTestWindow(mgr, kHUDWnd_3D, 0.1f, 0.1f, 0.2f, 0.2f);
        if (c.threeD >= 2) HUDImpTestWindow(mgr, kHUDWnd_3D, 0.4f, 0.3f, 0.2f, 0.2f);
        if (c.hideRoot) mgr.GetRoot(0)->ClearFlags(HUDWindow::kFlag_Visible);
        BURect rect(7, 7, 7, 7);
        HUDWindow* root = mgr.RenderRoot(0, &rect);
        EXPECT_EQ(root != nullptr, c.root);
        // A hidden root gives null, and the number of 3D windows is then not checked.
        if (root) {
            EXPECT_EQ(mgr.GetNum3DWindows(), uint32_t(c.threeD));
        }
        EXPECT_FLOAT_EQ(rect.x, c.rect.x);
        EXPECT_FLOAT_EQ(rect.y, c.rect.y);
        EXPECT_FLOAT_EQ(rect.width, c.rect.width);
        EXPECT_FLOAT_EQ(rect.height, c.rect.height);
    }
}

TEST(HUDMgrImp, MaximumParallaxIsAFractionOfTheWidth) {
    HUDMgrImp mgr;
    // The first value acts as a percentage and the second as a factor on it: 5 / 100 * 1 = 0.05. A
    // factor of 0 removes the parallax whatever the percentage is.
    mgr.SetMaxParallaxForTest(5.0f, 1.0f);
    EXPECT_NEAR(mgr.GetMaxParallax(), 0.05f, 1e-6f);
    mgr.SetMaxParallaxForTest(5.0f, 0.0f);
    EXPECT_EQ(mgr.GetMaxParallax(), 0.0f) << "no stereo: no parallax";
}

TEST(HUDMgrImp, DefaultAttributeWindow) {
    HUDMgrImp mgr;
    // This window hangs below no root and has 2D, 3D and text attributes at the same time. The
    // checks below read the default values from them.
    HUDWindow* d = mgr.GetDefaultWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetParent(), nullptr);
    ASSERT_NE(d->p2DAttr, nullptr);
    ASSERT_NE(d->p3DAttr, nullptr);
    ASSERT_NE(d->pTextAttr, nullptr);
    EXPECT_EQ(d->p2DAttr->GetTexCoords()[2], 1.0f);
    EXPECT_EQ(d->p3DAttr->mafScaling[2], 1.0f);
    EXPECT_EQ(d->p3DAttr->mafCentre[0], 0.5f);
    EXPECT_EQ(d->p3DAttr->GetObj(), 0xFFFFFFFFu);
}

TEST(HUDMgrImp, ShownWindowsUseTheirResourcesStreamedData) {
    HUDMgrImp mgr;
    HUDWindow* w = mgr.CreateWin(kHUDWnd_Plain, kHUDWnd_UpperRoot, 0, 0);
    ASSERT_NE(w, nullptr);
    struct Step {
        const char* name;
        int op;  // 0 show, 1 hide, 2 disable, 3 enable, 4 load at package load
        int32_t users;
    };
    // The steps build on each other. Being shown and enabled counts as one user, however often the
    // flag is set, and disabling takes it away although the window stays visible, so enabling
    // alone brings it back. Loading at package load adds a user of its own, which is why hiding
    // the window afterwards still leaves 1. The op of -1 does nothing and checks the state after
    // creation.
    const Step steps[] = {
        {"created enabled and hidden", -1, 0}, {"shown", 0, 1},           {"shown again", 0, 1},
        {"disabled", 2, 0},                    {"enabled again", 3, 1},   {"loaded at package load", 4, 2},
        {"hidden", 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.op == 0) w->SetFlags(HUDWindow::kFlag_Visible);
        if (s.op == 1) w->ClearFlags(HUDWindow::kFlag_Visible);
        if (s.op == 2) w->ClearFlags(HUDWindow::kFlag_Active);
        if (s.op == 3) w->SetFlags(HUDWindow::kFlag_Active);
        if (s.op == 4) w->LoadUsedResourcesDiscardableData(true);
        EXPECT_EQ(w->GetDiscardableUsers(), s.users);
    }
    // The package load is the user still counted after hiding, and this flag records it.
    EXPECT_TRUE(w->GetFlags() & HUDWindow::kFlag_LoadedAtLoad);
    EXPECT_TRUE(w->IsUsedResourcesDiscardableDataLoaded()) << "no referenced resources";
    EXPECT_EQ(mgr.DestroyWin(w), 1);
}
