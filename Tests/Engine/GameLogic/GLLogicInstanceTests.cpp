// Logic instances: construction by class name, Init and PostInit once, immediate messages
// with the current-logic stack, modules and their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"

namespace {

// A probe class and a probe module write each lifecycle call and message into one shared event
// list, and the tests compare that list with the expected order. An object is made with a class
// name; its logic instance builds the probe through the registered factory, initialises it and
// then passes messages to it. While a message is handled, its instance sits on a global stack,
// from which the sender is read. The class must be registered before an object is made, and the
// list is cleared wherever earlier events would blur a comparison.
std::vector<std::string> gEvents;

// A probe class: counts its lifecycle calls and answers messages as asked.
class InstanceProbe : public BaseObject {
public:
    // The event text depends on IsInConstructor, so the list proves that the engine had marked
    // this phase while the constructor ran. The destructor and Init do the same for theirs.
    explicit InstanceProbe(void* data) : BaseObject(2, data, false) {
        gEvents.push_back(gpAPILogic->IsInConstructor() ? "ctor in constructor" : "ctor");
    }
    ~InstanceProbe() override { gEvents.push_back(gpAPILogic->IsInDestructor() ? "dtor in destructor" : "dtor"); }
    void Init() override { gEvents.push_back(gpAPILogic->IsInitializing() ? "Init initialising" : "Init"); }
    void PostInit() override { gEvents.push_back("PostInit"); }

    // Message 1: forward message 2 to the object whose handle is the payload (SendMessage).
    // Message 2: record the sender and the running logic. Message 3: not handled.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == 1) {
            const GameObjHandle target = *static_cast<GameObjHandle*>(data);
            gEvents.push_back("forward");
            // The send is immediate: the target's handler has finished when this returns, so "got
            // 2" lands between "forward" and "forward answered 22".
            const int32_t answer = gpAPILogic->SendMessage(target, nullptr, 2, nullptr);
            gEvents.push_back("forward answered " + std::to_string(answer));
            // The answer differs from the target's 22, so a test can tell which handler's result
            // reached the caller.
            return 11;
        }
        if (message == 2) {
            miSender = gpAPILogic->GetSender();
            mpRunning = GLLogicMgrBC::GetCurrentLogicInstance();
            gEvents.push_back("got 2");
            return 22;
        }
        // Zero means not handled, and it is what lets the instance offer the message to its
        // enabled modules.
        return 0;
    }

    GameObjHandle miSender = 0;
    GLLogicInstance* mpRunning = nullptr;
};

// A module that answers message 3 and records what it sees.
class ProbeModule : public BaseObject {
public:
    ProbeModule() : BaseObject(1, nullptr, true) {}
    void OnModuleRegistered() override { gEvents.push_back("module registered"); }
    void OnModuleUnregistered() override { gEvents.push_back("module unregistered"); }
    int32_t HandleMessage(uint32_t message, void*) override {
        gEvents.push_back("module got " + std::to_string(message));
        return message == 3 ? 33 : 0;
    }
};

GL_LOGIC_FACTORY(InstanceProbe)

class LogicInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Instances find their class by name, so the factory has to be known before a test makes
        // its first object.
        GLAddLogicClass("InstanceProbe", &GLInstanciateInstanceProbe);
        // The environment is a fixture member and is destroyed after TearDown. Events logged
        // during that destruction would still be in the list, so it is cleared here as well.
        gEvents.clear();
    }
    void TearDown() override { gEvents.clear(); }

    // The cast is unchecked: call this only for objects made with the InstanceProbe class.
    static InstanceProbe* Probe(GOGameObj* object) {
        return static_cast<InstanceProbe*>(object->GetLogicInstance()->GetLogicObj());
    }

    test::LogicTestEnv mEnv;
};

TEST_F(LogicInstanceTest, BuiltByClassNameWithInitAndPostInitOnce) {
    GOGameObj* object = mEnv.MakeObject("Probe", "InstanceProbe");
    GLLogicInstance* logic = object->GetLogicInstance();
    ASSERT_NE(logic->GetLogicObj(), nullptr);
    const std::vector<std::string> expected = {"ctor in constructor", "Init initialising", "PostInit"};
    EXPECT_EQ(gEvents, expected);
    const uint32_t once = kLogicFlag_Constructed | kLogicFlag_Initialized | kLogicFlag_PostInitDone;
    EXPECT_EQ(logic->GetFlags() & once, once);
    // All three stages have already run inside MakeObject. Repeating them must add no event, or
    // the logic object would be built or initialised twice.
    logic->Constructor();
    logic->Init();
    logic->PostInit();
    EXPECT_EQ(gEvents, expected);
    logic->Terminate();
    EXPECT_EQ(gEvents.back(), "dtor in destructor");
    EXPECT_EQ(logic->GetLogicObj(), nullptr);
}

TEST_F(LogicInstanceTest, MessageBeforeInitRunsInitFirstOnce) {
    GLLogicInstance* logic = mEnv.MakeDetachedInstance("InstanceProbe");
    ASSERT_NE(logic->GetLogicObj(), nullptr);
    // A detached instance is constructed but not yet initialised. The constructor's event is
    // dropped so that the list starts with what the first message causes.
    gEvents.clear();
    EXPECT_EQ(logic->SendMessageFromGL(2, nullptr), 22);
    EXPECT_EQ(logic->SendMessageFromGL(2, nullptr), 22);
    const std::vector<std::string> expected = {"Init initialising", "got 2", "got 2"};
    EXPECT_EQ(gEvents, expected);
    // From here on the two send paths differ: the one used by game logic answers 0 without
    // reaching the probe.
    logic->SetFlagBits(kLogicFlag_Killed);
    EXPECT_EQ(logic->SendMessageFromGL(2, nullptr), 0);
    EXPECT_EQ(logic->SendMessage(2, nullptr), 22);  // engine code still reaches a killed logic
}

TEST_F(LogicInstanceTest, UnknownClassLeavesNoLogicObjectAndMessagesAnswerZero) {
    GOGameObj* object = mEnv.MakeObject("Nobody", "NoSuchClassAnywhere");
    GLLogicInstance* logic = object->GetLogicInstance();
    EXPECT_EQ(logic->GetLogicObj(), nullptr);
    // Constructed is set even though no object was built, so the flag alone does not mean that
    // GetLogicObj returns something.
    EXPECT_NE(logic->GetFlags() & kLogicFlag_Constructed, 0u);
    EXPECT_EQ(logic->SendMessage(2, nullptr), 0);
    EXPECT_EQ(logic->SendMessageFromGL(2, nullptr), 0);
    EXPECT_EQ(gpAPILogic->SendMessage(object->GetHandle(), nullptr, 2, nullptr), 0);
    mEnv.Frame();  // the logic pass skips it and lets it leave the update list
    EXPECT_EQ(logic->GetFlags() & kLogicFlag_Registered, 0u);
}

TEST_F(LogicInstanceTest, SenderIsTheEntryBelowTheTopAcrossNestedSends) {
    GOGameObj* a = mEnv.MakeObject("A", "InstanceProbe");
    GOGameObj* b = mEnv.MakeObject("B", "InstanceProbe");
    GameObjHandle target = b->GetHandle();
    EXPECT_EQ(GLLogicMgrBC::GetLogicStackDepth(), 0u);
    // Message 1 puts A on the stack, and its forward puts B above it. While B handles message 2
    // the entry below the top is A, which B records as the sender. Both entries are gone when the
    // call returns.
    EXPECT_EQ(a->GetLogicInstance()->SendMessage(1, &target), 11);
    EXPECT_EQ(Probe(b)->miSender, a->GetHandle());
    EXPECT_EQ(Probe(b)->mpRunning, b->GetLogicInstance());
    EXPECT_EQ(gEvents.back(), "forward answered 22");
    EXPECT_EQ(GLLogicMgrBC::GetLogicStackDepth(), 0u);

    // Called with nothing below it, the sender is none.
    EXPECT_EQ(b->GetLogicInstance()->SendMessage(2, nullptr), 22);
    EXPECT_EQ(Probe(b)->miSender, kInvalidGameObjHandle);
}

TEST_F(LogicInstanceTest, OverflowingPushesAndTheirPopsAreBalancedNoOps) {
    GOGameObj* a = mEnv.MakeObject("A", "InstanceProbe");
    GOGameObj* b = mEnv.MakeObject("B", "InstanceProbe");
    GLLogicInstance* la = a->GetLogicInstance();
    GLLogicInstance* lb = b->GetLogicInstance();
    // Null instances take up entries too. Thirty of them plus the two below fill the 32 places
    // exactly.
    for (uint32_t i = 0; i < 30; ++i) GLLogicMgrBC::PushLogicInstance(nullptr);
    GLLogicMgrBC::PushLogicInstance(la);  // entry 31
    GLLogicMgrBC::PushLogicInstance(lb);  // entry 32: the stack is full
    EXPECT_EQ(GLLogicMgrBC::GetSender(), a->GetHandle());
    for (uint32_t i = 0; i < 5; ++i) GLLogicMgrBC::PushLogicInstance(la);  // not recorded
    EXPECT_EQ(GLLogicMgrBC::GetCurrentLogicInstance(), lb);
    // Each of these pops cancels one push that was not recorded. If they removed real entries
    // instead, a deeply nested send would leave its callers with the wrong current logic and
    // sender.
    for (uint32_t i = 0; i < 5; ++i) GLLogicMgrBC::PopLogicInstance();
    // The overflowed pops did not remove b, and the sender is still a.
    EXPECT_EQ(GLLogicMgrBC::GetCurrentLogicInstance(), lb);
    EXPECT_EQ(GLLogicMgrBC::GetSender(), a->GetHandle());
    GLLogicMgrBC::PopLogicInstance();
    EXPECT_EQ(GLLogicMgrBC::GetCurrentLogicInstance(), la);
    // After B is popped, 31 entries remain: A and the thirty nulls.
    for (uint32_t i = 0; i < 31; ++i) GLLogicMgrBC::PopLogicInstance();
    EXPECT_EQ(GLLogicMgrBC::GetLogicStackDepth(), 0u);
    EXPECT_EQ(GLLogicMgrBC::GetCurrentLogicInstance(), nullptr);
    GLLogicMgrBC::PopLogicInstance();  // an empty stack stays empty
    EXPECT_EQ(GLLogicMgrBC::GetLogicStackDepth(), 0u);
}

TEST_F(LogicInstanceTest, ModulesReceiveUnhandledMessagesOnlyWhenEnabled) {
    GOGameObj* owner = mEnv.MakeObject("Owner", "InstanceProbe");
    GLLogicInstance* logic = owner->GetLogicInstance();
    ProbeModule enabled;
    ProbeModule silent;
    InstanceProbe* notModule = Probe(owner);
    gEvents.clear();
    // This module is registered but never enabled, so it must stay quiet for the whole test.
    logic->RegisterModule(&silent);
    logic->RegisterModule(&enabled);
    logic->RegisterModule(&enabled);    // already registered
    logic->RegisterModule(notModule);   // not a module
    // Four calls give only two events: the repeated module and the object that is not a module are
    // both ignored.
    EXPECT_EQ(gEvents, std::vector<std::string>({"module registered", "module registered"}));
    GLLogicInstance* enabledInstance = logic->FindModuleInstance(&enabled);
    ASSERT_NE(enabledInstance, nullptr);
    // A module gets an instance of its own, which shares the owner's game object and points back
    // to the owner's instance.
    EXPECT_EQ(enabledInstance->GetOwner(), owner);
    EXPECT_EQ(enabledInstance->GetOwnerInstance(), logic);
    const uint32_t moduleFlags = kLogicFlag_ModuleInactive | kLogicFlag_Constructed | kLogicFlag_Initialized;
    // The whole flag word is compared, so a module instance also must not carry PostInitDone or
    // Registered.
    EXPECT_EQ(enabledInstance->GetFlags(), moduleFlags);
    EXPECT_EQ(logic->FindModuleInstance(notModule), nullptr);

    logic->EnableModuleMessage(&enabled);
    gEvents.clear();
    // The owner's probe answers 0 to message 3, so the enabled module is asked and its 33 becomes
    // the result.
    EXPECT_EQ(logic->SendMessage(3, nullptr), 33);   // unhandled by the owner
    EXPECT_EQ(gEvents, std::vector<std::string>({"module got 3"}));
    gEvents.clear();
    EXPECT_EQ(logic->SendMessage(2, nullptr), 22);   // handled by the owner: no module sees it
    EXPECT_EQ(gEvents, std::vector<std::string>({"got 2"}));

    // Disabling stops the messages but keeps the module registered, which is why unregistering it
    // below still logs an event.
    logic->DisableModuleMessage(&enabled);
    gEvents.clear();
    EXPECT_EQ(logic->SendMessage(3, nullptr), 0);
    EXPECT_TRUE(gEvents.empty());

    // The modules are locals of this test, so they leave the owner's list before they go out of
    // scope. The second call for the same module does nothing.
    logic->UnregisterModule(&enabled);
    logic->UnregisterModule(&enabled);
    logic->UnregisterModule(&silent);
    EXPECT_EQ(gEvents, std::vector<std::string>({"module unregistered", "module unregistered"}));
    EXPECT_EQ(logic->GetFirstModule(), nullptr);
}

TEST_F(LogicInstanceTest, CopyMakesADuplicateWithoutALogicObject) {
    // The first four bytes are a little-endian size of 12, which counts the size word itself and
    // the eight bytes after it.
    std::vector<uint8_t> blob = {12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    GOGameObj* source = mEnv.MakeObject("Source", "InstanceProbe", true, blob);
    GLLogicInstance* from = source->GetLogicInstance();
    GLLogicInstance copy;
    copy.Copy(*from, nullptr);
    EXPECT_EQ(copy.GetLogicCodeHandle(), from->GetLogicCodeHandle());
    EXPECT_EQ(copy.GetParamBlock(), from->GetParamBlock());  // shared
    EXPECT_EQ(copy.GetLogicObj(), nullptr);
    const uint32_t keep = KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
    EXPECT_EQ(copy.GetUpdateFrequencyData().muiFlags & keep, keep);

    // The size word here is 0 on purpose: the copy must take its length, 12, from the source's
    // block and only the contents from this buffer.
    std::vector<uint8_t> other = {0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    GLLogicInstance own;
    own.Copy(*from, other.data());
    ASSERT_NE(own.GetParamBlock(), nullptr);
    EXPECT_NE(own.GetParamBlock(), from->GetParamBlock());
    EXPECT_EQ(own.GetParamBlock()->GetSize(), 12u);  // the source block's size word
    // Byte 4 is the first one after the size word. The source has 1 there, so a 9 shows that the
    // contents came from the other buffer.
    EXPECT_EQ(static_cast<uint8_t*>(own.GetParamBlock()->GetData())[4], 9);
}

}  // namespace
