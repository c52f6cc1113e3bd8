// The camera table on cameras of the game object world: projection of world points, clip
// distances, view rectangle, stereo settings and the post effects a camera keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameObj/GOCamera.h"

namespace {

class APICameraTable : public GO3dObjTestWorld {
protected:
    GOCamera* MakeCamera(uint32_t id) {
        GOCamera::StaticInit();
        return static_cast<GOCamera*>(MakeObj(kGOType_Camera, id));
    }
};

TEST_F(APICameraTable, WorldToScreenCases) {
    GOCamera* c = MakeCamera(0x70);  // identity placement: looks down +z
    const GameObjHandle h = c->GetHandle();
    struct Case {
        const char* name;
        BUVector3 point;
        uint32_t flags;
        float x, y;
    };
    const Case cases[] = {
        {"forward axis beyond the near plane", BUVector3(0.0f, 0.0f, 5.0f), 0, 0.5f, 0.5f},
        {"far right clamped", BUVector3(1000.0f, 0.0f, 5.0f), 0, 1.0f, 0.5f},
        {"far left clamped", BUVector3(-1000.0f, 0.0f, 5.0f), 0, 0.0f, 0.5f},
        {"above the axis is higher on screen", BUVector3(0.0f, 1000.0f, 5.0f), 0, 0.5f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BUVector3 r(9.0f, 9.0f, 9.0f);
        GLAPICamera::WorldToScreen(h, nullptr, k.point, k.flags, r);
        EXPECT_NEAR(r.x, k.x, 1e-5f);
        EXPECT_NEAR(r.y, k.y, 1e-5f);
    }
    BUVector3 r;
    GLAPICamera::WorldToScreen(h, nullptr, BUVector3(1000.0f, 0.0f, 5.0f), 1u, r);
    EXPECT_GT(r.x, 1.0f) << "flags 1 leaves the point unclamped";
    GLAPICamera::WorldToScreen_Deprecated(h, nullptr, BUVector3(1000.0f, 0.0f, 5.0f), r);
    EXPECT_GT(r.x, 1.0f) << "the deprecated form passes flags 1";
    GLAPICamera::WorldToScreen(0xFFFFFFFFu, nullptr, BUVector3(0.0f, 0.0f, 5.0f), 0, r);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, -1.0f) << "no camera";
}

TEST_F(APICameraTable, ClipDistancesAndViewRect) {
    GOCamera* c = MakeCamera(0x71);
    const GameObjHandle h = c->GetHandle();
    GLAPICamera::SetNearClipping(h, nullptr, 0.5f);
    struct Case {
        const char* name;
        float value;
        float wantFar;
    };
    const Case cases[] = {{"far above near", 30.0f, 30.0f}, {"far = near ignored", 0.5f, 30.0f},
                          {"negative ignored", -2.0f, 30.0f}, {"below near ignored", 0.25f, 30.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GLAPICamera::SetFarClipping(h, nullptr, k.value);
        EXPECT_EQ(GLAPICamera::GetFarClipping(h, nullptr), k.wantFar);
    }
    GLAPICamera::SetNearClipping(h, nullptr, 0.0f);
    EXPECT_EQ(GLAPICamera::GetNearClipping(h, nullptr), 0.5f) << "near 0 ignored";
    EXPECT_EQ(GLAPICamera::GetNearClipping(0xFFFFFFFFu, nullptr), -1.0f);

    c->SetCameraFlags(0);
    GLAPICamera::SetViewRect(h, nullptr, BURect(0.0f, 0.0f, 1.2f, 1.0f));
    EXPECT_EQ(c->GetCameraFlags() & GOCameraBC::kCameraFlag_SetupChanged, 0u) << "width 1.2 ignored";
    BURect got;
    GLAPICamera::GetViewRect(h, nullptr, got);
    EXPECT_EQ(got.width, 1.0f);
    GLAPICamera::SetViewRect(h, nullptr, BURect(0.25f, 0.0f, 0.5f, 1.0f));
    EXPECT_NE(c->GetCameraFlags() & GOCameraBC::kCameraFlag_SetupChanged, 0u);
    c->SetCameraFlags(0);
    GLAPICamera::SetViewRect(h, nullptr, BURect(0.25f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(c->GetCameraFlags() & GOCameraBC::kCameraFlag_SetupChanged, 0u) << "same rectangle again";
    GLAPICamera::GetViewRect(h, nullptr, got);
    EXPECT_EQ(got.x, 0.25f);
    EXPECT_EQ(got.width, 0.5f);
    GLAPICamera::GetViewRect(0xFFFFFFFFu, nullptr, got);
    EXPECT_EQ(got.x, 0.0f);
    EXPECT_EQ(got.height, 1.0f) << "no camera: the whole screen";
}

TEST_F(APICameraTable, ModesStereoAndPostEffects) {
    GOCamera* c = MakeCamera(0x72);
    const GameObjHandle h = c->GetHandle();
    GLAPICamera::StereoSetEyeSeparation(h, nullptr, 0.5f);
    EXPECT_EQ(GLAPICamera::StereoGetEyeSeparation(h, nullptr), 0.0f) << "perspective camera ignores stereo";
    GLAPICamera::SetMode(h, nullptr, kCamType_Stereo);
    EXPECT_EQ(c->GetCameraFlags() & 0xC8u, 0x40u);
    GLAPICamera::StereoSetEyeSeparation(h, nullptr, 0.5f);
    GLAPICamera::StereoSetFocalDistance(h, nullptr, 4.0f);
    EXPECT_EQ(GLAPICamera::StereoGetEyeSeparation(h, nullptr), 0.5f);
    EXPECT_EQ(GLAPICamera::StereoGetFocalDistance(h, nullptr), 4.0f);
    GLAPICamera::SetMode(h, nullptr, CamTypes_e(9));
    EXPECT_EQ(c->GetCameraFlags() & 0xC8u, 0u) << "unknown mode: perspective";

    struct Case {
        const char* name;
        float first, second;
        bool on;
    };
    const Case halos[] = {{"both positive", 0.5f, 1.0f, true}, {"first 0", 0.0f, 1.0f, false},
                          {"second 0", 0.5f, 0.0f, false}};
    for (const Case& k : halos) {
        SCOPED_TRACE(k.name);
        PostFx_Halo in;
        in.fOpacity = k.first;
        in.fBlurStrength = k.second;
        GLAPICamera::PostFxSetHalo(h, nullptr, &in);
        PostFx_Halo out;
        EXPECT_EQ(GLAPICamera::PostFxGetHalo(h, nullptr, out), k.on);
        EXPECT_EQ(out.fOpacity, k.first) << "the record is copied either way";
    }
    PostFx_HDR bloom;
    bloom.fIntensity = 2.0f;
    GLAPICamera::PostFxSetBloom(h, nullptr, &bloom);
    PostFx_HDR back;
    EXPECT_TRUE(GLAPICamera::PostFxGetBloom_Deprecated(h, nullptr, back));
    EXPECT_EQ(back.fIntensity, 2.0f);
    GLAPICamera::PostFxSetBloom(h, nullptr, nullptr);
    EXPECT_FALSE(GLAPICamera::PostFxGetBloom(h, nullptr, back));
    PostFx_Fog fog = c->GetFog();
    fog.afValues[1] = 77.0f;
    GLAPICamera::PostFxSetFog(h, nullptr, &fog);
    PostFx_Fog fogBack{};
    EXPECT_TRUE(GLAPICamera::PostFxGetFog(h, nullptr, fogBack));
    EXPECT_EQ(fogBack.afValues[1], 77.0f);

    GLAPICamera::SetCamScreen(h, nullptr, Screens_e(2));
    EXPECT_EQ(GLAPICamera::GetCamScreen(h, nullptr), kScreen_Upper) << "screen 2 ignored";
    GLAPICamera::SetCamScreen(h, nullptr, kScreen_Lower);
    EXPECT_EQ(GLAPICamera::GetCamScreen(h, nullptr), kScreen_Lower);
    GLAPICamera::SetLODTransitionResetDistance(h, nullptr, 3.0f);
    EXPECT_EQ(c->GetLODResetDistanceSq(), 9.0f);
    EXPECT_FALSE(GLAPICamera::IsSphereInFrustum(h, nullptr, BUVector3(0, 0, 5), 1.0f)) << "no render camera built";
    EXPECT_EQ(GLAPICamera::GetRenderCam(5), 0xFFFFFFFFu);
}

TEST_F(APICameraTable, DrawMaskCountsOnlyWhileOn) {
    GOCamera* c = MakeCamera(0x72);
    const GameObjHandle h = c->GetHandle();
    EXPECT_EQ(c->GetDrawMaskWindow(), 0xFFFFFFFFu) << "none at first";
    struct Case {
        const char* name;
        uint32_t window;
        bool flag, on;
        uint32_t left;
    };
    const Case cases[] = {
        {"on", 0x1234u, false, true, 0x1234u},
        {"off keeps nothing out", 0x1234u, true, false, 0xFFFFFFFFu},
        {"on again with another window", 0x55u, true, true, 0x55u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GLAPICamera::SetDrawMask(h, nullptr, k.window, k.flag, k.on);
        EXPECT_EQ(c->GetDrawMaskWindow(), k.left);
        EXPECT_EQ(c->GetDrawMaskFlag(), k.flag);
    }
    GLAPICamera::SetDrawMask(0xFFFFFFFFu, nullptr, 7u, false, true);
    EXPECT_EQ(c->GetDrawMaskWindow(), 0x55u) << "no camera selected: nothing changes";
}

}  // namespace
