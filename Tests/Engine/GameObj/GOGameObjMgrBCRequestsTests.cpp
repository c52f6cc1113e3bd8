// Activation and kill requests: merge rules, the queue-or-apply rule, kill passes (children
// first, retries, kills pushed during a pass), bounds, pushes during a pass and from threads.
#include <functional>
#include <thread>
#include <vector>

#include "GOTestWorld.h"

namespace {

// An object that records its destruction, can refuse deletion, and runs a hook when it
// registers (that is, inside an activation).
class TrackedObj : public GOGameObj {
public:
    // These two hide any allocator of the base class, so the larger derived object comes from the
    // global heap. The destructor is virtual, so deleting through a base pointer also ends in this
    // operator delete.
    static void* operator new(size_t n) { return ::operator new(n); }
    static void operator delete(void* p) { ::operator delete(p); }

    // The vector is borrowed, may be null, and must outlive the object, because the destructor
    // writes to it.
    TrackedObj(uint32_t id, std::vector<uint32_t>* deaths) : GOGameObj(id, kGOType_GameObj), mpDeaths(deaths) {}
    ~TrackedObj() override {
        // The identifier is recorded before the hook runs, so whatever the hook sets off appears
        // later in the list. The base part still exists at this point and can be asked for its
        // identifier.
        if (mpDeaths) mpDeaths->push_back(GetConstructorIdentifier());
        if (mOnDestroy) mOnDestroy();
    }
    // Refusal adds to the base class's own conditions; clearing mbRefuse does not force a
    // deletion.
    bool CanBeDeleted() const override { return !mbRefuse && GOGameObj::CanBeDeleted(); }
    void Register() override {
        // The base registers first, so the hook sees an object that is already registered.
        GOGameObj::Register();
        if (mOnRegister) mOnRegister();
    }

    std::vector<uint32_t>* mpDeaths;
    bool mbRefuse = false;
    // Empty by default and tested before the call, since calling an empty std::function throws.
    // Tests set it after MakeTracked, so registration there does not trigger it.
    std::function<void()> mOnRegister;
    std::function<void()> mOnDestroy;
};

class GORequestTest : public GOTestWorld {
protected:
    TrackedObj* MakeTracked(uint32_t id, bool running = true) {
        auto* o = new TrackedObj(id, &mDeaths);
        o->SetPackageIndex(kScenePackage);
        o->GetHandle();
        // The active flags are set before Register, so the manager receives the object in its
        // starting state.
        if (running) o->SetActiveFlags(true, true);
        Mgr().Register(o);
        return o;
    }
    // Activations go before kills. A test that queues both for one object relies on this: the
    // activation request is gone by the time the object is deleted.
    void RequestPass() {
        Mgr().ProcessActivationRequests();
        Mgr().ProcessKillRequests(false);
    }
    std::vector<uint32_t> mDeaths;
};

enum Op { A, D, DP };

TEST_F(GORequestTest, MergeRules) {
    struct Case {
        const char* name;
        bool startActive;
        std::vector<Op> ops;
        bool endActive;
    } cases[] = {
        {"activate", false, {A}, true},
        {"deactivate", true, {D}, false},
        {"activate then deactivate: the newest wins", false, {A, D}, false},
        {"deactivate then activate", true, {D, A}, true},
        {"two activations: the second is dropped", false, {A, A}, true},
        {"three alternating", false, {A, D, A}, true},
        {"deactivate with sound pause then activate", true, {DP, A, DP}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOGameObj* o = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0), c.startActive);
        GOGameObj* other = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0), false);
        for (Op op : c.ops) {
            // A pushes 1, D pushes 0 and DP pushes 2. The push must succeed even when it is
            // dropped as a duplicate, as the second one in {A, A} is.
            ASSERT_TRUE(Mgr().PushObjActivateRequest(o, op == A ? 1u : op == DP ? 2u : 0u));
            // Another object's request in between keeps the order of the array honest.
            Mgr().PushObjActivateRequest(other, kGORequest_Activate);
        }
        EXPECT_EQ(Mgr().CountActivationRequests(o), 1u) << "one live entry per object";
        // The last operation decides the bit, and D and DP share one. Comparing under the whole
        // request mask also shows that the opposite bit was cleared when a request was replaced:
        // {A, D} leaves just the deactivate bit.
        uint32_t pendingBit = c.ops.back() == A ? kGOFlag_ActivatePending : kGOFlag_DeactivatePending;
        EXPECT_EQ(o->GetFlags() & kGOFlag_AnyRequest, pendingBit);
        EXPECT_TRUE(Mgr().Validate());
        EXPECT_EQ(o->IsRunning(), c.startActive) << "nothing applies before the pass";
        Mgr().ProcessActivationRequests();
        EXPECT_EQ(o->IsRunning(), c.endActive);
        EXPECT_EQ(o->GetFlags() & kGOFlag_AnyRequest, 0u);
        EXPECT_TRUE(other->IsRunning());
        // The pass takes both objects' entries, so the array is empty again before the next case.
        EXPECT_EQ(Mgr().GetActivationRequestCount(), 0u);
        EXPECT_TRUE(Mgr().Validate());
    }
}

// The facade's rule: a request from the object's own running logic during the logic or object
// update waits, and so does any request while one is pending; others apply at once.
TEST_F(GORequestTest, QueueOrApply) {
    struct Case {
        const char* name;
        EngineStates_e state;
        bool ownLogic;
        bool packageLoading;
        bool pending;
        bool queued;
    } cases[] = {
        {"logic update, own logic", kEngineState_Logic, true, false, false, true},
        {"object update, own logic", kEngineState_GameObjects, true, false, false, true},
        {"logic update, another object's logic", kEngineState_Logic, false, false, false, false},
        {"logic update, own logic of a loading package", kEngineState_Logic, true, true, false, false},
        {"request pass, own logic", kEngineState_Requests, true, false, false, false},
        {"physics pass, no logic", kEngineState_Physics, false, false, false, false},
        {"a request already pending", kEngineState_Requests, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene package is shared by all cases, so the flag left by the loading case must go
        // before the next one starts.
        mpScene->ClearStateFlags(kPackageState_Loading);
        if (c.packageLoading) mpScene->AddStateFlags(kPackageState_Loading);
        GOGameObj* target = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0), true);
        // In the cases without own logic another object runs the logic, so the request comes from
        // a logic that does not belong to the target.
        GOGameObj* runner = c.ownLogic ? target : MakeObj();
        auto* logic = new GLLogicInstance;
        runner->SetLogicInstance(logic);
        // Pushed directly, bypassing the rule under test. The last row's state and foreign logic
        // would apply the request at once; the pending entry alone makes it wait, and the two
        // equal requests still count as one.
        if (c.pending) Mgr().PushObjActivateRequest(target, 0);
        gpEngineMgrPtr->SetEngineState(c.state);
        GLLogicMgrBC::PushLogicInstance(logic);
        // Returns true both for a queued and for an applied request, so the two are told apart by
        // the running state and the entry count below.
        EXPECT_TRUE(Mgr().RequestObjActivation(target, 0));
        GLLogicMgrBC::PopLogicInstance();
        EXPECT_EQ(target->IsRunning(), c.queued) << "deactivated at once unless queued";
        EXPECT_EQ(Mgr().CountActivationRequests(target), c.queued ? 1u : 0u);
        gpEngineMgrPtr->SetEngineState(kEngineState_Requests);
        // Applies what was queued and finds nothing for the cases already applied, so all of them
        // end inactive.
        Mgr().ProcessActivationRequests();
        EXPECT_FALSE(target->IsRunning());
    }
    mpScene->ClearStateFlags(kPackageState_Loading);
}

TEST_F(GORequestTest, KillWithChildrenDeletesTheChildrenFirstInOnePass) {
    TrackedObj* parent = MakeTracked(1);
    TrackedObj* child = MakeTracked(2);
    TrackedObj* grandchild = MakeTracked(3);
    TrackedObj* sibling = MakeTracked(4);
    parent->AddChild(child);
    parent->AddChild(sibling);
    child->AddChild(grandchild);
    // Handles are taken while the objects live; after the pass the pointers dangle and only the
    // handles can still be asked about.
    GameObjHandle hp = parent->GetHandle();
    GameObjHandle hg = grandchild->GetHandle();
    parent->KillWithChildren();
    EXPECT_TRUE(grandchild->IsDying());
    EXPECT_EQ(GOGameObjMgrBC::GetObj(hp, nullptr, nullptr, kGOType_Any), nullptr) << "dying resolves to nothing";
    EXPECT_EQ(GOGameObjMgrBC::GetObj(hp, nullptr, nullptr, kGOType_Any, false, true), parent);
    EXPECT_TRUE(mDeaths.empty()) << "kills wait for a request pass";
    RequestPass();
    // The parent holds 2 and then 4, and 2 holds 3. The last child added, 4, goes first; then
    // comes the branch of 2, where 3 goes before 2; the parent is last.
    EXPECT_EQ(mDeaths, (std::vector<uint32_t>{4, 3, 2, 1})) << "children (last added first) before their parent";
    EXPECT_EQ(GOGameObjMgrBC::GetObj(hg, nullptr, nullptr, kGOType_Any, false, true), nullptr);
    EXPECT_EQ(Mgr().GetObjCount(0), 0u);
    EXPECT_TRUE(Mgr().Validate());
}

TEST_F(GORequestTest, UndeletableObjectIsRetriedEveryPass) {
    TrackedObj* o = MakeTracked(1);
    o->mbRefuse = true;
    o->Kill();
    for (int pass = 0; pass < 3; ++pass) {
        RequestPass();
        EXPECT_TRUE(mDeaths.empty());
        // The entry stays queued and is not doubled by the retries.
        EXPECT_EQ(Mgr().GetKillRequestCount(), 1u);
        EXPECT_FALSE(o->IsRunning()) << "unregistered while it waits";
    }
    o->mbRefuse = false;
    RequestPass();
    EXPECT_EQ(mDeaths, (std::vector<uint32_t>{1}));
    EXPECT_EQ(Mgr().GetKillRequestCount(), 0u);
}

TEST_F(GORequestTest, KillPushedDuringAKillPassWaitsForTheNext) {
    TrackedObj* a = MakeTracked(1);
    TrackedObj* b = MakeTracked(2);
    // The hook runs in the destructor of a, in the middle of the kill pass, and adds a kill to the
    // array being processed. b must stay alive until then, as the lambda holds a bare pointer.
    a->mOnDestroy = [b] { b->Kill(); };
    a->Kill();
    RequestPass();
    EXPECT_EQ(mDeaths, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(b->IsDying());
    RequestPass();
    EXPECT_EQ(mDeaths, (std::vector<uint32_t>{1, 2}));
}

// An activation pushed while the pass runs is applied by that pass, not dropped when the
// count returns to 0.
TEST_F(GORequestTest, ActivationPushedDuringThePassIsApplied) {
    TrackedObj* a = MakeTracked(1, false);
    TrackedObj* b = MakeTracked(2, false);
    // Fires while the pass is applying a's request, so b's entry is appended behind the one being
    // handled.
    a->mOnRegister = [b] { gpGameObjMgrPtr->PushObjActivateRequest(b, kGORequest_Activate); };
    Mgr().PushObjActivateRequest(a, kGORequest_Activate);
    Mgr().ProcessActivationRequests();
    EXPECT_TRUE(a->IsRunning());
    EXPECT_TRUE(b->IsRunning());
    // If the pass discarded the late entry, b would keep its pending bit with no entry behind it,
    // and by the queue-or-apply rule its later requests would wait as well.
    EXPECT_EQ(b->GetFlags() & kGOFlag_AnyRequest, 0u);
    EXPECT_EQ(Mgr().GetActivationRequestCount(), 0u);
}

TEST_F(GORequestTest, ArraysAreBounded) {
    std::vector<GOGameObj*> objs;
    // The <= makes one object more than the array can hold; the last one is the request to be
    // refused.
    for (uint32_t i = 0; i <= GOGameObjMgrBC::kMaxRequests; ++i) objs.push_back(MakeObj(kGOType_GameObj, i, {}, false));
    for (uint32_t i = 0; i < GOGameObjMgrBC::kMaxRequests; ++i)
        ASSERT_TRUE(Mgr().PushObjActivateRequest(objs[i], kGORequest_Activate));
    ClearLines();
    EXPECT_FALSE(Mgr().PushObjActivateRequest(objs.back(), kGORequest_Activate));
    // A refused push must leave no pending bit, since no entry would ever clear it.
    EXPECT_EQ(objs.back()->GetFlags() & kGOFlag_AnyRequest, 0u);
    EXPECT_FALSE(Lines("activation request").empty());
    // Replacing a queued request of the other kind still works when the array is full.
    EXPECT_TRUE(Mgr().PushObjActivateRequest(objs[0], 0));
    Mgr().ProcessActivationRequests();
    EXPECT_FALSE(objs[0]->IsRunning());
    EXPECT_TRUE(objs[1]->IsRunning());

    for (uint32_t i = 0; i < GOGameObjMgrBC::kMaxRequests; ++i) objs[i]->Kill();
    EXPECT_EQ(Mgr().GetKillRequestCount(), GOGameObjMgrBC::kMaxRequests);
    objs.back()->Kill();
    EXPECT_FALSE(objs.back()->IsDying()) << "a refused kill leaves the object alive for a later try";
    // Deletes all objects but the last. The other pointers in objs dangle from here on, and only
    // objs.back() may be used.
    RequestPass();
    EXPECT_EQ(Mgr().GetObjCount(0), 1u);
    objs.back()->Kill();
    RequestPass();
    EXPECT_EQ(Mgr().GetObjCount(0), 0u);
}

// Threads push activations while the main thread runs request passes: every request is
// applied exactly once and nothing is read half-written.
TEST_F(GORequestTest, PushesFromOtherThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 150;
    std::vector<GOGameObj*> objs;
    // All 600 objects are made before a thread starts; from then on the vector is only read, so it
    // needs no lock.
    for (int i = 0; i < kThreads * kPerThread; ++i) objs.push_back(MakeObj(kGOType_GameObj, uint32_t(i), {}, false));
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread has its own
        // range of objects: thread 2 at i = 10 uses index 2 * 150 + 10 = 310.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // A push fails when the array is full. The thread then yields and tries again,
                // which works because the main thread keeps emptying the array in the loop below.
                while (!gpGameObjMgrPtr->PushObjActivateRequest(objs[size_t(t * kPerThread + i)], kGORequest_Activate)) {
                    std::this_thread::yield();
                }
            }
            // Counted after the thread's last successful push, so a count of 4 means that all
            // requests have been handed over.
            done.fetch_add(1);
        });
    }
    while (done.load() < kThreads) Mgr().ProcessActivationRequests();
    for (std::thread& th : threads) th.join();
    // A last push can arrive after the loop's final pass has ended but before the count is read,
    // so one more pass is needed once the threads are joined.
    Mgr().ProcessActivationRequests();
    for (GOGameObj* o : objs) {
        EXPECT_TRUE(o->IsRunning());
        EXPECT_EQ(o->GetFlags() & kGOFlag_AnyRequest, 0u);
    }
    EXPECT_TRUE(Mgr().Validate());
}

TEST_F(GORequestTest, DeletedObjectLeavesNoRequestBehind) {
    TrackedObj* a = MakeTracked(1);
    Mgr().PushObjActivateRequest(a, 0);
    a->Kill();
    RequestPass();  // the deactivation applies, then the kill deletes it
    EXPECT_EQ(mDeaths, (std::vector<uint32_t>{1}));
    TrackedObj* b = MakeTracked(2);
    b->Kill();
    // The order is turned round here: the kill comes first and only the kill pass runs, so the
    // object goes while its activation request is still queued.
    Mgr().PushObjActivateRequest(b, 0);
    Mgr().ProcessKillRequests(false);  // deleted before its activation pass
    // b must not be dereferenced any more; its address serves only to look for entries that still
    // name it.
    EXPECT_EQ(Mgr().CountActivationRequests(b), 0u);
    Mgr().ProcessActivationRequests();  // the sanitizer build catches a stale entry here
    EXPECT_TRUE(Mgr().Validate());
}

TEST_F(GORequestTest, PackageTakingItsObjectsBackDropsTheirKills) {
    GOGameObj* a = MakeObj(kGOType_GameObj, 1);
    GOGameObj* b = MakeObj(kGOType_Light, 2, {}, true, kHeldPackage);
    GOGameObj* c = MakeObj(kGOType_GameObj, 3);
    a->Kill();
    b->Kill();
    c->Kill();
    EXPECT_EQ(Mgr().GetKillRequestCount(), 3u);
    // Takes back b alone, the one object of this package, although its kill is queued between
    // those of a and c.
    Mgr().UnregisterAllPackageObjs(mpHeld);
    EXPECT_EQ(Mgr().GetKillRequestCount(), 2u);
    EXPECT_FALSE(b->GetFlags() & kGOFlag_InGOMgrList);
    EXPECT_FALSE(b->GetFlags() & kGOFlag_Registered);
    EXPECT_EQ(mpHeld->GetFirstGameObj(), b);
    EXPECT_EQ(Mgr().GetObjCount(GOTypeIndex(kGOType_Light)), 0u);
    // Deletes a and c. Had b's entry stayed, this pass would delete an object that the package's
    // list still refers to.
    RequestPass();
    EXPECT_EQ(Mgr().GetObjCount(0), 0u);
    EXPECT_EQ(mpHeld->GetFirstGameObj(), b) << "the package deletes its dying object itself";
    EXPECT_TRUE(Mgr().Validate());
}

}  // namespace
