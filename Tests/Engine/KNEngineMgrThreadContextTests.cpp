// The engine manager's thread-context tests: the loading-thread answer and the object-copy rule
// for every arrangement of running logic, package states and target objects.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Support/LogicTestEnv.h"

namespace {

// Package indices of the cases: the main package, two packages still loading, one loaded.
constexpr uint16_t kMain = 1;
constexpr uint16_t kLoading = 5;
constexpr uint16_t kOtherLoading = 6;
constexpr uint16_t kLoaded = 7;

// The fixture installs four packages before each test and owns each object and logic instance made
// by Object and Logic, so test bodies keep plain pointers and delete nothing.
class KNThreadContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint16_t index : {kMain, kLoading, kOtherLoading, kLoaded}) {
            const bool loading = index == kLoading || index == kOtherLoading;
            // The packages are installed with no data (null, size 0), as the cases depend only on
            // index and state. A failure here skips the test body, but TearDown still runs.
            ASSERT_NE(gpPackageMgrPtr->InstallPackageFromMemory(
                          index, nullptr, 0, loading ? PKPackageMgrBC::kInstall_Loading : PKPackageMgrBC::kInstall_Loaded),
                      nullptr);
        }
    }
    // An ASSERT that leaves a test early can leave logic pushed, so the stack is emptied before
    // the instances on it are deleted. Logic instances are deleted before the objects they have as
    // owners.
    void TearDown() override {
        while (GLLogicMgrBC::GetLogicStackDepth() != 0) GLLogicMgrBC::PopLogicInstance();
        for (GLLogicInstance* l : mLogic) delete l;
        for (GOGameObj* o : mObjects) delete o;
        for (uint16_t index : {kMain, kLoading, kOtherLoading, kLoaded}) gpPackageMgrPtr->RemoveInstalledPackage(index);
    }

    GOGameObj* Object(uint16_t package) {
        // Ids follow the list size: the first object gets 1, the next 2. The list only grows
        // during a test, so no id repeats.
        GOGameObj* o = new GOGameObj(uint32_t(mObjects.size() + 1), kGOType_GameObj);
        o->SetPackageIndex(package);
        mObjects.push_back(o);
        return o;
    }
    // A logic instance owned by an object of `package` (no owner for kNoOwner).
    GLLogicInstance* Logic(uint16_t package, bool constructed = true) {
        GLLogicInstance* l = new GLLogicInstance;
        // With kNoOwner, SetOwner is never called. That differs from GOGameObj::kNoPackage, where
        // an owner exists but belongs to no package. An owner made here also takes an id and is
        // freed in TearDown.
        if (package != kNoOwner) l->SetOwner(Object(package));
        if (constructed) l->SetFlagBits(kLogicFlag_Constructed);
        mLogic.push_back(l);
        return l;
    }
    // The main package installed again, still loading or loaded.
    void SetMainLoading(bool loading) {
        // The main package must already be installed, which SetUp ensures and each call restores.
        // A failed ASSERT returns only from this helper, so the caller carries on.
        ASSERT_TRUE(gpPackageMgrPtr->RemoveInstalledPackage(kMain));
        ASSERT_NE(gpPackageMgrPtr->InstallPackageFromMemory(
                      kMain, nullptr, 0, loading ? PKPackageMgrBC::kInstall_Loading : PKPackageMgrBC::kInstall_Loaded),
                  nullptr);
    }

    // A marker for Logic alone, never stored as a package index. It must differ from every index
    // passed to Logic, or that case would lose its owner.
    static constexpr uint16_t kNoOwner = 0xFFFE;
    test::LogicTestEnv mEnv;
    std::vector<GOGameObj*> mObjects;
    std::vector<GLLogicInstance*> mLogic;
};

TEST_F(KNThreadContextTest, AnswersByRunningLogicPackagesAndTarget) {
    // Logic: constructed unless marked; target: null, or an object of a package that runs
    // (active and in range), is active but out of range, or is inactive.
    enum Target { kNull, kRunning, kActiveOutOfRange, kInactive };
    struct Case {
        const char* name;
        std::vector<uint16_t> stack;  // packages of the running logic, outermost first
        // Applies to stack[0] only; inner logic is always constructed.
        bool outerConstructed;
        bool mainLoading;
        Target target;
        // Read only when target is not kNull; the null rows just hold 0.
        uint16_t targetPackage;
        bool loadingThread;
        bool copyAllowed;
    };
    // The outermost logic settles the loading answer: {kLoading, kLoaded} expects true, {kLoaded,
    // kLoading} false. On a loading stack the copy answer goes by the innermost logic: under
    // {kLoading, kOtherLoading} a running object of kOtherLoading may be copied, one of kLoading
    // may not. Unconstructed logic forbids the copy even for a null target.
    const Case cases[] = {
        {"no logic running", {}, true, false, kRunning, kLoaded, false, true},
        {"no logic running, null object", {}, true, false, kNull, 0, false, true},
        {"no logic running while the main package loads", {}, true, true, kRunning, kLoaded, false, true},
        {"logic not constructed, loaded package", {kLoaded}, false, false, kNull, 0, false, false},
        {"logic not constructed, loading package", {kLoading}, false, false, kNull, 0, true, false},
        {"logic of a loaded package", {kLoaded}, true, false, kRunning, kOtherLoading, false, true},
        {"logic whose object has no package", {GOGameObj::kNoPackage}, true, false, kRunning, kLoaded, false, true},
        {"logic without an object", {kNoOwner}, true, false, kRunning, kLoaded, false, true},
        {"loading package, object of the same package", {kLoading}, true, false, kRunning, kLoading, true, true},
        {"loading package, null object", {kLoading}, true, false, kNull, 0, true, true},
        {"loading package, object without package", {kLoading}, true, false, kRunning, GOGameObj::kNoPackage, true,
         true},
        {"loading package, running object of a loaded package", {kLoading}, true, false, kRunning, kLoaded, true,
         false},
        {"loading package, running object of the main package", {kLoading}, true, false, kRunning, kMain, true, false},
        {"loading package, active object out of range", {kLoading}, true, false, kActiveOutOfRange, kLoaded, true,
         true},
        {"loading package, inactive object", {kLoading}, true, false, kInactive, kLoaded, true, true},
        {"inner logic of a loaded package", {kLoading, kLoaded}, true, false, kNull, 0, true, false},
        {"inner logic without an object", {kLoading, kNoOwner}, true, false, kNull, 0, true, false},
        {"inner logic of another loading package, its object", {kLoading, kOtherLoading}, true, false, kRunning,
         kOtherLoading, true, true},
        {"inner logic of another loading package, outer's running object", {kLoading, kOtherLoading}, true, false,
         kRunning, kLoading, true, false},
        {"inner logic of a loading package under loaded outer logic", {kLoaded, kLoading}, true, false, kRunning,
         kLoaded, false, true},
        // The main package is never a loading thread, but while it loads the copy rule holds.
        {"main package loading, its own object", {kMain}, true, true, kRunning, kMain, false, true},
        {"main package loading, running object of a loaded package", {kMain}, true, true, kRunning, kLoaded, false,
         false},
        {"main package loaded", {kMain}, true, false, kRunning, kLoaded, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for every row, since a row that leaves the main package loading would otherwise
        // change the copy answers of later rows.
        SetMainLoading(c.mainLoading);
        for (size_t i = 0; i < c.stack.size(); ++i) {
            // Pushed in list order, so stack[0] ends up outermost and the last entry is the
            // running logic.
            GLLogicMgrBC::PushLogicInstance(Logic(c.stack[i], i != 0 || c.outerConstructed));
        }
        GOGameObj* target = nullptr;
        if (c.target != kNull) {
            target = Object(c.targetPackage);
            // The flags are active, then in range: kRunning gives (true, true), kActiveOutOfRange
            // (true, false) and kInactive (false, false).
            target->SetActiveFlags(c.target != kInactive, c.target == kRunning);
        }
        // These checks are EXPECT rather than ASSERT so that a failing row still reaches the pops
        // below and leaves no logic on the stack for the next row.
        EXPECT_EQ(KNEngineMgr::IsInLoadingThread(), c.loadingThread);
        EXPECT_EQ(KNEngineMgr::IsOnMainThread("test", false), !c.loadingThread);
        EXPECT_EQ(KNEngineMgr::IsOnMainThreadAndNoWorker("Activate", true), !c.loadingThread);
        EXPECT_EQ(KNEngineMgr::IsObjCopyAllowed(target, false), c.copyAllowed);
        EXPECT_EQ(KNEngineMgr::IsObjCopyAllowed(target, true), c.copyAllowed) << "the flag changes nothing";
        // Pops exactly what this row pushed. The instances and objects themselves stay alive until
        // TearDown.
        for (size_t i = 0; i < c.stack.size(); ++i) GLLogicMgrBC::PopLogicInstance();
    }
}

// Each thread answers by its own logic stack: a worker that runs no logic is treated as the
// main thread while logic of a loading package runs elsewhere.
TEST_F(KNThreadContextTest, OtherThreadsAnswerByTheirOwnStack) {
    GLLogicMgrBC::PushLogicInstance(Logic(kLoading));
    GOGameObj* running = Object(kLoaded);
    running->SetActiveFlags(true, true);
    // These two establish that this thread gets the restrictive answers; without them the worker's
    // opposite answers would prove nothing about separate stacks.
    ASSERT_TRUE(KNEngineMgr::IsInLoadingThread());
    ASSERT_FALSE(KNEngineMgr::IsObjCopyAllowed(running, false));
    // Each starts as the opposite of what is expected, so a result the worker never wrote fails
    // its check.
    bool loading = true;
    bool main = false;
    bool copy = false;
    // The worker only stores its answers through the references; the checks wait for the main
    // thread.
    std::thread worker([&] {
        loading = KNEngineMgr::IsInLoadingThread();
        main = KNEngineMgr::IsOnMainThread("worker", false);
        copy = KNEngineMgr::IsObjCopyAllowed(running, false);
    });
    // Joining first makes the worker's writes visible here and keeps the captured locals alive
    // while it runs.
    worker.join();
    EXPECT_FALSE(loading);
    EXPECT_TRUE(main);
    EXPECT_TRUE(copy);
    // Removes the one instance pushed at the start, which stayed on this thread's stack while the
    // worker ran.
    GLLogicMgrBC::PopLogicInstance();
}

}  // namespace
