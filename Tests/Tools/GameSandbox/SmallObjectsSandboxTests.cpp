// Small framework objects in the logic sandbox: the logger and the soak test, the objects that
// remove themselves, the extern timer, the parallax controller, the redirection objects and
// the HOME Menu notice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/Misc/DebugObjects.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/WiiNoHomeMenuHUD.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Misc/ExternTimer.h"
#include "GameAssets/GameLogic/Main/Misc/Logger.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/CameraTestParams.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// The cast is unchecked: the caller must name the class that was really spawned under `o`, or it
// gets a pointer of the wrong type. Null comes back when the handle finds no object, or the object
// has no logic instance, so the tests assert on the pointer before using it.
template <class T>
T* SoLogicOf(LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(o), nullptr, nullptr, kGOType_Any);
    return obj != nullptr && obj->GetLogicInstance() != nullptr ? static_cast<T*>(obj->GetLogicInstance()->GetLogicObj())
                                                                 : nullptr;
}

// Searches the trace from the start of the run, not just since the last step. Counts taken later
// in a test therefore include earlier lines: an expected size of 1 after a second message means
// that message added nothing. The lines are copied, so a result stays valid while the sandbox
// steps on.
std::vector<std::string> SoLines(const LogicSandbox& sb, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// Copies the raw memory of `v`, so `T` must be trivially copyable. A pointer member travels as a
// bare address: what it points to has to stay alive until the message is delivered.
template <class T>
std::vector<uint8_t> SoBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

bool SoKilled(LogicSandbox& sb, sandbox::Obj o) { return gpAPIGameObj->IsKilled(sb.Handle(o), nullptr); }

// The logger's table, init count and handle are statics, so each exact number below counts on a
// process in which nothing else has registered channels.
TEST(Logger, RegistrationLeavesTwoChannelsEnabledAndReportsEachChange) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("logger");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj logger = sb.Spawn("Logger");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        struct Case {
            const char* name;
            uint32_t id;
            uint8_t flags;
        };
        // Flags are compared whole, not bit by bit, so a row also fails on an extra bit.
        // CutsceneManager at 0 must have no flag left at all.
        const Case cases[] = {{"Unspecified", 0, 2}, {"Logger", 1, 2}, {"AudioManager.txt", 5, 8},
                              {"PlayedSEVO.txt", 34, 4}, {"DebugCommandSelector", 8, 1}, {"CutsceneManager", 2, 0},
                              {"personal channel", 60, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Logger::smLoggerInfo[c.id].ucFlags, c.flags);
            EXPECT_EQ(Logger::smLoggerInfo[c.id].uiId, c.id);
        }
        // 73 entries take the ids 0 to 72, which makes 73, used at the end, the first id out of
        // range.
        EXPECT_EQ(Logger::smuiLoggingInfoInitCount, 73u);
        EXPECT_EQ(Logger::smuiLoggerHandle, sb.Handle(logger));
        const std::vector<std::string> off = SoLines(sb, "Disabling logging id with name : ");
        // Asserted rather than expected because `off[0]` is read next. That first line must name
        // CutsceneManager, so the order of the reports matters as well as their number.
        ASSERT_EQ(off.size(), 29u) << sb.TraceText();
        EXPECT_NE(off[0].find("CutsceneManager"), std::string::npos);
        EXPECT_EQ(SoLines(sb, "[game] Enabling logging id with name : Unspecified").size(), 1u);
        // Enabling twice reports once.
        const size_t before = SoLines(sb, "Enabling logging id with name : GameStateManager").size();
        // Id 3 is the GameStateManager channel counted on both sides of these calls. The first
        // call sets the bit and reports it; the second finds it set and stays silent, so the count
        // grows by 1, not 2.
        Logger::AddLoggerFlag(LoggerId_e(3), Logger::kBit_Enabled);
        Logger::AddLoggerFlag(LoggerId_e(3), Logger::kBit_Enabled);
        EXPECT_EQ(SoLines(sb, "Enabling logging id with name : GameStateManager").size(), before + 1);
        // Ids out of range change nothing.
        Logger::AddLoggerFlag(LoggerId_e(73), Logger::kBit_Enabled);
        Logger::RemoveLoggerFlag(LoggerId_e(500), Logger::kBit_Enabled);
    });
}

TEST(StressTester, ClockCountsUnscaledTimeAndOnlyItsOwnLevelArmsTheCountdown) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("stress");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj stress = sb.Spawn("StressTester");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        StressTester* st = SoLogicOf<StressTester>(sb, stress);
        ASSERT_NE(st, nullptr);
        // Filled with 0xEE so that the 0 read below must have been written by the object. The
        // query returns 0 even though it fills the buffer, so the answer has to be read from the
        // buffer and not from the return value.
        std::vector<uint8_t> active(1, 0xEE);
        EXPECT_EQ(sb.SendQuery(stress, kMsg_IsActiveQuery, &active), 0) << "answered, not handled";
        EXPECT_EQ(active[0], 0u);
        EXPECT_EQ(sb.Send(stress, kMsg_Activate), 1);
        EXPECT_EQ(StressTester::smLevelList[0].uiSection, 3u);
        EXPECT_EQ(StressTester::smLevelList[1].uiGroup, 1u);
        EXPECT_EQ(StressTester::smLevelList[170].uiSection, 134u);
        EXPECT_EQ(StressTester::smLevelList[170].uiIndex, 178u);
        // This step already counts for the clock: with the 649 in the loop it makes 650 steps of
        // 0.1 s, or 65.0 s. The single step after the loop brings it to 65.1 s, so the refresh due
        // at 65 s has happened even if the float sum falls a little short. 65 s reads as
        // "00.01.05".
        sb.Step(0.1f);
        active[0] = 0xEE;
        sb.SendQuery(stress, kMsg_IsActiveQuery, &active);
        EXPECT_EQ(active[0], 1u);
        // The foreign level goes first, while the tester is still unarmed; after level 90 has
        // armed it, ignoring 91 could no longer be told apart.
        const uint32_t other = 91;
        sb.Send(stress, kMsg_LevelActivated, SoBytes(other));
        EXPECT_FALSE(st->IsArmed()) << "level 91 is not the entry's level";
        for (int i = 0; i < 649; ++i) sb.Step(0.1f);
        // The timer of 5 s last refreshed the text at 65 s.
        sb.Step(0.1f);
        EXPECT_STREQ(st->ClockText(), "00.01.05");
        const uint32_t mine = 90;
        sb.Send(stress, kMsg_LevelActivated, SoBytes(mine));
        EXPECT_TRUE(st->IsArmed());
        EXPECT_GE(st->Countdown(), 10.0f);
        EXPECT_LE(st->Countdown(), 30.0f);
    });
}

TEST(SelfRemovingObjects, KilledAtConstructionAndNeverUpdated) {
    for (const char* cls : {"ProfileControl", "DataMining", "DSParallaxControler", "QuitGameManager"}) {
        SCOPED_TRACE(cls);
        test::RunInChildProcess([cls] {
            testsupport::TestTempDir dir("selfkill");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj o = sb.Spawn(cls);
            ASSERT_TRUE(sb.Start());
            // Tells an object that was made and then removed itself from a class name the factory
            // does not know, which would leave no object to be killed.
            EXPECT_NE(sb.Handle(o), kInvalidGameObjHandle) << "the factory gave an object";
            sb.Step();
            sb.Step();
            EXPECT_TRUE(SoKilled(sb, o));
            // The object under test is the only one spawned, so a plain search for "state " is
            // enough: a single state change would show that it had been run before its removal.
            EXPECT_TRUE(SoLines(sb, "state ").empty()) << sb.TraceText();
        });
    }
}

// Leaves the payload fields at their defaults; a test that needs a payload sets them afterwards.
// Of the flag values used below, 12 goes with a single post and 1 with repeated direct sends.
ExternTimerSetupData SoTimerSetup(uint32_t flags, uint32_t message, float delay, uint32_t target) {
    ExternTimerSetupData s;
    s.uiFlags = flags;
    s.uiMessage = message;
    s.fDelay = delay;
    s.hTarget = target;
    return s;
}

TEST(ExternTimer, PostsOnceAfterItsDelayThenRemovesItself) {
    struct Case {
        const char* name;
        bool respawn;      // kMsg_RespawnReset before the delay
        bool killTarget;   // the target is gone before the delay
        uint32_t deliveries;
    };
    // The timer must be gone at the end of each row, including the two in which nothing is
    // delivered.
    const Case cases[] = {{"posts once", false, false, 1}, {"respawn before", true, false, 0}, {"dead target", false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("timer");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj timer = sb.Spawn("ExternTimer", {}, {.package = 2, .name = "Timer"});
            const sandbox::Obj target = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Target"});
            ASSERT_TRUE(sb.Start());
            sb.Step(0.1f);
            sb.Send(timer, kMsg_ExternTimerSetup, SoBytes(SoTimerSetup(12, kMsg_LaserStopHitFX, 0.3f, sb.Handle(target))));
            EXPECT_EQ(gpAPIGameObj->GetGroupMask(sb.Handle(timer), nullptr) & ExternTimer::kRespawnGroupMask,
                      ExternTimer::kRespawnGroupMask);
            // Both disturbances come before the first step after the set-up, so none of the 0.3 s
            // delay has run yet.
            if (c.respawn) sb.Send(timer, kMsg_RespawnReset);
            if (c.killTarget) gpAPIGameObj->Kill(sb.Handle(target), nullptr);
            // Ten steps make 1 s, over three times the delay, so a timer that wrongly repeated
            // would deliver more than once here.
            for (int i = 0; i < 10; ++i) sb.Step(0.1f);
            const std::vector<std::string> posts = SoLines(sb, "post ");
            uint32_t delivered = 0;
            for (const std::string& l : posts) delivered += l.find("kMsg_LaserStopHitFX -> Target") != std::string::npos ? 1u : 0u;
            EXPECT_EQ(delivered, c.deliveries) << sb.TraceText();
            EXPECT_TRUE(SoKilled(sb, timer));
        });
    }
}

TEST(ExternTimer, RepeatsUntilKilledAndKeepsAPayloadOfItsOwn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timer");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj timer = sb.Spawn("ExternTimer", {}, {.package = 2, .name = "Timer"});
        const sandbox::Obj target = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Target"});
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        // A work-buffer block as the sender made it: type 0, whole size 12, then 4 bytes.
        uint8_t sender[12] = {0, 0, 0, 0, 12, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
        // The timer is given the address after the 8 header bytes and finds the block's size in
        // front of it. A plain array without that header would not do as a payload.
        uint8_t* block = sender + 8;
        ExternTimerSetupData setup = SoTimerSetup(1, 0x12345678u, 0.25f, sb.Handle(target));
        setup.pPayload = block;
        setup.uiPayloadSize = 64;  // more than the block holds: cut to the block
        std::vector<uint8_t> sent = SoBytes(setup);
        sb.SendQuery(timer, kMsg_ExternTimerSetup, &sent);
        ExternTimer* t = SoLogicOf<ExternTimer>(sb, timer);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->GetPayload(), nullptr);
        EXPECT_NE(t->GetPayload(), static_cast<const void*>(block)) << "a block of its own";
        // The whole size 12 less the 8 header bytes leaves 4, so the 64 asked for is cut to 4.
        EXPECT_EQ(t->GetPayloadSize(), 4u);
        block[0] = 0;  // the sender's block is the sender's
        EXPECT_EQ(static_cast<const uint8_t*>(t->GetPayload())[0], 0x11u);
        // Eleven steps make 1.1 s, with firings due at 0.25, 0.5, 0.75 and 1.0 s. Four sends also
        // show that the time left over is carried on: a timer restarted from zero would fire on
        // every third step, at 0.3, 0.6 and 0.9 s, and send just three. The eleventh step leaves
        // room for rounding at 1.0 s.
        for (int i = 0; i < 11; ++i) sb.Step(0.1f);
        EXPECT_EQ(SoLines(sb, "send 0x12345678 -> Target").size(), 4u) << sb.TraceText();
        EXPECT_FALSE(SoKilled(sb, timer));
    });
}

TEST(DSParallaxControler, AppliesTheSettingsInRangeOnly) {
    struct Case {
        const char* name;
        float limit;
        bool applied;
    };
    const Case cases[] = {{"0.6 applied", 0.6f, true}, {"-1 ignored", -1.0f, false}, {"10.5 ignored", 10.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("parallax");
            LogicSandbox sb(dir.Path());
            // Read before the spawn, because a refused setting must leave this static at whatever
            // value it had.
            const float before = CameraManager::smfBaseParallaxLimit;
            // Offset 12 holds the limit and 16 the base plane. The plane is the same valid 0.2 in
            // each row, so the limit alone decides whether the settings are applied.
            const sandbox::Obj o = sb.Spawn("DSParallaxControler", camtest::Params({{12, c.limit}, {16, 0.2f}}));
            ASSERT_TRUE(sb.Start());
            sb.Step();
            EXPECT_EQ(sb.Calls("API3DS.Set3DSParallax").size(), c.applied ? 1u : 0u);
            EXPECT_FLOAT_EQ(CameraManager::smfBaseParallaxLimit, c.applied ? c.limit : before);
            if (c.applied) EXPECT_FLOAT_EQ(CameraManager::smfBaseParallaxBasePlane, 0.2f);
            sb.Step();
            EXPECT_TRUE(SoKilled(sb, o));
        });
    }
}

TEST(RedirectionObj, ForwardsToTheFirstLiveTargetAndReturnsItsAnswer) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("redirect");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj first = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "First"});
        const sandbox::Obj second = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Second"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Targets by name CRC: the sandbox names objects by their CRC.
        const uint32_t crc1 = gpAPIGameObj->GetGameObjCRC(sb.Handle(first), nullptr);
        const uint32_t crc2 = gpAPIGameObj->GetGameObjCRC(sb.Handle(second), nullptr);
        // Spawned after the start because its parameters need the CRCs of the two targets, which
        // are asked for by handle. Target 0 is already resolved to a handle without a further
        // step.
        const sandbox::Obj redirect =
            sb.Spawn("RedirectionObj", camtest::Params({}, {{12, crc1}, {16, crc2}, {20, 0xFFFFFFFFu}}), {.package = 4, .name = "Redirect"});
        RedirectionObj* r = SoLogicOf<RedirectionObj>(sb, redirect);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetTarget(0), sb.Handle(first));
        gpAPIGameObj->Kill(sb.Handle(first), nullptr);
        sb.Step();
        // The message does not reach the target under its own number: it is passed on inside
        // kMsg_ForwardAnimEvent, which is why the trace is searched for that name. The 1 returned
        // is what the second target answered.
        EXPECT_EQ(sb.Send(redirect, 0x01020304u), 1) << "the second target's answer";
        EXPECT_EQ(SoLines(sb, "send kMsg_ForwardAnimEvent -> Second").size(), 1u) << sb.TraceText();
        EXPECT_TRUE(SoLines(sb, "send kMsg_ForwardAnimEvent -> First").empty());
        gpAPIGameObj->Kill(sb.Handle(second), nullptr);
        sb.Step();
        EXPECT_EQ(sb.Send(redirect, 0x01020304u), 0) << "no target: a plain logic object";
        const uint32_t none = kInvalidGameObjHandle;
        // Clearing the target with the invalid handle still counts as handled, unlike the message
        // above, which found nobody to answer it.
        EXPECT_EQ(sb.Send(redirect, kMsg_SetRedirectionTarget, SoBytes(none)), 1);
    });
}

TEST(VKCloneRedirectionObj, TrailEventEnablesTrailsAndDisablesThemAfterTheDelay) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("clone");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj clone = sb.Spawn("VKCloneRedirectionObj", {}, {.package = 2, .name = "Clone"});
        // Four trails exist but the record lists two, so the counts of 2 below also show that
        // unlisted trails are left alone.
        sb.AnswerValue("API3dObj.MotionTrailGetCount", sandbox::Value::Int(4));
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        VKCloneRedirectionObj* c = SoLogicOf<VKCloneRedirectionObj>(sb, clone);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(gpAPIGameObj->GetGroupMask(sb.Handle(clone), nullptr) & 0x40u, 0x40u);
        // Record: 12 header bytes, pause 0, disable 0.5, then a list of the trail numbers 1 and
        // 3 (offset 4 to its table, count 2; elements of 16 bytes whose first word is the
        // table's stride, the number at byte 12).
        const float pause = 0.0f, disable = 0.5f;
        const uint16_t offset = 4, count = 2;
        const uint32_t stride = 16, t1 = 1, t3 = 3;
        // The list head is at byte 20 and its offset of 4 leads to byte 24, where the table
        // starts. Two elements of 16 bytes follow, 56 bytes in all, with the trail numbers at
        // bytes 36 and 52.
        std::vector<uint8_t> r2(24 + 32, 0);
        std::memcpy(&r2[12], &pause, 4);
        std::memcpy(&r2[16], &disable, 4);
        std::memcpy(&r2[20], &offset, 2);
        std::memcpy(&r2[22], &count, 2);
        std::memcpy(&r2[24], &stride, 4);
        std::memcpy(&r2[24 + 12], &t1, 4);
        std::memcpy(&r2[24 + 16 + 12], &t3, 4);
        EXPECT_EQ(c->HandleTrailRecord(r2.data(), uint32_t(r2.size())), 1u);
        EXPECT_EQ(sb.Calls("API3dObj.MotionTrailSetPause").size(), 2u) << "unpaused when enabled";
        // Seven steps make 0.7 s, past the 0.5 s disable delay. An empty mask then means that no
        // trail is still waiting to be disabled.
        for (int i = 0; i < 7; ++i) sb.Step(0.1f);
        EXPECT_EQ(c->DisableMask(), 0u);
        // The commas on both sides tie the match to the `on` argument. "1,null,1,0", which enables
        // trail 0, ends in ",0" without a second comma and so is not taken for a disable.
        size_t disabled = 0, paused = 0;
        // Arguments: object, query, on, trail.
        for (const sandbox::Call& call : sb.Calls("API3dObj.MotionTrailSetEnable")) disabled += call.args.find(",0,") != std::string::npos ? 1u : 0u;
        for (const sandbox::Call& call : sb.Calls("API3dObj.MotionTrailSetPause")) paused += call.args.find(",1,") != std::string::npos ? 1u : 0u;
        EXPECT_EQ(disabled, 2u) << sb.TraceText();
        EXPECT_EQ(paused, 0u) << "pause delay 0 pauses nothing";
        std::vector<std::string> args;
        for (const sandbox::Call& call : sb.Calls("API3dObj.MotionTrailSetEnable")) args.push_back(call.args);
        // Two enables followed by two disables, in call order, so index 3 is the disabling of the
        // second listed trail.
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0], "1,null,1,0") << "trail 1 is trail 0";
        EXPECT_EQ(args[1], "1,null,1,2") << "trail 3 is trail 2";
        EXPECT_EQ(args[3], "1,null,0,2");
        const uint32_t other = 1;
        EXPECT_EQ(sb.Send(clone, kMsg_CostumeChanged, SoBytes(other)), 1) << "the other universe: answered, nothing done";
    });
}

TEST(WiiNoHomeMenuHUD, FadesInHoldsAndFadesOutHoldingBusyUntilTheRelease) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("home");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj notice = sb.Spawn("WiiNoHomeMenuHUD", {}, {.package = 2, .name = "0x7EE84035"});
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        WiiNoHomeMenuHUD* n = SoLogicOf<WiiNoHomeMenuHUD>(sb, notice);
        ASSERT_NE(n, nullptr);
        const uint32_t show = 1, hide = 0;
        EXPECT_EQ(sb.Send(notice, kMsg_HUDAppear, SoBytes(show)), 1);
        EXPECT_TRUE(n->HoldsBusyFlag());
        // The object's own note and the global count are both checked. The count matters again at
        // the end: had one of the repeated shows raised it a second time, a single release would
        // not bring it back to 0.
        EXPECT_TRUE(GameStateManager::GetBusyFlagCount(kBusyFlag_HomeMenuNotice) != 0);
        sb.Step(0.1f);
        sb.Send(notice, kMsg_HUDAppear, SoBytes(show));  // a second press while fading in
        sb.Send(notice, kMsg_HUDAppear, SoBytes(hide));  // a hide during the fade-in
        EXPECT_TRUE(n->IsFadingIn());
        EXPECT_EQ(SoLines(sb, "[gamehud] home notice in").size(), 1u);
        // With the step before the two ignored messages this gives the fade-in 0.7 s. The notice
        // must then be active, which also shows that the early hide was dropped and not kept for
        // later.
        for (int i = 0; i < 6; ++i) sb.Step(0.1f);
        EXPECT_EQ(n->GetCurrentState(), uint32_t(WiiNoHomeMenuHUD::kActive));
        sb.Send(notice, kMsg_HUDAppear, SoBytes(show));  // a press while shown
        EXPECT_EQ(SoLines(sb, "[gamehud] home notice in").size(), 1u);
        sb.Send(notice, kMsg_HUDAppear, SoBytes(hide));  // hide while shown: fades out at once
        for (int i = 0; i < 7; ++i) sb.Step(0.1f);
        EXPECT_EQ(SoLines(sb, "[gamehud] home notice out").size(), 1u) << sb.TraceText();
        // The fade-out line comes before the release. These extra steps let the notice leave its
        // last state, after which the busy flag is given back and no state is left.
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_FALSE(n->HoldsBusyFlag());
        EXPECT_FALSE(GameStateManager::GetBusyFlagCount(kBusyFlag_HomeMenuNotice) != 0);
        EXPECT_EQ(n->GetCurrentState(), uint32_t(WiiNoHomeMenuHUD::kNoState));
    });
}

}  // namespace
