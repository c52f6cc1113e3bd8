// Notifications in the logic sandbox: the six-entry queue, the challenge-tracking and reward
// rules, the busy extension, halving, hot-key pages and refused types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandboxtest::LogicOf;
using sandboxtest::TraceLinesWith;

using sandbox::LogicSandbox;

// The payload is a plain byte copy of the record, since the sandbox sends and queries take bytes.
// The type is one byte, so 13 and 200 can be sent to try the refusal. A requester of 0xFFFFFFFF is
// the default for tests that name no object.
std::vector<uint8_t> Note(uint8_t type, uint32_t value = 0, uint32_t requester = 0xFFFFFFFFu) {
    HUDNotificationParams p;
    p.ucType = type;
    p.uiValue = value;
    p.hRequester = requester;
    std::vector<uint8_t> b(sizeof p);
    std::memcpy(b.data(), &p, sizeof p);
    return b;
}

// Steps until the element shows (Active) or `frames` pass.
void StepUntilActive(LogicSandbox& sb, sandbox::Obj o, int frames) {
    // The query comes before the step, so an element that already shows costs no frame. Running
    // out of frames is not reported here, so callers must check the state themselves afterwards.
    for (int i = 0; i < frames; ++i) {
        // The reply is written into this one-byte buffer. It starts at 0 in each round, so a query
        // that nobody answers reads as not active.
        std::vector<uint8_t> out(1, 0);
        sb.SendQuery(o, kMsg_IsNotificationActive, &out);
        if (out[0] != 0) return;
        sb.Step(0.1f);
    }
}

TEST(HUDNotification, SevenQueuedDuringADisplayLeaveSixWaitingAndDropTheSeventh) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("notify");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj note = sb.Spawn("HUDNotification");
        ASSERT_TRUE(sb.Start());
        HUDNotification* n = LogicOf<HUDNotification>(sb, note);
        ASSERT_NE(n, nullptr);
        // Idle first: with nothing queued the element switches itself off until a push.
        for (int i = 0; i < 3; ++i) sb.Step(0.1f);
        sb.Send(note, kMsg_QueueNotification, Note(0));
        EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(note), nullptr)) << "switched on again by the push";
        StepUntilActive(sb, note, 20);
        ASSERT_EQ(n->CurrentType(), 0u);
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] notification type 0 shown"), 1u);
        // The type 0 entry left the queue when it was shown, so these seven pushes meet an empty
        // one: six fill it and set bFull, and the seventh finds no place. Type 9 may repeat,
        // unlike types 10 and 12, so the count shows the capacity and not a duplicate rule.
        for (int i = 0; i < 7; ++i) sb.Send(note, kMsg_QueueNotification, Note(9));
        EXPECT_EQ(n->Queue().Count(), 6u);
        EXPECT_TRUE(n->Queue().bFull);
        // The sender's record is not stamped.
        std::vector<uint8_t> mine = Note(1);
        sb.Send(note, kMsg_ClearNotifications);
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
        // SendQuery gets a pointer to the payload, so the receiver could write into it. Comparing
        // this copy with the untouched one shows any byte changed on the way through the queue.
        std::vector<uint8_t> sent = mine;
        sb.SendQuery(note, kMsg_QueueNotification, &sent);
        EXPECT_EQ(sent, mine) << "the payload stays as the sender wrote it";
    });
}

TEST(HUDNotification, ChallengeTrackingAndRewardRules) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("notify");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj note = sb.Spawn("HUDNotification");
        ASSERT_TRUE(sb.Start());
        HUDNotification* n = LogicOf<HUDNotification>(sb, note);
        ASSERT_NE(n, nullptr);
        // With the queue standing still, its count after the pushes shows what the rules accepted.
        // The flag is not removed here; it is static state and ends with the child process.
        GameStateManager::AddBusyFlag(kBusyFlag_Loading);  // nothing is taken from the queue meanwhile
        struct Case {
            const char* name;
            std::vector<uint8_t> types;
            uint32_t count;
        };
        // In the first row, 12 throws out the waiting 0, 9 and 1 and stays alone, which gives 1.
        // In the fourth, the 9 between the two 10s breaks the run, so three entries stay.
        const Case cases[] = {
            {"type 12 behind others empties the queue", {0, 9, 1, 12}, 1},
            {"a second type 12 is dropped", {0, 12, 12}, 1},
            {"a consecutive type 10 is dropped", {10, 10}, 1},
            {"type 10 after another type is kept", {10, 9, 10}, 3},
            {"type 13 or more is refused", {13, 200}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sb.Send(note, kMsg_ClearNotifications);
            // The 11 has to go in between two clears: it becomes the last queued type, and the
            // second clear takes it out again so that the count starts at 0. If the last type
            // outlived a clear, the leading 10 of the fourth case would count as following the
            // third case's 10.
            sb.Send(note, kMsg_QueueNotification, Note(11));  // resets the last queued type
            sb.Send(note, kMsg_ClearNotifications);
            for (uint8_t t : c.types) sb.Send(note, kMsg_QueueNotification, Note(t));
            EXPECT_EQ(n->Queue().Count(), c.count);
        }
        // The trace runs on through the whole table. Each refused type is pushed once, so one line
        // for each is the full number.
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] notification type 13 refused"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] notification type 200 refused"), 1u);
    });
}

TEST(HUDNotification, BusyExtendsOnceHalvingHalvesOnceAndHotKeyPages) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("notify");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj note = sb.Spawn("HUDNotification");
        const sandbox::Obj web = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Web"});
        ASSERT_TRUE(sb.Start());
        // The hot key's challenge bars go to this static handle. The echo object named Web stands
        // there, so the trace can show the message arriving.
        GameStateManagerVK3380::shWebOfChallengeObj = sb.Handle(web);
        HUDNotification* n = LogicOf<HUDNotification>(sb, note);
        ASSERT_NE(n, nullptr);
        sb.Send(note, kMsg_QueueNotification, Note(11));
        StepUntilActive(sb, note, 20);
        ASSERT_EQ(n->CurrentType(), 11u);
        // Ten steps of 0.1 s take 4.5 s down to 3.5 s, or to 3.4 s if one more frame was counted
        // during the wait. Both lie within 0.1 of 3.45.
        for (int i = 0; i < 10; ++i) sb.Step(0.1f);
        const float left = n->DisplayTimer();
        EXPECT_NEAR(left, 3.45f, 0.1f) << "about a second of 4.5 s used";
        // The returned value is what RemoveBusyFlag needs to take this flag back, so it must be
        // kept.
        const uint32_t busy = GameStateManager::AddBusyFlag(kBusyFlag_Loading);
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
        EXPECT_GE(n->DisplayTimer(), n->DisplayTime()) << "at least the display time";
        // About 3.45 + 1.5 gives 4.95, which is above the 4.5 s display time, so the sum is the
        // larger value. The timer must hold there over five busy steps: running on would lose 0.5
        // s and a second extension would add 1.5 s, both far outside the tolerance of about one
        // frame.
        EXPECT_NEAR(n->DisplayTimer(), std::max(left + 1.5f, n->DisplayTime()), 0.11f) << "extended once, frozen";
        GameStateManager::RemoveBusyFlag(busy);
        sb.Send(note, kMsg_HalveNotificationTime);
        // Halving sets the timer to half the display time, not to half of what is left: 2.25 s
        // here, where half of 4.95 would be 2.475.
        EXPECT_FLOAT_EQ(n->DisplayTimer(), n->DisplayTime() * 0.5f);
        sb.Step(0.1f);
        sb.Send(note, kMsg_HalveNotificationTime);
        // One step after the first halving the timer is at 2.15 s. A second halving that took
        // effect would put it back to 2.25, so the lower value shows that the message was ignored.
        EXPECT_NEAR(n->DisplayTimer(), n->DisplayTime() * 0.5f - 0.1f, 1e-4f) << "halved only once";
        // The hot key on type 11: the challenge bars, then pause page 3.
        sb.AnswerValue("APIInput.IsInputDown", sandbox::Value::Int(1));
        sb.Step(0.1f);
        EXPECT_EQ(TraceLinesWith(sb, "kMsg_InitChallengeBars -> Web"), 1u);
        EXPECT_EQ(HUDNotification::HotKeyPage(11), 3u);
        EXPECT_EQ(HUDNotification::HotKeyPage(2), 0xFFFFFFFFu) << "type 2 opens no page";
        EXPECT_EQ(HUDNotification::HotKeyPage(9), 1u);
        // Page 0 is a real page, which is why "no page" is 0xFFFFFFFF and callers must not test
        // for zero.
        EXPECT_EQ(HUDNotification::HotKeyPage(0), 0u);
        EXPECT_EQ(HUDNotification::HotKeyPage(13), 0xFFFFFFFFu);
        // Runs out, slides out and hides.
        sb.AnswerValue("APIInput.IsInputDown", sandbox::Value::Int(0));
        // The timer stood near 2.15 s before the hot-key step, so four seconds cover the rest of
        // the display and the slide out.
        for (int i = 0; i < 40; ++i) sb.Step(0.1f);
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] notification type 11 hidden"), 1u);
        EXPECT_EQ(n->CurrentType(), HUDNotificationParams::kNone);
    });
}

TEST(HUDNotificationBonus, RewardIdentifiersPastTheTableUseTheFirstRecord) {
    // Different names in records 0 and 174 make the result tell which record was read. 174 is the
    // last valid identifier; 175 and 0xFFFFFFFF fall back to record 0 instead of reading past the
    // table.
    ChallengeManager::smChallengeRewardDesc[0].hName = 0x1234u;
    ChallengeManager::smChallengeRewardDesc[174].hName = 0x5678u;
    EXPECT_EQ(HUDNotificationBonus::RewardName(174), 0x5678u);
    EXPECT_EQ(HUDNotificationBonus::RewardName(175), 0x1234u);
    EXPECT_EQ(HUDNotificationBonus::RewardName(0xFFFFFFFFu), 0x1234u);
}

TEST(HUDNotificationBonus, ACutOffRewardIsQueuedAgain) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("notify");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj bonus = sb.Spawn("HUDNotificationBonus");
        ASSERT_TRUE(sb.Start());
        HUDNotificationBonus* b = LogicOf<HUDNotificationBonus>(sb, bonus);
        ASSERT_NE(b, nullptr);
        sb.Send(bonus, kMsg_QueueNotification, Note(3, 7));
        for (int i = 0; i < 8; ++i) sb.Step(0.1f);
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] bonus notification type 3 shown"), 1u);
        EXPECT_EQ(b->Queue().Count(), 0u);
        sb.Step(0.1f);
        // Nine steps of 0.1 s have passed since the push, so the reward has shown for at most 0.9
        // s. That is inside the 1.5 s limit, and the block puts it back into the queue instead of
        // losing it.
        sb.Send(bonus, kMsg_BlockNotifications, {1});
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_EQ(b->Queue().Count(), 1u) << "cut off within its first 1.5 s";
        EXPECT_EQ(b->Queue().Head().ucType, 3u);
        sb.Send(bonus, kMsg_QueueNotification, Note(11));
        EXPECT_EQ(b->Queue().Count(), 1u) << "type 11 has no bonus entry";
    });
}

}  // namespace
