// The frame inside the engine's main loop: a HOME request noticed at one flip and processed at
// the next, and the quit countdown stopping the flips while the updates go on.
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/KNEngineTestEnv.h"
#include "Platform/Gpu/GpuDisplay.h"

namespace {

using platform::AppletEvent;
using platform::AppletEventKind;

// Drives a whole engine frame by frame and judges it mostly by the lines it logs.
class GRFrameEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The tests read their results from these log channels, so they are switched on before the
        // engine is constructed.
        platform::LogSetEnabled("render", true);
        platform::LogSetEnabled("platform", true);
        KNEngineMgrImp::smAwakeEvent.Signal();
        platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
        platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
        platform::AppletEnable();
        mEngine = ConstructEngine();
        ASSERT_TRUE(mEngine->Init());
        ASSERT_TRUE(mEngine->BeginMainLoop());
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The switches are not part of the fixture; left on, they would carry over into the next
        // test.
        platform::LogSetEnabled("render", false);
        platform::LogSetEnabled("platform", false);
    }
    // Runs one frame and returns the "render" lines it wrote.
    std::vector<std::string> Frame() {
        // The log keeps the lines of earlier frames, so only those past this count belong to the
        // new frame.
        const size_t before = Lines("render").size();
        mEngine->RunFrame();
        std::vector<std::string> out;
        std::vector<LogEntry> all = Lines("render");
        for (size_t i = before; i < all.size(); ++i) out.push_back(all[i].line);
        return out;
    }
    // Counts lines that contain the text, each at most once however often it occurs there.
    static int Count(const std::vector<std::string>& lines, const std::string& text) {
        int n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    KNEngineMgr* mEngine = nullptr;
};

TEST_F(GRFrameEngineTest, HomeRequestIsNoticedAtOneFlipAndProcessedAtTheNext) {
    Frame();
    // Two presses in consecutive frames: the second arrives while the first is pending.
    platform::AppletAddEvent(AppletEvent{platform::AppletFrame() + 1, AppletEventKind::kHome, 0, false});
    // Due one frame after the first press, just when that one is being processed.
    platform::AppletAddEvent(AppletEvent{platform::AppletFrame() + 2, AppletEventKind::kHome, 0, false});
    std::vector<std::vector<std::string>> frames;
    // Six frames leave room for a second menu to show up late, should the second press have been
    // kept.
    for (int i = 0; i < 6; ++i) frames.push_back(Frame());
    ASSERT_EQ(Count(frames[0], "flip: HOME request noticed"), 1);
    EXPECT_EQ(Count(frames[0], "flip: HOME menu"), 0);
    EXPECT_TRUE(gpGraphicsMgrPtr->GetDevice().IsHomePending() || Count(frames[1], "flip: HOME menu") == 1);
    EXPECT_EQ(Count(frames[1], "flip: HOME menu"), 1);
    EXPECT_EQ(Count(frames[1], "flip: HOME request noticed"), 0) << "the second request is not taken while pending";
    // Totals over all the frames: one notice and one menu for two presses mean that the second was
    // dropped, not postponed.
    int notices = 0, menus = 0;
    for (const auto& f : frames) {
        notices += Count(f, "flip: HOME request noticed");
        menus += Count(f, "flip: HOME menu");
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(gpGraphicsMgrPtr->GetDevice().IsHomePending());
}

TEST_F(GRFrameEngineTest, QuitCountdownStopsFlippingWhileUpdatesContinue) {
    Frame();
    // Baselines after one normal frame; the checks below need the first two unchanged and the
    // updates three higher.
    const uint32_t rendered = gpGraphicsMgrPtr->GetRenderFrameCounter();
    const uint32_t swaps = platform::GpuGetSwapCount();
    const size_t updates = Lines("passes", "GRGraphicsMgr::Update").size();
    mEngine->Quit();
    int frames = 0;
    while (mEngine->RunFrame()) ++frames;
    // The loop does not count the call that returned false, although it ran a frame too: 2 + 1 =
    // 3.
    ++frames;
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(gpGraphicsMgrPtr->GetRenderFrameCounter(), rendered) << "no frame counted";
    EXPECT_EQ(platform::GpuGetSwapCount(), swaps) << "the screens keep the last frame";
    // One line for each of the three countdown frames, so none of them was skipped silently.
    EXPECT_EQ(Lines("render", "quit countdown: no frame").size(), 3u);
    EXPECT_EQ(Lines("passes", "GRGraphicsMgr::Update").size() - updates, 3u) << "every frame of the countdown updates";
}

}  // namespace
