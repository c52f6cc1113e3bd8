// Movies on the software GPU: the demo movie, played by the movie player, letterboxed over the
// upper screen's scene, pictures that change, and the conditions under which a movie is not drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Graphics/3ds/GRRenderMovie.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Movie/MvMovieDecoder.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Movie/MovieBackend.h"
#include "Support/GoldenImage.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PostFxScene/PostFxScene.h"
#include "Tools/Lib/moviewriter/MovieWriter.h"

namespace {

using tools::PostFxScene;

uint32_t gFrame = 1000;
uint32_t Frame() { return gFrame; }
void Ignore(uint32_t, uint32_t, uint32_t, bool) {}

class MovieSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Ok());
        tools::MovieDesc desc;
        ASSERT_TRUE(tools::DemoMovieDesc("DemoMovie", desc));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(tools::WriteMovie(desc, bytes, error)) << error;
        ASSERT_TRUE(mFiles.Write("DemoMovie.moflex", bytes));
        platform::SetMovieBackendKind(platform::kMovieBackend_FFmpeg);
        MvMovieDecoder::SetFrameCounterFn(&Frame);
        MVMovie::SetFrameCounterFn(&Frame);
        MVMovie::SetMessageFn(&Ignore);
    }
    void TearDown() override {
        MVMovie::SetMessageFn(nullptr);
        MVMovie::SetFrameCounterFn(nullptr);
        MvMovieDecoder::SetFrameCounterFn(nullptr);
    }
    // Decoding passes until the decoder has nothing left to do, then one engine frame.
    static void Step(MVMovie& m) {
        for (int i = 0; i < 200000; ++i) {
            MvMovieDecoder* d = m.GetDecoder();
            if (!d) break;
            const int r = m.ExecuteDecoding();
            const int32_t f = d->GetFlags();
            if (!r && ((f & MvMovieDecoder::kFlag_StreamsReady) || (f & MvMovieDecoder::kFlag_Finished))) break;
            std::this_thread::yield();
        }
        ++gFrame;
        m.Update(1.0f / 30.0f);
    }
    // Plays the demo movie on the upper screen until it has shown `pictures` engine frames.
    static bool PlayTo(MVMovie& m, uint32_t pictures) {
        MovieParams p;
        std::snprintf(p.szFileName, sizeof p.szFileName, "DemoMovie");
        p.ucScreen = kScreen_Upper;
        m.Play(p);
        uint32_t shown = 0;
        for (int i = 0; i < 400; ++i) {
            Step(m);
            uint32_t w, h, stride;
            if ((m.GetStateFlags() & MVMovie::kState_Playing) && m.GetShownPicture(w, h, stride) && ++shown >= pictures)
                return true;
        }
        return false;
    }
    // The bloom scene with the movie drawn over it; the draws the software GPU made.
    uint32_t Draw(MVMovie* m, Screens_e screen) {
        scene.Begin();
        scene.DrawBloomScene();
        GRRenderMovie::RenderMovieFullScreen(m, screen);
        EXPECT_TRUE(scene.Execute());
        return scene.GetDraws();
    }
    test::TempRomDir mFiles;
    test::StreamMgrScope mStreams;
    PostFxScene scene;
};

TEST_F(MovieSceneTest, DemoMovieIsLetterboxedOnItsScreen) {
    MVMovie movie(1);
    ASSERT_TRUE(PlayTo(movie, 1));
    const uint32_t sceneDraws = Draw(nullptr, kScreen_Upper);
    const uint32_t sceneTop = scene.ScreenPixel(200, 3), sceneBottom = scene.ScreenPixel(200, 236);
    EXPECT_EQ(Draw(&movie, kScreen_Upper), sceneDraws + 1);
    // X = 0.9333: the movie is 224 rows high, 8-row bars above and below keep the scene.
    EXPECT_EQ(scene.ScreenPixel(200, 3), sceneTop);
    EXPECT_EQ(scene.ScreenPixel(200, 236), sceneBottom);
    // The screen shows the player's picture where the colour bars are flat (bilinear filter).
    uint32_t w = 0, h = 0, stride = 0;
    const uint8_t* pic = movie.GetShownPicture(w, h, stride);
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(w, 256u);
    ASSERT_EQ(h, 144u);
    struct Probe {
        uint32_t x, y;
    } const probes[] = {{25, 60}, {125, 60}, {225, 60}, {325, 60}, {375, 60}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const unsigned mx = p.x * 256 / 400, my = (p.y - 8) * 144 / 224;
        const uint32_t px = scene.ScreenPixel(p.x, p.y);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(int((px >> (24 - 8 * k)) & 0xFF), int(pic[size_t(my) * stride + mx * 3 + k]), 12) << k;
    }
    // A later picture changes the screen (the frame counter moves).
    const std::vector<uint8_t> first = scene.ScreenRgb();
    for (int i = 0; i < 30; ++i) Step(movie);
    Draw(&movie, kScreen_Upper);
    EXPECT_NE(scene.ScreenRgb(), first);
}

TEST_F(MovieSceneTest, MoviesThatAreNotDrawn) {
    MVMovie movie(1);
    ASSERT_TRUE(PlayTo(movie, 1));
    const uint32_t sceneDraws = Draw(nullptr, kScreen_Upper);
    const uint32_t playing = movie.GetStateFlags();
    int target = 0;
    struct Case {
        const char* name;
        uint32_t flags;
        void* renderTarget;
        Screens_e screen;
        bool drawn;
    } const cases[] = {
        {"playing on its screen", playing, nullptr, kScreen_Upper, true},
        {"not playing yet", playing & ~MVMovie::kState_Playing, nullptr, kScreen_Upper, false},
        {"ended, texture still there", playing | MVMovie::kState_Ended, nullptr, kScreen_Upper, false},
        {"into a texture", playing, &target, kScreen_Upper, false},
        {"chained for the other screen", playing, nullptr, kScreen_Lower, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movie.SetStateFlags(c.flags);
        movie.SetRenderTarget(c.renderTarget);
        EXPECT_EQ(Draw(&movie, c.screen), sceneDraws + (c.drawn ? 1 : 0));
    }
    movie.SetStateFlags(playing);
    movie.SetRenderTarget(nullptr);
    // A movie that never had a picture has no texture.
    MVMovie empty(2);
    ASSERT_EQ(empty.GetTexture(), nullptr);
    empty.SetStateFlags(MVMovie::kState_Playing);
    EXPECT_EQ(Draw(&empty, kScreen_Upper), sceneDraws);
    empty.SetStateFlags(0);
}

TEST_F(MovieSceneTest, GoldenImage) {
    MVMovie movie(1);
    ASSERT_TRUE(PlayTo(movie, 6));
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
