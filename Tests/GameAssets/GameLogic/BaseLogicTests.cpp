// The game's logic base: the universe of the object's package, trigger actions, the deferred
// kill of message 103, and member calls posted to the object itself or to one of its modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

// Logic objects are created by the engine from a class name, so a test cannot hand them a log.
// They write to this global, and the fixture empties it before each test.
std::vector<std::string> gCalls;

class PlainLogic : public BaseLogic {
public:
    explicit PlainLogic(void* data) : BaseLogic(0, data) {}
};
GL_LOGIC_FACTORY(PlainLogic)

class TickModule : public BaseModule {
public:
    // The module keeps the pointer and copies nothing, so the name must outlive it; the string
    // literals used below do.
    explicit TickModule(const char* name) : BaseModule(1), mszName(name) {}
    void Tick(float) { gCalls.push_back(std::string(mszName) + " tick"); }
    void PostTick() { CallModulePostUpdate<&TickModule::Tick>(kPostQueue_Auto); }
    const char* mszName;
};

// Message 1 posts a call of module A, 2 a call of its own, 3 a call with an argument.
class TwoModuleOwner : public BaseLogic {
public:
    // The last test depends on A being registered before B, so these two lines cannot be swapped
    // freely.
    explicit TwoModuleOwner(void* data) : BaseLogic(0, data), mA("A"), mB("B") {
        mA.RegisterOwner(this);
        mB.RegisterOwner(this);
    }
    // Unregisters in the reverse order, and in the body, because the member modules still exist
    // there and are destroyed after it ends.
    ~TwoModuleOwner() override {
        mB.UnregisterOwner();
        mA.UnregisterOwner();
    }
    // Messages 1 to 3 just queue a call and answer 1 at once; the calls run when the queue is
    // delivered. The rest go to BaseLogic, which is the path the unknown call index in the last
    // test takes.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == 1) mA.PostTick();
        else if (message == 2) CallPostUpdate<&TwoModuleOwner::Later>(kPostQueue_Auto);
        else if (message == 3) CallWithArg<&TwoModuleOwner::Twice>(21, kPostQueue_Auto);
        else return BaseLogic::HandleMessage(message, data);
        return 1;
    }
    void Later(float) { gCalls.push_back("later"); }
    // No test sees the doubled value. The log shows the argument, which proves that 21 travelled
    // through the queue.
    uint32_t Twice(uint32_t arg) {
        gCalls.push_back("twice " + std::to_string(arg));
        return arg * 2;
    }
    TickModule mA;
    TickModule mB;
};
GL_LOGIC_FACTORY(TwoModuleOwner)

struct Registered {
    Registered() {
        GLAddLogicClass("PlainLogic", &GLInstanciatePlainLogic);
        GLAddLogicClass("TwoModuleOwner", &GLInstanciateTwoModuleOwner);
    }
};

class BaseLogicTest : public ::testing::Test {
protected:
    // The static registers the classes once per process, on the first test, though the fixture is
    // built anew for each one. The member env is already constructed when this body runs.
    BaseLogicTest() {
        static Registered registered;
        gCalls.clear();
    }
    test::LogicTestEnv env;
};

TEST_F(BaseLogicTest, AnswersItsUniverseFromItsPackage) {
    auto entry = [](uint32_t index, const char* name, std::vector<uint16_t> dependencies) {
        tools::PakListEntry e;
        e.index = index;
        e.name = name;
        e.dependencies = std::move(dependencies);
        return e;
    };
    // Package 5 reaches universe 1 through its second dependency, 11. Packages 7 and 8 name each
    // other, so a walk along the dependencies that kept no limit would not end.
    ASSERT_TRUE(env.Packages().LoadPackageList(
        {entry(5, "UnderUniverse1", {3, 11}), entry(6, "Orphan", {}), entry(7, "Loop", {8}), entry(8, "LoopBack", {7})}));
    struct Case {
        const char* name;
        uint16_t package;
        uint32_t word;  // the caller's word after the answer (preset 7)
    };
    const Case cases[] = {
        {"universe 0's root", 10, 0},
        {"universe 1's root", 11, 1},
        {"a package under universe 1", 5, 1},
        {"a package without parents: untouched", 6, 7},
        {"a package of no known list: untouched", 40, 7},
        {"dependencies in a loop: untouched", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.SetObjectPackage(c.package);
        GOGameObj* object = env.MakeObject(std::string("Universe") + std::to_string(c.package), "PlainLogic");
        uint32_t word = 7;
        // The answer is 1 even when no universe was found, so a caller has to preset its word and
        // see whether it changed: for package 6, which has no parents, the preset 7 stays.
        EXPECT_EQ(object->GetLogicInstance()->SendMessage(kMsg_GetUniverse, &word), 1);
        EXPECT_EQ(word, c.word);
    }
}

TEST_F(BaseLogicTest, Message103KillsOnlyWhenThePostedKillArrives) {
    GOGameObj* object = env.MakeObject("Faller", "PlainLogic");
    // Kept as a handle, since the object pointer must not be used once the kill has been carried
    // out.
    const GameObjHandle handle = object->GetHandle();
    EXPECT_EQ(object->GetLogicInstance()->SendMessage(103, nullptr), 1);
    EXPECT_FALSE(gpAPIGameObj->IsKilled(handle, nullptr));
    env.Frame();
    env.Frame();
    EXPECT_TRUE(gpAPIGameObj->IsKilled(handle, nullptr));
}

TEST_F(BaseLogicTest, TriggerActionsActivateAndDeactivate) {
    GOGameObj* object = env.MakeObject("Switched", "PlainLogic", false);
    const GameObjHandle handle = object->GetHandle();
    struct Action {
        uint32_t uiTag;
        uint32_t uiAction;
    };
    struct Case {
        const char* name;
        uint32_t action;
        int32_t result;
        bool active;
    };
    // The rows build on one another: the unknown action is expected to leave the object active
    // because the row before activated it.
    const Case cases[] = {
        {"activate", kAction_Activate, 1, true},
        {"unknown action: not handled", 0x12345678u, 0, true},
        {"deactivate", kAction_Deactivate, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Action action{0, c.action};
        DoActionData data{kInvalidGameObjHandle, &action};
        EXPECT_EQ(object->GetLogicInstance()->SendMessage(kMsg_DoAction, &data), c.result);
        env.Frame();
        EXPECT_EQ(gpAPIGameObj->IsActive(handle, nullptr), c.active);
    }
    DoActionData empty{kInvalidGameObjHandle, nullptr};
    EXPECT_EQ(object->GetLogicInstance()->SendMessage(kMsg_DoAction, &empty), 0);
}

TEST_F(BaseLogicTest, PostedCallsRunInTheirObjectOrModule) {
    GOGameObj* object = env.MakeObject("Owner", "TwoModuleOwner");
    GLLogicInstance* logic = object->GetLogicInstance();
    auto* owner = static_cast<TwoModuleOwner*>(logic->GetLogicObj());
    ASSERT_NE(owner, nullptr);
    logic->SendMessage(1, nullptr);
    logic->SendMessage(2, nullptr);
    logic->SendMessage(3, nullptr);
    EXPECT_TRUE(gCalls.empty());  // nothing runs before the queue is delivered
    env.Frame();
    // The three calls run in the order they were posted, whether they belong to the module or to
    // the object.
    EXPECT_EQ(gCalls, std::vector<std::string>({"A tick", "later", "twice 21"}));

    // Module B, offered the call first (registered last), leaves A's call to A.
    const ModuleDeferredCallData forA{owner->mA.GetModuleId(), 1, 0};
    // A posted module call carries the id of its module; were the two ids equal, B would take A's
    // call as its own.
    EXPECT_NE(owner->mA.GetModuleId(), owner->mB.GetModuleId());
    ModuleDeferredCallData copy = forA;
    EXPECT_EQ(owner->mB.HandleMessage(kMsg_ModulePostUpdateCall, &copy), 0);
    // A call index that names no call of that kind is not handled.
    DeferredCallData bogus{9999, 0};
    EXPECT_EQ(logic->SendMessage(kMsg_PostUpdateCall, &bogus), 0);
}

}  // namespace
