// The start-up hook and the entry function: arena sizes, an early close order, exit status.
// The start-up hook places the memory manager in the heap and from then on the process's
// global new and delete go through it, so every scenario runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Engine/KNMain.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "KNEngineTestEnv.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Memory.h"

namespace {

// Each scenario runs in a child that starts the binary again: a child forked from a process whose
// earlier tests left threads running (the software GPU's and the mixer's) may not start threads.
class KNMainTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// Ends the child process: 0 when every check held.
[[noreturn]] void Finish(bool ok) {
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}

TEST_F(KNMainTest, StartUpGivesDeviceMemory32MbAndTheHeapTheRest) {
    EXPECT_EXIT(
        {
            platform::SetAppMemorySize(64u * 1024u * 1024u);
            KNStartUp();
            bool ok = platform::GetDeviceMemorySize() == 32u * 1024u * 1024u &&
                      platform::GetHeapSize() == 32u * 1024u * 1024u && platform::GetHeapAddress() != nullptr &&
                      guiDeviceMemoryBaseAddress == reinterpret_cast<uintptr_t>(platform::GetDeviceMemoryAddress()) &&
                      guiDeviceMemoryEndAddress - guiDeviceMemoryBaseAddress == 32u * 1024u * 1024u &&
                      guiDeviceMemoryPhysicalAddress == platform::kDeviceMemoryPhysicalBase &&
                      reinterpret_cast<uint8_t*>(gpMemoryMgr) == platform::GetHeapAddress();
            Finish(ok);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(KNMainTest, CloseOrderedBeforeStartRunsNothing) {
    struct Case {
        const char* name;
        platform::AppletEventKind kind;
    };
    const Case cases[] = {
        {"close order", platform::AppletEventKind::kClose},
        {"woken by cancel", platform::AppletEventKind::kWakeByCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                platform::AppletReset();
                platform::AppletAddEvent({0, c.kind, 0});
                platform::AppletAdvanceFrame();
                KNStartUp();
                bool ok = KNMain() == 0 && Lines("engine", "construct ").empty();
                Finish(ok);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(KNMainTest, RunsTheEngineAndShutsDown) {
    struct Case {
        const char* name;
        bool initFails;
        int status;
    };
    const Case cases[] = {
        {"normal run", false, 0},
        {"failed start-up", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                platform::AppletReset();
                platform::AppletSetCloseAfterFrames(1);
                ADAudioMgr::SetInitFailsForTest(c.initFails);
                // The input service is up while the engine runs its frames, and down after.
                static bool sHidUpInFrames;
                sHidUpInFrames = c.initFails;  // no frame runs when start-up fails
                KNEngineMgrImp::SetPlatformStepHook(
                    [](KNEngineMgrImp*, uint32_t) { sHidUpInFrames = platform::HidIsInitialized(); });
                KNStartUp();
                bool ok = KNMain() == c.status && guiDeviceMemoryBaseAddress == 0u && gpEngineMgrPtr == nullptr &&
                          !Lines("engine", "construct ").empty() && sHidUpInFrames &&
                          !platform::HidIsInitialized();
                Finish(ok);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
