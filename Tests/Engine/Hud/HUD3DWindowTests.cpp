// 3D attribute: screen coordinates of object points, the view matrix of clipped windows, the
// object marks of SetObj and RemoveObj, and parameter records.
#include "Engine/Hud/HUD3DWindow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/GameObj/GOTestWorld.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// A 3D window of w x h pixels at (x, y) on the upper screen.
struct HUD3DEnv {
    HUDMgrBC mgr;
    HUDWindow* win = nullptr;
    HUD3DEnv(float x, float y, float w, float h, float fov) {
        win = mgr.CreateWin(kHUDWnd_3D, kHUDWnd_UpperRoot, 0, 0);
        // Positions are stored as fractions of the 400 x 240 screen, so a width of 100 pixels
        // becomes 0.25. ComputePos has to follow, as it turns the fractions into the window's
        // place on the screen.
        win->mParams.afPosition[0] = x / 400.0f, win->mParams.afPosition[1] = y / 240.0f;
        win->mParams.afPosition[2] = w / 400.0f, win->mParams.afPosition[3] = h / 240.0f;
        win->ComputePos(true);
        // A field of view of 0 selects the orthographic projection, and other values are an angle
        // in radians for the perspective one.
        win->p3DAttr->mfFieldOfView = fov;
    }
};

}  // namespace

TEST(HUD3DWindow, ScreenCoordinatesOfObjectPoints) {
    struct Case {
        const char* name;
        float w, h, fov;
        BUVector3 point;
        uint32_t flags;
        float x, y;
    };
    const float kPi = 3.14159265f;
    // The centre of the window is 0.5, 0.5 and y points up in object space but down on the screen.
    // Flag 0x2 turns fractions into window pixels, 0.75 * 100 = 75, and 0x1 adds the window
    // position of 20, 10. In the 200 x 100 window y is scaled by the aspect of 2, so 0.25 moves
    // the point up by 0.5 to the top edge. At 90 degrees 0.5 becomes 0.5 + 0.5 / (2 * tan 45°) =
    // 0.75.
    const Case cases[] = {
        {"orthographic, fraction", 100, 100, 0, {0.25f, 0, 0}, 0, 0.75f, 0.5f},
        {"orthographic, pixels", 100, 100, 0, {0.25f, 0, 0}, 0x2, 75, 50},
        {"orthographic, screen pixels", 100, 100, 0, {0.25f, 0, 0}, 0x3, 75 + 20, 50 + 10},
        {"orthographic, aspect scales y", 200, 100, 0, {0, 0.25f, 0}, 0, 0.5f, 0.0f},
        {"perspective 90 degrees", 100, 100, kPi / 2, {0.5f, 0, 0}, 0, 0.75f, 0.5f},
        {"origin is the centre (perspective)", 100, 60, 1.0f, {0, 0, 0}, 0, 0.5f, 0.5f},
        {"origin is the centre (orthographic)", 100, 60, 0, {0, 0, 0}, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HUD3DEnv e(20, 10, c.w, c.h, c.fov);
        // No case expects -1, so a coordinate left unwritten makes the check fail.
        float x = -1, y = -1;
        e.win->p3DAttr->Wnd3DGetScreenCoordFrom3d(c.flags, c.point, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-4f);
        EXPECT_NEAR(y, c.y, 1e-4f);
    }
}

TEST(HUD3DWindow, ViewMatrixOfClippedWindows) {
    struct Case {
        const char* name;
        BURect pos, clip;
        BUVector3 scaling;
        BUVector3 eye;
        float row0, row1;
    };
    // Clipping scales an axis by full size over visible size and moves the eye by the cut over
    // twice the visible size. Cutting 75 of 100 rows at the bottom leaves 25, giving a scale of 4
    // and an eye at y = 1.5. Cuts on the right or top move the eye the other way: 40 columns off
    // the right leave 60, so x is -40 / 120, about -0.33, and the scale is 100 / 60.
    const Case cases[] = {
        {"whole window", {10, 10, 100, 50}, {10, 10, 100, 50}, {1, 1, 1}, {0, 0, -1}, 1, 1},
        {"scaling only", {10, 10, 100, 50}, {10, 10, 100, 50}, {2, 3, 4}, {0, 0, -1}, 2, 3},
        // Left half cut away: the eye moves right by the cut over the visible width.
        {"cut on the left", {0, 0, 100, 50}, {50, 0, 50, 50}, {1, 1, 1}, {50.0f / (2 * 50), 0, -1}, 2, 1},
        {"cut at the bottom", {0, 0, 100, 100}, {0, 0, 100, 25}, {1, 1, 1}, {0, 75.0f / (2 * 25), -1}, 1, 4},
        {"cut on the right and top", {0, 0, 100, 100}, {0, 20, 60, 80}, {1, 1, 1},
         {-40.0f / (2 * 60), -20.0f / (2 * 80), -1}, 100.0f / 60, 100.0f / 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMatrix proj;
        proj.SetIdentity();
        // The projection scales x by 2 and y by 1, yet the expected eye positions use the same
        // formula on both axes.
        proj.m[0][0] = 2.0f;
        BUMatrix view;
        BUVector3 eye;
        HUD3DWindow::GenerateViewMat(view, eye, proj, 1.0f, c.scaling, c.pos, c.clip);
        EXPECT_NEAR(eye.x, c.eye.x, 1e-5f);
        EXPECT_NEAR(eye.y, c.eye.y, 1e-5f);
        EXPECT_FLOAT_EQ(eye.z, -1.0f);
        EXPECT_NEAR(view.m[0][0], c.row0, 1e-5f);
        EXPECT_NEAR(view.m[1][1], c.row1, 1e-5f);
        // Depth keeps its plain scaling, as clipping changes only x and y.
        EXPECT_NEAR(view.m[2][2], c.scaling.z, 1e-5f);
        // The last row holds the negated eye position, which moves the eye to the origin. For z
        // this is -(-1) = 1.
        EXPECT_NEAR(view.m[3][0], -c.eye.x, 1e-5f);
        EXPECT_NEAR(view.m[3][1], -c.eye.y, 1e-5f);
        EXPECT_FLOAT_EQ(view.m[3][2], 1.0f);
    }
}

TEST(HUD3DWindow, ParameterRecordsAndDefaults) {
    HUD3DEnv e(0, 0, 100, 100, 0);
    HUD3DWindow* a = e.win->p3DAttr;
    HUD3dWndLoadParam p;
    ASSERT_EQ(a->GetWndParams(&p), 1);
    EXPECT_EQ(p.hObject, 0xFFFFFFFFu);
    EXPECT_EQ(p.afScaling[1], 1.0f);
    EXPECT_EQ(p.afCentre[0], 0.5f);
    EXPECT_EQ(p.fFactor, 1.0f);
    EXPECT_EQ(a->GetWndParams(nullptr), 0);
    EXPECT_EQ(a->SetWndParams(nullptr), 0);
    // The record was filled by GetWndParams, so only these two fields differ from what the
    // attribute already holds when it is written back.
    p.fFieldOfView = 0.5f;
    p.afScaling[0] = 2.0f;
    EXPECT_EQ(a->SetWndParams(&p), 1);
    EXPECT_EQ(a->mfFieldOfView, 0.5f);
    EXPECT_EQ(a->mafScaling[0], 2.0f);
}

class HUD3DObjects : public GOTestWorld {};

TEST_F(HUD3DObjects, ReplacingTheObjectUnmarksTheOldOne) {
    GO3dObj* first = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x31));
    GO3dObj* second = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x32));
    ASSERT_NE(gpHUDMgrPtr, nullptr);
    HUDWindow* w = gpHUDMgrPtr->CreateWin(kHUDWnd_3D, kHUDWnd_UpperRoot, 0, 0);
    ASSERT_NE(w, nullptr);
    HUD3DWindow* a = w->p3DAttr;
    // Bit in the object's 3D flags that is set while a HUD window shows the object.
    const uint32_t kShown = 0x100000;
    a->SetObj(first->GetHandle(), nullptr);
    EXPECT_EQ(a->GetObj(), first->GetHandle());
    EXPECT_TRUE(first->Get3dFlags() & kShown);
    // Showing another object first takes the mark off the current one. Without that step the first
    // object would stay marked although no window shows it.
    a->SetObj(second->GetHandle(), nullptr);
    EXPECT_FALSE(first->Get3dFlags() & kShown) << "the replaced object is drawn again in the scene";
    EXPECT_TRUE(second->Get3dFlags() & kShown);
    // A handle naming nothing leaves the attribute empty (and the old object unmarked).
    a->SetObj(0x7FFF0001u, nullptr);
    EXPECT_EQ(a->GetObj(), 0xFFFFFFFFu);
    EXPECT_FALSE(second->Get3dFlags() & kShown);
    a->SetObj(second->GetHandle(), nullptr);
    // RemoveObj has to do both halves: forget the handle and clear the mark on the object.
    a->RemoveObj();
    EXPECT_EQ(a->GetObj(), 0xFFFFFFFFu);
    EXPECT_FALSE(second->Get3dFlags() & kShown);
    // A record with object -1 stores -1 and leaves the object shown before marked.
    a->SetObj(second->GetHandle(), nullptr);
    HUD3dWndLoadParam p = HUD3DWindow::DefaultParams();
    a->SetWndParams(&p);
    EXPECT_EQ(a->GetObj(), 0xFFFFFFFFu);
    EXPECT_TRUE(second->Get3dFlags() & kShown);
    // The window belongs to the manager of the test world, not to this test, so it is destroyed
    // explicitly.
    gpHUDMgrPtr->DestroyWin(w);
}

namespace {

// A running, lit HUD light of one group at a place.
struct HUD3DTestLight : GOLight {
    // The group mask is compared with the light mask of the shown objects. The lit flag is added
    // here so that the callers pass only the kind of light and whether it belongs to the HUD.
    HUD3DTestLight(uint32_t flags, uint32_t group) : GOLight(0) {
        muiLightGroupMask = group;
        SetLightFlags(flags | GOLightBC::kLightFlag_Lit);
        AddFlags(0x81);
    }
};

}  // namespace

// Lights flagged for the HUD join the HUD manager's list while registered, and each screen's
// preparation fills the HUD camera's lists with those sharing a group bit with the objects
// shown in its 3D windows.
TEST_F(HUD3DObjects, HudLightsLightTheObjectsOfThreeDWindows) {
    GOLight::StaticInit();
    ASSERT_NE(gpHUDMgrPtr, nullptr);
    gpHUDMgrPtr->SetScreenSize(0, 400, 240);
    gpHUDMgrPtr->SetScreenSize(1, 320, 240);
    const uint32_t hud = GOLightBC::kLightFlag_HudLight;
    // The masks are chosen to overlap in part: the ambient light has 0x6 and so belongs to groups
    // 2 and 4, while the others have a single bit. sceneOnly shares group 2 with point but lacks
    // the HUD flag, so a match on the group alone would wrongly include it.
    HUD3DTestLight point(hud | GOLightBC::kLightFlag_Point, 0x2);
    HUD3DTestLight ambient(hud | GOLightBC::kLightFlag_Ambient, 0x6);
    HUD3DTestLight otherGroup(hud | GOLightBC::kLightFlag_Point, 0x8);
    HUD3DTestLight sceneOnly(GOLightBC::kLightFlag_Point, 0x2);  // not a HUD light
    // The checks are relative to this count, so they hold even if the list is not empty at the
    // start.
    const uint32_t before = gpHUDMgrPtr->GetHudLightCount();
    for (GOLight* l : {static_cast<GOLight*>(&point), static_cast<GOLight*>(&ambient),
                       static_cast<GOLight*>(&otherGroup), static_cast<GOLight*>(&sceneOnly)}) {
        l->Register();
    }
    point.Register();  // listed once
    // Four lights were registered, one of them twice, but only the three with the HUD flag count.
    EXPECT_EQ(gpHUDMgrPtr->GetHudLightCount(), before + 3);

    GO3dObj* shown = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x41));
    HUDWindow* w = gpHUDMgrPtr->CreateWin(kHUDWnd_3D, kHUDWnd_UpperRoot, 0, 0);
    ASSERT_NE(w, nullptr);
    w->SetFlags(HUDWindow::kFlag_Visible);
    w->p3DAttr->SetObj(shown->GetHandle(), nullptr);
    // A reference to the camera's own lists. RenderRoot refills them, so the checks after each
    // call see the current contents.
    const GRCameraLights& lists = gpHUDMgrPtr->GetHudCamera()->mLights;
    struct Case {
        const char* name;
        uint32_t objectMask;
        size_t points, ambients;
    };
    // A light is used when its mask and the object's share a bit. With 0x2 this holds for the
    // point light (0x2) and the ambient one (0x6). With 0x4 only 0x6 & 0x4 is left, and a mask of
    // 0 matches nothing.
    const Case cases[] = {
        {"object lit by group 2: the point and the ambient light", 0x2, 1, 1},
        {"group 4: the ambient light only", 0x4, 0, 1},
        {"no light-effect mask: unlit", 0x0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask has to be set before RenderRoot, which is where the lights are chosen.
        shown->SetLightMask(c.objectMask);
        BURect rect(0, 0, 0, 0);
        ASSERT_NE(gpHUDMgrPtr->RenderRoot(0, &rect), nullptr);
        EXPECT_EQ(lists.point.size(), c.points);
        EXPECT_EQ(lists.ambient.size(), c.ambients);
        EXPECT_TRUE(lists.directional.empty() && lists.spot.empty());
        if (c.points) {
            // Proves that the one point light found is the HUD light and not sceneOnly, which has
            // the same group.
            EXPECT_EQ(lists.point[0].pLight, &point);
        }
    }
    // Unregistered lights leave the list and light nothing.
    shown->SetLightMask(0x2);
    // The lights are local objects, so they must leave the lists before the test ends. A
    // registered light would otherwise leave a dangling pointer behind.
    for (GOLight* l : {static_cast<GOLight*>(&point), static_cast<GOLight*>(&ambient),
                       static_cast<GOLight*>(&otherGroup), static_cast<GOLight*>(&sceneOnly)}) {
        l->Unregister();
    }
    EXPECT_EQ(gpHUDMgrPtr->GetHudLightCount(), before);
    BURect rect(0, 0, 0, 0);
    // Prepares the frame again, so that the lists are rebuilt without the lights just removed.
    ASSERT_NE(gpHUDMgrPtr->RenderRoot(0, &rect), nullptr);
    EXPECT_TRUE(lists.point.empty() && lists.ambient.empty());
    w->p3DAttr->SetObj(kInvalidGameObjHandle, nullptr);
    gpHUDMgrPtr->DestroyWin(w);
}
