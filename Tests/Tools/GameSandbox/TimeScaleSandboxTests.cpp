// The time-scale manager in the logic sandbox: the curve of one request, the list's capacity and
// priority rules, the pitch slew and the clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Reads the manager's static handle when called, so the tests build requests only after Start().
// By default there is no listener to notify and no flag is set.
TimeScaleRequestData TsRequest(uint32_t id, float scale, int32_t priority, float in, float hold, float out,
                             uint32_t notify = 0xFFFFFFFFu, uint32_t flags = 0) {
    TimeScaleRequestData r{};
    r.hIdentifier = id;
    r.hManager = TimeScaleManager::smhTimeScaleManager;
    r.fScale = scale;
    r.iPriority = priority;
    r.fBlendIn = in;
    r.fHold = hold;
    r.fBlendOut = out;
    r.uiFlags = flags;
    r.hNotify = notify;
    r.fHeroScale = 1.0f;
    r.ucSenderTag = 3;
    return r;
}

// Copies the object's memory as it lies, padding included, so T must be trivially copyable. The
// vector owns the copy, which lets callers pass a temporary record.
template <class T>
std::vector<uint8_t> RecordBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Counts matching lines, not matches: a line that holds the text twice still adds 1.
uint32_t LinesWith(const LogicSandbox& sb, const std::string& part) {
    uint32_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
    return n;
}

TEST(TimeScaleManager, OneRequestBlendsInHoldsStepsBackAndEndsWithANotice) {
    // The manager's request list and handle are static, so each test runs in its own process and
    // starts without requests left by another.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timescale");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("TimeScaleManager");
        const sandbox::Obj listener = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Listener"});
        ASSERT_TRUE(sb.Start());
        ASSERT_EQ(TimeScaleManager::smhTimeScaleManager, sb.Handle(manager));
        // The request lasts 0.1 + 1.0 + 0.5 = 1.6 s. The echo object's handle goes in as the one
        // to notify, so the end notice shows up in the trace.
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(3, 0.2f, 5, 0.1f, 1.0f, 0.5f, sb.Handle(listener))));
        // Real frame time 0.025 s; the scale of a frame is taken before the request ages.
        std::vector<float> scales;
        // 80 frames of 0.025 s make 2.0 s, enough to run past the 1.6 s and see the request
        // removed.
        for (int i = 0; i < 80; ++i) {
            sb.Step(0.025f);
            scales.push_back(sb.World().TimeScale());
        }
        struct Case {
            const char* name;
            int frame;  // index into scales
            float scale;
        };
        // Frame i sees an elapsed time of i x 0.025 s. Frame 1 is a quarter into the 0.1 s
        // blend-in: 1 - 0.8 x 0.25 = 0.8. The hold ends at 1.1 s, nominally frame 44, where
        // rounding in the summed times could fall either way, so 45 is checked instead. Frame 50
        // is 0.15 s into the blend-out and already at 1.0; a linear ramp from 0.2 would still be
        // at 0.44.
        const Case cases[] = {
            {"start", 0, 1.0f},          {"a quarter in", 1, 0.8f},   {"half in", 2, 0.6f},
            {"three quarters in", 3, 0.4f}, {"held", 4, 0.2f},        {"still held", 42, 0.2f},
            {"the step back at the end of the hold (summed frame times)", 45, 1.0f},    {"blend-out", 50, 1.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_NEAR(scales[size_t(c.frame)], c.scale, 1e-3f);
        }
        EXPECT_EQ(TimeScaleManager::smTimeScaleRequestList.uiCount, 0u);
        // Removed 0.5 s after the hold: elapsed passes 1.6 s in the 65th frame.
        EXPECT_EQ(LinesWith(sb, "kMsg_TimeScaleRequestEnded -> Listener"), 1u);
        // The hold covers 1.0 / 0.025 = 40 frames, and one more if the summed time falls just
        // short of 1.1 s. That frame is then missing from the 20 of the blend-out, hence at least
        // 19 below.
        const uint32_t held = LinesWith(sb, "[timescale] 0.200 (req 1 hold)");
        EXPECT_GE(held, 40u);
        EXPECT_LE(held, 41u);
        EXPECT_GE(LinesWith(sb, "[timescale] 1.000 (req 1 out)"), 19u);
        EXPECT_EQ(LinesWith(sb, "request 0x00000003 removed"), 1u);
    });
}

TEST(TimeScaleManager, TheListKeepsSixteenAndAnIdentifierKeepsItsPriority) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timescale");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("TimeScaleManager");
        ASSERT_TRUE(sb.Start());
        // A reference to the live static list, so every check below sees the state after the
        // latest message. No Step is needed between a Send and its check.
        auto& list = TimeScaleManager::smTimeScaleRequestList;
        // Identifiers 100 to 116, all of equal priority. The last one, 116, finds the list full
        // and must not push out an earlier entry.
        for (uint32_t i = 0; i < 17; ++i) sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(100 + i, 0.5f, 5, 1, 1, 1)));
        EXPECT_EQ(list.uiCount, 16u) << "the 17th is ignored";
        for (uint32_t i = 0; i < 16; ++i) EXPECT_NE(list.pData[i].hIdentifier, 116u);
        // Empties the full list, so that the three requests of the ordering check have room and
        // sit at known indices.
        sb.Send(manager, kMsg_TimeScaleReset);
        EXPECT_EQ(list.uiCount, 0u);
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(1, 0.5f, 5, 1, 1, 1)));
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(2, 0.4f, 5, 1, 1, 1)));
        // Sent last but with priority value 2 against 5, so it goes to the front and the order
        // becomes 3, 2, 1.
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(3, 0.3f, 2, 1, 1, 1)));
        ASSERT_EQ(list.uiCount, 3u);
        EXPECT_EQ(list.pData[0].hIdentifier, 3u) << "the lowest priority value rules";
        EXPECT_EQ(list.pData[1].hIdentifier, 2u) << "newer before older of equal priority";
        EXPECT_EQ(list.pData[2].hIdentifier, 1u);
        // Identifier 1 is stored with priority 5; this one says 7, so neither its scale nor its
        // place may change.
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(1, 0.1f, 7, 1, 1, 1)));
        EXPECT_EQ(list.uiCount, 3u);
        EXPECT_FLOAT_EQ(list.pData[2].fScale, 0.5f) << "another priority for the same identifier is ignored";
        // Although newer than request 2 at equal priority, the replacement stays at index 2: the
        // newer-first rule applies to new identifiers only.
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(1, 0.1f, 5, 1, 1, 1)));
        EXPECT_FLOAT_EQ(list.pData[2].fScale, 0.1f) << "the same priority replaces in place";
    });
}

TEST(TimeScaleManager, PitchSlewsAtEightPerSecondAndScalesNeverReachZero) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timescale");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("TimeScaleManager");
        ASSERT_TRUE(sb.Start());
        // Sent as a raw record, so the scale of 0 reaches the manager without passing through
        // StartTimeScale. The tiny blend-in is over after the first frame, and the second frame
        // already runs at the full effect.
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(9, 0.0f, 5, 0.000001f, 10.0f, 1.0f, 0xFFFFFFFFu, 0x8)));
        sb.Step(0.05f);
        sb.Step(0.05f);
        EXPECT_GT(sb.World().TimeScale(), 0.0f) << "a scale of 0 is held above 0";
        const std::vector<sandbox::Call> pitch = sb.Calls("APIAudio.SetSFXPitch");
        ASSERT_GE(pitch.size(), 2u);
        // Fixed drop of -0.8, at most 8 x 0.05 = 0.4 per frame.
        EXPECT_NEAR(pitch[0].values[0].f, -0.4f, 1e-4f);
        EXPECT_NEAR(pitch[1].values[0].f, -0.8f, 1e-4f);
        // The drop of -0.8 was reached in two frames; a third full step of 0.4 would give -1.2.
        sb.Step(0.05f);
        EXPECT_NEAR(sb.Calls("APIAudio.SetSFXPitch").back().values[0].f, -0.8f, 1e-4f) << "no overshoot";
        // The public request clamps scale and times before posting.
        TimeScaleManager::StartTimeScale(-1.0f, 10, Enums::kTimeScalePriority_Highest, 0x8, -1.0f, 1.0f, 0.0f);
        // StartTimeScale posts its message, so the list holds the request only after a frame has
        // run.
        sb.Step(0.05f);
        // Request 9 is still in its 10 s hold; the new one must rule over it to be found at index
        // 0.
        ASSERT_EQ(TimeScaleManager::smTimeScaleRequestList.pData[0].hIdentifier, 10u);
        EXPECT_FLOAT_EQ(TimeScaleManager::smTimeScaleRequestList.pData[0].fScale, TimeScaleManager::kMinScale);
        EXPECT_GE(TimeScaleManager::smTimeScaleRequestList.pData[0].fBlendIn, TimeScaleManager::kMinTime);
        EXPECT_GE(sb.World().TimeScale(), TimeScaleManager::kMinScale);
    });
}

TEST(TimeScaleManager, FlagEightIsDroppedAtAScaleOfOneOrMore) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timescale");
        LogicSandbox sb(dir.Path());
        sb.Spawn("TimeScaleManager");
        ASSERT_TRUE(sb.Start());
        TimeScaleManager::StartTimeScale(1.5f, 4, Enums::kTimeScalePriority_Default, 0x8, 0.1f, 1.0f, 0.1f);
        sb.Step(0.05f);
        // Stops the test here if the request did not arrive, since the next check reads entry 0.
        ASSERT_EQ(TimeScaleManager::smTimeScaleRequestList.uiCount, 1u);
        EXPECT_EQ(TimeScaleManager::smTimeScaleRequestList.pData[0].uiFlags & 0x8u, 0u);
        EXPECT_TRUE(sb.Calls("APIAudio.SetSFXPitch").empty());
    });
}

TEST(TimeScaleManager, WhilePausedTheEngineRunsAtTheBaseScaleAndRequestsDoNotAge) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timescale");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("TimeScaleManager");
        ASSERT_TRUE(sb.Start());
        sb.Send(manager, kMsg_TimeScaleStart, RecordBytes(TsRequest(5, 0.5f, 5, 0.1f, 1.0f, 0.1f)));
        // One frame takes the request halfway into its 0.1 s blend-in, so the pause meets a scale
        // that is already changing.
        sb.Step(0.05f);
        sb.Send(manager, kMsg_Pause, {1});
        // Checked before any further Step: the pause message itself puts the base scale back.
        EXPECT_FLOAT_EQ(sb.World().TimeScale(), 1.0f);
        const float elapsed = TimeScaleManager::smTimeScaleRequestList.pData[0].fElapsed;
        // 0.25 s of paused frames is more than the rest of the blend-in, so a request that still
        // aged would show in both checks below.
        for (int i = 0; i < 5; ++i) sb.Step(0.05f);
        EXPECT_FLOAT_EQ(TimeScaleManager::smTimeScaleRequestList.pData[0].fElapsed, elapsed);
        EXPECT_FLOAT_EQ(sb.World().TimeScale(), 1.0f);
    });
}

}  // namespace
