// Projection of world points through cameras that change between calls: every change of the
// placement or lens shows in the next projection, and two cameras projected in turn each keep
// their own result.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Screens.h"

namespace {

class APICameraProjection : public GO3dObjTestWorld {
protected:
    GOCamera* MakeCamera(uint32_t id) {
        GOCamera::StaticInit();
        return static_cast<GOCamera*>(MakeObj(kGOType_Camera, id));
    }
    static BUVector3 Project(GOCamera* c, const BUVector3& p) {
        BUVector3 r(9.0f, 9.0f, 9.0f);
        GLAPICamera::WorldToScreen(c->GetHandle(), nullptr, p, 1u, r);
        return r;
    }
};

TEST_F(APICameraProjection, EveryChangeShowsInTheNextProjection) {
    GOCamera* c = MakeCamera(0x80);  // identity placement: looks down +z
    const BUVector3 p(2.0f, 0.5f, 5.0f);  // off the axis also after the move
    const BUVector3 before = Project(c, p);
    EXPECT_GT(before.x, 0.5f);
    EXPECT_LT(before.y, 0.5f);

    struct Case {
        const char* name;
        void (*change)(GOCamera&);
    };
    const Case cases[] = {
        {"moved sideways",
         [](GOCamera& cam) {
             BUMatrix m;
             m.SetIdentity();
             m.SetRow(3, BUVector3(1.0f, 0.0f, 0.0f));
             cam.SetPos(m, false, true, false);
         }},
        {"frame written in place", [](GOCamera& cam) { cam.GetFrame().mMatrix.SetRow(3, BUVector3(0.0f, 1.0f, 0.0f)); }},
        {"wider lens", [](GOCamera& cam) { cam.SetFieldOfView(cam.GetFieldOfView() * 1.5f); }},
        {"nearer far plane", [](GOCamera& cam) { cam.SetNearFar(cam.GetNear(), cam.GetFar() * 0.5f); }},
        {"other screen (its aspect)", [](GOCamera& cam) { cam.SetScreen(kScreen_Lower); }},
        {"other aspect", [](GOCamera& cam) { cam.SetAspectRatio(cam.GetAspectRatio() * 2.0f); }},
        {"orthographic",
         [](GOCamera& cam) { cam.SetCameraFlags(cam.GetCameraFlags() | GRCameraBC::kCamMode_Ortho); }},
        {"other view rectangle", [](GOCamera& cam) { cam.SetViewRect(GOCameraRect{0.25f, 0.0f, 0.75f, 1.0f}); }},
    };
    BUVector3 last = before;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.change(*c);
        const BUVector3 now = Project(c, p);
        EXPECT_FALSE(now.x == last.x && now.y == last.y && now.z == last.z) << "a stale projection";
        last = now;
    }
}

TEST_F(APICameraProjection, TwoCamerasInTurnKeepTheirOwnResults) {
    GOCamera* a = MakeCamera(0x81);
    GOCamera* b = MakeCamera(0x82);
    b->SetFieldOfView(a->GetFieldOfView() * 0.5f);
    const BUVector3 p(1.0f, 1.0f, 6.0f);
    const BUVector3 ra = Project(a, p);
    const BUVector3 rb = Project(b, p);
    EXPECT_NE(ra.x, rb.x);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BUVector3 again = Project(a, p);
        EXPECT_EQ(again.x, ra.x);
        EXPECT_EQ(again.y, ra.y);
        EXPECT_EQ(Project(b, p).x, rb.x);
    }
}

}  // namespace
