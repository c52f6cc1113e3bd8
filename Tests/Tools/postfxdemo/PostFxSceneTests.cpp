// The post effects on the software GPU: the back-buffer copy, the bloom at its edge intensities,
// the halo around a caster partly hidden by a hider, the states put back afterwards, and golden
// images of the post-effect scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderHaloPostFX.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"
#include "Engine/Graphics/GRPostFx.h"
#include "Platform/Gpu/GpuPng.h"
#include "Support/GoldenImage.h"
#include "Tools/Lib/PostFxScene/PostFxScene.h"

namespace {

using tools::PostFxScene;

// Draws the bloom or halo scene through the post-effect code on the software GPU, then checks
// pixels and the cached command-buffer state. Every test calls the fixture's Run, which records
// one frame, executes it and returns the screen as packed pixels; these three helpers unpack them
// from the top byte down, so 0x11223344 gives 0x11, 0x22 and 0x33. Run also leaves two copies of
// the state cache in the fixture and the finished frame in the scene. ExpectGolden reads that
// frame, so it has to follow the Run it judges, before another frame is executed.
uint8_t R(uint32_t p) { return uint8_t(p >> 24); }
uint8_t G(uint32_t p) { return uint8_t(p >> 16); }
uint8_t B(uint32_t p) { return uint8_t(p >> 8); }

// GoogleTest builds a new fixture for each test, so the scene, the camera and the two cache copies
// start afresh and no test may count on what another one rendered.
class PostFxSceneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene.Ok()); }
    // Run installs the halo drawing through a static function and leaves it installed. Removing it
    // here, also after tests that never asked for a halo, keeps it from reaching the next test.
    void TearDown() override { PostFxScene::RemoveHaloDrawing(); }

    // The scene alone, then with the camera's post effects.
    std::vector<uint32_t> Run(bool bloomScene, uint32_t flags, float intensity, float opacity = 0.0f,
                              float blur = 0.0f) {
        camera.SetGameCameraView(flags, 0.2f, 20.0f);
        PostFx_HDR hdr;
        hdr.fIntensity = intensity;
        PostFx_Halo halo;
        halo.fOpacity = opacity;
        halo.fBlurStrength = blur;
        camera.SetGameCameraPostFx(hdr, halo);
        scene.Begin();
        if (bloomScene) scene.DrawBloomScene();
        else scene.DrawHaloScene();
        // Copied after the scene's draws are recorded and before an effect is, so it holds the
        // states the effects found. Taken any later, it could no longer show what they changed.
        before = scene.GetCmdBuffer()->GetCache();
        GRRenderPostEffects::RenderPostFX(&camera);
        // The halo objects are recorded by a call of their own, after RenderPostFX, so with both
        // flags set the bloom code runs first. The drawing has to be installed before
        // RenderObjects is called, and the same halo values go to the camera and to this call.
        if (flags & GRCamera::kPostFx_Halo) {
            PostFxScene::InstallHaloDrawing();
            GO3dObj* casters[1] = {PostFxScene::HaloCaster()};
            GO3dObj* hiders[1] = {PostFxScene::HaloHider()};
            GRRenderHaloPostFX::RenderObjects(&camera, halo, casters, 1, hiders, 1);
        }
        // This is the recorder's view of the states once the last effect is recorded; executing
        // the frame comes afterwards and has no part in it.
        after = scene.GetCmdBuffer()->GetCache();
        EXPECT_TRUE(scene.Execute());
        std::vector<uint32_t> px(PostFxScene::kScreenWidth * PostFxScene::kScreenHeight);
        for (uint32_t y = 0; y < PostFxScene::kScreenHeight; ++y) {
            for (uint32_t x = 0; x < PostFxScene::kScreenWidth; ++x) px[y * PostFxScene::kScreenWidth + x] = scene.ScreenPixel(x, y);
        }
        return px;
    }
    // Uses the row-by-row layout Run fills: with a width of 400, pixel (103, 70) is element 70 *
    // 400 + 103 = 28103. The coordinates are not checked, so probes must lie on the screen.
    static uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * PostFxScene::kScreenWidth + x]; }
    // At most `share` of the pixels may differ by more than 8 in a component from the golden.
    void ExpectGolden(const char* name, double share = 0.002) {
        // The picture is that of the frame executed last. A failed ASSERT below leaves just this
        // function, so a test looping over several pictures still goes on to the next one.
        const std::vector<uint8_t> rgb = scene.ScreenRgb();
        // Golden images live beside this file; VK_UPDATE_GOLDEN=1 rewrites them.
        const std::string path =
            testsupport::GoldenPath(__FILE__, "Tests/Tools/postfxdemo/PostFxSceneTests.cpp", name);
        // After an update the new file is read back and compared like any other golden, so an
        // update run also proves that the picture survives being written and read.
        if (std::getenv("VK_UPDATE_GOLDEN")) {
            ASSERT_TRUE(platform::GpuWritePng(path.c_str(), rgb.data(), PostFxScene::kScreenWidth, PostFxScene::kScreenHeight));
        }
        std::vector<uint8_t> golden;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(testsupport::ReadPngRgb(path, golden, w, h)) << path;
        ASSERT_EQ(w, PostFxScene::kScreenWidth);
        ASSERT_EQ(h, PostFxScene::kScreenHeight);
        uint32_t off = 0;
        // Steps over three bytes at a time, so a pixel counts once even if all its components are
        // off. A difference of 8 still passes and 9 counts. With the default share a 400 by 240
        // picture may have 192 such pixels (0.002 * 96000). The size checks above keep the
        // golden's index in range.
        for (size_t i = 0; i < rgb.size(); i += 3) {
            bool differs = false;
            for (unsigned k = 0; k < 3; ++k) differs = differs || std::abs(int(rgb[i + k]) - int(golden[i + k])) > 8;
            off += differs;
        }
        EXPECT_LE(double(off), share * double(w * h)) << off << " pixels differ from " << path;
    }

    PostFxScene scene;
    tools::PostFxCamera camera;
    GRCmdCache before, after;
};

TEST_F(PostFxSceneTest, BackBufferCopyIsExact) {
    Run(true, GRCamera::kPostFx_HDR, 1.0f);
    // The copy holds the scene as drawn (the bloom then changed the target itself).
    scene.Begin();
    scene.DrawBloomScene();
    // This second frame records the copy without any bloom, so the source target still holds the
    // plain scene when the two are compared.
    GRRenderPostEffects::CopyBackBuffer(&camera);
    ASSERT_TRUE(scene.Execute());
    uint32_t differ = 0;
    for (uint32_t y = 0; y < PostFxScene::kTargetHeight; ++y) {
        // Columns below 16 are never read, and differences in rows from 400 up are not counted.
        // Within the rest the packed values must match in every bit, with no tolerance.
        for (uint32_t x = 16; x < PostFxScene::kTargetWidth; ++x) {
            const uint32_t a = PostFxScene::TargetPixel(0x18000000u, 256, 512, x, y);
            const uint32_t b = PostFxScene::TargetPixel(GRRenderPostEffects::smuiRTCopy, 256, 512, x, y);
            differ += y < 400 && a != b;
        }
    }
    EXPECT_EQ(differ, 0u);
}

TEST_F(PostFxSceneTest, BloomEdgeIntensities) {
    // With no effect flag set this is the reference picture; the expected values below are all
    // computed from its components.
    const std::vector<uint32_t> plain = Run(true, 0, 0.0f);
    struct Probe {
        const char* name;
        uint32_t x, y;
    } const probes[] = {
        {"background far from everything", 240, 150},
        {"inside the white square", 70, 70},
        {"just outside the white square", 103, 70},
        {"ground", 200, 220},
    };
    struct Case {
        const char* name;
        float intensity;
    } const cases[] = {{"0", 0.0f}, {"1.5", 1.5f}, {"2", 2.0f}, {"3", 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> px = Run(true, GRCamera::kPostFx_HDR, c.intensity);
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.name);
            const uint32_t s = At(plain, p.x, p.y), b = At(px, p.x, p.y);
            // This array hides the fixture's scene inside the loop: scene[k] is a component of the
            // plain picture here, not the renderer.
            const int scene[3] = {R(s), G(s), B(s)}, got[3] = {R(b), G(b), B(b)};
            for (unsigned k = 0; k < 3; ++k) {
                // Even without glow the effect doubles the picture. A plain component of 40 is
                // expected as 80 at intensity 0 and at 1.5, about 120 at 2 and about 247 at 3 (3 *
                // 40 + 127); one of 100 gives 200 at intensity 0 and is clamped to 255 at 2 and 3.
                // At 1.5, components of 63 and more are not checked. The probe at x 103 receives
                // light from the square, so above intensity 0 it has its own check below.
                const int twice = std::min(255, 2 * scene[k]);
                if (c.intensity == 0.0f) {
                    EXPECT_EQ(got[k], twice) << k;  // no glow at all
                } else if (c.intensity == 1.5f && scene[k] < 63 && p.x != 103) {
                    EXPECT_EQ(got[k], twice) << k;  // below the threshold
                } else if (c.intensity == 2.0f && p.x != 103) {
                    EXPECT_NEAR(got[k], std::min(255, 3 * scene[k]), 3) << k;  // blooms everything
                } else if (c.intensity == 3.0f && p.x != 103) {
                    EXPECT_NEAR(got[k], std::min(255, 3 * scene[k] + 127), 3) << k;  // lifted by 0.498
                }
            }
        }
        // Light spills out of the white square for every intensity above 0.
        const uint32_t outside = At(px, 103, 70), dark = At(plain, 103, 70);
        if (c.intensity > 0.0f) {
            // The glow must exceed plain doubling, not just the plain picture. The probe has to
            // stay on a dark spot: from a red of 128 up the limit is 255, which no component can
            // exceed.
            EXPECT_GT(R(outside), std::min(255, 2 * R(dark)));
        }
    }
}

TEST_F(PostFxSceneTest, HaloAroundTheCasterButNotOverItOrTheHider) {
    const std::vector<uint32_t> plain = Run(false, 0, 0.0f);
    const std::vector<uint32_t> px = Run(false, GRCamera::kPostFx_Halo, 0.0f, 1.0f, 1.6f);
    struct Probe {
        const char* name;
        uint32_t x, y;
        bool halo;
    } const probes[] = {
        {"just left of the caster", 148, 120, true},
        {"just above the caster", 180, 68, true},
        {"inside the caster", 180, 120, false},
        {"inside the hider", 260, 150, false},
        {"right of the caster, behind the hider", 252, 140, false},
        {"far away", 50, 50, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        const uint32_t s = At(plain, p.x, p.y), h = At(px, p.x, p.y);
        if (p.halo) {
            // The margins ask for a clearly visible glow rather than an exact shade. They can be
            // met only where the plain red is below 191 and the plain green below 223, so keep
            // these probes on a dark background.
            EXPECT_GT(R(h), R(s) + 64);
            EXPECT_GT(G(h), G(s) + 32);
        } else {
            // The shift drops the lowest byte, which R, G and B do not read either, so the colour
            // must be unchanged to the bit while that byte may differ.
            EXPECT_EQ(h >> 8, s >> 8);
        }
    }
    // Opacity 0 changes nothing.
    const std::vector<uint32_t> none = Run(false, GRCamera::kPostFx_Halo, 0.0f, 0.0f, 1.6f);
    EXPECT_EQ(At(none, 148, 120) >> 8, At(plain, 148, 120) >> 8);
}

TEST_F(PostFxSceneTest, HaloWithoutBloomDoesNotCopyTheTarget) {
    Run(false, GRCamera::kPostFx_Halo, 0.0f, 1.0f, 1.0f);
    uint32_t written = 0;
    // Samples 74 rows of 52 columns, so a write that falls between the samples goes unnoticed. The
    // count can be zero only if this memory also read as zero before Run.
    for (uint32_t y = 0; y < 512; y += 7) {
        for (uint32_t x = 0; x < 256; x += 5) written += PostFxScene::TargetPixel(GRRenderPostEffects::smuiRTCopy, 256, 512, x, y) != 0;
    }
    EXPECT_EQ(written, 0u);
}

TEST_F(PostFxSceneTest, DefaultStatesArePutBack) {
    struct Case {
        const char* name;
        uint32_t flags;
        float intensity;
    } const cases[] = {
        {"bloom below 2", GRCamera::kPostFx_HDR, 1.0f},
        {"bloom from 2", GRCamera::kPostFx_HDR, 2.5f},
        {"halo", GRCamera::kPostFx_Halo, 0.0f},
        {"both", GRCamera::kPostFx_HDR | GRCamera::kPostFx_Halo, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(true, c.flags, c.intensity, 1.0f, 1.0f);
        // The expected values are written out rather than taken from the earlier copy, so a state
        // the scene itself left changed is caught too. The colour buffer is the exception: it must
        // be whatever the scene was drawing to.
        EXPECT_EQ(after.muiDepthTest, 1);
        EXPECT_EQ(after.muiDepthFunc, kPicaTest_LessEqual);
        EXPECT_EQ(after.muiDepthWrite, 1);
        EXPECT_EQ(after.muiColorMask, 7);
        EXPECT_EQ(after.GetColorBuffer(), before.GetColorBuffer());
        EXPECT_EQ(after.muiFixedMask, 0);
        EXPECT_EQ(after.muiBufferElem[0][1], 1);
        EXPECT_EQ(after.muiTex0Type, 5);
        EXPECT_EQ(after.muiTexEnable[0], 0);
        EXPECT_EQ(after.muiTexEnable[1], 0);
        EXPECT_EQ(after.muiCombSrc[0][0], 14);
        EXPECT_EQ(after.muiCombScale[0][0], 0);
        // Entry 0 has its own expected values above; the other five share one pair, and the trace
        // names the entry that fails.
        for (unsigned s = 1; s < 6; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(after.muiCombSrc[s][0], 15);
            EXPECT_EQ(after.muiCombMode[s][0], 0);
        }
    }
}

TEST_F(PostFxSceneTest, GoldenImages) {
    struct Case {
        const char* name;
        float intensity;
    } const cases[] = {{"bloom-0.png", 0.0f}, {"bloom-1.5.png", 1.5f}, {"bloom-2.png", 2.0f}, {"bloom-3.png", 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each Run replaces the frame in the scene, so its comparison must come before the next
        // Run.
        Run(true, GRCamera::kPostFx_HDR, c.intensity);
        ExpectGolden(c.name);
    }
    Run(false, GRCamera::kPostFx_Halo, 0.0f, 1.0f, 1.6f);
    ExpectGolden("halo.png");
}

}  // namespace
