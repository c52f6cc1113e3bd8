// BaseObject: state table ownership, layers and state requests.
#include <gtest/gtest.h>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Resources/RZLogicCode.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"

namespace {

// Valid states are therefore 0 to 3; the bounds cases are derived from this.
constexpr uint32_t kStates = 4;

// A plain logic object of kStates states on two layers.
class LayeredProbe : public BaseObject {
public:
    // The false makes it a plain object rather than a module, and the 2 is its layer count, so
    // layer 2 is the first invalid one.
    explicit LayeredProbe(void* data) : BaseObject(kStates, data, false, 2) {}
    // Does nothing; it exists so that a state can be given a non-null update function.
    void Noop(float) {}
};

// A plain logic object declaring no layer count.
class ZeroLayerProbe : public BaseObject {
public:
    explicit ZeroLayerProbe(void* data) : BaseObject(kStates, data, false, 0) {}
};

// A module of one class: every object gets its own table.
class TableModule : public BaseObject {
public:
    // Needs no logic data, so tests can create it as a local variable.
    TableModule() : BaseObject(kStates, nullptr, true) {}
    void Noop(float) {}
};

// The macro supplies the GLInstanciate functions that SetUp registers.
GL_LOGIC_FACTORY(LayeredProbe)
GL_LOGIC_FACTORY(ZeroLayerProbe)

class BaseObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is what MakeObject is given later, so a class must be registered before a test
        // makes an object of it.
        GLAddLogicClass("LayeredProbe", &GLInstanciateLayeredProbe);
        GLAddLogicClass("ZeroLayerProbe", &GLInstanciateZeroLayerProbe);
    }
    static BaseObject* Logic(GOGameObj* object) { return object->GetLogicInstance()->GetLogicObj(); }

    // GoogleTest builds a new fixture for each test, so objects made in one don't reach the next.
    test::LogicTestEnv mEnv;
};

TEST_F(BaseObjectTest, SetNextStateBounds) {
    struct Case {
        const char* name;
        uint32_t state;
        uint32_t layer;
        uint16_t expected;   // next state of layer 0 afterwards
        bool notified;       // the instance got a transition mark
    };
    // 0xFFFF means no state. As a request it is accepted although it lies beyond the count, while
    // 4 and 1000 are dropped; the transition mark is what tells an accepted 0xFFFF from an ignored
    // request.
    const Case cases[] = {
        {"state count is ignored", kStates, 0, 0xFFFF, false},
        {"beyond the count is ignored", 1000, 0, 0xFFFF, false},
        {"count - 1 is accepted", kStates - 1, 0, uint16_t(kStates - 1), true},
        {"0 is accepted", 0, 0, 0, true},
        {"0xFFFF leaves all states", 0xFFFF, 0, 0xFFFF, true},
        {"layer out of range is ignored", 1, 2, 0xFFFF, false},
        {"current layer (0) by default", 2, 0xFFFFFFFFu, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOGameObj* object = mEnv.MakeObject("Probe", "LayeredProbe");
        GLLogicInstance* logic = object->GetLogicInstance();
        mEnv.Frame();
        // Cleared after a first frame, so a mark found below can only come from the request under
        // test.
        logic->ClearFlagBits(kLogicFlag_TransitionPending);
        BaseObject* base = Logic(object);
        // Makes this the running logic instance for the request; each push needs its pop.
        GLLogicMgrBC::PushLogicInstance(logic);
        base->SetNextState(c.state, c.layer);
        GLLogicMgrBC::PopLogicInstance();
        EXPECT_EQ(base->GetNextState(0), c.expected);
        // No case may touch the other layer.
        EXPECT_EQ(base->GetNextState(1), 0xFFFF);
        EXPECT_EQ((logic->GetFlags() & kLogicFlag_TransitionPending) != 0, c.notified);
        EXPECT_EQ(base->GetNextState(2), 0xFFFF);   // out-of-range reads answer none
        EXPECT_EQ(base->GetCurrentState(7), 0xFFFF);
        EXPECT_EQ(base->GetNextModule(7), nullptr);
        EXPECT_EQ(base->GetStateInfo(2), nullptr);
    }
}

TEST_F(BaseObjectTest, LayerCountZeroActsAsOne) {
    BaseObject* zero = Logic(mEnv.MakeObject("Zero", "ZeroLayerProbe"));
    EXPECT_EQ(zero->GetNbLayers(), 1u);
    EXPECT_NE(zero->GetStateInfo(0), nullptr);
    // Layer 1 is already out of range, so the count really is one and not just reported as one.
    EXPECT_EQ(zero->GetStateInfo(1), nullptr);
    BaseObject* two = Logic(mEnv.MakeObject("Two", "LayeredProbe"));
    EXPECT_EQ(two->GetNbLayers(), 2u);
    // No frame has run yet, so these are the values an object starts with on each layer.
    for (uint32_t layer = 0; layer < 2; ++layer) {
        const BaseObjectStateInfo* info = two->GetStateInfo(layer);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->uiCurrentState, 0xFFFF);
        EXPECT_EQ(info->uiNextState, 0xFFFF);
        EXPECT_EQ(info->uiFlags, 0u);
        EXPECT_EQ(info->pCurrentModule, nullptr);
        EXPECT_EQ(info->pNextModule, nullptr);
    }
}

TEST_F(BaseObjectTest, ObjectsOfAClassShareTheTableModulesOwnTheirs) {
    BaseObject* a = Logic(mEnv.MakeObject("A", "LayeredProbe"));
    BaseObject* b = Logic(mEnv.MakeObject("B", "LayeredProbe"));
    ASSERT_NE(a->GetStates(), nullptr);
    EXPECT_EQ(a->GetStates(), b->GetStates());
    // The shared table belongs to the class's logic code, not to the first object made.
    EXPECT_EQ(a->GetStates(), mEnv.LogicCode("LayeredProbe")->GetStatePointers(kStates));
    a->SetStateFn(1, BaseObject::UpdateFn(&LayeredProbe::Noop), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    // Set through a and read through b: a change to one object's states reaches every object of
    // the class.
    EXPECT_NE(b->GetStates()[1].pUpdate, nullptr);
    EXPECT_EQ(b->GetStates()[1].uiParent, 0u);
    // Index 4 is one past the last state.
    a->SetStateFn(kStates, BaseObject::UpdateFn(&LayeredProbe::Noop), nullptr, nullptr);  // ignored

    // Created with no logic instance pushed, yet both have a table, unlike a plain object in the
    // same position.
    TableModule m1;
    TableModule m2;
    EXPECT_TRUE(m1.IsModule());
    ASSERT_NE(m1.GetStates(), nullptr);
    EXPECT_NE(m1.GetStates(), m2.GetStates());
    m1.SetStateFn(0, BaseObject::UpdateFn(&TableModule::Noop), nullptr, nullptr);
    EXPECT_NE(m1.GetStates()[0].pUpdate, nullptr);
    EXPECT_EQ(m2.GetStates()[0].pUpdate, nullptr);
    // A state never set has no parent, 0xFFFF, while the shared state above was given parent 0
    // explicitly.
    EXPECT_EQ(m2.GetStates()[0].uiParent, 0xFFFFu);
}

TEST_F(BaseObjectTest, PlainObjectOutsideALogicGetsNoTable) {
    // Constructed with no running logic instance: no shared table, every request refused.
    LayeredProbe orphan(nullptr);
    EXPECT_EQ(orphan.GetStates(), nullptr);
    EXPECT_EQ(orphan.GetNbStates(), 0u);
    // With a state count of 0 even state 1 is out of range, so the request changes nothing.
    orphan.SetNextState(1, 0);
    EXPECT_EQ(orphan.GetNextState(0), 0xFFFF);
}

TEST_F(BaseObjectTest, LayerHandedToAModule) {
    GOGameObj* object = mEnv.MakeObject("Owner", "LayeredProbe");
    GLLogicInstance* logic = object->GetLogicInstance();
    BaseObject* owner = Logic(object);
    TableModule module;
    GLLogicMgrBC::PushLogicInstance(logic);
    // The module is registered with the instance before a layer is handed to it.
    logic->RegisterModule(&module);
    owner->SetNextState(1, 1);
    owner->SetNextModule(&module, 1);  // the last request wins and clears the pending state
    GLLogicMgrBC::PopLogicInstance();
    // Both requests were made before any frame, and only the module's remains.
    EXPECT_EQ(owner->GetNextState(1), 0xFFFF);
    EXPECT_EQ(owner->GetNextModule(1), &module);
    mEnv.Frame();
    // The handover happens during the frame. The layer then has a current module and no current
    // state, and the next module stays set rather than being cleared.
    EXPECT_EQ(owner->GetCurrentState(1), 0xFFFF);
    EXPECT_EQ(owner->GetStateInfo(1)->pCurrentModule, &module);
    EXPECT_EQ(owner->GetNextModule(1), &module);
    EXPECT_NE(module.GetFlags() & kBaseObjectFlag_Active, 0u);
    // The module's own instance has to agree with the active flag on the object.
    EXPECT_EQ(logic->FindModuleInstance(&module)->GetFlags() & kLogicFlag_ModuleInactive, 0u);

    GLLogicMgrBC::PushLogicInstance(logic);
    owner->SetNextState(2, 1);
    GLLogicMgrBC::PopLogicInstance();
    // The state request clears the next module at once, but the module only goes inactive with the
    // following frame.
    EXPECT_EQ(owner->GetNextModule(1), nullptr);
    mEnv.Frame();
    EXPECT_EQ(owner->GetCurrentState(1), 2);
    EXPECT_EQ(module.GetFlags() & kBaseObjectFlag_Active, 0u);
    // The module is a local variable and mEnv outlives the test body, so the instance must let go
    // of it here.
    logic->UnregisterModule(&module);
}

}  // namespace
