// Frames-per-second measurement over 15-frame windows.
#include <gtest/gtest.h>

#include "Engine/Profile/PFProfileMgr.h"
#include "Platform/Os/Clock.h"

namespace {

// Steps a manual clock through three frame times and checks that the reported rate holds its
// previous value until a window's last update.
TEST(PFProfileMgr, MeasuresEveryFifteenFrames) {
    struct Window {
        double frameSeconds;
        float fps;
    };
    const Window windows[] = {{1.0 / 30.0, 30.0f}, {1.0 / 60.0, 60.0f}, {0.1, 10.0f}};
    platform::ManualClock clock;
    platform::SetClock(&clock);
    PFProfileMgr profile;
    EXPECT_EQ(profile.GetFPS(), 0.0f);
    float previous = 0.0f;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.fps);
        // Counting from 1 leaves the window's final update to the code after the loop.
        for (uint32_t i = 1; i < PFProfileMgr::kFramesPerMeasure; ++i) {
            clock.AdvanceSeconds(w.frameSeconds);
            profile.Update();
            EXPECT_EQ(profile.GetFPS(), previous);
        }
        clock.AdvanceSeconds(w.frameSeconds);
        profile.Update();
        EXPECT_NEAR(profile.GetFPS(), w.fps, w.fps * 1e-4f);
        previous = profile.GetFPS();
    }
    // The clock is a local, so it is uninstalled before it goes out of scope.
    platform::SetClock(nullptr);
}

}  // namespace
