// The logic pass: the update gate (sleep time and frames, pause, time scales, distance-based
// frequency), the notification of state changes, and the update list under concurrent
// registrations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"

namespace {

// Records the time step of every update.
class StepProbe : public BaseObject {
public:
    // State 0 is requested in the constructor, so a new probe has a transition pending before any
    // frame has run; the test of idle objects relies on this.
    explicit StepProbe(void* data) : BaseObject(1, data, false) {
        SetStateFn(0, UpdateFn(&StepProbe::Update), nullptr, nullptr);
        SetNextState(0);
    }
    void Update(float dt) { mSteps.push_back(dt); }
    std::vector<float> mSteps;
};

// SetUp registers the function GLInstanciateStepProbe from this macro under the class name that
// MakeObject is given.
GL_LOGIC_FACTORY(StepProbe)

class LogicPassTest : public ::testing::Test {
protected:
    // The class has to be registered before MakeObject asks for it by name. The frame at the end
    // uses up the state entry, so the tests start with a probe that updates on each frame unless
    // something holds it back.
    void SetUp() override {
        GLAddLogicClass("StepProbe", &GLInstanciateStepProbe);
        mObject = mEnv.MakeObject("Stepper", "StepProbe");
        mLogic = mObject->GetLogicInstance();
        mProbe = static_cast<StepProbe*>(mLogic->GetLogicObj());
        mEnv.Frame(0.1f);  // enters the state and runs the first update
        mProbe->mSteps.clear();
    }
    // The swap leaves the probe's record empty, so each call returns the steps of its own frames
    // only. The number of steps tells how many of those frames updated the object.
    std::vector<float> Run(uint32_t frames, float dt = 0.1f) {
        for (uint32_t i = 0; i < frames; ++i) mEnv.Frame(dt);
        std::vector<float> out;
        out.swap(mProbe->mSteps);
        return out;
    }

    test::LogicTestEnv mEnv;
    GOGameObj* mObject = nullptr;
    GLLogicInstance* mLogic = nullptr;
    StepProbe* mProbe = nullptr;
};

TEST_F(LogicPassTest, SleepTimeAndSleepFrames) {
    // With frames of 0.1, 0.25 falls to 0.15, 0.05 and then below zero. The object updates in the
    // very frame in which it wakes, and the sleep time then reads 0, not the negative rest.
    gpAPILogic->Sleep(mObject->GetHandle(), nullptr, 0.25f);
    std::vector<float> steps = Run(3);
    ASSERT_EQ(steps.size(), 1u);  // 0.15, 0.05 left: asleep; then below 0: awake
    EXPECT_FLOAT_EQ(mLogic->GetSleepTime(), 0.0f);

    // Two frames are skipped and the third one updates, which makes one step out of three frames.
    gpAPILogic->SleepFrames(mObject->GetHandle(), nullptr, 2);
    EXPECT_EQ(Run(3).size(), 1u);
    EXPECT_EQ(mLogic->GetSleepFrames(), 0u);

    // A negative time has no end of its own: the object sleeps until another Sleep call replaces
    // it. A time of 0 wakes it with no lost frame, so both of the next two frames update.
    gpAPILogic->Sleep(mObject->GetHandle(), nullptr, -1.0f);
    EXPECT_TRUE(Run(5).empty());
    gpAPILogic->Sleep(mObject->GetHandle(), nullptr, 0.0f);
    EXPECT_EQ(Run(2).size(), 2u);
}

// Each of the two flags stops the updates by itself. The paused frames are not made up for
// afterwards: two frames after the last flag is gone give two updates.
TEST_F(LogicPassTest, PausedObjectsDoNotUpdate) {
    mObject->AddFlags(kGOFlag_Paused);
    EXPECT_TRUE(Run(3).empty());
    mObject->RemoveFlags(kGOFlag_Paused);
    mObject->AddFlags(kGOFlag_PackagePaused);
    EXPECT_TRUE(Run(3).empty());
    mObject->RemoveFlags(kGOFlag_PackagePaused);
    EXPECT_EQ(Run(2).size(), 2u);
}

// The scales multiply the time step: 0.1 * 0.5 gives 0.05, and a package scale of 4 makes that
// 0.2. kGOFlag_NoPackageTimeScale takes out the package factor but keeps the object's own, so the
// step is 0.05 again.
TEST_F(LogicPassTest, TimeStepThroughTheObjectAndPackageScales) {
    mObject->SetTimeScale(0.5f);
    std::vector<float> steps = Run(1);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0], 0.05f);

    PKPackage* package = gpPackageMgrPtr->InstallPackageFromMemory(40, nullptr, 0, PKPackageMgrBC::kInstall_Active);
    ASSERT_NE(package, nullptr);
    package->SetTimeScale(4.0f);
    mObject->SetPackageIndex(40);
    steps = Run(1);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0], 0.2f);
    mObject->AddFlags(kGOFlag_NoPackageTimeScale);
    steps = Run(1);
    EXPECT_FLOAT_EQ(steps[0], 0.05f);
    gpPackageMgrPtr->RemoveInstalledPackage(40);
    // Slot 40 is empty from here on, so the object must stop naming it.
    mObject->SetPackageIndex(GOGameObj::kNoPackage);
}

TEST_F(LogicPassTest, DistanceBasedFrequencyAccumulatesTheSkippedTime) {
    UpdateFrequencyParams params;
    // All three delays are equal, so the expected steps do not depend on which distance range the
    // object falls in.
    params.mVisible.fNearDelay = 0.3f;
    params.mVisible.fMiddleDelay = 0.3f;
    params.mVisible.fFarDelay = 0.3f;
    mLogic->SetUpdateFrequencyParams(params);
    // This is a reference, so the check after the second SetUpdateFrequencyParams reads the new
    // flags through it.
    const KNUpdateFrequencyData& data = mLogic->GetUpdateFrequencyData();
    EXPECT_NE(data.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled, 0u);
    // The middle point was not above the near one: it became the midpoint of near and far.
    EXPECT_FLOAT_EQ(data.mVisible.fMiddleDistance, 50.0f);
    EXPECT_EQ(data.mVisible.fMaxDistance, FLT_MAX);

    std::vector<float> steps = Run(12);
    // After the first update 11 frames are left, and a delay takes at most four of them. Two
    // delays need 8 frames at the most, so there are at least three steps.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_FLOAT_EQ(steps[0], 0.1f);  // the first update is not delayed
    float total = 0.0f;
    for (size_t i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // The delay is 0.3 times a factor from 0.9 to 1.1: three or four frames of 0.1.
        EXPECT_GE(steps[i], 0.29f);
        EXPECT_LE(steps[i], 0.41f);
        total += steps[i];
    }
    // Skipped time is handed over once, never twice, so the steps cannot add up to more than the
    // 12 * 0.1 that passed. They may add up to less, as time since the last update is still
    // waiting.
    EXPECT_LE(total + steps[0], 1.2f + 1e-4f);

    // Default parameters hold no delay, which switches the mechanism off. One frame is run without
    // a check before every frame must update again.
    UpdateFrequencyParams none;
    mLogic->SetUpdateFrequencyParams(none);
    EXPECT_EQ(data.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled, 0u);
    Run(1);
    EXPECT_EQ(Run(3).size(), 3u);
}

TEST_F(LogicPassTest, NotificationsRegisterOnlyRunningObjects) {
    GOGameObj* idle = mEnv.MakeObject("Idle", "StepProbe", false);
    GLLogicInstance* logic = idle->GetLogicInstance();
    EXPECT_NE(logic->GetFlags() & kLogicFlag_TransitionPending, 0u);  // its constructor asked
    EXPECT_EQ(logic->GetFlags() & kLogicFlag_Registered, 0u);          // but it does not run
    // Activate has to pick up the transition that was asked for while the object did not run;
    // without that the object would stay out of the update list and the next frame would not
    // update it.
    idle->Activate();
    EXPECT_NE(logic->GetFlags() & kLogicFlag_Registered, 0u);
    mEnv.Frame();
    EXPECT_EQ(static_cast<StepProbe*>(logic->GetLogicObj())->mSteps.size(), 1u);
    EXPECT_TRUE(mEnv.Logic().Validate());
}

TEST_F(LogicPassTest, LoadingThreadsRegisterWhileThePassRuns) {
    std::vector<GOGameObj*> objects;
    for (int i = 0; i < 16; ++i) objects.push_back(mEnv.MakeObject("Extra" + std::to_string(i), "StepProbe"));
    std::vector<GLLogicInstance*> instances;
    for (GOGameObj* o : objects) instances.push_back(o->GetLogicInstance());
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        // Registering and unregistering as package loading threads do.
        while (!stop.load(std::memory_order_acquire)) {
            for (GLLogicInstance* instance : instances) {
                gpLogicMgrPtr->Unregister(instance, true);
                gpLogicMgrPtr->Register(instance);
            }
        }
    });
    for (int frame = 0; frame < 200; ++frame) mEnv.Frame();
    stop.store(true, std::memory_order_release);
    // The loader must have ended before Validate walks the list, since otherwise it could still be
    // changing it.
    loader.join();
    EXPECT_TRUE(mEnv.Logic().Validate());
}

}  // namespace
