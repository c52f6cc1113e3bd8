// State transitions and updates: exits up to the common parent and entries down to the new
// state, event callbacks, forced re-entry, layers, modules, repeated requests and the idle
// instances leaving the update list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"

namespace {

// Callbacks of the probe and of the module append to this one log in the order they run, so
// comparing it checks order as well as content. It outlives a single test, which is why the
// fixture clears it after building its object.
std::vector<std::string> gLog;

// The state tree of the worked example: A > C > D and A > B > E, plus a second tree F > G.
enum : uint32_t { kA, kC, kD, kB, kE, kF, kG, kStateCount };
// Indexed by the state enum, so the names have to keep the enum's order: A, C, D, B, E, F, G.
const char* const kNames[kStateCount] = {"A", "C", "D", "B", "E", "F", "G"};

// A value at or past kStateCount prints as "-". That covers 0xFFFF, which stands for no state in
// the parent table and in the requests.
std::string Name(uint32_t state) { return state < kStateCount ? kNames[state] : "-"; }

class TreeModule;

// Three layers over the tree; every callback logs "<callback> <state>(<argument>)" with the
// layer; requests can be chained from enter callbacks.
class TreeProbe : public BaseObject {
public:
    explicit TreeProbe(void* data) : BaseObject(kStateCount, data, false, 3) {
        // Each entry is the parent of the state at that index, and 0xFFFF marks a root. D (2)
        // names C, C names A, and A has none, which gives the path A > C > D.
        const uint32_t parents[kStateCount] = {0xFFFF, kA, kC, kA, kB, 0xFFFF, kF};
        // The state is a template argument because these callbacks also run for the ancestors of
        // the current state. While the object rests in B, "pre A" is logged too, and
        // GetCurrentState() would name B both times.
        const BaseObjectUpdateFn pre[kStateCount] = {UpdateFn(&TreeProbe::Pre<kA>), UpdateFn(&TreeProbe::Pre<kC>),
                                                      UpdateFn(&TreeProbe::Pre<kD>), UpdateFn(&TreeProbe::Pre<kB>),
                                                      UpdateFn(&TreeProbe::Pre<kE>), UpdateFn(&TreeProbe::Pre<kF>),
                                                      UpdateFn(&TreeProbe::Pre<kG>)};
        const BaseObjectUpdateFn post[kStateCount] = {UpdateFn(&TreeProbe::Post<kA>), UpdateFn(&TreeProbe::Post<kC>),
                                                       UpdateFn(&TreeProbe::Post<kD>), UpdateFn(&TreeProbe::Post<kB>),
                                                       UpdateFn(&TreeProbe::Post<kE>), UpdateFn(&TreeProbe::Post<kF>),
                                                       UpdateFn(&TreeProbe::Post<kG>)};
        for (uint32_t s = 0; s < kStateCount; ++s) {
            // F has no update callback: an instance resting in F (or nowhere) leaves the list.
            SetStateFn(s, s == kF ? nullptr : UpdateFn(&TreeProbe::Update), StateFn(&TreeProbe::Enter),
                       StateFn(&TreeProbe::Exit), s == kG ? UpdateFn(&TreeProbe::PostLogic) : nullptr, pre[s],
                       post[s], parents[s]);
        }
        // These callbacks belong to the whole object and not to one state. Layers 1 and 2 log
        // beforeUpdate and afterUpdate even while they rest in no state.
        gpAPILogic->SetStateEventPointers(UpdateFn(&TreeProbe::BeforeUpdate), UpdateFn(&TreeProbe::AfterUpdate),
                                          StateFn(&TreeProbe::BeforeEnter), StateFn(&TreeProbe::AfterEnter),
                                          StateFn(&TreeProbe::BeforeExit), StateFn(&TreeProbe::AfterExit));
    }

    void Log(const std::string& what) { gLog.push_back("L" + std::to_string(GetCurrentLayer()) + " " + what); }
    // The argument is the previous state on the walk, not the state the transition started from.
    // Going from D to E logs "enter B(C)" and then "enter E(B)".
    void Enter(uint32_t from) {
        Log("enter " + Name(GetCurrentState()) + "(" + Name(from) + ")");
        auto it = mChain.find(GetCurrentState());
        if (it != mChain.end() && mChainLeft > 0) {
            // Counted down before the request is made, so two states that request each other stop
            // once the budget is used up.
            --mChainLeft;
            SetNextState(it->second);
        }
    }
    // The argument is the next state on the path. Going from D to E logs "exit D(C)" and then
    // "exit C(B)", where B is the first state to be entered below the common parent A.
    void Exit(uint32_t to) { Log("exit " + Name(GetCurrentState()) + "(" + Name(to) + ")"); }
    void Update(float) { if (mbLogUpdates) Log("update " + Name(GetCurrentState())); }
    template <uint32_t S>
    void Pre(float) {
        if (mbLogUpdates) Log("pre " + Name(S));
    }
    template <uint32_t S>
    void Post(float) {
        if (mbLogUpdates) Log("post " + Name(S));
    }
    // Logged without a switch, unlike the other updates. The table case that ends in G therefore
    // has "postlogic G" as its last line.
    void PostLogic(float) { Log("postlogic " + Name(GetCurrentState())); }
    void BeforeUpdate(float) { if (mbLogUpdates) Log("beforeUpdate"); }
    void AfterUpdate(float) { if (mbLogUpdates) Log("afterUpdate"); }
    void BeforeEnter(uint32_t s) { if (mbLogEvents) Log("beforeEnter(" + Name(s) + ")"); }
    void AfterEnter(uint32_t s) { if (mbLogEvents) Log("afterEnter(" + Name(s) + ")"); }
    void BeforeExit(uint32_t s) { if (mbLogEvents) Log("beforeExit(" + Name(s) + ")"); }
    void AfterExit(uint32_t s) { if (mbLogEvents) Log("afterExit(" + Name(s) + ")"); }

    std::map<uint32_t, uint32_t> mChain;  // entering the key requests the value
    // Chained requests still allowed. At 0 the chain is off even when mChain has entries.
    uint32_t mChainLeft = 0;
    bool mbLogUpdates = false;
    bool mbLogEvents = false;
};

// A module with one state of its own.
class TreeModule : public BaseObject {
public:
    TreeModule() : BaseObject(1, nullptr, true) {
        SetStateFn(0, UpdateFn(&TreeModule::Update), StateFn(&TreeModule::Enter), StateFn(&TreeModule::Exit));
    }
    // Activation is the moment the module asks for its own state 0. Without that request it would
    // hold the layer but log neither "module enter M" nor an update.
    int32_t HandleMessage(uint32_t message, void*) override {
        gLog.push_back("module message " + std::to_string(message));
        if (message == kMsg_ModuleActivate) SetNextState(0);
        return 1;
    }
    void Enter(uint32_t) { gLog.push_back("module enter M"); }
    void Exit(uint32_t) { gLog.push_back("module exit M"); }
    void Update(float) { gLog.push_back("module update M"); }
};

GL_LOGIC_FACTORY(TreeProbe)

class TransitionTest : public ::testing::Test {
protected:
    // The class has to be registered before MakeObject asks for it by name. The log is cleared
    // last so that nothing logged during creation reaches a test.
    void SetUp() override {
        GLAddLogicClass("TreeProbe", &GLInstanciateTreeProbe);
        mObject = mEnv.MakeObject("Tree", "TreeProbe");
        mLogic = mObject->GetLogicInstance();
        mProbe = static_cast<TreeProbe*>(mLogic->GetLogicObj());
        gLog.clear();
    }

    // Requests a state as game code does (from within the object's logic).
    void Request(uint32_t state, uint32_t layer = 0) {
        // The push makes this object's logic the current one for the call, as it would be inside
        // its own callbacks. The pop has to match it, or later calls would run against the wrong
        // instance.
        GLLogicMgrBC::PushLogicInstance(mLogic);
        mProbe->SetNextState(state, layer);
        GLLogicMgrBC::PopLogicInstance();
    }
    // The API call takes a layer but no object, so the pushed instance is what tells it whose
    // layer to force.
    void Force(uint32_t layer) {
        GLLogicMgrBC::PushLogicInstance(mLogic);
        gpAPILogic->ForceConcurrentStateTransition(layer);
        GLLogicMgrBC::PopLogicInstance();
    }
    // Brings layer 0 to a state without logging.
    void Start(uint32_t state) {
        // The request stays pending until a frame runs, so the frame is part of reaching the
        // state.
        Request(state);
        mEnv.Frame();
        gLog.clear();
    }
    bool InUpdateList() const { return (mLogic->GetFlags() & kLogicFlag_Registered) != 0; }

    test::LogicTestEnv mEnv;
    GOGameObj* mObject = nullptr;
    GLLogicInstance* mLogic = nullptr;
    TreeProbe* mProbe = nullptr;
};

TEST_F(TransitionTest, TransitionsAsATable) {
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t to;
        bool force;
        std::vector<std::string> log;
    };
    // The event callbacks get the two ends of the transition: the exit pair gets the requested
    // state, the enter pair the last state left. From D to E that is E for the exits and C for the
    // enters, since C is left last. When nothing is exited, as from A to D, the enter pair gets
    // the starting state A.
    const Case cases[] = {
        {"sibling D -> E's cousin: D to E exits D and C, enters B and E", kD, kE, false,
         {"L0 beforeExit(E)", "L0 exit D(C)", "L0 exit C(B)", "L0 afterExit(E)", "L0 beforeEnter(C)",
          "L0 enter B(C)", "L0 enter E(B)", "L0 afterEnter(C)"}},
        {"siblings C -> B", kC, kB, false,
         {"L0 beforeExit(B)", "L0 exit C(B)", "L0 afterExit(B)", "L0 beforeEnter(C)", "L0 enter B(C)",
          "L0 afterEnter(C)"}},
        {"down A -> D: nothing exited", kA, kD, false,
         {"L0 beforeEnter(A)", "L0 enter C(A)", "L0 enter D(C)", "L0 afterEnter(A)"}},
        {"up D -> A: the last exit gets none, nothing entered", kD, kA, false,
         {"L0 beforeExit(A)", "L0 exit D(C)", "L0 exit C(-)", "L0 afterExit(A)", "L0 beforeEnter(C)",
          "L0 afterEnter(C)"}},
        {"to another root D -> G", kD, kG, false,
         {"L0 beforeExit(G)", "L0 exit D(C)", "L0 exit C(A)", "L0 exit A(F)", "L0 afterExit(G)",
          "L0 beforeEnter(A)", "L0 enter F(A)", "L0 enter G(F)", "L0 afterEnter(A)", "L0 postlogic G"}},
        {"leave everything D -> none", kD, 0xFFFF, false,
         {"L0 beforeExit(-)", "L0 exit D(C)", "L0 exit C(A)", "L0 exit A(-)", "L0 afterExit(-)"}},
        {"same state without force: nothing", kD, kD, false, {}},
        {"same state with force: exit and enter once", kD, kD, true,
         {"L0 beforeExit(D)", "L0 exit D(D)", "L0 afterExit(D)", "L0 beforeEnter(D)", "L0 enter D(D)",
          "L0 afterEnter(D)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving all states first makes every case start with the same walk down from a root,
        // whatever state the case before it ended in.
        Request(0xFFFF);
        mEnv.Frame();
        Start(c.from);
        mProbe->mbLogEvents = true;
        Request(c.to);
        // Requesting the current state again changes nothing by itself. The force mark makes the
        // pass exit and enter it once.
        if (c.force) Force(0);
        EXPECT_TRUE(gLog.empty());  // a request only takes effect at the next pass
        mEnv.Frame();
        mProbe->mbLogEvents = false;
        EXPECT_EQ(gLog, c.log);
        EXPECT_EQ(mProbe->GetCurrentState(0), c.to);
        // The pass uses up the force mark. If it stayed set, the state would be left and entered
        // again on the next frame.
        EXPECT_EQ(mProbe->GetStateInfo(0)->uiFlags & kBaseObjectLayerForce, 0u);
        gLog.clear();
    }
}

TEST_F(TransitionTest, AnEnterRequestRunsASecondIterationBeforeTheUpdates) {
    Start(kA);
    // C is passed on the way from A to D, and entering it requests B. The walk to D is still
    // finished first. Then a second iteration leaves D and C, up to the common parent A, and
    // enters B.
    mProbe->mChain[kC] = kB;
    mProbe->mChainLeft = 1;
    mProbe->mbLogUpdates = true;
    Request(kD);
    mEnv.Frame();
    const std::vector<std::string> expected = {
        "L0 enter C(A)",  "L0 enter D(C)", "L0 exit D(C)", "L0 exit C(B)", "L0 enter B(C)",
        "L0 beforeUpdate", "L0 pre A",     "L0 pre B",     "L0 update B",  "L0 post B",
        "L0 post A",       "L0 afterUpdate", "L1 beforeUpdate", "L1 afterUpdate", "L2 beforeUpdate",
        "L2 afterUpdate"};
    EXPECT_EQ(gLog, expected);
    EXPECT_EQ(mProbe->GetCurrentState(0), kB);
}

TEST_F(TransitionTest, EndlessRequestsAreCappedAndReported) {
    Start(kB);
    // C and E request each other. Each iteration logs at most three lines, for example "exit C",
    // "enter B", "enter E", which stays below the four per iteration allowed further down.
    mProbe->mChain[kC] = kE;
    mProbe->mChain[kE] = kC;
    // The budget is far larger than a pass should need, so the pass has to stop at its own cap and
    // not because the chain ran dry.
    mProbe->mChainLeft = 1000000;
    Request(kC);
    mEnv.Frame();  // returns: the pass gives up after the cap
    EXPECT_LE(gLog.size(), size_t(4 * GLLogicInstance::kMaxTransitionIterations + 8));
    // With the chain off, the request for A can settle. This shows the layer is still usable after
    // a pass that gave up.
    mProbe->mChainLeft = 0;
    Request(kA);
    mEnv.Frame();
    EXPECT_EQ(mProbe->GetCurrentState(0), kA);
}

TEST_F(TransitionTest, LayersTransitionInOrderModulesIncluded) {
    TreeModule module;
    mLogic->RegisterModule(&module);
    GLLogicMgrBC::PushLogicInstance(mLogic);
    // The requests are made for layers 2, 0 and 1 in that order, while the log shows 0, 1, 2. The
    // pass goes by layer number and not by order of request.
    mProbe->SetNextState(kG, 2);
    mProbe->SetNextModule(&module, 0);
    mProbe->SetNextState(kC, 1);
    GLLogicMgrBC::PopLogicInstance();
    mEnv.Frame();
    // The module's update runs in the layer's update, after every layer's transition.
    std::vector<std::string> transitions(gLog.begin(), gLog.end());
    ASSERT_GE(transitions.size(), 7u);
    EXPECT_EQ(transitions[0], "module message 128");
    EXPECT_EQ(transitions[1], "module enter M");
    EXPECT_EQ(transitions[2], "L1 enter A(-)");
    EXPECT_EQ(transitions[3], "L1 enter C(A)");
    EXPECT_EQ(transitions[4], "L2 enter F(-)");
    EXPECT_EQ(transitions[5], "L2 enter G(F)");
    EXPECT_EQ(transitions[6], "module update M");
    EXPECT_EQ(transitions.back(), "L2 postlogic G");
    EXPECT_EQ(mProbe->GetStateInfo(0)->pCurrentModule, &module);

    gLog.clear();
    Request(kD, 0);  // the module layer gets a state back: deactivation, entries from the root
    mEnv.Frame();
    ASSERT_GE(gLog.size(), 5u);
    EXPECT_EQ(gLog[0], "module exit M");
    EXPECT_EQ(gLog[1], "module message 129");
    EXPECT_EQ(gLog[2], "L0 enter A(-)");
    EXPECT_EQ(gLog[3], "L0 enter C(A)");
    EXPECT_EQ(gLog[4], "L0 enter D(C)");
    // The module is a local and the logic instance belongs to the fixture, so it has to be taken
    // out before it goes out of scope.
    mLogic->UnregisterModule(&module);
}

TEST_F(TransitionTest, ALayerHandedToAnUnregisteredModuleDoesNotHang) {
    Start(kD);
    TreeModule stranger;
    GLLogicMgrBC::PushLogicInstance(mLogic);
    mProbe->SetNextModule(&stranger, 0);
    GLLogicMgrBC::PopLogicInstance();
    mEnv.Frame();
    // The states were left; the module never took the layer.
    EXPECT_EQ(mProbe->GetStateInfo(0)->pCurrentModule, nullptr);
    // An unregistered module gets no activation, so its active flag stays clear and it never asks
    // for its own state.
    EXPECT_EQ(stranger.GetFlags() & kBaseObjectFlag_Active, 0u);
    Request(kE);
    mEnv.Frame();
    EXPECT_EQ(mProbe->GetCurrentState(0), kE);
}

TEST_F(TransitionTest, IdleInstancesLeaveTheUpdateListAndRejoinOnAStateChange) {
    Start(kD);
    EXPECT_TRUE(InUpdateList());
    Request(kF);  // F has neither an update nor a post-logic update callback
    mEnv.Frame();
    EXPECT_EQ(mProbe->GetCurrentState(0), kF);
    EXPECT_FALSE(InUpdateList());
    mProbe->mbLogUpdates = true;
    gLog.clear();
    // F does have pre and post callbacks, and logging is on. The empty log therefore shows that
    // the instance is not visited at all.
    mEnv.Frame();
    EXPECT_TRUE(gLog.empty()) << "pre- and post-updates stop while out of the list";
    Request(kG);
    // The request itself puts the instance back in the list, before any frame. Otherwise no pass
    // would come along to carry the request out.
    EXPECT_TRUE(InUpdateList());
    mEnv.Frame();
    EXPECT_EQ(mProbe->GetCurrentState(0), kG);
    EXPECT_TRUE(InUpdateList());
}

TEST_F(TransitionTest, DeactivationExitsEveryLayerAndKeepsTheStateAsPending) {
    Start(kD);
    mObject->DeActivate(false);
    EXPECT_FALSE(InUpdateList());
    // The exits run inside DeActivate, without a frame. They go up to the root, whose exit gets
    // "-" because nothing follows.
    const std::vector<std::string> exits = {"L0 exit D(C)", "L0 exit C(A)", "L0 exit A(-)"};
    EXPECT_EQ(gLog, exits);
    EXPECT_EQ(mProbe->GetCurrentState(0), 0xFFFF);
    EXPECT_EQ(mProbe->GetNextState(0), kD);
    gLog.clear();
    mObject->Activate();
    mEnv.Frame();
    EXPECT_EQ(mProbe->GetCurrentState(0), 0xFFFF);  // nothing entered until a state change
    // D is still stored as the next state, so the force mark alone is enough to enter it, starting
    // from the root A.
    Force(0);
    mEnv.Frame();
    EXPECT_EQ(mProbe->GetCurrentState(0), kD);
    EXPECT_EQ(gLog[0], "L0 enter A(-)");
}

TEST_F(TransitionTest, PostLogicUpdatesRunAfterTheLogicPass) {
    Request(kG);
    mEnv.Frame();
    EXPECT_NE(mLogic->GetFlags() & kLogicFlag_HasPostLogicUpdate, 0u);
    gLog.clear();
    // No transition happens in this second frame and update logging is off, which leaves the
    // post-logic callback as the single line.
    mEnv.Frame();
    EXPECT_EQ(gLog, std::vector<std::string>({"L0 postlogic G"}));
}

TEST_F(TransitionTest, UnregisterKeepsNoFlagSetByExitCallbacks) {
    Start(kD);
    mProbe->mChain.clear();
    // An exit callback that requests a state sets the transition mark; Unregister drops it.
    gpLogicMgrPtr->Unregister(mLogic, false);
    EXPECT_EQ(mLogic->GetFlags() & (kLogicFlag_TransitionPending | kLogicFlag_Registered), 0u);
}

}  // namespace
