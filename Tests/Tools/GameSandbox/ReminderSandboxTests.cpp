// The reminder manager in the logic sandbox: its counts, prompts and messages driven through the
// messages other systems send it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/VitalsLinks.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ReminderManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// One scripted action of a case. The kind decides which fields count: a send uses the message, id
// and repeat count, a step uses only the seconds, and a respawn uses none of them.
struct Op {
    enum Kind { kSend, kStep, kRespawn } eKind;
    uint32_t uiMessage = 0;
    uint8_t ucId = 0;
    float fSeconds = 0.0f;
    uint32_t uiTimes = 1;
};
Op Msg(uint32_t message, uint8_t id, uint32_t times = 1) { return {Op::kSend, message, id, 0.0f, times}; }
Op Wait(float seconds) { return {Op::kStep, 0, 0, seconds, 1}; }
Op Respawn() { return {Op::kRespawn, 0, 0, 0.0f, 1}; }

// Steps of 0.1 s.
void StepFor(LogicSandbox& sb, float seconds) {
    // The 0.001 slack absorbs rounding in the summed float, which could otherwise add a step. For
    // 0.2 s the loop runs at t = 0 and 0.1 and then stops, giving two steps.
    for (float t = 0.0f; t < seconds - 0.001f; t += 0.1f) sb.Step(0.1f);
}

// Asks the manager for a reminder's record by message. The payload carries a pointer to the local
// result, so the manager has to fill it in before Send returns; no step is run in between.
ReminderData GetData(LogicSandbox& sb, sandbox::Obj mgr, uint8_t id) {
    ReminderData out;
    // A marker that no case expects as a count, so a request that goes unanswered fails the
    // comparison instead of passing as 0.
    out.ucCount = 0xEE;
    ReminderGetData get;
    get.ucId = id;
    get.pOut = &out;
    std::vector<uint8_t> bytes(sizeof get);
    std::memcpy(bytes.data(), &get, sizeof get);
    sb.Send(mgr, kMsg_ReminderGetData, bytes);
    return out;
}

TEST(ReminderManager, CountsPromptsAndMessages) {
    struct Case {
        const char* szName;
        std::vector<Op> ops;
        // The reminder whose record is read at the end; it need not be the one the messages named,
        // as in the case of the ignored ids, which reads 16.
        uint8_t ucId;
        uint8_t ucCount;
        uint8_t ucArmed;
        // The id of the prompt on show after the last action, or kNone.
        uint8_t ucShown;
    };
    const uint8_t kNone = ReminderManager::kReminder_None;
    // Start counts matter here: reminder 10 begins at 5, so four spaced counts give 9 and show
    // nothing, while the fifth gives 10 and shows it. Counts closer than the interval are dropped,
    // hence the waits of 1.1 s between them. A prompt that has run its 4 s resets its count to 0,
    // which is why longer waits expect 0. Arming adds up but stops at 255, even after 300
    // messages.
    const Case cases[] = {
        {"13 shows after the first count", {Msg(kMsg_ReminderCount, 13), Wait(0.2f)}, 13, 1, 1, 13},
        {"two counts within 1 s count once", {Msg(kMsg_ReminderCount, 16), Wait(0.5f), Msg(kMsg_ReminderCount, 16)}, 16, 1, 1, kNone},
        {"a count after the interval counts", {Msg(kMsg_ReminderCount, 16), Wait(1.2f), Msg(kMsg_ReminderCount, 16)}, 16, 2, 1, kNone},
        {"after 4 s shown the count is 0 again", {Msg(kMsg_ReminderCount, 13), Wait(4.5f)}, 13, 0, 1, kNone},
        {"15 counts once a level", {Msg(kMsg_ReminderCount, 15), Wait(5.0f), Msg(kMsg_ReminderCount, 15), Wait(0.2f)}, 15, 0, 1, kNone},
        {"15 counts again after a respawn",
         {Msg(kMsg_ReminderCount, 15), Wait(5.0f), Respawn(), Msg(kMsg_ReminderCount, 15), Wait(0.2f)}, 15, 1, 1, 15},
        {"10 starts at 5: four more do not show it",
         {Msg(kMsg_ReminderCount, 10), Wait(1.1f), Msg(kMsg_ReminderCount, 10), Wait(1.1f), Msg(kMsg_ReminderCount, 10), Wait(1.1f),
          Msg(kMsg_ReminderCount, 10), Wait(0.2f)},
         10, 9, 1, kNone},
        {"10 shows after five more",
         {Msg(kMsg_ReminderCount, 10), Wait(1.1f), Msg(kMsg_ReminderCount, 10), Wait(1.1f), Msg(kMsg_ReminderCount, 10), Wait(1.1f),
          Msg(kMsg_ReminderCount, 10), Wait(1.1f), Msg(kMsg_ReminderCount, 10), Wait(0.2f)},
         10, 10, 1, 10},
        {"a respawn hides the prompt and restores the start count", {Msg(kMsg_ReminderCount, 12), Wait(0.2f), Respawn()}, 12, 4, 1, kNone},
        {"dismiss while none is shown does nothing", {Msg(kMsg_ReminderDismiss, 13), Wait(0.2f)}, 13, 0, 1, kNone},
        {"dismiss hides the shown one at the next update",
         {Msg(kMsg_ReminderCount, 13), Wait(0.2f), Msg(kMsg_ReminderDismiss, 13), Wait(0.1f)}, 13, 0, 1, kNone},
        {"clear count", {Msg(kMsg_ReminderCount, 16), Msg(kMsg_ReminderClearCount, 16)}, 16, 0, 1, kNone},
        {"disarm at 0 stays 0", {Msg(kMsg_ReminderDisarm, 0)}, 0, 0, 0, kNone},
        {"disarmed: due but not shown", {Msg(kMsg_ReminderDisarm, 13), Msg(kMsg_ReminderCount, 13), Wait(0.2f)}, 13, 1, 0, kNone},
        {"arming 0 lets it show at 3", {Msg(kMsg_ReminderArm, 0), Msg(kMsg_ReminderCount, 0), Wait(1.1f), Msg(kMsg_ReminderCount, 0),
          Wait(1.1f), Msg(kMsg_ReminderCount, 0), Wait(0.2f)}, 0, 3, 1, 0},
        {"arm at 255 stays 255", {Msg(kMsg_ReminderArm, 3, 300)}, 3, 0, 255, kNone},
        {"ids 17 and 18 are ignored", {Msg(kMsg_ReminderCount, 17), Msg(kMsg_ReminderCount, 18), Msg(kMsg_ReminderArm, 200)}, 16, 0, 1, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // The manager keeps its handle in a static, so each case gets its own process and starts
        // without state left by the one before.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("reminders");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj mgr = sb.Spawn("ReminderManager");
            ASSERT_TRUE(sb.Start());
            // Lets the manager run one update before the first scripted message reaches it.
            ASSERT_TRUE(sb.Step(0.1f));
            ReminderManager* m = sandboxtest::LogicOf<ReminderManager>(sb, mgr);
            ASSERT_NE(m, nullptr);
            for (const Op& op : c.ops) {
                if (op.eKind == Op::kStep) StepFor(sb, op.fSeconds);
                if (op.eKind == Op::kRespawn) sb.Send(mgr, kMsg_LevelRespawned);
                // Repeats go out back to back with no step between them, so no game time passes
                // during the 300 arm messages.
                for (uint32_t i = 0; op.eKind == Op::kSend && i < op.uiTimes; ++i) sb.Send(mgr, op.uiMessage, {op.ucId});
            }
            // No step is added before reading, so the outcome depends on the waits in the script.
            // A respawn must therefore hide the prompt at once, while a dismiss is followed by a
            // wait because it takes effect at the next update.
            const ReminderData r = GetData(sb, mgr, c.ucId);
            EXPECT_EQ(r.ucCount, c.ucCount);
            EXPECT_EQ(r.ucArmed, c.ucArmed);
            EXPECT_EQ(m->GetShown(), c.ucShown);
        });
    }
}

TEST(ReminderManager, OneManagerTheHealthLinkAndOutOfTableIds) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("reminder-one");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj first = sb.Spawn("ReminderManager", {}, {});
        // Both managers exist before the start, so the second finds the first one in place and has
        // to give way.
        sb.Spawn("ReminderManager", {}, {.name = "Second"});
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "a second reminder manager removes itself"), 1u);
        EXPECT_NE(ReminderManager::smhMyHandle, kInvalidGameObjHandle);
        // The health code posts through this link, so it has to hold the surviving manager's
        // handle before the post below.
        EXPECT_EQ(VitalsLinks::smhReminderManager, ReminderManager::smhMyHandle);
        // The health manager's post arrives and counts.
        VitalsLinks::PostReminder(ReminderManager::kReminder_LowHealth);
        sb.Step(0.1f);
        sb.Step(0.1f);
        // The low health reminder is id 13, which shows at its first count, so this single post
        // yields both the count line and the show line.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "reminder 13 count 1"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "show 13"), 1u);
        // An id past the end of the table is reported in the trace during the send itself; no step
        // is needed before looking for the line.
        sb.Send(first, kMsg_ReminderCount, {18});
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "id 18 ignored"), 1u);
        // The record as the table sets it.
        const ReminderData r = GetData(sb, first, 5);
        EXPECT_EQ(r.uiTextCRC, 0xF92DE2C3u);
        EXPECT_FLOAT_EQ(r.fDelay, 10.0f);
        EXPECT_EQ(r.eRule, ReminderData::kRule_WebJump);
        const ReminderData o = GetData(sb, first, 15);
        // An interval this long cannot run out during play, which is how reminder 15 comes to
        // count once a level: only a respawn lets it count again.
        EXPECT_FLOAT_EQ(o.fCountInterval, 3.0e37f);
        EXPECT_FLOAT_EQ(o.fDisplayTime, 4.0f);
    });
}

}  // namespace
