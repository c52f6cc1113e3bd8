// Emitters whose logic takes part: logic-driven emission and updates (the counts the logic
// writes back are held to the group's array), and the emission and death messages.
#include <gtest/gtest.h>

#include <vector>

#include "API/BaseObject.h"
#include "BaseUtils/Random/BURandom.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/Resources/RZLogicCode.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Tests/Engine/GameObj/GOEmitterTestEnv.h"

namespace {

using emittertest::EmitterEnv;

// Answers the emitter messages with counts far outside the group's array.
class EmitterTestLogic : public BaseObject {
public:
    explicit EmitterTestLogic(void* paramData) : BaseObject(0, paramData, false) {}
    // Logs every message, then overwrites only the counts the engine reads back. With the 64-slot
    // groups made below, slot 1000 and counts of 5000 or 9999 all lie outside the array, so any
    // value used unchecked would show up.
    int32_t HandleMessage(uint32_t message, void* data) override {
        Messages().push_back(message);
        if (message == kMsg_EmitterEmitParticles) {
            EmitterEmit_MsgData* m = static_cast<EmitterEmit_MsgData*>(data);
            m->uiNextSlot = 1000;
            m->uiLiveCount = 5000;
        } else if (message == kMsg_EmitterUpdateParticles || message == kMsg_EmitterParticlesUpdated) {
            static_cast<EmitterParticles_MsgData*>(data)->uiLiveCount = 9999;
        }
        return 0;
    }
    // The log is static because the logic object is created through the factory and the tests hold
    // no pointer to it. All instances share it, so SetUp has to clear it.
    static std::vector<uint32_t>& Messages() {
        static std::vector<uint32_t> s;
        return s;
    }
    static int Count(uint32_t message) {
        int n = 0;
        for (uint32_t m : Messages()) n += m == message;
        return n;
    }
};

// Supplies GLInstanciateEmitterTestLogic, the function that SetUp registers under the class name.
GL_LOGIC_FACTORY(EmitterTestLogic)

class GOEmitterLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, but the static initialiser registers the class only once in
        // the process.
        static bool sbRegistered = GLAddLogicClass("EmitterTestLogic", &GLInstanciateEmitterTestLogic);
        (void)sbRegistered;
        EmitterTestLogic::Messages().clear();
        BUSRand(2);
        tools::PakParticleType t;
        t.lifeMin = t.lifeMax = 0.25f;
        mEnv.LoadTypes({{"Brief", t}});
    }
    // The emitter is made unregistered so that the logic can be attached, given its owner and
    // constructed first. Register runs the warm-up, which already sends messages, so logic
    // attached later would miss them.
    GOEmitter* WithLogic(uint32_t groupFlags, uint32_t emitterFlags) {
        CMChunkEmitterData r = EmitterEnv::Record("Brief");
        r.uiFlags = groupFlags;
        r.uiMaxParticles = 64;
        GOEmitter* e = mEnv.Make({r}, false);
        GLLogicInstance* logic = new GLLogicInstance;
        logic->SetLogicCodeHandle(mEnv.mEnv.LogicCode("EmitterTestLogic")->GetHandle());
        e->SetLogicInstance(logic);
        logic->SetOwner(e);
        logic->Constructor();
        e->SetEmitterFlags(emitterFlags);
        e->AddFlags(kGOFlag_Running);
        e->Register();
        return e;
    }
    EmitterEnv mEnv;
};

TEST_F(GOEmitterLogicTest, CountsWrittenBackByTheLogicAreHeldToTheArray) {
    GOEmitter* emits = WithLogic(kGroupFlag_LogicEmits, 0);
    emits->UpdateParticles(0.1f, false);
    EXPECT_EQ(EmitterTestLogic::Count(kMsg_EmitterEmitParticles), 2);  // warm-up and this step
    // The next slot is an index and must stay below 64, while the live count may equal 64 when the
    // array is full.
    EXPECT_LT(emits->GetGroup(0)->uiNextSlot, 64u);
    EXPECT_LE(emits->GetGroup(0)->uiLiveCount, 64u);
    emits->UpdateParticles(0.1f, false);  // integrates over the array without reading past it

    // The log still holds the first emitter's messages, but the kinds counted from here on are
    // different ones. One step of 0.1 s at rate 10 emits one particle, which is the count expected
    // in the end in place of the logic's 9999.
    GOEmitter* updates = WithLogic(kGroupFlag_LogicUpdates | kGroupFlag_NotifyUpdated, 0);
    updates->UpdateParticles(0.1f, false);
    EXPECT_GE(EmitterTestLogic::Count(kMsg_EmitterUpdateParticles), 1);
    EXPECT_GE(EmitterTestLogic::Count(kMsg_EmitterParticlesUpdated), 1);
    // The engine recounts the live particles after a logic update.
    EXPECT_EQ(updates->GetGroup(0)->uiLiveCount, 1u);
}

TEST_F(GOEmitterLogicTest, EmissionAndDeathMessages) {
    GOEmitter* e = WithLogic(0, kEmitterFlag_NotifyEmission | kEmitterFlag_NotifyDeaths);
    // 0.2 s at rate 10 emits 2 particles, and none has reached its life of 0.25 s. The second step
    // of 0.2 s takes the older one past it, so at least one death is reported.
    e->UpdateParticles(0.2f, false);
    EXPECT_EQ(EmitterTestLogic::Count(kMsg_EmitterParticleEmitted), 2);
    EXPECT_EQ(EmitterTestLogic::Count(kMsg_EmitterParticlesDied), 0);
    e->UpdateParticles(0.2f, false);
    EXPECT_GE(EmitterTestLogic::Count(kMsg_EmitterParticlesDied), 1);
}

}  // namespace
