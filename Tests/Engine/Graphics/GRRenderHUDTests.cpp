// HUD rendering: scissors on the turned target, stereo shifts, sprite vertices and indices,
// text colours blended with the background, depth slices of 3D windows, and golden images of
// HUD trees drawn by a frame.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderHUD2D.h"
#include "Engine/Graphics/3ds/GRRenderHUD3D.h"
#include "Engine/Graphics/3ds/GRRenderHUDText.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUDTextLayout.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZTexture.h"
#include "GRCmdTestEnv.h"
#include "GRGraphicsTestEnv.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"

namespace {

// A HUD manager published for the test, with the screens' sizes.
struct HUDScope {
    // The manager must be published before a test calls the renderer. The sizes set here match the
    // divisors in Make, so its fractions come back as the pixels the test asked for.
    HUDScope() {
        gpHUDMgrPtr = &mgr;
        mgr.SetScreenSize(0, 400, 240);
        mgr.SetScreenSize(1, 320, 240);
    }
    // The global would otherwise point at a destroyed manager. The multiplier is static too, and a
    // value left over would shift the windows of the next scope.
    ~HUDScope() {
        gpHUDMgrPtr = nullptr;
        GRRenderHUD::msfParallaxMultiplier = 0.0f;
    }
    // A visible window at a position in pixels of the screen.
    HUDWindow* Make(uint32_t type, HUDWndHandle parent, float x, float y, float w, float h, uint32_t prio = 0) {
        HUDWindow* win = mgr.CreateWin(type, parent, prio, 0);
        if (!win) return nullptr;
        win->mParams.uiFlags |= HUDWindow::kFlag_ScreenRelative;
        win->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_ScreenRelative);
        // The width follows the parent handle alone, so a window for the lower screen has to be a
        // direct child of the lower root.
        const float W = parent == kHUDWnd_LowerRoot ? 320.0f : 400.0f;
        // Positions are stored as fractions of the screen: x = 100 and w = 200 on the upper screen
        // become 0.25 and 0.5.
        win->mParams.afPosition[0] = x / W, win->mParams.afPosition[1] = y / 240.0f;
        win->mParams.afPosition[2] = w / W, win->mParams.afPosition[3] = h / 240.0f;
        // Has to come after the parameters are written, since the computed position is derived
        // from them.
        win->ComputePos(true);
        return win;
    }
    HUDMgrImp mgr;
};

class HUDRenderCmdTest : public CmdBufferTest {};

}  // namespace

TEST_F(HUDRenderCmdTest, ScissorOnTheTurnedTarget) {
    struct Case {
        const char* name;
        float clip[4];
        float depth, multiplier;
        uint16_t expect[4];  // left, top, right, bottom of the target
    };
    // The clip is x, y, width, height. On the turned target y counts down from 256 and x from 512:
    // {10, 20, 100, 50} gives left 256 - 70 = 186, right 256 - 20 = 236, top 512 - 110 = 402 and
    // bottom 512 - 10 = 502. The eye shift is depth times multiplier, added to x, so -4 raises top
    // and bottom by 4.
    const Case cases[] = {
        {"plain", {10, 20, 100, 50}, 0, 0, {186, 402, 236, 502}},
        {"whole screen", {0, 0, 400, 240}, 0, 0, {16, 112, 256, 512}},
        {"left eye shift", {10, 20, 100, 50}, 1, -4, {186, 406, 236, 506}},
        {"right eye shift", {10, 20, 100, 50}, 1, 4, {186, 398, 236, 498}},
        {"depth 0 ignores the eye", {10, 20, 100, 50}, 0, 4, {186, 402, 236, 502}},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HUDScope hud;
        HUDWindow* w = hud.Make(kHUDWnd_Plain, kHUDWnd_UpperRoot, 0, 0, 10, 10);
        // Written after Make, whose ComputePos call would otherwise replace the clip.
        std::memcpy(w->afComputedClip, c.clip, sizeof(c.clip));
        w->fAccDepth = c.depth;
        GRRenderHUD::msfParallaxMultiplier = c.multiplier;
        GRRenderHUD::SetScissoring(w);
        const GRCmdCache& cache = GRCmdBufferMgr::mspActiveCmdBuffer->GetCache();
        EXPECT_EQ(cache.muiScissorEnable, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(cache.muiScissor[i], c.expect[i]) << i;
    }
}

// The window spans 100 to 300 by 60 to 180 pixels. Corners come out as pairs with y first, and
// both coordinates fall as the pixel value grows. At depth 1 the left edge moves to 96 and 104 for
// the two eyes, which gives 0.52 and 0.48 around the unshifted 0.5.
TEST(GRRenderHUD, CornersInClipSpaceShiftPerEyeAndRotate) {
    HUDScope hud;
    HUDWindow* w = hud.Make(kHUDWnd_Plain, kHUDWnd_UpperRoot, 100, 60, 200, 120);
    w->fAccDepth = 1.0f;
    float left[8], right[8], mono[8];
    GRRenderHUD::msfParallaxMultiplier = 0.0f;
    GRRenderHUD::ConvertAbsPosToProjSpace(w, mono);
    // Maximum parallax 0.01 of the width: 4 pixels each way.
    GRRenderHUD::msfParallaxMultiplier = -0.01f * 400.0f;
    GRRenderHUD::ConvertAbsPosToProjSpace(w, left);
    GRRenderHUD::msfParallaxMultiplier = 0.01f * 400.0f;
    GRRenderHUD::ConvertAbsPosToProjSpace(w, right);
    EXPECT_FLOAT_EQ(mono[0], 1.0f - 2.0f * 60 / 240);   // top-left y
    EXPECT_FLOAT_EQ(mono[1], 1.0f - 2.0f * 100 / 400);  // top-left x
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(left[2 * k], mono[2 * k]);
        EXPECT_NEAR(left[2 * k + 1] - right[2 * k + 1], 2.0f * 8 / 400, 1e-6f) << "8 pixels between the eyes";
    }
    // A quarter turn about the centre: the top-left corner goes to the top-right of the box.
    GRRenderHUD::msfParallaxMultiplier = 0.0f;
    w->mParams.fRotation = 3.14159265f / 2;
    float turned[8];
    GRRenderHUD::ConvertAbsPosToProjSpace(w, turned);
    // The turn is made in pixels about the centre (200, 120), before scaling to clip space: the
    // corner's offset (-100, -60) becomes (60, -100), so it lands on (260, 20).
    EXPECT_NEAR(turned[1], 1.0f - 2.0f * (200 + 60) / 400, 1e-5f);
    EXPECT_NEAR(turned[0], 1.0f - 2.0f * (120 - 100) / 240, 1e-5f);
}

TEST(GRRenderHUD, SpriteVerticesAndIndices) {
    HUDScope hud;
    HUDWindow* w = hud.Make(kHUDWnd_2D, kHUDWnd_UpperRoot, 0, 0, 200, 120);
    HUD2DWindow* a = w->p2DAttr;
    // Sprite counts per layer: s0 and s1 fill layer 0 and s2 is alone in layer 1.
    const uint32_t counts[] = {2, 1};
    ASSERT_TRUE(a->SetupSprites(2, counts));
    const SpriteHandle s0 = a->CreateSprite(0), s1 = a->CreateSprite(0), s2 = a->CreateSprite(1);
    const float pos[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (SpriteHandle h : {s0, s1, s2}) {
        HUDSpriteRecord* s = a->GetSprite(h);
        for (int k = 0; k < 4; ++k) {
            // Corners are fractions of the 200 by 120 window. The added half puts s2 at 100 to 200
            // pixels across, so its position can't be mistaken for that of s0 or s1.
            s->aCorners[k].fX = pos[k][0] + (h == s2 ? 0.5f : 0.0f);
            s->aCorners[k].fY = pos[k][1];
            s->aCorners[k].uiColor = 0x11223344u;
            s->aCorners[k].fU = float(k);
        }
        s->uiFlags |= HUDSpriteRecord::kSet;
    }
    a->GetSprite(s1)->uiFlags &= ~HUDSpriteRecord::kShown;  // not drawn
    ASSERT_EQ(GRRenderHUD2D::CountShownSprites(a), 2u);
    // A sprite takes four vertices of 20 bytes and six 16-bit indices, 92 bytes together. All
    // vertices come first, so for two sprites the indices start at byte 160.
    std::vector<uint8_t> out(2 * (80 + 12));
    EXPECT_EQ(GRRenderHUD2D::GenerateSpriteVtxAndIdxBuf(a, nullptr, out.data(), 2), 2u * 92);
    float v[2];
    // Skips the four vertices of the first sprite and two of the second. The hidden s1 leaves no
    // gap, so s2 follows s0 directly; its corner is at pixel (200, 60).
    std::memcpy(v, out.data() + 20 * 4 + 20 * 2, 8);  // second sprite (layer 1), bottom-right
    EXPECT_FLOAT_EQ(v[0], 1.0f - 2.0f * 60 / 240);
    EXPECT_FLOAT_EQ(v[1], 1.0f - 2.0f * 200 / 400);
    // The colour follows the two position floats, at byte 8. Its bytes run from the high end of
    // 0x11223344 to the low end, the opposite of how a little-endian word lies in memory.
    EXPECT_EQ(out[8], 0x11) << "red first";
    EXPECT_EQ(out[11], 0x44);
    uint16_t idx[12];
    std::memcpy(idx, out.data() + 160, sizeof(idx));
    const uint16_t expect[12] = {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(idx[i], expect[i]) << i;
    // Rotated by a half turn about the window's centre: the first corner lands opposite.
    w->mParams.fRotation = 3.14159265f;
    GRRenderHUD2D::GenerateSpriteVtxAndIdxBuf(a, nullptr, out.data(), 2);
    // Pixel (0, 0) turned about (100, 60) lands on (200, 120), so both expected values below are
    // 0.
    std::memcpy(v, out.data(), 8);
    EXPECT_NEAR(v[0], 1.0f - 2.0f * 120 / 240, 1e-5f);
    EXPECT_NEAR(v[1], 1.0f - 2.0f * 200 / 400, 1e-5f);
}

TEST(GRRenderHUD, MirrorFlagsSwapCoordinates) {
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    GRRenderHUD2D::Mirror(uv, true, true);
    // With both flags set, a corner ends up with the coordinates of the one diagonally opposite:
    // (0, 0) becomes (1, 1).
    const float turned[8] = {1, 1, 0, 1, 0, 0, 1, 0};  // both: a half turn
    for (int i = 0; i < 8; ++i) EXPECT_EQ(uv[i], turned[i]) << i;
}

TEST(GRRenderHUD, TextBlendedWithTheBackground) {
    HUDScope hud;
    HUDWindow* w = hud.Make(kHUDWnd_Text, kHUDWnd_UpperRoot, 0, 0, 100, 100);
    w->auiPackedColours[0] = w->auiPackedColours[1] = 0xFFFFFFFFu;  // white top
    w->auiPackedColours[2] = w->auiPackedColours[3] = 0x000000FFu;  // black bottom
    HUDRenderChar rec;
    rec.uiColor = 0x8040C0FFu;
    // The window is 100 pixels high, so a top edge at 25 sees 75 % white and a bottom edge at 75
    // sees 25 %.
    const float corners[8] = {10, 25, 20, 25, 20, 75, 10, 75};
    uint32_t colours[4];
    GRRenderHUDText::BlendWithBG(w, rec, corners, colours);
    // The result's byte order is the reverse of the record's: 0x80, the top byte of uiColor,
    // arrives in the lowest byte and alpha in the highest. The top corner gets 0.75 * 128 = 96,
    // the bottom one 32.
    EXPECT_EQ(colours[0] & 0xFF, GRRenderHUD::ColourByte(0.75f * 0x80 / 255.0f)) << "75 % at the top";
    EXPECT_EQ(colours[2] & 0xFF, GRRenderHUD::ColourByte(0.25f * 0x80 / 255.0f)) << "25 % at the bottom";
    EXPECT_EQ(colours[2] >> 24, 255u) << "alpha stays";
    rec.uiFlags = 1;
    GRRenderHUDText::BlendWithBG(w, rec, corners, colours);
    EXPECT_EQ(colours[2] & 0xFFFFFFu, 0xFFFFFFu) << "white, blended alpha only";
    EXPECT_EQ(GRRenderHUDText::PageBlockBytes(1), 128u);
    EXPECT_EQ(GRRenderHUDText::PageBlockBytes(2), 256u);
    EXPECT_EQ(GRRenderHUDText::PageBlockBytes(0), 0u);
}

TEST(GRRenderHUD, DepthSlicesOfThreeDWindows) {
    struct Case {
        unsigned i, n;
        float nearDepth, farDepth;
    };
    // Window i of n gets the range from 1 - (i + 1) / n to 1 - i / n. The first window takes the
    // slice with the largest depths, and the slices meet without overlapping: window 1 of 3 lies
    // between 1/3 and 2/3.
    const Case cases[] = {{0, 1, 0, 1}, {0, 3, 2.0f / 3, 1}, {1, 3, 1.0f / 3, 2.0f / 3}, {2, 3, 0, 1.0f / 3},
                          {0, 2, 0.5f, 1}, {1, 2, 0, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i * 10 + c.n);
        float n, f;
        GRRenderHUD3D::DepthSlice(c.i, c.n, n, f);
        EXPECT_NEAR(n, c.nearDepth, 1e-6f);
        EXPECT_NEAR(f, c.farDepth, 1e-6f);
    }
}

TEST(GRRenderHUD, ProjectionsOfThreeDWindows) {
    BUMatrix p;
    // A zero angle selects a projection without perspective, so m[3][3] is 1. The last two
    // arguments place the centre as fractions of the screen, which become offsets in row 3: 2 *
    // 0.75 - 1 = 0.5 and 2 * 0.5 - 1 = 0.
    GRRenderHUD3D::Projection(p, 0.0f, 2.0f, 0.75f, 0.5f);
    EXPECT_FLOAT_EQ(p.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(p.m[1][1], 4.0f);
    EXPECT_FLOAT_EQ(p.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(p.m[3][1], 0.0f);
    GRRenderHUD3D::Projection(p, 3.14159265f / 2, 1.0f, 0.5f, 0.5f);
    // At a quarter turn the scale is 1 / tan(45 degrees) = 1.
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6f);
    // With 1 here and 0 in m[3][3], w takes the value of z, which makes the later divide shrink
    // things with distance.
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.0500025f);
}
