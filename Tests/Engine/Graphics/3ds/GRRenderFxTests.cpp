// The effect renderers' shared steps: both eyes' views in the trail, web and decal constants,
// and a stereo frame on the software GPU in which webs and decals stand at each eye's place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderDecals.h"
#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"
#include "Engine/Graphics/3ds/GRRenderWeb.h"
#include "Engine/Graphics/GRCmdTestEnv.h"
#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/GRGraphicsTestEnv.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Support/HUDRenderEnv.h"
#include "Support/PackageTestEnv.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

using FxViewTest = CmdBufferTest;

// Trails, webs and decals give the shader both eyes' views, as the other passes do: the left
// eye's rows in registers 5 to 7, the right eye's in 8 to 10; a trail copy's relative matrix
// applies before each view.
TEST_F(FxViewTest, EachEyeGetsItsOwnView) {
    Begin();
    GRMainCamera camera;
    camera.mLeftView.SetIdentity();
    camera.mRightView.SetIdentity();
    camera.mLeftView.m[0][3] = 1.0f, camera.mLeftView.m[1][3] = 0.25f, camera.mLeftView.m[2][3] = -3.0f;
    camera.mRightView.m[0][3] = 1.0f, camera.mRightView.m[1][3] = -0.25f, camera.mRightView.m[2][3] = -3.0f;
    BUMatrix relative;
    relative.SetIdentity();
    relative.SetRow(3, BUVector3(0.5f, 0.0f, 2.0f));  // row form: the copy sits 0.5 right, 2 ahead
    struct Case {
        const char* name;
        void (*draw)(GRCamera* camera, const BUMatrix* relative);
        bool relative;
    };
    const Case cases[] = {
        {"trail", [](GRCamera* c, const BUMatrix*) { GRRenderMotionTrail::SetupVtxShaderConstants(GRMTVtxBufParams(), c); },
         false},
        {"trail copy",
         [](GRCamera* c, const BUMatrix* rel) {
             GRMTVtxBufParams p;
             p.bCopy = true;
             p.pRelative = rel;
             GRRenderMotionTrail::SetupVtxShaderConstants(p, c);
         },
         true},
        {"web", [](GRCamera* c, const BUMatrix*) { GRRenderWeb::Begin(c); }, false},
        {"decals", [](GRCamera* c, const BUMatrix*) { GRRenderDecals::Begin(c); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = Used();
        c.draw(&camera, &relative);
        const auto got = VShaderConstants(DecodeFrom(from));
        for (unsigned eye = 0; eye < 2; ++eye) {
            const BUMatrix& view = eye == 0 ? camera.mLeftView : camera.mRightView;
            for (unsigned r = 0; r < 3; ++r) {
                const uint32_t reg = 5 + 3 * eye + r;
                SCOPED_TRACE(reg);
                ASSERT_TRUE(got.count(reg));
                float w = view.m[r][3];
                if (c.relative) w += view.m[r][0] * 0.5f + view.m[r][2] * 2.0f;
                const float expected[4] = {view.m[r][0], view.m[r][1], view.m[r][2], w};
                for (unsigned k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got.at(reg)[k], expected[k]);
            }
        }
    }
    GRRenderDecals::End();
    GRRenderWeb::End();
}

// A camera at `eye` looking down by `pitch` (sine and cosine) that draws one effect scene into
// its recording, with the eyes' matrices of the stereo display as the frame left them (mono:
// two equal eyes).
class FxEyesCamera : public GRMainCamera {
public:
    FxEyesCamera(const BUVector3& eye, float sinPitch, float cosPitch, void (*draw)(GRCamera*)) : mpfnDraw(draw) {
        mCameraMatrix.SetIdentity();
        mCameraMatrix.SetRow(1, BUVector3(0, cosPitch, sinPitch));
        mCameraMatrix.SetRow(2, BUVector3(0, -sinPitch, cosPitch));
        mCameraMatrix.SetRow(3, eye);
        mvPosition = eye;
        SetPerspective(1.0f, 400.0f / 240.0f, 0.5f, 100.0f);
    }
    void Render() override {
        SetupParallaxMatrices();
        mpfnDraw(this);
    }

private:
    void (*mpfnDraw)(GRCamera*);
};

GRWebMgrBC* gFxWebs = nullptr;
GRDecalsMgr* gFxDecals = nullptr;

void FxDrawWebs(GRCamera* camera) {
    GRRenderWeb::Begin(camera);
    for (int i = 0; i < int(GRWebMgrBC::kMaxWebs); ++i) {
        if (GRWeb* web = gFxWebs->GetWeb(i)) GRRenderWeb::Render(web, camera, 0.0f);
    }
    GRRenderWeb::End();
}

void FxDrawDecals(GRCamera* camera) { gFxDecals->RenderDecals(camera); }

// Mean column of the lit pixels of a shown display (-1 when nothing is lit) and their count.
float FxLitColumn(unsigned display, uint32_t& lit) {
    lit = 0;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!platform::GpuReadShownDisplayRgb(display, &rgb, &w, &h)) return -1.0f;
    double sum = 0.0;
    uint32_t n = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            if (p[0] > 0x80 && p[1] > 0x80 && p[2] > 0x80) sum += x, ++n;
        }
    }
    lit = n;
    return n ? float(sum / n) : -1.0f;
}

class FxEyesTest : public GraphicsTest {
protected:
    void SetUp() override {
        // Frame scratch buffers in device memory, where the GPU reads the vertices.
        ASSERT_TRUE(testsupport::HUDInstallDeviceMemoryMgr());
        GraphicsTest::SetUp();
        mResources = std::make_unique<test::PackageTestEnv>(false);
        mbStereoWas = platform::GpuIsStereoVisionAllowed();
        platform::GpuSetCommandExecutor(&mSoftGpu);
        gpGraphicsMgrPtr->SetClearColor(kScreen_Upper, 0x101010);
    }
    void TearDown() override {
        gpCameraMgrPtr->ClearDrawLists();
        // The platform's display back in mono for the tests that follow.
        Device().SetStereoRequested(false);
        Device().UpdateStereoDisplay();
        platform::GpuSetCommandExecutor(nullptr);
        platform::GpuSetStereoVisionAllowed(mbStereoWas);
        platform::GpuSet3DSliderValue(1.0f);
        mResources.reset();
        GraphicsTest::TearDown();
    }
    // Draws a few frames with the camera on the upper screen; the lit columns of both eyes and
    // the larger count of lit pixels.
    void Frames(FxEyesCamera& camera, bool stereo, float& left, float& right, uint32_t& lit) {
        platform::GpuSetStereoVisionAllowed(stereo);
        Device().SetStereoRequested(stereo);
        camera.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
        ASSERT_TRUE(gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, &camera));
        for (int i = 0; i < 4; ++i) gpGraphicsMgrPtr->Render();
        gpCameraMgrPtr->ClearDrawLists();
        uint32_t litLeft = 0, litRight = 0;
        left = FxLitColumn(0, litLeft);
        right = FxLitColumn(1, litRight);
        lit = litLeft > litRight ? litLeft : litRight;
        EXPECT_EQ(mSoftGpu.FailedDraws(), 0u);
    }

    platform::GpuSoftExecutor mSoftGpu;
    std::unique_ptr<test::PackageTestEnv> mResources;
    bool mbStereoWas = false;
};

// In a stereo frame each eye sees a web or a decal from its own place, as it sees every other
// object: at the depth of the screen plane (the depth level) both eyes show it at the same
// column; at twice that depth the eyes part by half the largest parallax (5 % of 400 pixels per
// eye), scaled by the platform's 3D slider (down: both eyes the same). In mono both eyes are
// the same.
TEST_F(FxEyesTest, WebsAndDecalsStandAtEachEyesPlace) {
    GRWebMgrBC webs;
    const BUVector3 strand[3] = {BUVector3(0, -1.5f, 6), BUVector3(0, 0, 6), BUVector3(0, 1.5f, 6)};
    ASSERT_GE(webs.AddWeb(3, strand, 0.15f, kInvalidResourceHandle), 0);
    webs.GetWeb(0)->maucColour[0] = webs.GetWeb(0)->maucColour[1] = webs.GetWeb(0)->maucColour[2] = 255;
    webs.GetWeb(0)->maucColour[3] = 255;
    webs.Update(1.0f / 30.0f);
    GRDecalsMgr decals;
    GROctree courtyard(0);
    tools::PakWriter w;
    tools::WriteOctree(w, tools::MakeCourtyardOctree());
    ASSERT_TRUE(courtyard.Parse(w.Data().data() + 12, uint32_t(w.Data().size() - 12)));
    GROctree* octrees[1] = {&courtyard};
    decals.SetProjectionOctrees(octrees, 1);
    // The mark: a white disc on a transparent square (the projection keeps whole floor
    // triangles; the clamped texture's transparent edge hides them beyond the square).
    tools::TexImage disc;
    disc.width = disc.height = 32;
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
            const uint8_t a = dx * dx + dy * dy < 0.64f ? 255 : 0;
            disc.rgba.insert(disc.rgba.end(), {255, 255, 255, a});
        }
    }
    const std::vector<uint8_t> texels = tools::TileImage(disc, 0);
    void* texelMemory = GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0,
                                                  uint32_t(texels.size()));
    ASSERT_NE(texelMemory, nullptr);
    std::memcpy(texelMemory, texels.data(), texels.size());
    platform::GpuUpdateBuffer(texelMemory, texels.size());
    GRTexture discTexture(32, 32, texelMemory);
    alignas(16) unsigned char storage[sizeof(RZTexture)];
    RZTexture* discResource = new (storage) RZTexture(0x7E57D15Cu);
    discResource->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    discResource->SetOverride(&discTexture);
    discResource->Get();  // the test's own reference
    const uint32_t group = decals.CreateGroup(discResource, 2, 50.0f, 60.0f, false);
    ASSERT_NE(decals.CreateInstance(group, BUVector3(0, 3, 2), BUVector3(0, -1, 2), 0.8f), GRDecalsMgrBC::kNoInstance);
    gFxWebs = &webs;
    gFxDecals = &decals;
    // The web lies 6 ahead of its camera, the decal 5 (the camera looks down at 3 in 5).
    struct Case {
        const char* name;
        BUVector3 eye;
        float sinPitch, cosPitch;
        void (*draw)(GRCamera*);
        bool stereo;
        float depthLevel;
        float parting;  // right eye's column minus the left eye's
        float slider;   // the platform's 3D slider
    };
    const Case cases[] = {
        {"web at the screen plane", {0, 0, 0}, 0.0f, 1.0f, &FxDrawWebs, true, 6.0f, 0.0f, 1.0f},
        {"web at twice its depth", {0, 0, 0}, 0.0f, 1.0f, &FxDrawWebs, true, 3.0f, 10.0f, 1.0f},
        {"web at twice its depth, slider half up", {0, 0, 0}, 0.0f, 1.0f, &FxDrawWebs, true, 3.0f, 5.0f, 0.5f},
        {"web at twice its depth, slider down", {0, 0, 0}, 0.0f, 1.0f, &FxDrawWebs, true, 3.0f, 0.0f, 0.0f},
        {"web, mono", {0, 0, 0}, 0.0f, 1.0f, &FxDrawWebs, false, 3.0f, 0.0f, 1.0f},
        {"decal at the screen plane", {0, 3, -2}, 0.6f, 0.8f, &FxDrawDecals, true, 5.0f, 0.0f, 1.0f},
        {"decal at twice its depth", {0, 3, -2}, 0.6f, 0.8f, &FxDrawDecals, true, 2.5f, 10.0f, 1.0f},
        {"decal at twice its depth, slider down", {0, 3, -2}, 0.6f, 0.8f, &FxDrawDecals, true, 2.5f, 0.0f, 0.0f},
        {"decal, mono", {0, 3, -2}, 0.6f, 0.8f, &FxDrawDecals, false, 2.5f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::GpuSet3DSliderValue(c.slider);
        ASSERT_TRUE(gpGraphicsMgrPtr->Set3DSParallax(5.0f, c.depthLevel));
        FxEyesCamera camera(c.eye, c.sinPitch, c.cosPitch, c.draw);
        float left = -1.0f, right = -1.0f;
        uint32_t lit = 0;
        Frames(camera, c.stereo, left, right, lit);
        // Only the strand or the disc: the rest of the mark's floor triangles samples the
        // texture's clamped transparent edge.
        EXPECT_LT(lit, 6000u);
        ASSERT_GE(left, 0.0f);
        ASSERT_GE(right, 0.0f);
        EXPECT_NEAR(right - left, c.parting, c.stereo ? 1.0f : 0.01f) << "left eye column " << left << ", right eye "
                                                                      << right;
    }
    gFxWebs = nullptr;
    gFxDecals = nullptr;
    decals.DestroyGroup(group);
    // The release goes through the resource request thread, which holds a count until done.
    EXPECT_TRUE(mResources->RunUntil([&] {
        return discResource->GetRefCount() == 1 && gpResourceMgrPtr->GetRefResRequestThread().GetQueuedCount() == 0;
    }));
    discResource->~RZTexture();
    GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, texelMemory);
}

}  // namespace
