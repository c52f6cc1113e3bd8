// Timers: stepping and hit counts, the handle table, the facade's operations by handle, and the
// owner's timer pass with message 5.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOTimer.h"
#include "Support/LogRecorder.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"

namespace {

using test::LogRecorder;

// Each case steps one timer through Update and settles every firing with ResolveHitCount, so the
// elapsed time checked at the end has whole intervals already taken off. An interval of 0 keeps
// collecting time (0.5 + 10 + 1000 = 1010.5) without firing.
TEST(GOTimer, StepsAndHitCounts) {
    struct Case {
        const char* name;
        float interval;
        std::vector<float> steps;
        std::vector<bool> fires;  // after each step
        float elapsed;            // at the end (after ResolveHitCount when the last step fired)
        uint32_t hits;            // ResolveHitCount after the last firing
    };
    // Firing needs elapsed strictly above the interval: steps of 0.5 give 0.5, 1.0 and then 1.5,
    // and only the last passes 1.0. The hit count is the number of further whole intervals beyond
    // the one reported, so 3.4 s holds three intervals, counts 2 and leaves 0.4.
    const Case cases[] = {
        {"1.0 stepped by 0.5 fires on the third step", 1.0f, {0.5f, 0.5f, 0.5f}, {false, false, true}, 0.5f, 0},
        {"elapsed equal to the interval does not fire", 1.0f, {1.0f}, {false}, 1.0f, 0},
        {"the next positive step does", 1.0f, {1.0f, 0.001f}, {false, true}, 0.001f, 0},
        {"one 3.4 s frame fires once, hit count 2", 1.0f, {3.4f}, {true}, 0.4f, 2},
        {"interval 0 never fires", 0.0f, {0.5f, 10.0f, 1000.0f}, {false, false, false}, 1010.5f, 0},
        {"negative step does not fire", 1.0f, {-0.5f}, {false}, -0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOTimer t(1);
        t.SetIntervalValue(c.interval);
        t.AddFlags(GOTimer::kFlag_Running);
        uint32_t hits = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            bool fired = t.Update(c.steps[i]);
            EXPECT_EQ(fired, c.fires[i]) << "step " << i;
            // Called only after a firing, because this is the step that winds elapsed back below
            // the interval. Without it the first case would end at 1.5 instead of 0.5.
            if (fired) hits = t.ResolveHitCount();
        }
        EXPECT_NEAR(t.GetElapsed(), c.elapsed, 1e-4f);
        EXPECT_EQ(hits, c.hits);
    }
}

TEST(GOTimer, StoppedOrDeadTimersDoNotMove) {
    struct Case {
        const char* name;
        uint32_t flags;
    };
    // The dead case also sets the running flag, so it shows that dead wins over running.
    const Case cases[] = {
        {"stopped", 0},
        {"dead", GOTimer::kFlag_Running | GOTimer::kFlag_Dead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOTimer t(1);
        t.SetIntervalValue(0.1f);
        t.AddFlags(c.flags);
        // 5.0 s is far above the 0.1 s interval, so only the flags can hold the timer back.
        // Elapsed must stay at 0 too, not just the firing.
        EXPECT_FALSE(t.Update(5.0f));
        EXPECT_EQ(t.GetElapsed(), 0.0f);
    }
}

// A handle carries its slot in the upper 16 bits, and the rest must change on reuse. The old
// handle therefore stops resolving even though a new timer sits in the same slot.
TEST(GOTimer, StaleHandlesAreRefusedEvenWhenTheSlotIsReused) {
    GOTimer::StaticInit();
    GOGameObj owner(1, kGOType_GameObj);
    GOTimer* first = owner.CreateTimer(10);
    ASSERT_NE(first, nullptr);
    uint32_t old = first->GetHandle();
    ASSERT_NE(old, 0u);
    EXPECT_EQ(GOTimer::FromHandle(old), first);
    // Kill only marks the timer. The slot is not free until the owner's next pass, so creating the
    // second timer before that pass would give it another slot.
    ASSERT_TRUE(GOTimer::Kill(old));
    owner.UpdateTimers(0.1f);  // frees the dead timer and its handle
    GOTimer* second = owner.CreateTimer(11);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetHandle() >> 16, old >> 16) << "the lowest free slot is taken again";
    EXPECT_NE(second->GetHandle(), old);
    EXPECT_EQ(GOTimer::FromHandle(old), nullptr);
    // With a stale handle each operation reports false and the elapsed time reads 0. None of them
    // may reach the second timer, which now lives in that slot.
    EXPECT_FALSE(GOTimer::Start(old));
    EXPECT_FALSE(GOTimer::Stop(old));
    EXPECT_FALSE(GOTimer::Reset(old));
    EXPECT_FALSE(GOTimer::Kill(old));
    EXPECT_FALSE(GOTimer::UseScale(old, true));
    EXPECT_FALSE(GOTimer::SetInterval(old, 1.0f));
    EXPECT_EQ(GOTimer::GetElapsedTime(old), 0.0f);
    EXPECT_EQ(GOTimer::FromHandle(0), nullptr);
    EXPECT_EQ(GOTimer::FromHandle(0x10000001u), nullptr) << "above 0x0FFFFFFF";
}

TEST(GOTimer, FullHandleTableGivesHandleZero) {
    GOTimer::StaticInit();
    GOGameObj owner(1, kGOType_GameObj);
    // The table is shared by all owners, so the test fills whatever is free now instead of
    // assuming a fixed size.
    unsigned free = GOTimer::GetFreeHandleCount();
    for (unsigned i = 0; i < free; ++i) ASSERT_NE(owner.CreateTimer(i)->GetHandle(), 0u);
    GOTimer* extra = owner.CreateTimer(99);
    ASSERT_NE(extra, nullptr) << "the timer exists, without a handle";
    EXPECT_EQ(extra->GetHandle(), 0u);
    EXPECT_FALSE(GOTimer::Start(0));
    // A single shot is known to its creator only by the returned handle, so 0 is how creation
    // reports the full table.
    EXPECT_EQ(GOTimer::CreateSingleShot(&owner, 100, 1.0f), 0u);
}

TEST(GOTimer, SingleShotCreation) {
    GOTimer::StaticInit();
    GOGameObj owner(1, kGOType_GameObj);
    struct Case {
        const char* name;
        float interval, stored;
    };
    // Zero and negative intervals are stored as kMinInterval. SetIntervalValue has no such floor:
    // it keeps a 0, and a timer with interval 0 never fires.
    const Case cases[] = {{"positive", 0.5f, 0.5f}, {"zero", 0.0f, GOTimer::kMinInterval},
                          {"negative", -2.0f, GOTimer::kMinInterval}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t h = GOTimer::CreateSingleShot(&owner, 42, c.interval);
        GOTimer* t = GOTimer::FromHandle(h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetId(), 42u);
        EXPECT_EQ(t->GetInterval(), c.stored);
        // Compares the whole flag word: a single shot starts running at once, unlike the stopped
        // timer that CreateTimer returns, and has no other flag set.
        EXPECT_EQ(t->GetFlags(), uint32_t(GOTimer::kFlag_Running | GOTimer::kFlag_SingleShot));
        EXPECT_EQ(t->GetElapsed(), 0.0f);
    }
    EXPECT_EQ(GOTimer::CreateSingleShot(nullptr, 1, 1.0f), 0u);
}

TEST(GOTimer, FacadeOperations) {
    GOTimer::StaticInit();
    GOGameObj owner(1, kGOType_GameObj);
    GOTimer* t = owner.CreateTimer(3);
    uint32_t h = t->GetHandle();
    EXPECT_EQ(t->GetFlags(), 0u) << "a new timer is stopped";
    struct Case {
        const char* name;
        float interval, stored;
    };
    const Case intervals[] = {{"positive", 2.5f, 2.5f}, {"zero", 0.0f, GOTimer::kMinInterval},
                              {"negative", -1.0f, GOTimer::kMinInterval}};
    for (const Case& c : intervals) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GOTimer::SetInterval(h, c.interval));
        EXPECT_EQ(t->GetInterval(), c.stored);
    }
    // The loop left the interval at kMinInterval. At 10 s the 0.25 s pass below cannot fire, so
    // elapsed is the plain sum of the steps.
    ASSERT_TRUE(GOTimer::SetInterval(h, 10.0f));
    ASSERT_TRUE(GOTimer::Start(h));
    EXPECT_TRUE(t->GetFlags() & GOTimer::kFlag_Running);
    owner.UpdateTimers(0.25f);
    EXPECT_FLOAT_EQ(GOTimer::GetElapsedTime(h), 0.25f);
    // The flag has the opposite sense of the argument: not using the scale sets kFlag_RealTime,
    // and using it clears the flag.
    ASSERT_TRUE(GOTimer::UseScale(h, false));
    EXPECT_TRUE(t->GetFlags() & GOTimer::kFlag_RealTime);
    ASSERT_TRUE(GOTimer::UseScale(h, true));
    EXPECT_FALSE(t->GetFlags() & GOTimer::kFlag_RealTime);
    // Reset also stops the timer, so it needs another Start before it moves again.
    ASSERT_TRUE(GOTimer::Reset(h));
    EXPECT_FALSE(t->GetFlags() & GOTimer::kFlag_Running);
    EXPECT_EQ(GOTimer::GetElapsedTime(h), 0.0f);
}

// Follows two timers of one owner through three passes. The periodic one reads 0.6, then 1.2,
// which fires and leaves 0.2, then 3.6, which fires once with 2 more intervals passed and leaves
// 0.6.
TEST(GOTimer, OwnerPassSendsMessageFiveAndDropsSingleShots) {
    test::LogicTestEnv env;
    test::RecorderLogic::Register();
    LogRecorder log({"gameobj"});
    GOGameObj* owner = env.MakeObject("Clock", "RecorderLogic");
    GOTimer* periodic = owner->CreateTimer(1);
    periodic->SetIntervalValue(1.0f);
    periodic->AddFlags(GOTimer::kFlag_Running);
    GOTimer* once = owner->CreateTimer(2);
    once->SetIntervalValue(0.5f);
    once->AddFlags(GOTimer::kFlag_Running | GOTimer::kFlag_SingleShot);
    uint32_t onceHandle = once->GetHandle();
    // Taken after both timers have their handles, so the single shot's release shows as exactly
    // one more free handle.
    unsigned freeBefore = GOTimer::GetFreeHandleCount();

    owner->UpdateTimers(0.6f);  // the single shot fires and goes
    ASSERT_EQ(test::RecorderLogic::Count(kMsg_Timer), 1);
    // The message arrives as recorded bytes. The size is checked first, then the bytes are copied
    // into a real structure before its fields are read.
    Timer_MsgData data;
    ASSERT_EQ(test::RecorderLogic::Log().back().payload.size(), sizeof(data));
    std::memcpy(&data, test::RecorderLogic::Log().back().payload.data(), sizeof(data));
    EXPECT_EQ(data.uiHandle, onceHandle);
    EXPECT_EQ(data.uiId, 2u);
    // The message carries the timer's interval, 0.5, not the 0.6 s that had passed.
    EXPECT_EQ(data.fInterval, 0.5f);
    EXPECT_EQ(GOTimer::FromHandle(onceHandle), nullptr);
    EXPECT_EQ(GOTimer::GetFreeHandleCount(), freeBefore + 1);

    owner->UpdateTimers(0.6f);  // the periodic timer fires (1.2 > 1.0) and stays
    owner->UpdateTimers(3.4f);  // fires once for 3.4 s more, keeping the fraction
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_Timer), 3);
    EXPECT_EQ(log.Count("(2 more interval(s) passed)"), 1);
    EXPECT_NEAR(periodic->GetElapsed(), 0.6f, 1e-4f);
    EXPECT_EQ(GOTimer::FromHandle(periodic->GetHandle()), periodic);
}

// The value the logic returns for the timer message decides the timer's fate after firing: 1
// leaves it running, 2 stops it but keeps its handle, 3 removes it within the same pass.
TEST(GOTimer, HandlerRepliesStopOrKill) {
    struct Case {
        const char* name;
        int32_t reply;
        bool alive, running;
    };
    const Case cases[] = {
        {"handled: keeps running", 1, true, true},
        {"2: stopped, kept", 2, true, false},
        {"3: killed", 3, false, false},
    };
    test::LogicTestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs for each case, since the count of 1 below holds only if the recorder starts empty
        // every time.
        test::RecorderLogic::Register();
        test::RecorderLogic::Replies()[kMsg_Timer] = c.reply;
        GOGameObj* owner = env.MakeObject("Clock", "RecorderLogic");
        GOTimer* t = owner->CreateTimer(9);
        uint32_t h = t->GetHandle();
        t->SetIntervalValue(0.1f);
        t->AddFlags(GOTimer::kFlag_Running);
        owner->UpdateTimers(0.15f);
        EXPECT_EQ(test::RecorderLogic::Count(kMsg_Timer), 1);
        // Looked up by handle instead of using t, because after reply 3 the timer is gone and t
        // would dangle.
        GOTimer* after = GOTimer::FromHandle(h);
        EXPECT_EQ(after != nullptr, c.alive);
        if (after) {
            EXPECT_EQ((after->GetFlags() & GOTimer::kFlag_Running) != 0, c.running);
        }
    }
}

TEST(GOTimer, WithoutLogicATimerRunsButSendsNothing) {
    LogRecorder log({"gameobj"});
    GOGameObj owner(1, kGOType_GameObj);
    GOTimer* t = owner.CreateTimer(4);
    t->SetIntervalValue(0.5f);
    t->AddFlags(GOTimer::kFlag_Running | GOTimer::kFlag_SingleShot);
    owner.UpdateTimers(0.6f);
    EXPECT_EQ(log.Count("fired"), 0);
    EXPECT_NE(GOTimer::FromHandle(t->GetHandle()), nullptr) << "not fired for a logic, so not dropped";
    // The interval is still taken off without a logic to tell: 0.6 - 0.5 leaves 0.1. Only the
    // message and the removal of the single shot are skipped.
    EXPECT_NEAR(t->GetElapsed(), 0.1f, 1e-4f);
}

}  // namespace
