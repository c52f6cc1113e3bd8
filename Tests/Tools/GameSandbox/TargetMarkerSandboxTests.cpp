// Target markers: the projection through a camera and the border rules (table rows), and a
// marker copied from its template in the logic sandbox, switched on and told to go.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GameAssets/GameLogic/Common/HUD/Target/HUDTarget3D.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"

namespace {

// Each row feeds a screen-centred point to ScreenToMarker and checks both the marker and the
// return value. A point on the screen only gets 0.5 added to each coordinate. A point outside is
// first scaled toward the centre until its larger coordinate is 0.5, then pulled in from the edge:
// (2, 0.25) times 0.25 gives (0.5, 0.0625), so the marker is (1, 0.5625) and x becomes 0.875. The
// 0.05 and 0.1 rows show that the limit for replacing a value lies below the 0.125 written in its
// place.
TEST(HUDTarget3D, ScreenToMarkerRows) {
    struct Case {
        const char* name;
        float x, y;  // screen-centred
        float mx, my;
        bool shown;  // false: exactly where the target is
    };
    const Case cases[] = {
        {"straight ahead: the centre", 0.0f, 0.0f, 0.5f, 0.5f, false},
        {"far right: along the line to the border", 2.0f, 0.25f, 0.875f, 0.5625f, true},
        {"far below: the bottom border", 0.25f, -2.0f, 0.5625f, 0.125f, true},
        {"on screen at (0.3, 0.4)", -0.2f, -0.1f, 0.3f, 0.4f, false},
        {"on screen at (0.05, 0.4): replaced by 0.125", -0.45f, -0.1f, 0.125f, 0.4f, true},
        {"0.1 stays (no clamp to 0.125)", -0.4f, 0.0f, 0.1f, 0.5f, false},
        {"0.93 is replaced by 0.875", 0.43f, 0.0f, 0.875f, 0.5f, true},
        {"far left, a little low", -3.0f, 1.0f, 0.125f, 0.6666667f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BXVector2 m;
        // The return value is true when the marker had to be moved, and false when it sits exactly
        // on the target.
        EXPECT_EQ(HUDTarget3D::ScreenToMarker(c.x, c.y, m), c.shown);
        EXPECT_NEAR(m.x, c.mx, 1e-6f);
        EXPECT_NEAR(m.y, c.my, 1e-6f);
    }
}

// The camera stands at the origin with unit axes, so the expected values can be worked out by
// hand.
TEST(HUDTarget3D, ProjectionThroughTheCamera) {
    const BXVector3 right(1, 0, 0), up(0, 1, 0), forward(0, 0, 1), pos(0, 0, 0);
    const float fov = 1.5707964f;  // tan(fov/2) = 1
    float x = 9, y = 9;
    ASSERT_TRUE(HUDTarget3D::Project(BXVector3(0, 0, 10), right, up, forward, pos, 0.1f, fov, 1.0f, x, y));
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // Depth is counted from the near plane: 10.1 - 0.1 = 10, and 5 / (2 * 10 * tan(fov/2)) = 0.25.
    // Counted from the camera it would be about 0.2475, which the tolerance rejects.
    ASSERT_TRUE(HUDTarget3D::Project(BXVector3(5, 5, 10.1f), right, up, forward, pos, 0.1f, fov, 1.0f, x, y));
    EXPECT_NEAR(x, 0.25f, 1e-6f);
    EXPECT_NEAR(y, -0.25f, 1e-6f) << "up on the screen is y below the centre";
    // A point behind the camera still counts as projected; the refusal below is for a depth of
    // zero.
    ASSERT_TRUE(HUDTarget3D::Project(BXVector3(0, 0, -5), right, up, forward, pos, 0.0f, fov, 2.0f, x, y));
    // A value no earlier call produced, so a write by the refused call would show.
    x = y = 7;
    EXPECT_FALSE(HUDTarget3D::Project(BXVector3(3, 0, 0.1f), right, up, forward, pos, 0.1f, fov, 1.0f, x, y))
        << "in the near plane";
    EXPECT_EQ(x, 7.0f) << "left unchanged";
}

TEST(HUDTarget3D, NewMarkerIsACopyOfTheTemplateWithAWindowAndGoesAgain) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("marker");
        sandbox::LogicSandbox sb(dir.Path());
        // The markers' root window: a plain window of the lower screen.
        auto hud = std::make_shared<huddemo::GameHudData>();
        huddemo::PlainWindow rootWindow;
        rootWindow.name = "TargetRoot";
        rootWindow.crc = HUDTarget3D::kParentWindowCRC;
        rootWindow.screen = 1;
        hud->AddPlainWindows({rootWindow});
        sandbox::SpawnOptions root;
        // The callbacks hold the shared pointer by value, which keeps the HUD data alive for as
        // long as the sandbox keeps them.
        root.resources = [hud](tools::PakWriter& w) { hud->WriteResources(w); };
        root.streamed = [hud](tools::PakWriter& w) { hud->WriteStreamed(w); };
        sb.Spawn("HUDManagerVK3380");
        sb.Spawn("HUDTargetBase", {}, root);
        sandbox::SpawnOptions templ;
        templ.name = "0x0375046F";
        // This is the one template spawned, so type 0 can be copied while the type 1 request at
        // the end finds nothing.
        const sandbox::Obj t = sb.Spawn("HUDTarget3D", {}, templ);
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        ASSERT_NE(sb.Handle(t), 0xFFFFFFFFu);
        TargetData data;
        data.vPosition = BXVector3(1, 2, 3);
        data.uiFlags = TargetData::kFlag_HideOnScreen;
        const GameObjHandle marker = HUDTarget3D::NewTarget(kHUDTarget3D_Type0, &data);
        ASSERT_NE(marker, kInvalidGameObjHandle);
        EXPECT_NE(marker, sb.Handle(t)) << "a copy";
        // Starts out invalid, so a message that nobody answers fails the check.
        HUDWndHandle window = kInvalidHUDWndHandle;
        gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_TargetGetWindow, &window);
        EXPECT_NE(window, kInvalidHUDWndHandle) << "the materials' arrival made the window";
        uint8_t on = 1;
        gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_Activate, &on);
        EXPECT_TRUE(gpAPIGameObj->IsActive(marker, nullptr));
        const float xy[2] = {0.25f, 0.75f};
        gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_TargetSetScreenPos, const_cast<float*>(xy));
        float back[2] = {0, 0};
        gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_TargetGetScreenPos, back);
        // Both numbers are exact in binary, so the round trip can be compared without a tolerance.
        EXPECT_EQ(back[0], 0.25f);
        EXPECT_EQ(back[1], 0.75f);
        HUDTarget3D::KillTarget(marker);
        // The kill is checked after a further step, not straight after the call.
        sb.Step(0.1f);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(marker, nullptr));
        EXPECT_EQ(HUDTarget3D::NewTarget(kHUDTarget3D_Type1, &data), kInvalidGameObjHandle) << "no type-1 template";
    });
}

}  // namespace
