// Movie quads: letterboxing per movie size and screen, texture coordinates of the frame in its
// power-of-two texture, the index bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Graphics/3ds/GRRenderMovie.h"

namespace {

TEST(GRRenderMovieTest, LetterboxQuadsPerMovieSizeAndScreen) {
    struct Case {
        const char* name;
        unsigned w, h;
        unsigned screen;
        float X, Y, U, V;
    } const cases[] = {
        {"400x240 upper: the whole screen", 400, 240, 0, 1.0f, 1.0f, 400.0f / 512, 240.0f / 256},
        {"256x144 upper: bars above and below", 256, 144, 0, 0.93333334f, 1.0f, 1.0f, 0.5625f},
        {"320x240 upper: bars left and right", 320, 240, 0, 1.0f, 0.75f, 0.625f, 240.0f / 256},
        {"320x240 lower: the whole screen", 320, 240, 1, 1.0f, 1.0f, 0.625f, 240.0f / 256},
        {"400x240 lower: bars above and below", 400, 240, 1, 0.75f, 1.0f, 400.0f / 512, 240.0f / 256},
        {"240x240 lower: bars left and right", 240, 240, 1, 1.0f, 0.6666666f, 240.0f / 256, 240.0f / 256},
        {"another screen keeps the movie's aspect", 300, 100, 2, 1.0f, 1.0f, 300.0f / 512, 100.0f / 128},
        {"1x1", 1, 1, 0, 1.0f, 0.33333337f, 1.0f, 1.0f},
        {"power of two sizes fill the texture", 512, 256, 0, 0.8f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* q = GRRenderMovie::AllocAndInitQuadBuf(c.w, c.h, Screens_e(c.screen));
        ASSERT_NE(q, nullptr);
        float v[16];
        std::memcpy(v, q, sizeof v);
        // Four corners of x, y, u and v. The second coordinate runs down from 1 to 1 - V, so the
        // unused part of the texture is at its low end.
        const float want[16] = {c.X, c.Y, 0, 1, c.X, -c.Y, c.U, 1, -c.X, c.Y, 0, 1 - c.V, -c.X, -c.Y, c.U, 1 - c.V};
        for (unsigned i = 0; i < 16; ++i) EXPECT_NEAR(v[i], want[i], 1e-5f) << i;
        // The index bytes 0, 1, 2, 3 follow directly after the 64 bytes of vertices.
        EXPECT_EQ(q[64] | q[65] << 8 | q[66] << 16 | q[67] << 24, 0x03020100);
        GRRenderMovie::FreeQuadBuf(q);
    }
    // A movie without width or height gets no buffer, so there is nothing to free.
    EXPECT_EQ(GRRenderMovie::AllocAndInitQuadBuf(0, 240, kScreen_Upper), nullptr);
    EXPECT_EQ(GRRenderMovie::AllocAndInitQuadBuf(400, 0, kScreen_Upper), nullptr);
}

TEST(GRRenderMovieTest, PowerOfTwo) {
    struct Case {
        uint32_t n, p;
    } const cases[] = {{1, 1}, {2, 2}, {3, 4}, {144, 256}, {256, 256}, {257, 512}, {400, 512}, {1024, 1024}};
    // Gives the smallest power of two not below n: 256 stays as it is, and 257 goes up to 512.
    for (const Case& c : cases) EXPECT_EQ(GRRenderMovie::PowerOfTwo(c.n), c.p) << c.n;
}

}  // namespace
