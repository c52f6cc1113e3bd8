// The start-up hook and the entry function: arena sizes, an early close order, exit status.
#include <gtest/gtest.h>

#include "Engine/KNMain.h"
#include "KNEngineTestEnv.h"
#include "Platform/Os/Memory.h"

namespace {

class KNMainTest : public EngineTest {
protected:
    void TearDown() override {
        platform::SetAppMemorySize(128u * 1024u * 1024u);
        platform::SetHeapSize(0);
        platform::SetDeviceMemorySize(0);
        EngineTest::TearDown();
    }
};

TEST_F(KNMainTest, StartUpGivesDeviceMemory32MbAndTheHeapTheRest) {
    platform::SetAppMemorySize(64u * 1024u * 1024u);
    KNStartUp();
    EXPECT_EQ(platform::GetDeviceMemorySize(), 32u * 1024u * 1024u);
    EXPECT_EQ(platform::GetHeapSize(), 32u * 1024u * 1024u);
    EXPECT_NE(platform::GetHeapAddress(), nullptr);
    EXPECT_EQ(guiDeviceMemoryBaseAddress, reinterpret_cast<uintptr_t>(platform::GetDeviceMemoryAddress()));
    EXPECT_EQ(guiDeviceMemoryEndAddress - guiDeviceMemoryBaseAddress, 32u * 1024u * 1024u);
    EXPECT_EQ(guiDeviceMemoryPhysicalAddress, platform::kDeviceMemoryPhysicalBase);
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
        platform::AppletReset();
        platform::AppletAddEvent({0, c.kind, 0});
        platform::AppletAdvanceFrame();
        KNStartUp();
        EXPECT_EQ(KNMain(), 0);
        EXPECT_TRUE(Lines("engine", "construct ").empty());
    }
}

TEST_F(KNMainTest, RunsTheEngineAndShutsDeviceMemoryDown) {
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
        platform::AppletReset();
        platform::AppletSetCloseAfterFrames(1);
        ADAudioMgr::SetInitFailsForTest(c.initFails);
        KNStartUp();
        EXPECT_EQ(KNMain(), c.status);
        EXPECT_EQ(platform::GetDeviceMemorySize(), 0u);
        EXPECT_EQ(guiDeviceMemoryBaseAddress, 0u);
        EXPECT_EQ(gpEngineMgrPtr, nullptr);
    }
}

}  // namespace
