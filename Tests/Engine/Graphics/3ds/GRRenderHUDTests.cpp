// HUD rendering: scissors on the turned target, stereo shifts, sprite vertices and indices,
// text colours blended with the background, depth slices of 3D windows, and golden images of
// HUD trees drawn by a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderHUD2D.h"
#include "Engine/Graphics/3ds/GRRenderHUD3D.h"
#include "Engine/Graphics/3ds/GRRenderHUDText.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDTextLayout.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Resources/RZTexture.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Engine/Graphics/GRCmdTestEnv.h"
#include "Support/GoldenImage.h"
#include "Support/HUDRenderEnv.h"
#include "Support/PackageTestEnv.h"
#include "Engine/Graphics/GRGraphicsTestEnv.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Os/Memory.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

// A HUD manager published for the test, with the screens' sizes.
struct HUDScope {
    // Publishes mgr through gpHUDMgrPtr, which the renderers under test read, so a scope must
    // exist before a window is drawn. The sizes, 400 x 240 for screen 0 and 320 x 240 for screen
    // 1, are those Make divides by.
    HUDScope() {
        gpHUDMgrPtr = &mgr;
        mgr.SetScreenSize(0, 400, 240);
        mgr.SetScreenSize(1, 320, 240);
    }
    // The body runs before the member mgr is destroyed, so the global is already null while the
    // manager goes. The parallax multiplier is a static that tests set by hand; clearing it keeps
    // one case's eye shift out of the next.
    ~HUDScope() {
        gpHUDMgrPtr = nullptr;
        GRRenderHUD::msfParallaxMultiplier = 0.0f;
    }
    // A visible window at a position in pixels of the screen.
    HUDWindow* Make(uint32_t type, HUDWndHandle parent, float x, float y, float w, float h, uint32_t prio = 0) {
        // The result is null when the manager creates no window. The last argument stays 0; a
        // larger prio goes to the windows that BuildScene stacks later.
        HUDWindow* win = mgr.CreateWin(type, parent, prio, 0);
        if (!win) return nullptr;
        // The flag goes into the parameters as well as the window's live flags, so both agree that
        // the position is relative to the screen and not to the parent.
        win->mParams.uiFlags |= HUDWindow::kFlag_ScreenRelative;
        win->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_ScreenRelative);
        // Positions are stored as fractions of the screen: x = 100 on the upper screen becomes 100
        // / 400 = 0.25, on the lower one 100 / 320. A parent other than the lower root counts as
        // upper, so a window nested on the lower screen would get the wrong unit here.
        const float W = parent == kHUDWnd_LowerRoot ? 320.0f : 400.0f;
        win->mParams.afPosition[0] = x / W, win->mParams.afPosition[1] = y / 240.0f;
        win->mParams.afPosition[2] = w / W, win->mParams.afPosition[3] = h / 240.0f;
        // Turns the fractions into the computed positions that the renderers use. A test that
        // changes the parameters afterwards and needs new positions has to call it again.
        win->ComputePos(true);
        return win;
    }
    HUDMgrImp mgr;
};

class HUDRenderCmdTest : public CmdBufferTest {};


// Writes the clip rectangle straight into the window and reads the result back from the command
// buffer's cache, so the layout code has no part in the expected numbers.
TEST_F(HUDRenderCmdTest, ScissorOnTheTurnedTarget) {
    struct Case {
        const char* name;
        float clip[4];
        float depth, multiplier;
        uint16_t expect[4];  // left, top, right, bottom of the target
    };
    // The clip is x, y, width, height in screen pixels; the target is turned, so screen y runs
    // against its horizontal axis from 256 and screen x against its vertical axis from 512. Plain:
    // left = 256 - 20 - 50 = 186, right = 256 - 20 = 236, top = 512 - 10 - 100 = 402, bottom = 512
    // - 10 = 502. The shift, depth x multiplier, is added to x first: -4 gives top = 512 - 6 - 100
    // = 406.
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
        // Has to follow Make, whose ComputePos call would otherwise come after these hand-written
        // values.
        std::memcpy(w->afComputedClip, c.clip, sizeof(c.clip));
        w->fAccDepth = c.depth;
        GRRenderHUD::msfParallaxMultiplier = c.multiplier;
        GRRenderHUD::SetScissoring(w);
        const GRCmdCache& cache = GRCmdBufferMgr::mspActiveCmdBuffer->GetCache();
        EXPECT_EQ(cache.muiScissorEnable, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(cache.muiScissor[i], c.expect[i]) << i;
    }
}

// The output holds four corners as pairs, vertical clip coordinate first and horizontal second,
// both falling from 1 to -1 across the screen. Only the second one may differ between the eyes.
TEST(GRRenderHUD, CornersInClipSpaceShiftPerEyeAndRotate) {
    HUDScope hud;
    HUDWindow* w = hud.Make(kHUDWnd_Plain, kHUDWnd_UpperRoot, 100, 60, 200, 120);
    // The shift is depth times the multiplier, so a depth of 1 lets the full 4 pixels through; at
    // depth 0 the three results would be equal.
    w->fAccDepth = 1.0f;
    float left[8], right[8], mono[8];
    GRRenderHUD::msfParallaxMultiplier = 0.0f;
    GRRenderHUD::ConvertAbsPosToProjSpace(w, mono);
    // Maximum parallax 0.01 of the width: 4 pixels each way.
    GRRenderHUD::msfParallaxMultiplier = -0.01f * 400.0f;
    // The left eye's multiplier is negative, which moves the window left on the screen and so
    // raises its horizontal clip coordinate. That is why left minus right is positive below: 2 x 8
    // / 400 = 0.04.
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
    // The box spans 100 to 300 by 60 to 180, so its centre is (200, 120) and the top-left corner
    // lies at (-100, -60) from it. A quarter turn makes that (60, -100), which is pixel (260, 20),
    // or -0.3 across and about 0.833 up in clip space. The turn is done in pixels; in clip space
    // the unequal axes would skew the box.
    w->mParams.fRotation = 3.14159265f / 2;
    float turned[8];
    GRRenderHUD::ConvertAbsPosToProjSpace(w, turned);
    EXPECT_NEAR(turned[1], 1.0f - 2.0f * (200 + 60) / 400, 1e-5f);
    EXPECT_NEAR(turned[0], 1.0f - 2.0f * (120 - 100) / 240, 1e-5f);
}

// Checks the packed layout the GPU reads: first the vertices of the shown sprites, 4 x 20 bytes
// for a sprite, then their indices, 6 x 2 bytes for a sprite. A vertex is two position floats,
// four colour bytes and two texture floats.
TEST(GRRenderHUD, SpriteVerticesAndIndices) {
    HUDScope hud;
    HUDWindow* w = hud.Make(kHUDWnd_2D, kHUDWnd_UpperRoot, 0, 0, 200, 120);
    HUD2DWindow* a = w->p2DAttr;
    // Two sprites fit in layer 0 and one in layer 1.
    const uint32_t counts[] = {2, 1};
    ASSERT_TRUE(a->SetupSprites(2, counts));
    const SpriteHandle s0 = a->CreateSprite(0), s1 = a->CreateSprite(0), s2 = a->CreateSprite(1);
    const float pos[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (SpriteHandle h : {s0, s1, s2}) {
        HUDSpriteRecord* s = a->GetSprite(h);
        for (int k = 0; k < 4; ++k) {
            // Corners are fractions of the window, clockwise from the top left. The sprite of
            // layer 1 is moved right by half the window, so its bottom-right corner is at (1.0,
            // 0.5), pixel (200, 60).
            s->aCorners[k].fX = pos[k][0] + (h == s2 ? 0.5f : 0.0f);
            s->aCorners[k].fY = pos[k][1];
            s->aCorners[k].uiColor = 0x11223344u;
            s->aCorners[k].fU = float(k);
        }
        // Marks the corners as filled in. The test never sets kShown itself, yet two sprites count
        // as shown below, so CreateSprite leaves that flag on.
        s->uiFlags |= HUDSpriteRecord::kSet;
    }
    // Hiding the middle sprite checks that the output is packed without a gap: the sprite of layer
    // 1 must then become the second quad, with vertices 4 to 7.
    a->GetSprite(s1)->uiFlags &= ~HUDSpriteRecord::kShown;  // not drawn
    ASSERT_EQ(GRRenderHUD2D::CountShownSprites(a), 2u);
    // Room for exactly the two shown sprites, 184 bytes. A hidden sprite written by mistake would
    // run past the end of this buffer.
    std::vector<uint8_t> out(2 * (80 + 12));
    EXPECT_EQ(GRRenderHUD2D::GenerateSpriteVtxAndIdxBuf(a, nullptr, out.data(), 2), 2u * 92);
    float v[2];
    // Byte 120: past the first sprite's four vertices and two more of the second, which is its
    // third corner.
    std::memcpy(v, out.data() + 20 * 4 + 20 * 2, 8);  // second sprite (layer 1), bottom-right
    EXPECT_FLOAT_EQ(v[0], 1.0f - 2.0f * 60 / 240);
    EXPECT_FLOAT_EQ(v[1], 1.0f - 2.0f * 200 / 400);
    // The colour starts at byte 8, after the two position floats. 0x11223344 is stored from its
    // top byte down, so red is at byte 8 and alpha at byte 11, whatever the byte order of the
    // machine.
    EXPECT_EQ(out[8], 0x11) << "red first";
    EXPECT_EQ(out[11], 0x44);
    uint16_t idx[12];
    // Indices start after the 2 x 80 bytes of vertices. A quad is split into the triangles 0 1 3
    // and 1 2 3, and the second quad adds 4 to them.
    std::memcpy(idx, out.data() + 160, sizeof(idx));
    const uint16_t expect[12] = {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(idx[i], expect[i]) << i;
    // Rotated by a half turn about the window's centre: the first corner lands opposite.
    w->mParams.fRotation = 3.14159265f;
    GRRenderHUD2D::GenerateSpriteVtxAndIdxBuf(a, nullptr, out.data(), 2);
    std::memcpy(v, out.data(), 8);
    // The corner at pixel (0, 0) turns about (100, 60) to (200, 120), so both clip coordinates
    // come out as 0.
    EXPECT_NEAR(v[0], 1.0f - 2.0f * 120 / 240, 1e-5f);
    EXPECT_NEAR(v[1], 1.0f - 2.0f * 200 / 400, 1e-5f);
}

// Mirroring works in place on four u, v pairs. With both flags the first corner, (0, 0), must read
// (1, 1), as if the picture were turned by 180 degrees.
TEST(GRRenderHUD, MirrorFlagsSwapCoordinates) {
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    GRRenderHUD2D::Mirror(uv, true, true);
    const float turned[8] = {1, 1, 0, 1, 0, 0, 1, 0};  // both: a half turn
    for (int i = 0; i < 8; ++i) EXPECT_EQ(uv[i], turned[i]) << i;
}

// A glyph's colour is multiplied by the window's background colour, interpolated at the height of
// the glyph's corners. Packed input has red in the top byte; the output has red in the lowest byte
// and alpha in the highest, which is why the checks mask with 0xFF and shift by 24.
TEST(GRRenderHUD, TextBlendedWithTheBackground) {
    HUDScope hud;
    HUDWindow* w = hud.Make(kHUDWnd_Text, kHUDWnd_UpperRoot, 0, 0, 100, 100);
    w->auiPackedColours[0] = w->auiPackedColours[1] = 0xFFFFFFFFu;  // white top
    w->auiPackedColours[2] = w->auiPackedColours[3] = 0x000000FFu;  // black bottom
    HUDRenderChar rec;
    rec.uiColor = 0x8040C0FFu;
    // The glyph spans y from 25 to 75 in a window 100 high. The gradient from white to black is at
    // 75 % and 25 % there, so red 0x80 (128) becomes about 96 at the top and 32 at the bottom.
    const float corners[8] = {10, 25, 20, 25, 20, 75, 10, 75};
    uint32_t colours[4];
    GRRenderHUDText::BlendWithBG(w, rec, corners, colours);
    EXPECT_EQ(colours[0] & 0xFF, GRRenderHUD::ColourByte(0.75f * 0x80 / 255.0f)) << "75 % at the top";
    EXPECT_EQ(colours[2] & 0xFF, GRRenderHUD::ColourByte(0.25f * 0x80 / 255.0f)) << "25 % at the bottom";
    EXPECT_EQ(colours[2] >> 24, 255u) << "alpha stays";
    // With this flag the glyph's own red, green and blue are replaced by white and only the alpha
    // takes part in the blend.
    rec.uiFlags = 1;
    GRRenderHUDText::BlendWithBG(w, rec, corners, colours);
    EXPECT_EQ(colours[2] & 0xFFFFFFu, 0xFFFFFFu) << "white, blended alpha only";
    // The size grows by 128 bytes with each page in these samples, and no pages need no bytes.
    EXPECT_EQ(GRRenderHUDText::PageBlockBytes(1), 128u);
    EXPECT_EQ(GRRenderHUDText::PageBlockBytes(2), 256u);
    EXPECT_EQ(GRRenderHUDText::PageBlockBytes(0), 0u);
}

// The depth range is split into n equal slices, handed out from the far end: window i gets (n - 1
// - i) / n to (n - i) / n. For window 1 of 3 that is 1/3 to 2/3. Later windows thus lie in front
// of earlier ones, and their objects cannot cut into each other although they share one depth
// buffer.
TEST(GRRenderHUD, DepthSlicesOfThreeDWindows) {
    struct Case {
        unsigned i, n;
        float nearDepth, farDepth;
    };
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

// A field of view of 0 selects the orthographic form, where m[3][3] is 1 and the depth does not
// change the scale. Other angles give the perspective form, where m[2][3] = 1 and m[3][3] = 0 make
// w the view depth. The last two arguments place the centre: 0.75 and 0.5 give the offsets 2 x
// 0.75 - 1 = 0.5 and 0.
TEST(GRRenderHUD, ProjectionsOfThreeDWindows) {
    BUMatrix p;
    GRRenderHUD3D::Projection(p, 0.0f, 2.0f, 0.75f, 0.5f);
    EXPECT_FLOAT_EQ(p.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(p.m[1][1], 4.0f);
    EXPECT_FLOAT_EQ(p.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(p.m[3][1], 0.0f);
    GRRenderHUD3D::Projection(p, 3.14159265f / 2, 1.0f, 0.5f, 0.5f);
    // For an angle of 90 degrees and aspect 1 the scale is the cotangent of 45 degrees, 1.
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.0500025f);
}


// The shown display d as a landscape RGB picture.
bool HUDShownPicture(unsigned d, std::vector<uint8_t>& rgb, uint32_t& w, uint32_t& h) {
    // The picture travels through a PNG in a temporary directory, so writing and reading it are
    // both part of the check. The chain below stops at the first step that fails and returns
    // false.
    const testsupport::TestTempDir dir("hud-shown");
    const std::string path = dir.File("display-" + std::to_string(d) + ".png");
    return !dir.Path().empty() && platform::GpuWriteShownDisplayPng(d, path) && testsupport::ReadPngRgb(path, rgb, w, h);
}

// The shown display against a golden image beside this file (VK_UPDATE_GOLDEN=1 rewrites it).
void HUDExpectGolden(unsigned display, const char* name) {
    // Displays 0 and 1 are the upper screen's left and right eye, 2 is the lower screen. A failed
    // ASSERT in this helper returns only from the helper; the calling test goes on with its next
    // line.
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(HUDShownPicture(display, rgb, w, h));
    const std::string path = testsupport::GoldenPath(__FILE__, "Tests/Engine/Graphics/3ds/GRRenderHUDTests.cpp", name);
    EXPECT_EQ(testsupport::CompareWithGolden(path, rgb, w, h, 2), 0u) << "components differing by more than 2 from "
                                                                       << path;
}

// Draws whole HUD trees through the graphics manager's frame with the software GPU as command
// executor. Setup order matters: device memory first, then the graphics managers, the executor,
// the resources and last the HUD scope that uses them. TearDown undoes this in reverse, so a new
// member that refers to another has to be released before it.
class HUDFrameTest : public GraphicsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::HUDInstallDeviceMemoryMgr());
        GraphicsTest::SetUp();
        platform::GpuSetCommandExecutor(&softGpu);
        resources = std::make_unique<test::PackageTestEnv>(false);
        hud = std::make_unique<HUDScope>();
    }
    // Windows hold the textures: the textures go after the HUD, also when an assertion ended
    // the test early.
    void TearDown() override {
        hud.reset();
        textures.clear();
        GRRenderHUD::msbUpperHUDStereo = false;
        resources.reset();
        platform::GpuSetCommandExecutor(nullptr);
        GraphicsTest::TearDown();
    }
    // The textures are held by pointer, so a returned reference stays valid when a later call
    // makes the vector grow.
    testsupport::HUDTestTexture& Texture(bool alphaRamp) {
        textures.push_back(std::make_unique<testsupport::HUDTestTexture>(alphaRamp));
        return *textures.back();
    }
    std::vector<std::unique_ptr<testsupport::HUDTestTexture>> textures;
    // Takes the corner colours clockwise from the top left with red in the top byte and stores
    // them as floats from 0 to 1: 0xFFC000FF becomes 1, 0.753, 0, 1. The floats are written
    // directly, so SetColorDirty has to tell the window about them.
    void Colours(HUDWindow* w, uint32_t tl, uint32_t tr, uint32_t br, uint32_t bl) {
        const uint32_t c[4] = {tl, tr, br, bl};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i) w->mParams.afColours[k * 4 + i] = float((c[k] >> (24 - 8 * i)) & 0xFF) / 255.0f;
        w->SetColorDirty();
    }
    // The scene of both screens: backgrounds with corner colours, a rotated window with a
    // clipped child, a textured and a masked window, sprites, a 3D window without an object.
    void BuildScene(testsupport::HUDTestTexture& tex, testsupport::HUDTestTexture& mask) {
        HUDWindow* panel = hud->Make(kHUDWnd_Plain, kHUDWnd_UpperRoot, 20, 20, 160, 100, 1);
        panel->SetFlags(HUDWindow::kFlag_Background);
        Colours(panel, 0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu);
        HUDWindow* turned = hud->Make(kHUDWnd_Plain, kHUDWnd_UpperRoot, 230, 40, 120, 60, 2);
        turned->SetFlags(HUDWindow::kFlag_Background);
        turned->mParams.fRotation = 0.4f;
        turned->mParams.afPivot[0] = turned->mParams.afPivot[1] = 0.5f;
        Colours(turned, 0xFFC000FFu, 0xFFC000FFu, 0x804000FFu, 0x804000FFu);
        HUDWindow* image = hud->Make(kHUDWnd_2D, kHUDWnd_UpperRoot, 40, 140, 80, 80, 3);
        // Slot 0 of a 2D window holds the picture, slot 1 the mask and slot 2 the texture for
        // sprites, as the three windows here use them.
        image->p2DAttr->SetResource(0, tex.resource);
        HUDWindow* masked = hud->Make(kHUDWnd_2D, kHUDWnd_UpperRoot, 140, 140, 80, 80, 4);
        masked->p2DAttr->SetResource(0, tex.resource);
        masked->p2DAttr->SetResource(1, mask.resource);
        HUD2dWndLoadParam mirror;
        masked->p2DAttr->GetWndParams(&mirror);
        mirror.bMirrorH = true;
        masked->p2DAttr->SetWndParams(&mirror);
        masked->p2DAttr->SetResource(0, tex.resource);
        masked->p2DAttr->SetResource(1, mask.resource);
        HUDWindow* sprites = hud->Make(kHUDWnd_2D, kHUDWnd_UpperRoot, 250, 130, 120, 90, 5);
        sprites->p2DAttr->SetResource(2, tex.resource);
        sprites->SetFlags(HUDWindow::kFlag_Background);
        Colours(sprites, 0x202020FFu, 0x202020FFu, 0x404040FFu, 0x404040FFu);
        const uint32_t counts[] = {3};
        sprites->p2DAttr->SetupSprites(1, counts);
        // The three sprites go down in a diagonal and stay inside the window: the last one ends at
        // 0.69 + 0.28 = 0.97 across and 0.6 + 0.4 = 1.0 down. The middle one has alpha 0x80, so
        // the picture also covers blending.
        for (int i = 0; i < 3; ++i) {
            HUDSpriteRecord* s = sprites->p2DAttr->GetSprite(sprites->p2DAttr->CreateSprite(0));
            const float x = 0.05f + 0.32f * float(i), y = 0.1f + 0.25f * float(i);
            const float cx[4] = {x, x + 0.28f, x + 0.28f, x}, cy[4] = {y, y, y + 0.4f, y + 0.4f};
            const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
            for (int k = 0; k < 4; ++k) {
                s->aCorners[k] = {cx[k], cy[k], i == 1 ? 0xFFFFFF80u : 0xFFFFFFFFu, u[k], v[k]};
            }
            s->uiFlags |= HUDSpriteRecord::kSet;
        }
        HUDWindow* clipped = hud->Make(kHUDWnd_Plain, panel->GetHandle(), 0, 0, 0, 0, 1);
        // Without this flag the position counts in fractions of the panel. 0.6 + 0.6 and 0.5 + 0.8
        // both exceed 1, so the child runs over the panel's right and bottom edges and
        // kFlag_ClipParent has something to cut.
        clipped->ClearFlags(HUDWindow::kFlag_ScreenRelative);
        clipped->mParams.afPosition[0] = 0.6f, clipped->mParams.afPosition[1] = 0.5f;
        clipped->mParams.afPosition[2] = 0.6f, clipped->mParams.afPosition[3] = 0.8f;
        clipped->SetFlags(HUDWindow::kFlag_Background | HUDWindow::kFlag_ClipParent);
        Colours(clipped, 0x000000C0u, 0x000000C0u, 0x000000C0u, 0x000000C0u);
        hud->Make(kHUDWnd_3D, kHUDWnd_UpperRoot, 300, 10, 80, 60, 6);
        HUDWindow* low = hud->Make(kHUDWnd_Plain, kHUDWnd_LowerRoot, 40, 40, 240, 160, 1);
        low->SetFlags(HUDWindow::kFlag_Background);
        Colours(low, 0x00FFFFFFu, 0xFF00FFFFu, 0xFFFF00FFu, 0x000000FFu);
        HUDWindow* lowImage = hud->Make(kHUDWnd_2D, kHUDWnd_LowerRoot, 120, 80, 80, 80, 2);
        lowImage->p2DAttr->SetResource(0, tex.resource);
        lowImage->mParams.fRotation = -0.5f;
        lowImage->mParams.afPivot[0] = lowImage->mParams.afPivot[1] = 0.5f;
        // Upper windows stand out of the screen by depth (stereo shift).
        for (HUDWindow* w = hud->mgr.GetRoot(0)->GetFirstChild(); w; w = w->GetNextSibling()) w->mParams.fDepth = 0.2f;
    }
    platform::GpuSoftExecutor softGpu;
    std::unique_ptr<test::PackageTestEnv> resources;
    std::unique_ptr<HUDScope> hud;
};


// Mono golden images of both screens. Clear colours that differ between the screens make a picture
// taken from the wrong one fail.
TEST_F(HUDFrameTest, ScreensShowTheHUDDrawnLast) {
    testsupport::HUDTestTexture& tex = Texture(false);
    testsupport::HUDTestTexture& mask = Texture(true);
    BuildScene(tex, mask);
    gpGraphicsMgrPtr->SetClearColor(0, 0x303848);
    gpGraphicsMgrPtr->SetClearColor(1, 0x483830);
    for (int i = 0; i < 3; ++i) gpGraphicsMgrPtr->Render();
    HUDExpectGolden(0, "hud-upper.png");
    HUDExpectGolden(2, "hud-lower.png");
    hud.reset();
}

TEST_F(HUDFrameTest, StereoEyesDifferByTheParallaxShift) {
    testsupport::HUDTestTexture& tex = Texture(false);
    testsupport::HUDTestTexture& mask = Texture(true);
    BuildScene(tex, mask);
    // Both switches are needed besides the device request: this one lets the upper HUD be drawn
    // with a shift per eye, and the next lets the platform show two pictures.
    GRRenderHUD::msbUpperHUDStereo = true;
    platform::GpuSetStereoVisionAllowed(true);
    Device().SetStereoRequested(true);
    for (int i = 0; i < 4; ++i) gpGraphicsMgrPtr->Render();
    // Shift: maximum parallax (limit 5 % of the width) x 400 x depth 0.2 = 4 pixels per eye.
    EXPECT_NEAR(gpHUDMgrPtr->GetMaxParallax(), 0.05f, 1e-6f);
    std::vector<uint8_t> left, right;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(HUDShownPicture(0, left, w, h));
    ASSERT_TRUE(HUDShownPicture(1, right, w, h));
    // The panel's left edge (x = 20) moves to 16 in the left eye and 24 in the right.
    const uint32_t row = 60;
    // Tests the red channel only. Both left corners of the panel, red above and white below, have
    // full red, so its left edge is bright at this row whatever the gradient does. The probes stay
    // one or two pixels off the expected edges at 16 and 24 to leave room for rasterising.
    auto lit = [&](const std::vector<uint8_t>& p, uint32_t x) { return p[(row * w + x) * 3] > 0x80; };
    EXPECT_TRUE(lit(left, 17));
    EXPECT_FALSE(lit(left, 14));
    EXPECT_FALSE(lit(right, 22));
    EXPECT_TRUE(lit(right, 25));
    HUDExpectGolden(0, "hud-upper-left-eye.png");
    HUDExpectGolden(1, "hud-upper-right-eye.png");
    GRRenderHUD::msbUpperHUDStereo = false;
    hud.reset();
}



// Follows a text from its characters to the vertex block: which characters get a glyph, how
// tables, vertices and indices share one allocation, and when Render keeps or replaces that block.
TEST_F(HUDFrameTest, TextBlocksPerPageInOneDeviceAllocation) {
    testsupport::HUDTestTexture& glyphs = Texture(false);
    struct Case {
        const char* name;
        float shadowAlpha;
        const char16_t* text;
        uint32_t glyphs, invalid;
    };
    // The space in the first text gives neither a glyph nor an invalid record. Some literals are
    // split before a C because a hex escape would otherwise take that letter as one more digit.
    const Case cases[] = {
        {"shadow, all glyphs", 0.75f, u"AC E", 3, 0},
        {"no shadow table without shadow alpha", 0.0f, u"ACE", 3, 0},
        {"a character no page holds", 0.75f, u"A\x263A" u"C", 2, 1},
        {"only characters without a glyph", 0.75f, u"\x263A\x263B", 0, 2},
        {"conversion codes stay in the string", 0.75f, u"A\xE002\x00FF\x00FF\x0001\x0001" u"C\xE003", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case goes into the name, so the resources of one case are not mistaken
        // for those of another.
        const std::string name = std::string("HudTest") + std::to_string(&c - cases);
        testsupport::HUDTextFixture fx(*resources, glyphs, c.shadowAlpha, name);
        ASSERT_NE(fx.style, nullptr);
        ASSERT_NE(fx.style->GetFont(), nullptr);
        HUDWindow* w = hud->Make(kHUDWnd_Text, kHUDWnd_UpperRoot, 40, 40, 200, 60);
        // The window goes before the style it uses, also when an assertion ends the case early.
        struct WindowGone {
            HUDScope& scope;
            HUDWindow*& window;
            ~WindowGone() {
                if (window) scope.mgr.DestroyWin(window);
            }
        } gone{*hud, w};
        w->ClearFlags(HUDWindow::kFlag_Wide);  // horizontal unit 400 (300 for the wide layout)
        HUDTextWindow* t = w->pTextAttr;
        t->SetStyle(fx.style, fx.style->GetHandle());
        t->SetXYScale(1.0f, 1.0f);
        t->SetString(c.text);
        w->ComputePos(true);
        // Attached by hand because CreateVtxBuffers is called directly here, before any call of
        // Render.
        t->mpRenderData = new GRHUDTextRenderData;
        GRHUDTextRenderData* d = t->mpRenderData;
        GRRenderHUDText::CreateVtxBuffers(t, t->GetText());
        EXPECT_EQ(d->uiInvalidCount, c.invalid);
        EXPECT_EQ(d->pInvalidRecords != nullptr, c.invalid != 0);
        if (!c.glyphs) {
            // Without glyphs, either no colour table or a table with a page count of 0 is
            // accepted. The checks below read the first page's buffer, so this case has to stop
            // here.
            EXPECT_EQ(d->pColour == nullptr || d->puiPageCounts[0] == 0, true);
            continue;
        }
        ASSERT_NE(d->apBlocks[0], nullptr);
        ASSERT_NE(d->pColour, nullptr);
        EXPECT_EQ(d->pShadow != nullptr, c.shadowAlpha > 0.0f);
        EXPECT_EQ(d->puiPageCounts[0], c.glyphs);
        // Tables and vertices lie in the one block; the GPU offsets follow the pointers.
        const GRRenderHUDTextVtxBuf& v = d->pColour[0];
        const uint8_t* block = d->apBlocks[0];
        EXPECT_GE(v.pVtx, block);
        // A glyph takes four vertices of 20 bytes, and the indices follow the last vertex: with
        // three glyphs they start 240 bytes in.
        EXPECT_EQ(v.pIdx, v.pVtx + 80 * c.glyphs);
        // The GPU takes an offset from the base of device memory, not a pointer, so the physical
        // address is reduced by that base.
        EXPECT_EQ(v.uiVtxOffset, platform::GetPhysicalAddress(v.pVtx) - platform::kDeviceMemoryPhysicalBase);
        EXPECT_EQ(v.uiIdxOffset, v.uiVtxOffset + 80 * c.glyphs);
        EXPECT_EQ(v.uiIndexCount, 6 * c.glyphs);
        EXPECT_EQ(v.pTexture, &glyphs.texture);
        uint16_t idx[6];
        // Skips the 12 bytes of the first glyph's six indices. The second glyph must continue at
        // vertex 4.
        std::memcpy(idx, v.pIdx + 12, sizeof(idx));
        const uint16_t second[6] = {4, 5, 7, 5, 6, 7};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], second[i]);
        if (d->pShadow) {
            // Shadow offset 8, 8 of a 640 x 480 screen at scale 1: 5 pixels right, 4 down.
            float colour[2], shadow[2];
            std::memcpy(colour, v.pVtx, 8);
            std::memcpy(shadow, d->pShadow[0].pVtx, 8);
            // Component 0 runs up the screen and component 1 against its right, so moving the
            // shadow down and right makes both smaller: by about 0.033 for 4 pixels of 240 and by
            // 0.025 for 5 of 400.
            EXPECT_NEAR(shadow[0] - colour[0], -2.0f * 4 / 240, 1e-5f);
            EXPECT_NEAR(shadow[1] - colour[1], -2.0f * 5 / 400, 1e-5f);
            EXPECT_GE(d->pShadow[0].pVtx, block);
        }
        // A window that only moves keeps its block; a changed one is rebuilt into a new one and
        // the one before is kept for the frames the GPU may still read.
        GRCmdBuffer* b = gpCmdBufferMgrPtr->CreateCmdBuffer(0x10000, 64, true);
        b->BeginRecording();
        // Render records into the active command buffer, so one has to be active and recording
        // before the calls below.
        GRCmdBufferMgr::mspActiveCmdBuffer = b;
        // Clears the mark left by setting up the text. Otherwise the first Render could rebuild
        // for that reason, and the test would not show that a move alone keeps the block.
        w->bChanged = false;
        w->mParams.afPosition[0] += 0.05f;
        w->ComputePos(true);
        GRRenderHUDText::Render(t, 0, nullptr);
        EXPECT_EQ(d->apBlocks[0], block);
        w->SetStringChanged(true);
        GRRenderHUDText::Render(t, 0, nullptr);
        EXPECT_NE(d->apBlocks[0], nullptr);
        // The new block takes place 0 and the old one moves to place 1 instead of being freed,
        // because commands recorded earlier may still point into it.
        EXPECT_EQ(d->apBlocks[1], block);
        // Cleared before the buffer is destroyed, so that the static does not point at a destroyed
        // buffer in the next case.
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        b->SetRecording(false);
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
}

// Checks what Begin sets up for one 3D window: the viewport on the turned target, the slice of the
// depth range and the HUD camera's projection.
TEST_F(HUDRenderCmdTest, ThreeDWindowViewportDepthSliceAndCamera) {
    struct Case {
        const char* name;
        float depth, multiplier;
        unsigned counter, n;
        uint16_t viewport[4];
        float nearDepth, farDepth;
    };
    // The viewport is left, top, width, height on the turned target, so the window's 100 x 50
    // appears as 50 x 100. Left is 256 - 20 - 50 = 186 and top 512 - 10 - 100 = 402; the eye shift
    // of -4 or 4 pixels moves only the top, to 406 or 398.
    const Case cases[] = {
        {"only window", 0, 0, 0, 1, {186, 402, 50, 100}, 0.0f, 1.0f},
        {"second of three", 0, 0, 1, 3, {186, 402, 50, 100}, 1.0f / 3, 2.0f / 3},
        {"left eye", 1, -4, 0, 2, {186, 406, 50, 100}, 0.5f, 1.0f},
        {"right eye", 1, 4, 1, 2, {186, 398, 50, 100}, 0.0f, 0.5f},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HUDScope hud;
        HUDWindow* w = hud.Make(kHUDWnd_3D, kHUDWnd_UpperRoot, 10, 20, 100, 50);
        w->fAccDepth = c.depth;
        w->p3DAttr->mfFieldOfView = 0.8f;
        GRRenderHUD::msfParallaxMultiplier = c.multiplier;
        unsigned counter = c.counter;
        GRRenderHUD3D::Begin(w->p3DAttr, c.n, &counter);
        // Begin takes its slice from the counter and then advances it, so the windows of a screen
        // have to share one counter that starts at 0.
        EXPECT_EQ(counter, c.counter + 1);
        const GRCmdCache& cache = GRCmdBufferMgr::mspActiveCmdBuffer->GetCache();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(cache.muiViewport[i], c.viewport[i]) << i;
        EXPECT_NEAR(cache.mfDepthNear, c.nearDepth, 1e-6f);
        EXPECT_NEAR(cache.mfDepthFar, c.farDepth, 1e-6f);
        // The HUD camera takes the window's projection (aspect 2: x scale = cot(0.4) / 2).
        GRHudCamera* cam = hud.mgr.GetHudCamera();
        ASSERT_NE(cam, nullptr);
        // The field of view of 0.8 is halved before the cotangent: cot(0.4) is about 2.365, and
        // dividing by the aspect 100 / 50 = 2 gives about 1.183.
        EXPECT_NEAR(cam->mProjection.m[0][0], std::cos(0.4f) / std::sin(0.4f) / 2.0f, 1e-5f);
        EXPECT_FLOAT_EQ(cam->mProjection.m[2][3], 1.0f);
    }
}

// Clip coordinates of a point at the window's object through the HUD camera's registers, as the
// material vertex shader forms them: projection rows times (view rows times the point, 1).
void HUDClipOf(const GRHudCamera& cam, const float p[3], float clip[4]) {
    // Only the left eye's matrices are read, which is enough for the mono windows of the test
    // below. The view has three rows, so w is set to 1 by hand before the projection's four rows
    // are applied.
    float v[4];
    for (int r = 0; r < 3; ++r)
        v[r] = cam.mLeftView.m[r][0] * p[0] + cam.mLeftView.m[r][1] * p[1] + cam.mLeftView.m[r][2] * p[2] +
               cam.mLeftView.m[r][3];
    v[3] = 1.0f;
    for (int r = 0; r < 4; ++r) {
        clip[r] = 0.0f;
        for (int k = 0; k < 4; ++k) clip[r] += cam.mLeftProj.m[r][k] * v[k];
    }
}

// The object at the origin of a 3D window is drawn in front of the HUD camera, inside the depth
// range, at the window's centre, with the screen's up and right turned as for the main cameras
// (clip x up the screen, clip y against its right).
TEST_F(HUDRenderCmdTest, ThreeDWindowObjectInFrontOfTheCamera) {
    struct Case {
        const char* name;
        float fov;
    };
    // A field of view of 0 chooses the orthographic projection, so both forms are held to the same
    // rules below.
    const Case cases[] = {{"perspective", 0.9f}, {"orthographic", 0.0f}};
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HUDScope hud;
        HUDWindow* w = hud.Make(kHUDWnd_3D, kHUDWnd_UpperRoot, 280, 132, 108, 96);
        w->p3DAttr->mfFieldOfView = c.fov;
        unsigned counter = 0;
        GRRenderHUD3D::Begin(w->p3DAttr, 1, &counter);
        GRHudCamera* cam = hud.mgr.GetHudCamera();
        ASSERT_NE(cam, nullptr);
        const float centre[3] = {0, 0, 0}, near[3] = {0, 0, -0.5f}, far[3] = {0, 0, 0.5f};
        const float up[3] = {0, 0.25f, 0}, right[3] = {0.25f, 0, 0};
        float k[4];
        HUDClipOf(*cam, centre, k);
        EXPECT_GT(k[3], 0.0f);
        EXPECT_NEAR(k[0] / k[3], 0.0f, 1e-5f);
        EXPECT_NEAR(k[1] / k[3], 0.0f, 1e-5f);
        // The visible depth range in clip space runs from -w to 0, not from -w to w. The object's
        // origin has to lie strictly inside it.
        EXPECT_LT(k[2], 0.0f);
        EXPECT_GT(k[2], -k[3]);
        // Half a unit towards the camera and half a unit away must also stay in the range, so an
        // object of unit depth is not cut by the near or far plane.
        for (const float* p : {near, far}) {
            HUDClipOf(*cam, p, k);
            EXPECT_GT(k[3], 0.0f);
            EXPECT_LE(k[2], 0.0f);
            EXPECT_GE(k[2], -k[3]);
        }
        float n[4], f[4];
        HUDClipOf(*cam, near, n);
        HUDClipOf(*cam, far, f);
        // z / w is larger for the nearer point, closer to 0, while the far plane is at -1. The
        // stored depth thus grows as z / w falls.
        EXPECT_GT(n[2] / n[3], f[2] / f[3]) << "nearer points keep a smaller depth";
        HUDClipOf(*cam, up, k);
        // Clip x runs up the screen, so the raised point moves along it alone; below, the point to
        // the right moves along negative clip y alone. A lost turn or a wrong sign in the view or
        // the projection shows up here.
        EXPECT_GT(k[0] / k[3], 0.1f);
        EXPECT_NEAR(k[1] / k[3], 0.0f, 1e-5f);
        HUDClipOf(*cam, right, k);
        EXPECT_LT(k[1] / k[3], -0.1f);
        EXPECT_NEAR(k[0] / k[3], 0.0f, 1e-5f);
    }
}

}  // namespace
