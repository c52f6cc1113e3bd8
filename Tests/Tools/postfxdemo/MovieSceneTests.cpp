// Movies on the software GPU: a test movie letterboxed over the upper screen's scene, frames
// that change, and the conditions under which a movie is not drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Graphics/3ds/GRRenderMovie.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Movie/MVTestMovieSource.h"
#include "Platform/Gpu/GpuPng.h"
#include "Support/GoldenImage.h"
#include "Tools/Lib/PostFxScene/PostFxScene.h"

namespace {

using tools::PostFxScene;

class MovieSceneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene.Ok()); }
    // The bloom scene with the movie drawn over it; the draws the software GPU made.
    uint32_t Draw(MVMovie* m, Screens_e screen) {
        scene.Begin();
        scene.DrawBloomScene();
        GRRenderMovie::RenderMovieFullScreen(m, screen);
        EXPECT_TRUE(scene.Execute());
        return scene.GetDraws();
    }
    PostFxScene scene;
};

TEST_F(MovieSceneTest, TestMovieIsLetterboxedOnItsScreen) {
    MVMovie movie;
    MVTestMovieSource source;
    ASSERT_TRUE(source.Open(&movie, 256, 144, kScreen_Upper));
    ASSERT_TRUE(source.NextFrame());
    const uint32_t sceneDraws = Draw(nullptr, kScreen_Upper);
    const uint32_t sceneTop = scene.ScreenPixel(200, 3), sceneBottom = scene.ScreenPixel(200, 236);
    EXPECT_EQ(Draw(&movie, kScreen_Upper), sceneDraws + 1);
    // X = 0.9333: the movie is 224 rows high, 8-row bars above and below keep the scene.
    EXPECT_EQ(scene.ScreenPixel(200, 3), sceneTop);
    EXPECT_EQ(scene.ScreenPixel(200, 236), sceneBottom);
    EXPECT_NE(scene.ScreenPixel(200, 8) >> 8, sceneTop >> 8);  // the movie's border
    struct Probe {
        uint32_t x, y;
    } const probes[] = {{25, 60}, {125, 120}, {225, 100}, {325, 200}, {375, 50}};  // bar centres (bilinear filter)
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const unsigned mx = p.x * 256 / 400, my = (p.y - 8) * 144 / 224;
        const uint32_t want = MVTestMovieSource::PictureColor(mx, my, 256, 144, 0);
        EXPECT_EQ(scene.ScreenPixel(p.x, p.y) >> 8, want);
    }
    // The walking bar of a later frame shows where frame 0 had colour bars.
    const uint32_t before = scene.ScreenPixel(100, 8 + 40 * 224 / 144 + 2);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(source.NextFrame());
    Draw(&movie, kScreen_Upper);
    EXPECT_NE(scene.ScreenPixel(100, 8 + 40 * 224 / 144 + 2), before);
    EXPECT_EQ(scene.ScreenPixel(100, 8 + 40 * 224 / 144 + 2) >> 8, 0xFFFFFFu);
}

TEST_F(MovieSceneTest, MoviesThatAreNotDrawn) {
    MVMovie movie;
    MVTestMovieSource source;
    ASSERT_TRUE(source.Open(&movie, 320, 240, kScreen_Upper));
    ASSERT_TRUE(source.NextFrame());
    const uint32_t sceneDraws = Draw(nullptr, kScreen_Upper);
    int target = 0;
    struct Case {
        const char* name;
        uint32_t flags;
        void* renderTarget;
        Screens_e screen;
        bool texture;
        bool drawn;
    } const cases[] = {
        {"playing on its screen", MVMovie::kState_Playing, nullptr, kScreen_Upper, true, true},
        {"not playing yet", 0, nullptr, kScreen_Upper, true, false},
        {"ended, texture still there", MVMovie::kState_Playing | MVMovie::kState_Ended, nullptr, kScreen_Upper, true, false},
        {"into a texture", MVMovie::kState_Playing, &target, kScreen_Upper, true, false},
        {"chained for the other screen", MVMovie::kState_Playing, nullptr, kScreen_Lower, true, false},
        {"no texture", MVMovie::kState_Playing, nullptr, kScreen_Upper, false, false},
    };
    GRTexture* texture = movie.GetTexture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movie.SetStateFlags(c.flags);
        movie.SetRenderTarget(c.renderTarget);
        movie.SetTexture(c.texture ? texture : nullptr);
        EXPECT_EQ(Draw(&movie, c.screen), sceneDraws + (c.drawn ? 1 : 0));
    }
    movie.SetTexture(texture);
    movie.SetRenderTarget(nullptr);
}

TEST_F(MovieSceneTest, GoldenImage) {
    MVMovie movie;
    MVTestMovieSource source;
    ASSERT_TRUE(source.Open(&movie, 256, 144, kScreen_Upper));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(source.NextFrame());
    Draw(&movie, kScreen_Upper);
    const std::vector<uint8_t> rgb = scene.ScreenRgb();
    const std::string path = testsupport::GoldenPath(__FILE__, "Tests/Tools/postfxdemo/MovieSceneTests.cpp", "movie.png");
    if (std::getenv("VK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::GpuWritePng(path.c_str(), rgb.data(), PostFxScene::kScreenWidth, PostFxScene::kScreenHeight));
    }
    std::vector<uint8_t> golden;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(testsupport::ReadPngRgb(path, golden, w, h)) << path;
    ASSERT_EQ(golden.size(), rgb.size());
    uint32_t off = 0;
    for (size_t i = 0; i < rgb.size(); ++i) off += std::abs(int(rgb[i]) - int(golden[i])) > 8;
    EXPECT_LE(off, 200u) << path;
}

}  // namespace
