// The facade tables: built by the logic manager, published through their global pointers,
// empty slots answering with the not-initialised entry.
#include <gtest/gtest.h>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIEmptyTables.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Support/LogicTestEnv.h"

namespace {

int gCalls = 0;
void Counted(volatile bool* stop, void* user) {
    ++gCalls;
    EXPECT_FALSE(*stop);
    EXPECT_EQ(user, &gCalls);
}

TEST(GLBaseAPI, TablesArePublishedAndFilled) {
    test::LogicTestEnv env;
    GLLogicMgr& logic = env.Logic();
    ASSERT_NE(gpAPILogic, nullptr);
    ASSERT_NE(gpAPIGameObj, nullptr);
    ASSERT_NE(gpAPIWII, nullptr);
    EXPECT_EQ(logic.GetAPI(3)->GetAPIStruct(), reinterpret_cast<GLAPIEntryFn*>(gpAPILogic));
    EXPECT_EQ(logic.GetAPI(3)->GetAPISize(), 38u);
    EXPECT_EQ(logic.GetAPI(0)->GetAPISize(), 68u);
    uint32_t total = 0;
    for (uint32_t i = 0; i < GLLogicMgrBC::kAPICount; ++i) {
        GLBaseAPI* api = logic.GetAPI(i);
        const GLAPIEntryFn notInit = api->GetOutputNotInitFn();
        for (uint32_t slot = 0; slot < api->GetAPISize(); ++slot) {
            ASSERT_NE(api->GetAPIStruct()[slot], nullptr) << i << " " << slot;
        }
        EXPECT_EQ(notInit(), 0);
        total += api->GetAPISize();
    }
    EXPECT_EQ(total, 1415u);
    // A service of another platform: every slot is the not-initialised entry.
    for (uint32_t slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(reinterpret_cast<GLAPIEntryFn*>(gpAPIWII)[slot](), 0);
    }
    // Logic entries that exist answer as themselves; the others are the not-initialised entry.
    EXPECT_NE(reinterpret_cast<GLAPIEntryFn>(reinterpret_cast<void (*)()>(gpAPILogic->NotifyObjStateChange)),
              logic.GetAPI(3)->GetOutputNotInitFn());
}

TEST(GLBaseAPI, StartThreadRunsAtOnceWithinALogic) {
    test::LogicTestEnv env;
    gCalls = 0;
    EXPECT_EQ(GLLogicMgr::StartThread(&Counted, &gCalls), 0);  // no running logic
    EXPECT_EQ(gCalls, 0);
    GLLogicInstance* logic = env.MakeDetachedInstance("NoClassNeeded");
    GLLogicMgrBC::PushLogicInstance(logic);
    EXPECT_EQ(GLLogicMgr::StartThread(nullptr, &gCalls), 0);
    EXPECT_EQ(GLLogicMgr::StartThread(&Counted, &gCalls), 1);
    GLLogicMgrBC::PopLogicInstance();
    EXPECT_EQ(gCalls, 1);
}

}  // namespace
