// The graphics manager's frame: the order of passes, screens and chain passes as a trace; the
// flip's waits and buffers; stereo; close orders; the copy to a texture; the registries.
#include <cmath>
#include <cstring>
#include <limits>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "GRGraphicsTestEnv.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuDisplay.h"

namespace {

using Strings = std::vector<std::string>;

// The "render" lines of one frame, from the flip to the deletion pass.
Strings FrameLines(const test::LogRecorder& log) {
    Strings all = log.Lines("render"), out;
    bool in = false;
    for (const std::string& l : all) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The flag is set before the push, which keeps the flip line itself and
        // drops setup lines logged ahead of it.
        if (l.rfind("flip:", 0) == 0) in = true;
        if (in) out.push_back(l);
    }
    return out;
}

// The scene passes a camera with the full mask logs, in order. The lower camera's mask 0x6 leaves
// just "pass objects, domes" and "pass emitters", which the test spells out itself.
const Strings kScenePasses = {"pass octrees",   "pass decals",   "pass objects, domes", "pass motion trails",
                              "pass webs",      "pass shadows",  "pass emitters"};

// Joins the parts in the order given. An empty part adds nothing, which is how a caller leaves out
// lines that a case does not produce.
Strings Concat(std::initializer_list<Strings> parts) {
    Strings out;
    for (const Strings& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each case renders one frame with one camera per screen and compares the whole trace with a list
// built from the case's flags, so an extra, missing or moved line fails as well as a wrong one.
TEST_F(GraphicsTest, FrameOrderIsRecordedScreenByScreenThenChainedPerDisplay) {
    struct Case {
        const char* name;
        bool stereoHud;
        bool stereo = true;       // the game asks for stereo
        bool rightWanted = true;  // something looks at the right eye
    };
    const Case cases[] = {{"upper HUD recorded once", false},
                          {"upper HUD drawn per eye", true},
                          {"mono: the right eye is the left one", true, false},
                          {"nothing looks at the right eye", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRRenderHUD::msbUpperHUDStereo = c.stereoHud;
        Device().SetStereoRequested(c.stereo);
        platform::GpuSetRightEyeWanted(c.rightWanted);
        // The two cameras differ on purpose: the upper one has the full mask and must log its
        // transparency passes at half intensity, while the lower one must log them without that
        // mark.
        TraceCamera upper("U", GRGraphicsMgrImp::kPass_Main), lower("L", 0x6);
        upper.SetGameCameraView(GRCamera::kPostFx_HDR, 0.5f, 50.0f);
        gpCameraMgrPtr->ClearDrawLists();
        AddCamera(upper, 0);
        AddCamera(lower, 1);
        gpGraphicsMgrPtr->SetClearColor(0, 0x102030);
        gpGraphicsMgrPtr->SetClearColor(1, 0x405060);
        test::LogRecorder log({"render"});
        gpGraphicsMgrPtr->Render();
        // Read after Render, so this is the buffer the frame was recorded for. The flip at the
        // start of that frame showed the one two steps back, (b + 1) % 3: with b = 1 the displays
        // show buffer 2.
        const unsigned b = Device().GetDisplayBufferIndex();
        const std::string buf = std::to_string(b);
        // A HUD without stereo is recorded once, between the two screens' cameras, and both eye
        // passes append that recording. With a stereo HUD nothing is recorded here and each eye
        // pass draws its own.
        const Strings upperHudRecorded =
            c.stereoHud ? Strings{} : Strings{"screen 0: upper HUD recorded once", "HUD screen 0 leftEye 0"};
        // Expected lines of chain pass p for the upper screen, where pass 0 is the left eye going
        // to display 0 and pass 1 the right eye going to display 1. The leftEye value is therefore
        // 1 for pass 0 and 0 for pass 1.
        auto chainUpper = [&](unsigned p) {
            const std::string ps = std::to_string(p);
            return Concat({{"chain pass " + ps + ": screen 0, clear 102030", "chain pass " + ps + ": camera 0 set up and appended",
                            "U SetupCam " + ps, "chain pass " + ps + ": movies"},
                           c.stereoHud ? Strings{"HUD screen 0 leftEye " + std::string(p == 0 ? "1" : "0")}
                                       : Strings{"chain pass " + ps + ": upper HUD appended"},
                           {"chain pass " + ps + ": copy to display " + ps + " buffer " + buf}});
        };
        // Cameras and the shared HUD are recorded for both screens before the first chain pass
        // begins. No sync is ticked by hand in this test, so the flip has to wait for both of its
        // syncs. When stereo is off or the right eye is unwanted, pass 1 shrinks to a copy of the
        // left eye's picture.
        const Strings expected = Concat({
            {"flip: shows buffer " + std::to_string((b + 1) % 3) + ", waited 2 vsync(s), list started"},
            {"render frame " + std::to_string(gpGraphicsMgrPtr->GetRenderFrameCounter()), "object shadows set up"},
            {"screen 0 camera 0: record", "U ViewBegin", "U Render", "RenderCam mask ffffff"},
            kScenePasses,
            {"transparency B (half intensity)", "transparency A (half intensity)", "post effects", "U ViewEnd"},
            upperHudRecorded,
            {"screen 1 camera 0: record", "L ViewBegin", "L Render", "RenderCam mask 000006", "pass objects, domes",
             "pass emitters", "transparency B", "transparency A", "post effects", "L ViewEnd"},
            chainUpper(0),
            c.stereo && c.rightWanted
                ? chainUpper(1)
                : Strings{"chain pass 1: the left eye's picture, copy to display 1 buffer " + buf},
            {"chain pass 2: screen 1, clear 405060", "chain pass 2: camera 0 set up and appended", "L SetupCam 2",
             "chain pass 2: movies", "HUD screen 1 leftEye 0", "chain pass 2: copy to display 2 buffer " + buf},
            {"delayed deletion, foliage deletion check"},
        });
        EXPECT_EQ(FrameLines(log), expected);
        EXPECT_FALSE(gpGraphicsMgrPtr->IsHalfIntensity()) << "off again after the camera";
        // AddCamera made a new command buffer for each camera of this case, so both are given back
        // before the next case makes its own.
        gpCmdBufferMgrPtr->DestroyCmdBuffer(upper.GetCmdBuffer());
        gpCmdBufferMgrPtr->DestroyCmdBuffer(lower.GetCmdBuffer());
        // The cameras are locals of the loop body; the manager's lists must drop their pointers
        // before the cameras go out of scope.
        gpCameraMgrPtr->ClearDrawLists();
    }
    // The right-eye setting belongs to the platform layer and not to the graphics manager, so it
    // would outlive this test's fixture if it were not put back.
    Device().SetStereoRequested(false);
    platform::GpuSetRightEyeWanted(true);
}

// Renders three frames and checks that each display shows its screen's clear colour (bytes B,
// G, R), after the first flip showed buffer 2, left black by the VRAM fill.
void ExpectClearColoursShown(GRDeviceMgr& device) {
    gpGraphicsMgrPtr->SetClearColor(0, 0x2050A0);
    gpGraphicsMgrPtr->SetClearColor(1, 0xA05020);
    gpGraphicsMgrPtr->Render();
    // The first frame is recorded into buffer 1 while buffer 2 is shown. OR-ing the first three
    // bytes gives 0 only if all of them are 0, that is, if the first pixel is black.
    for (unsigned d = 0; d < 3; ++d) {
        EXPECT_EQ(platform::GpuGetShownDisplaybuffer(d), device.GetDisplaybufferName(d, 2));
        platform::GpuDisplaybufferInfo info{};
        ASSERT_TRUE(platform::GpuGetDisplaybufferInfo(platform::GpuGetShownDisplaybuffer(d), &info));
        EXPECT_EQ(info.address[0] | info.address[1] | info.address[2], 0);
    }
    // The second frame shows buffer 0 and the third shows buffer 1, which holds the first frame's
    // picture. Two more renders are thus the fewest that bring a clear colour to the displays.
    gpGraphicsMgrPtr->Render();
    gpGraphicsMgrPtr->Render();
    // Displays 0 and 1 are the two eyes of screen 0 and share its colour; display 2 belongs to
    // screen 1.
    const uint32_t colours[3] = {0x2050A0, 0x2050A0, 0xA05020};
    for (unsigned d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        platform::GpuDisplaybufferInfo info{};
        ASSERT_TRUE(platform::GpuGetDisplaybufferInfo(platform::GpuGetShownDisplaybuffer(d), &info));
        // A pixel takes three bytes, so the last one starts at (width * height - 1) * 3. Checking
        // the first and last pixels shows that the clear and the copy reach both ends of the
        // buffer.
        const uint8_t* last = info.address + (size_t(info.width) * info.height - 1) * 3;
        for (const uint8_t* p : {static_cast<const uint8_t*>(info.address), last}) {
            // The low byte of the colour comes first in memory: 0x2050A0 is stored as A0, 50, 20.
            EXPECT_EQ(p[0], colours[d] & 0xFF);
            EXPECT_EQ(p[1], (colours[d] >> 8) & 0xFF);
            EXPECT_EQ(p[2], colours[d] >> 16);
        }
    }
}

TEST_F(GraphicsTest, ScreensWithoutCamerasShowTheirClearColoursTwoFramesLater) { ExpectClearColoursShown(Device()); }

TEST_F(GraphicsTest, ScreensWithCamerasShowTheirClearColoursTwoFramesLater) {
    TraceCamera upper("U", GRGraphicsMgrImp::kPass_Main), lower("L", GRGraphicsMgrImp::kPass_Main);
    AddCamera(upper, 0);
    AddCamera(lower, 1);
    ExpectClearColoursShown(Device());
}

// The flip waits for whatever is left of two syncs since the previous one, max(0, 2 - ticks). The
// cases run in sequence on one manager, so each starts from the state the previous one left.
TEST_F(GraphicsTest, FlipWaitsForTwoSyncsUnlessTheFrameTookThemAndShowsTheFrameBeforeLast) {
    struct Case {
        const char* name;
        uint32_t ticksDuringFrame;
        unsigned waits;
    };
    // A frame that took 5 syncs waits for none and leaves no debt: the fast frame after it waits
    // for the full 2 again.
    const Case cases[] = {
        {"fast frame", 0, 2},          {"one sync passed", 1, 1},   {"two syncs passed", 2, 0},
        {"slow frame (5 syncs)", 5, 0}, {"fast frame again", 0, 2}, {"another fast frame", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = platform::GpuGetVSyncCount();
        platform::GpuTickVSync(c.ticksDuringFrame);
        gpGraphicsMgrPtr->Render();
        EXPECT_EQ(Device().GetLastFlipWaits(), c.waits);
        // The counter moves by the syncs ticked by hand plus those waited for, so a frame spans at
        // least two: 1 + 1 for one tick, 5 + 0 for five.
        EXPECT_EQ(platform::GpuGetVSyncCount() - before, uint64_t(c.ticksDuringFrame) + c.waits);
        const unsigned recorded = Device().GetDisplayBufferIndex();
        for (unsigned d = 0; d < 3; ++d) {
            EXPECT_EQ(platform::GpuGetShownDisplaybuffer(d), Device().GetDisplaybufferName(d, (recorded + 1) % 3))
                << "display " << d << ": (recorded - 2) mod 3";
        }
    }
}

TEST_F(GraphicsTest, DisplayModeFollowsTheGamesRequestOnly) {
    struct Case {
        const char* name;
        bool allowed, requested;
        uint32_t mode;
        uint8_t flags;
    };
    // The lowest flag bit follows the platform's permission and the 0x6 bits follow the request,
    // so the two vary independently. A forbidden request still switches the display mode to
    // stereo.
    const Case cases[] = {
        {"mono", true, false, platform::kGpuDisplayMode_Mono, GRDeviceMgr::kStereo_Allowed},
        {"stereo requested", true, true, platform::kGpuDisplayMode_Stereo, 0x7},
        {"stereo requested while the platform forbids it", false, true, platform::kGpuDisplayMode_Stereo, 0x6},
        {"mono again", false, false, platform::kGpuDisplayMode_Mono, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::GpuSetStereoVisionAllowed(c.allowed);
        Device().SetStereoRequested(c.requested);
        gpGraphicsMgrPtr->Render();
        EXPECT_EQ(platform::GpuGetDisplayMode(), c.mode);
        EXPECT_EQ(Device().GetStereoFlags(), c.flags);
    }
    // The permission is platform state that the fixture does not reset, so it is put back for
    // later tests.
    platform::GpuSetStereoVisionAllowed(true);
}

TEST_F(GraphicsTest, CloseOrderOrWakeByCancelKeepsTheListFromStarting) {
    struct Case {
        const char* name;
        platform::AppletEventKind kind;
    };
    const Case cases[] = {{"close order", platform::AppletEventKind::kClose},
                          {"woken by cancel", platform::AppletEventKind::kWakeByCancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the event of the previous case, which would otherwise still be pending during the
        // baseline frame below.
        platform::AppletReset();
        gpGraphicsMgrPtr->Render();
        // The counters are taken after one normal frame, so the differences below belong to the
        // interrupted frame alone.
        const uint32_t runs = gpCmdBufferMgrPtr->GetRunCount(), stopped = gpCmdBufferMgrPtr->GetStoppedCount();
        const uint32_t platformRuns = platform::GpuGetListStats().runs;
        const uint32_t swaps = platform::GpuGetSwapCount();
        // The event is dated one applet frame ahead and becomes due with the advance that follows,
        // before the next Render looks for it.
        platform::AppletAddEvent({platform::AppletFrame() + 1, c.kind, 0});
        platform::AppletAdvanceFrame();
        gpGraphicsMgrPtr->Render();
        // The flip gives up the pending list, counted once as stopped, yet still swaps the
        // buffers. Neither the manager's run count nor the platform's may move.
        EXPECT_EQ(gpCmdBufferMgrPtr->GetRunCount(), runs);
        EXPECT_EQ(gpCmdBufferMgrPtr->GetStoppedCount(), stopped + 1);
        EXPECT_EQ(platform::GpuGetListStats().runs, platformRuns) << "nothing ran on the GPU";
        EXPECT_EQ(platform::GpuGetSwapCount(), swaps + 1) << "finished buffers are still presented";
    }
}

TEST_F(GraphicsTest, CopyToTextureRoundsTheRectangleUpToPowersOfTwo) {
    const GRDeviceMgr::RenderTarget& target = Device().GetColorTarget();
    // Fills the whole colour target, 256 * 512 * 4 = 524288 bytes, with a pattern whose
    // neighbouring bytes differ, so that shifted or reordered texels show up in the comparison.
    for (uint32_t i = 0; i < 256u * 512u * 4u; ++i) target.pAddress[i] = uint8_t(i * 5 + 1);
    void* texels = GRDeviceMgr::nngxAllocate(platform::kGpuArea_VramB, platform::kGpuPurpose_Texture, 0, 256 * 128 * 4);
    // The texture starts as 1 by 1 although its storage already has room for 256 by 128 texels of
    // four bytes. The size checked below can therefore only come from the copy.
    GRTexture texture(1, 1, texels);
    GRCmdBuffer* f = GRCmdBufferMgr::mspActiveCmdBuffer;
    ASSERT_EQ(f, Device().GetFrameCmdBuffer());
    // The copy is recorded and the platform runs a command list afterwards, so the frame's own
    // list has to be the bound one first.
    GRCmdList::Bind(f->GetCurrentCmdList().GetCurrentCmdList());
    const uint32_t copies = platform::GpuGetListStats().copies;
    Device().CopyRBToTexture(&texture, BURect(10.0f, 20.0f, 200.0f, 100.0f));
    EXPECT_EQ(texture.GetWidth(), 256);
    EXPECT_EQ(texture.GetHeight(), 128);
    platform::GpuRunCmdlist();
    EXPECT_EQ(platform::GpuGetListStats().copies, copies + 2);
    // The resolved texels come back from the start of the target in one piece.
    EXPECT_EQ(std::memcmp(texels, target.pAddress, 256 * 128 * 4), 0);
    // The copy must hand the cached state back covering the whole 256 by 512 target, since later
    // drawing in the same command buffer relies on it.
    const GRCmdCache& cache = f->GetCache();
    EXPECT_EQ(cache.GetFramebufferWidth(), 256u);
    EXPECT_EQ(cache.GetFramebufferHeight(), 512u);
    EXPECT_EQ(cache.GetViewport(), (GRCacheRect{0, 0, 256, 512}));
    EXPECT_TRUE(cache.IsScissorOn());
    EXPECT_EQ(cache.GetScissor(), (GRCacheRect{0, 0, 256, 512}));
    // A rectangle the turned target cannot hold is refused.
    Device().CopyRBToTexture(&texture, BURect(0.0f, 0.0f, 200.0f, 300.0f));
    // Turned, the 256 by 512 target holds a picture of 512 by 256, and a height of 300 would round
    // up to 512. Running the list with the copy count unchanged shows that nothing was recorded.
    platform::GpuRunCmdlist();
    EXPECT_EQ(platform::GpuGetListStats().copies, copies + 2);
}

TEST_F(GraphicsTest, VramRequestPastTheBankEndIsFatalAndNamesTheRequest) {
    // Each death test runs its statement in a child process, so the failed request does not move
    // this process's allocation position. Init has already used 2987008 bytes of the bank at this
    // point.
    EXPECT_DEATH(GRDeviceMgr::nngxAllocate(platform::kGpuArea_VramA, platform::kGpuPurpose_RenderBuffer, 7, 1u << 20),
                 "VRAM A exhausted: 1048576 bytes \\(purpose 3, name 7\\)");
    // This size is 16 bytes short of 2^32. Added to a position in 32 bits it would wrap round to a
    // small address and appear to fit, so the bounds check has to withstand that.
    EXPECT_DEATH(GRDeviceMgr::nngxAllocate(platform::kGpuArea_VramB, platform::kGpuPurpose_Texture, 0, 0xFFFFFFF0u),
                 "VRAM B exhausted");
    // What still fits is handed out, aligned for its purpose.
    void* p = GRDeviceMgr::nngxAllocate(platform::kGpuArea_VramA, platform::kGpuPurpose_Texture, 0, 100);
    EXPECT_NE(platform::GpuGetPhysicalAddr(p), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
}

// An upper display buffer is 400 * 240 * 3 = 288000 bytes and a lower one 320 * 240 * 3 = 230400.
// Of the six upper buffers four open bank A and two open bank B, followed there by the three lower
// ones; the colour and depth targets come right behind them.
TEST_F(GraphicsTest, RenderTargetsAndDisplayBuffersFillVramAsLaidOut) {
    const uint8_t* a = platform::GpuGetVramStartAddr(platform::kGpuArea_VramA);
    const uint8_t* b = platform::GpuGetVramStartAddr(platform::kGpuArea_VramB);
    EXPECT_EQ(Device().GetColorTarget().pAddress, a + 4 * 288000);
    EXPECT_EQ(Device().GetDepthTarget().pAddress, b + 2 * 288000 + 3 * 230400);
    EXPECT_EQ(GRDeviceMgr::smuiCurVRAMA - reinterpret_cast<uintptr_t>(a), 4u * 288000 + 524288 + 1310720);
    const GRCmdCache& cache = Device().GetFrameCmdBuffer()->GetCache();
    // The cache holds the physical address that the GPU uses, while pAddress is the CPU's. Both
    // lie at the same offset into the bank, 1152000.
    EXPECT_EQ(cache.GetColorBuffer().uiAddress, platform::kVramAPhysicalBase + 4 * 288000);
    EXPECT_EQ(cache.GetDepthBuffer().uiFormat, 3);
}

TEST_F(GraphicsTest, RegistriesHoldTheirCapacities) {
    GOZone* zones[17];
    // No objects stand behind these made-up addresses, so the zone registry may store and compare
    // the pointers but must not read through them. They start at 0x1000 so that none is null.
    for (int i = 0; i < 17; ++i) zones[i] = reinterpret_cast<GOZone*>(uintptr_t(0x1000 + 16 * i));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gpGraphicsMgrPtr->RegisterCubeMapZones(zones[i]), 1);
    EXPECT_EQ(gpGraphicsMgrPtr->RegisterCubeMapZones(zones[16]), 0) << "17th zone";
    // Unregistering leaves a hole in slot 4 and the other zones stay where they are; the next
    // registration fills that hole.
    gpGraphicsMgrPtr->UnregisterCubeMapZones(zones[4]);
    EXPECT_EQ(gpGraphicsMgrPtr->RegisterCubeMapZones(zones[16]), 1);
    EXPECT_EQ(gpGraphicsMgrPtr->GetCubeMapZone(4), zones[16]);

    for (uint32_t h = 1; h <= 13; ++h) gpGraphicsMgrPtr->AddRenderFirstObj(h);
    EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFirstCount(), 12u) << "13th object ignored";
    // Handle 3 sits at index 2, so handle 4 moves into its place. Handle 99 is not listed and its
    // removal changes nothing, which leaves 11 of the 12.
    gpGraphicsMgrPtr->RemoveRenderFirstObj(3);
    gpGraphicsMgrPtr->RemoveRenderFirstObj(99);
    EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFirstCount(), 11u);
    EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFirstObj(2), 4u) << "later ones move down";
    // With 11 entries the last valid index is 10; asking for index 11 yields the invalid handle
    // and not a leftover entry.
    EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFirstObj(11), kInvalidGameObjHandle);
}

TEST_F(GraphicsTest, ParallaxSettingsAcceptOnlyTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float limit, depth;
        bool accepted;
    };
    // The limit must lie in 0 to 10 with both ends included, and the depth must be finite and not
    // negative. NaN fails every ordered comparison, so a check written as "below 0 or above 10"
    // would let it through.
    const Case cases[] = {
        {"limit 0, depth 0", 0.0f, 0.0f, true},     {"limit 10", 10.0f, 0.5f, true},
        {"limit above 10", 10.001f, 0.5f, false},   {"negative limit", -0.001f, 0.5f, false},
        {"negative depth", 5.0f, -0.001f, false},   {"large depth", 5.0f, 1000.0f, true},
        {"NaN limit", nan, 0.1f, false},            {"NaN depth", 5.0f, nan, false},
        {"infinite depth", 5.0f, inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known values are set before each case because a refused call must leave both settings
        // alone, including the one that was valid: in "negative depth" the limit 5 is not taken
        // over and stays 3.
        ASSERT_TRUE(gpGraphicsMgrPtr->Set3DSParallax(3.0f, 0.2f));
        EXPECT_EQ(gpGraphicsMgrPtr->Set3DSParallax(c.limit, c.depth), c.accepted);
        EXPECT_EQ(gpGraphicsMgrPtr->GetParallaxLimit(), c.accepted ? c.limit : 3.0f);
        EXPECT_EQ(gpGraphicsMgrPtr->GetDepthLevel(), c.accepted ? c.depth : 0.2f);
    }
}

TEST_F(GraphicsTest, ConstructionDefaults) {
    // This second manager is constructed but not initialised, so it shows the constructor's
    // values. The last three checks use the fixture's initialised one, where 400 / 240 gives the
    // aspect ratio 1.6666666.
    GRGraphicsMgr fresh;
    EXPECT_EQ(fresh.GetRenderFrameCounter(), 0u);
    EXPECT_EQ(fresh.GetClearColor(0), 0u);
    EXPECT_EQ(fresh.GetScreenAspectRatio(0), 1.3333334f) << "until Init";
    EXPECT_EQ(fresh.GetParallaxLimit(), 5.0f);
    EXPECT_EQ(fresh.GetDepthLevel(), 0.1f);
    EXPECT_EQ(fresh.GetFragLightMatrix()[1].y, 1.0f);
    EXPECT_EQ(gpGraphicsMgrPtr->GetScreenWidth(0), 400u);
    EXPECT_EQ(gpGraphicsMgrPtr->GetScreenWidth(1), 320u);
    EXPECT_EQ(gpGraphicsMgrPtr->GetScreenAspectRatio(0), 1.6666666f);
}

}  // namespace

namespace {

TEST_F(GraphicsTest, InitLeavesVramClearedDisplaysOnAndTheFrameBufferRecording) {
    // A fresh manager over VRAM full of garbage.
    gpGraphicsMgrPtr->StopRendering();
    // One fill covers both banks because bank B follows bank A directly in memory. The checks
    // after Init look at the first byte of A and the last byte of B.
    std::memset(platform::GpuGetVramStartAddr(platform::kGpuArea_VramA), 0x5A, 2 * platform::kVramBankSize);
    ASSERT_EQ(gpGraphicsMgrPtr->Init(), 1);
    const uint8_t* vram = platform::GpuGetVramStartAddr(platform::kGpuArea_VramA);
    EXPECT_EQ(vram[0], 0);
    EXPECT_EQ(vram[2 * platform::kVramBankSize - 1], 0);
    EXPECT_TRUE(platform::GpuIsLcdOn());
    EXPECT_EQ(platform::GpuGetDisplayMode(), uint32_t(platform::kGpuDisplayMode_Mono));
    GRCmdBuffer* f = Device().GetFrameCmdBuffer();
    EXPECT_EQ(GRCmdBufferMgr::mspActiveCmdBuffer, f);
    EXPECT_TRUE(f->IsRecording());
    EXPECT_EQ(GRCmdList::smuiBoundCmdList, f->GetCurrentCmdList().GetCurrentCmdList());
    // Float constant 0 = (8, 0, 0, 0) opens the frame's command words.
    uint32_t count = 0;
    const uint32_t* words = platform::GpuGetCmdlistWords(f->GetCurrentCmdList().GetCurrentCmdList(), &count);
    // Stops the test before it reads past the end of a shorter list.
    ASSERT_GE(count, 8u);
    // The seventh word, 0x41000000, is 8.0 as a 32-bit float; the remaining components of the
    // constant are zero words.
    const uint32_t expected[8] = {0x80000000u, 0x000F02C0u, 0, 0x803F02C1u, 0, 0, 0x41000000u, 0};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
    EXPECT_EQ(gpCmdBufferMgrPtr->GetCount(), 2u) << "frame and upper-HUD buffers";
    // The lights manager and the material-info pool come with Init.
    EXPECT_NE(gpLightsMgr, nullptr);
    MaterialInfo* info = new MaterialInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ucFlags, MaterialInfo::kFlag_Visible);
    delete info;
}

TEST_F(GraphicsTest, ScratchParityAlternatesAndDisplayIndexCycles) {
    const uint8_t parity = Device().GetScratchParity();
    // Six frames are the shortest run in which the two-step parity and the three-step display
    // index meet in all their combinations. The parity is compared with its starting value, while
    // the index counts from 0 after Init.
    for (unsigned frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        gpGraphicsMgrPtr->Render();
        EXPECT_EQ(Device().GetScratchParity(), (parity + frame) & 1);
        EXPECT_EQ(Device().GetDisplayBufferIndex(), frame % 3);
        EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFrameCounter(), frame);
        EXPECT_NE(Device().GetScratchBuffer(true), nullptr);
    }
}

TEST_F(GraphicsTest, TerminateReleasesTheDisplaysBuffersAndLibrary) {
    // The name is fetched while the display buffers exist, so that the lookup after StopRendering
    // can show that it no longer refers to one.
    const uint32_t name = Device().GetDisplaybufferName(2, 1);
    gpGraphicsMgrPtr->StopRendering();
    platform::GpuDisplaybufferInfo info{};
    EXPECT_FALSE(platform::GpuGetDisplaybufferInfo(name, &info));
    EXPECT_EQ(gpCmdBufferMgrPtr->GetCount(), 0u);
    EXPECT_EQ(GRCmdBufferMgr::mspActiveCmdBuffer, nullptr);
    EXPECT_FALSE(Device().IsInitialized());
    EXPECT_EQ(gpLightsMgr, nullptr);
    gpGraphicsMgrPtr->Render();  // nothing to flip: counted only
    EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFrameCounter(), 1u);
    ASSERT_EQ(gpGraphicsMgrPtr->Init(), 1) << "for the fixture's own StopRendering";
}

}  // namespace
