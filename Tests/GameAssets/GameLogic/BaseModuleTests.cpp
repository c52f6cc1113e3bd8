// The game's module base: owner registration, messages 128 and 129, and owner messages while
// active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"

namespace {

std::vector<std::string> gSeen;

class RecordingModule : public BaseModule {
public:
    RecordingModule() : BaseModule(2) {}
    // Sets the owner without registering the module, so the table test can meet the owner
    // condition without an engine or a logic instance.
    void SetOwnerOnly(BaseObject* owner) { mpOwner = owner; }
    void Activate() override { gSeen.push_back("activate"); }
    void Deactivate() override { gSeen.push_back("deactivate"); }
    // Neither the owner nor the base answers 5 in these tests, so a result of 5 proves that this
    // method ran and that its value was handed back.
    int32_t HandleMessageWhenActive(uint32_t message, void*) override {
        gSeen.push_back("active " + std::to_string(message));
        return 5;
    }
};

// An owner whose logic hands layer 0 to its module on message 1 and takes it back on 2.
class ModuleOwner : public BaseObject {
public:
    explicit ModuleOwner(void* data) : BaseObject(1, data, false) { mModule.RegisterOwner(this); }
    ~ModuleOwner() override { mModule.UnregisterOwner(); }
    // Message 7 gets 0 from the owner itself, so any other answer has to come from the module.
    // After asking for a change on layer 0, the test runs a frame before it checks the effect.
    int32_t HandleMessage(uint32_t message, void*) override {
        if (message == 1) SetNextModule(&mModule, 0);
        else if (message == 2) SetNextState(0, 0);
        else return 0;
        return 1;
    }
    RecordingModule mModule;
};

GL_LOGIC_FACTORY(ModuleOwner)

TEST(BaseModule, MessagesByOwnerAndActiveBit) {
    struct Case {
        const char* name;
        bool owned;
        bool active;
        uint32_t message;
        int32_t result;
        const char* seen;
    };
    // Nothing happens without an owner, and the answer is then 0. The active bit matters for
    // ordinary messages alone: with an owner, 128 is run on an inactive module and 129 on an
    // active one.
    const Case cases[] = {
        {"128 runs Activate", true, false, kMsg_ModuleActivate, 1, "activate"},
        {"129 runs Deactivate", true, true, kMsg_ModuleDeactivate, 1, "deactivate"},
        {"other message while inactive: not handled", true, false, 7, 0, ""},
        {"other message while active: handed on", true, true, 7, 5, "active 7"},
        {"no owner: 128 ignored", false, false, kMsg_ModuleActivate, 0, ""},
        {"no owner: 129 ignored", false, true, kMsg_ModuleDeactivate, 0, ""},
        {"no owner: active module ignores messages", false, true, 7, 0, ""},
    };
    BaseObject owner(0, nullptr, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSeen.clear();
        // A fresh module for each row, so that owner and active bit do not carry over from the row
        // before.
        RecordingModule module;
        if (c.owned) module.SetOwnerOnly(&owner);
        if (c.active) module.SetFlagBits(kBaseObjectFlag_Active);
        EXPECT_EQ(module.HandleMessage(c.message, nullptr), c.result);
        EXPECT_EQ(gSeen, c.seen[0] != 0 ? std::vector<std::string>({c.seen}) : std::vector<std::string>());
    }
}

TEST(BaseModule, ActivatedByItsOwnerAndReceivingItsMessagesWhileActive) {
    test::LogicTestEnv env;
    GLAddLogicClass("ModuleOwner", &GLInstanciateModuleOwner);
    GOGameObj* object = env.MakeObject("Owner", "ModuleOwner");
    GLLogicInstance* logic = object->GetLogicInstance();
    auto* owner = static_cast<ModuleOwner*>(logic->GetLogicObj());
    ASSERT_NE(owner, nullptr);
    // RegisterOwner in the constructor has already set the owner and made the module findable in
    // the logic instance, before the module is on a layer.
    EXPECT_EQ(owner->mModule.GetOwner(), owner);
    GLLogicInstance* moduleLogic = logic->FindModuleInstance(&owner->mModule);
    ASSERT_NE(moduleLogic, nullptr);
    EXPECT_NE(moduleLogic->GetFlags() & kLogicFlag_ModuleMessages, 0u);

    gSeen.clear();
    EXPECT_EQ(logic->SendMessage(7, nullptr), 0);  // inactive module: not handled
    EXPECT_TRUE(gSeen.empty());

    logic->SendMessage(1, nullptr);
    env.Frame();
    EXPECT_EQ(gSeen, std::vector<std::string>({"activate"}));
    // The owner's own answer to 7 is 0, so the module's result takes its place while the module is
    // active.
    EXPECT_EQ(logic->SendMessage(7, nullptr), 5);
    EXPECT_EQ(gSeen.back(), "active 7");

    logic->SendMessage(2, nullptr);
    env.Frame();
    EXPECT_EQ(gSeen.back(), "deactivate");
    gSeen.clear();
    // Off its layer the module no longer sees message 7, and the owner's 0 is what returns.
    EXPECT_EQ(logic->SendMessage(7, nullptr), 0);
    EXPECT_TRUE(gSeen.empty());
}

}  // namespace
