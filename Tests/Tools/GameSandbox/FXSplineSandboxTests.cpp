// The spline effect in the logic sandbox on a fake spline of 10 units (GetLength answers 10,
// GetPosAtDistance the point (0, 0, d) with the tangent +Z): its loops and their limit, the
// reverse restart, the motion trails around a jump, the orientation rows, random moves without a
// sound, the end of a run-time copy and of a level object, the particle life and a missing
// template.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Resources/RZParticleTypeBC.h"
#include "GameAssets/GameLogic/Common/FX/FXBSplineObject.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxspline_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

// Drives FXBSplineObject through the logic sandbox with fixed steps and judges it by its trace
// lines, its recorded engine calls and its own accessors. A SplineSetup becomes a parameter block
// in SplineParams, and Rig spawns the spline, the template and the effect object with it. A test
// then adds any further answers, cues or helpers, calls Start, steps the clock and reads the
// results. The order matters, because what the object sees while it starts must be in place before
// Start. Test bodies run in child processes, since the engine state they reach through
// gpAPIGameObj and GOGameObjMgrBC::sHandles is global.
constexpr float kDt = 0.1f;
// Fills the CRC slots of the parameter block that name nothing: no cue, no linked object, no
// curve, and in one test no template.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The defaults describe a predictable run: 10 units at 5 per second take 2 s, or 20 steps of kDt.
// A test changes only the fields it is about.
struct SplineSetup {
    // Equal bounds leave a single possible speed, so the tests can expect exact times and speeds.
    float speedMin = 5.0f, speedMax = 5.0f;
    // True makes the object wait for the interval at the end and then loop; false makes reaching
    // the end finish the run.
    bool stopAtEnd = true;
    // False reverses the direction on a loop, true jumps back to the start and keeps the
    // direction.
    bool restart = false;
    uint32_t orientation = 0;
    uint32_t loopLimit = 0;
    bool randomMove = false;
    // Written to both the minimum and the maximum, so the wait between the end and the next loop
    // is fixed.
    float interval = 0.5f;
    uint32_t templ = BUCRCGenerate("Tmpl");
    uint32_t cue = kNone;
    uint32_t linked = kNone;
    std::vector<uint32_t> particleTypes;
};

// Writes each field at the offset that FXBSplineObject itself publishes, so the block follows the
// layout of the class. Flags are stored as whole 32-bit values, not as single bytes.
std::vector<uint8_t> SplineParams(const SplineSetup& s) {
    tools::ParamBlockBuilder b(FXBSplineObject::kBlockSize);
    b.F32(FXBSplineObject::kOffSpeedMin, s.speedMin);
    b.F32(FXBSplineObject::kOffSpeedMax, s.speedMax);
    b.U32(FXBSplineObject::kOffSpline, BUCRCGenerate("Loop"));
    b.U32(FXBSplineObject::kOffStopAtEnd, s.stopAtEnd ? 1 : 0);
    b.U32(FXBSplineObject::kOffRestart, s.restart ? 1 : 0);
    b.U32(FXBSplineObject::kOffTemplate, s.templ);
    b.U32(FXBSplineObject::kOffOrientation, s.orientation);
    b.U32(FXBSplineObject::kOffLoopLimit, s.loopLimit);
    b.U32(FXBSplineObject::kOffRandomMove, s.randomMove ? 1 : 0);
    b.F32(FXBSplineObject::kOffIntervalMin, s.interval);
    b.F32(FXBSplineObject::kOffIntervalMax, s.interval);
    b.U32(FXBSplineObject::kOffCue, s.cue);
    b.U32(FXBSplineObject::kOffCurve, kNone);
    b.U32(FXBSplineObject::kOffLinked, s.linked);
    b.U32(FXBSplineObject::kOffSecondary, kNone);
    // List reserves one entry per particle type and returns the offsets of the entries. With no
    // types it returns none and the loop below does nothing.
    const std::vector<size_t> types = b.List(FXBSplineObject::kOffParticleTypes, uint32_t(s.particleTypes.size()),
                                             FXBSplineObject::kParticleTypeBytes);
    // The type's CRC sits 16 bytes into its entry; the rest of the entry is not written here.
    for (size_t i = 0; i < types.size(); ++i) b.U32(types[i] + 16, s.particleTypes[i]);
    return b.Bytes();
}

// A sandbox with the spline "Loop" of 10 units along +Z, the template "Tmpl" of `templType`
// and the spline object "ArenaComet" (name "0xFFFFFFFF" for a run-time copy).
struct Rig {
    // Only spawns and registers answers; Start is left to the test, so that it can still add its
    // own answers or helpers. The spline and the template are spawned ahead of the object whose
    // parameters refer to them by CRC.
    explicit Rig(const std::string& dir, const SplineSetup& s, uint32_t templType = 257, const std::string& name = "ArenaComet")
        : sb(dir) {
        sandbox::SpawnOptions spline;
        spline.name = "Loop";
        spline.type = 263;
        sb.Spawn("", {}, spline);
        sandbox::SpawnOptions templ;
        templ.name = "Tmpl";
        templ.type = templType;
        sb.Spawn("", {}, templ);
        sb.AnswerValue("APIBSpline.GetLength", Value::Float(10.0));
        // Argument 2 is the distance, 3 the output position and 4 the output tangent. A caller may
        // pass null for either output, so each is checked before it is written. The distance is
        // not clamped to 10, which lets Distances show exactly what the object asked for.
        sb.Answer("APIBSpline.GetPosAtDistance", [](const Call& c) -> std::optional<Value> {
            const float d = float(c.values[2].f);
            if (c.values[3].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[3].p)) = BUVector3(0.0f, 0.0f, d);
            if (c.values[4].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[4].p)) = BUVector3(0.0f, 0.0f, 1.0f);
            return Value::Int(0);
        });
        sandbox::SpawnOptions o;
        o.name = name;
        comet = sb.Spawn("FXBSplineObject", SplineParams(s), o);
    }
    // Looks the object up afresh on each call and returns null once the handle no longer resolves
    // or the logic instance is gone. The cast is unchecked and relies on comet having been spawned
    // as an FXBSplineObject. Don't keep the pointer across steps that may kill the object.
    FXBSplineObject* Logic() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(comet));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<FXBSplineObject*>(o->GetLogicInstance()->GetLogicObj());
    }
    // The distances GetPosAtDistance was asked for, in order.
    std::vector<float> Distances() const {
        std::vector<float> out;
        for (const Call& c : sb.Calls("APIBSpline.GetPosAtDistance")) out.push_back(float(c.values[2].f));
        return out;
    }
    LogicSandbox sb;
    sandbox::Obj comet;
};

// Counts trace lines that contain the text, so a line with two matches counts once. The match is a
// plain substring: "loop 1" would also match "loop 10".
size_t Count(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(text) != std::string::npos;
    return n;
}

// Asks through the handle and not through the logic object, so it can be called before Logic() is
// dereferenced.
bool Killed(LogicSandbox& sb, sandbox::Obj o) { return gpAPIGameObj->IsKilled(sb.Handle(o), nullptr); }

TEST(FXBSplineObjectSandbox, LoopLimits) {
    struct Case {
        const char* name;
        uint32_t limit;
        // With limit 3 the waits expire at 2.5, 5 and 7.5 s; the first two start a loop and the
        // third kills, which gives two lines.
        size_t loops;    // "loop <n>" lines
        bool killed;
    };
    // 10 units at 5 per second: the end 2 s after the start, a loop 0.5 s later, so a loop every
    // 2.5 s; 12 s give four loops.
    const Case cases[] = {
        {"loop limit 0 loops on", 0, 4, false},
        {"loop limit 3: killed on the third expiry", 3, 2, true},
        {"loop limit 1: killed on the first expiry", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("spline");
            SplineSetup s;
            s.loopLimit = c.limit;
            Rig rig(dir.Path(), s);
            ASSERT_TRUE(rig.sb.Start());
            for (int i = 0; i < 120; ++i) rig.sb.Step(kDt);
            EXPECT_EQ(Count(rig.sb, "spline ArenaComet loop "), c.loops) << rig.sb.TraceText();
            EXPECT_EQ(Count(rig.sb, "spline ArenaComet off"), c.killed ? 1u : 0u);
            EXPECT_EQ(Killed(rig.sb, rig.comet), c.killed);
            // The end is reached once more than the object loops, at 2, 4.5 and 7 s, because the
            // last wait ends in the kill.
            if (c.limit == 3) {
                EXPECT_EQ(Count(rig.sb, "spline ArenaComet end"), 3u);
            }
        });
    }
}

TEST(FXBSplineObjectSandbox, ReverseLoopsRestartAtTheLengthThenAtTheStart) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spline");
        SplineSetup s;
        Rig rig(dir.Path(), s);
        ASSERT_TRUE(rig.sb.Start());
        std::vector<float> speeds, starts;
        uint32_t loops = 0;
        // 80 steps are 8 s, enough for the loops at 2.5, 5 and 7.5 s; the checks need the first
        // two.
        for (int i = 0; i < 80; ++i) {
            rig.sb.Step(kDt);
            FXBSplineObject* o = rig.Logic();
            ASSERT_NE(o, nullptr);
            // The loop count is polled after each step, so the values are taken in the step that
            // looped. That step may already have moved the object by 0.5 units, hence the
            // tolerance of 0.6 below.
            if (o->LoopCount() != loops) {
                loops = o->LoopCount();
                speeds.push_back(o->Speed());
                starts.push_back(o->Distance());
            }
        }
        ASSERT_GE(speeds.size(), 2u);
        EXPECT_FLOAT_EQ(speeds[0], -5.0f);
        EXPECT_NEAR(starts[0], 10.0f, 0.6f);  // restarted at the length (then one step of -0.5)
        EXPECT_FLOAT_EQ(speeds[1], 5.0f);
        EXPECT_NEAR(starts[1], 0.01f, 0.6f);
        // The traced distances rise to the end, fall back from 10, rise again from 0.01.
        const std::vector<float> d = rig.Distances();
        bool sawTen = false, sawStart = false;
        // Starts at 1 because each distance is compared with the one before. A drop at 9 or above,
        // such as 10 to 9.5, marks the reversal. Only after that does a small value followed by a
        // larger one count, so the first rise from the start cannot satisfy the second flag.
        for (size_t i = 1; i < d.size(); ++i) {
            if (d[i] >= 9.0f && d[i] < d[i - 1]) sawTen = true;
            if (sawTen && d[i] < 1.0f && i + 1 < d.size() && d[i + 1] > d[i]) sawStart = true;
        }
        EXPECT_TRUE(sawTen);
        EXPECT_TRUE(sawStart);
    });
}

TEST(FXBSplineObjectSandbox, TrailsOfA3dCopyGoOffBeforeTheJumpAndOnAfterThePlacement) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spline");
        SplineSetup s;
        s.restart = true;
        Rig rig(dir.Path(), s, 258);
        // With two trails each switch shows up as two calls, so a trail that was left out would be
        // noticed.
        rig.sb.AnswerValue("API3dObj.MotionTrailGetCount", Value::Int(2));
        ASSERT_TRUE(rig.sb.Start());
        // 3 s cover the loop at 2.5 s but not the next end at 4.5 s, so exactly one jump is in the
        // record.
        for (int i = 0; i < 30; ++i) rig.sb.Step(kDt);
        ASSERT_EQ(rig.Logic()->LoopCount(), 1u) << rig.sb.TraceText();
        // The enables in order after the loop: two off (the jump), then two on (first placement).
        std::vector<std::string> enables;
        uint32_t loopFrame = 0;
        for (const std::string& l : rig.sb.Trace()) {
            // The frame number follows the first character of a trace line, and stoul stops at the
            // first character that is not a digit.
            if (l.find("spline ArenaComet loop 1") != std::string::npos) loopFrame = uint32_t(std::stoul(l.substr(1)));
        }
        for (const Call& c : rig.sb.Calls("API3dObj.MotionTrailSetEnable")) {
            // Calls from before the loop, such as those of the first placement, are left out. The
            // loop's own frame is included, because the trails go off in it.
            if (c.frame >= loopFrame) enables.push_back(c.values[2].i != 0 ? "on" : "off");
        }
        const std::vector<std::string> want = {"off", "off", "on", "on"};
        EXPECT_EQ(enables, want) << rig.sb.TraceText();
    });
}

TEST(FXBSplineObjectSandbox, OrientationModes) {
    struct Case {
        uint32_t mode;
        BUVector3 at, up;
    };
    // Tangent T = +Z, Y = +Y: T x Y = (-1, 0, 0), Y x T = (1, 0, 0).
    const Case cases[] = {
        {0, {0, 0, 1}, {0, 1, 0}},  {1, {0, 0, -1}, {0, -1, 0}}, {2, {-1, 0, 0}, {0, 0, 1}},
        {3, {1, 0, 0}, {0, 0, -1}}, {4, {0, 1, 0}, {-1, 0, 0}},  {5, {0, -1, 0}, {1, 0, 0}},
        {6, {0, 0, 1}, {0, 1, 0}},  // the copy's own axes (as placed: looking along +Z, up +Y)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("spline");
            SplineSetup s;
            s.orientation = c.mode;
            Rig rig(dir.Path(), s);
            ASSERT_TRUE(rig.sb.Start());
            // 0.5 s at 5 per second moves the copy about 2.5 units, well short of the end, so the
            // pose is read in mid-run and the position check has room.
            for (int i = 0; i < 5; ++i) rig.sb.Step(kDt);
            const GameObjHandle copy = rig.Logic()->Copy();
            ASSERT_NE(copy, kInvalidGameObjHandle);
            BUVector3 side, up, at, pos;
            gpAPIGameObj->GetPos(copy, nullptr, &side, &up, &at, &pos);
            EXPECT_NEAR(at.x, c.at.x, 1e-4f);
            EXPECT_NEAR(at.y, c.at.y, 1e-4f);
            EXPECT_NEAR(at.z, c.at.z, 1e-4f);
            EXPECT_NEAR(up.x, c.up.x, 1e-4f);
            EXPECT_NEAR(up.y, c.up.y, 1e-4f);
            EXPECT_NEAR(up.z, c.up.z, 1e-4f);
            EXPECT_GT(pos.z, 0.5f);  // moved along the spline
        });
    }
}

TEST(FXBSplineObjectSandbox, RandomMovePlaysNoSound) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spline");
        SplineSetup s;
        s.randomMove = true;
        s.cue = BUCRCGenerate("CometHum");
        Rig rig(dir.Path(), s);
        // The cue is made known to the sandbox before Start, so a missing cue cannot be the reason
        // for silence.
        rig.sb.World().SetCue("CometHum", 5.0f);
        ASSERT_TRUE(rig.sb.Start());
        for (int i = 0; i < 10; ++i) rig.sb.Step(kDt);
        const std::vector<Call> plays = rig.sb.Calls("APIAudio.PlayCueEx");
        const std::vector<Call> stops = rig.sb.Calls("APIAudio.StopHandle");
        // Compares the counts and does not demand zero plays: a cue that is started and stopped
        // again also passes, one left playing does not.
        EXPECT_EQ(plays.size(), stops.size()) << rig.sb.TraceText();
        // Random positions all over the spline.
        const std::vector<float> d = rig.Distances();
        ASSERT_GE(d.size(), 8u);
        // The bounds start crossed over, so the first distance replaces them and the spread comes
        // from recorded values alone.
        float lo = 10.0f, hi = 0.0f;
        for (float v : d) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_GT(hi - lo, 3.0f);
    });
}

TEST(FXBSplineObjectSandbox, TheEndWithoutStopping) {
    struct Case {
        const char* name;
        const char* objectName;
        bool selfKilled;
    };
    const Case cases[] = {
        {"a run-time copy deactivates itself", "0xFFFFFFFF", true},
        {"a level object only drops its copy", "ArenaComet", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("spline");
            SplineSetup s;
            s.stopAtEnd = false;
            // The linked object is named by CRC and spawned as a helper below; it receives the
            // message that is counted at the end.
            s.linked = BUCRCGenerate("Watcher");
            Rig rig(dir.Path(), s, 257, c.objectName);
            rig.sb.SpawnHelper("Watcher");
            ASSERT_TRUE(rig.sb.Start());
            GameObjHandle copy = kInvalidGameObjHandle;
            for (int i = 0; i < 40; ++i) {
                rig.sb.Step(kDt);
                // The copy's handle must be caught while the run is on, since the object drops it
                // at the end. Killed is tested first, so Logic() is not dereferenced for a dead
                // object.
                if (copy == kInvalidGameObjHandle && !Killed(rig.sb, rig.comet)) copy = rig.Logic()->Copy();
            }
            EXPECT_EQ(Killed(rig.sb, rig.comet), c.selfKilled) << rig.sb.TraceText();
            EXPECT_NE(copy, kInvalidGameObjHandle);
            EXPECT_TRUE(gpAPIGameObj->IsKilled(copy, nullptr));
            // Only the level object outlives the end of its run, so only its logic can still be
            // asked for the copy.
            if (!c.selfKilled) EXPECT_EQ(rig.Logic()->Copy(), kInvalidGameObjHandle);
            EXPECT_EQ(Count(rig.sb, "kMsg_SplineEndReached -> Watcher"), 1u);
        });
    }
}

TEST(FXBSplineObjectSandbox, ParticleLifeIsLengthOverSpeed) {
    struct Case {
        const char* name;
        float speed;
        uint32_t types;
        // Zero at speed 0, where length over speed has no value and no description is written.
        uint32_t sets;  // SetParticleTypeDesc calls at the start
        float life;
    };
    const Case cases[] = {
        {"speed 4: 2.5 s for each type", 4.0f, 2, 2, 2.5f},
        {"twelve types: the first ten", 5.0f, 12, 10, 2.0f},
        {"speed 0: the life stays", 0.0f, 2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("spline");
            SplineSetup s;
            s.speedMin = s.speedMax = c.speed;
            // Gives each type a different CRC. For twelve types the object is expected to keep ten
            // and set the life of those ten.
            for (uint32_t i = 0; i < c.types; ++i) s.particleTypes.push_back(0x100 + i);
            Rig rig(dir.Path(), s);
            rig.sb.AnswerValue("APIResource.FindResourceFromCRC", Value::Int(77));
            std::vector<std::pair<float, float>> lives;
            // The life is copied out during the call, so nothing depends on how long the
            // description stays valid. For speed 4 both bounds must be 10 / 4 = 2.5.
            rig.sb.Answer("APIEmitter.SetParticleTypeDesc", [&lives](const Call& set) -> std::optional<Value> {
                const auto* desc = static_cast<const ParticleTypeDesc*>(set.values[1].p);
                if (desc != nullptr) lives.emplace_back(desc->fLifeMin, desc->fLifeMax);
                return Value::Int(0);
            });
            ASSERT_TRUE(rig.sb.Start());
            // Only 0.3 s pass, long before an end at 2 or 2.5 s, so the recorded calls belong to
            // the start of the run.
            for (int i = 0; i < 3; ++i) rig.sb.Step(kDt);
            EXPECT_EQ(rig.Logic()->ParticleTypeCount(), std::min(c.types, 10u));
            ASSERT_EQ(lives.size(), c.sets);
            for (const auto& life : lives) {
                EXPECT_NEAR(life.first, c.life, 1e-4f);
                EXPECT_NEAR(life.second, c.life, 1e-4f);
            }
        });
    }
}

TEST(FXBSplineObjectSandbox, NoTemplateKillsTheObjectAtInit) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spline");
        SplineSetup s;
        s.templ = kNone;
        Rig rig(dir.Path(), s);
        ASSERT_TRUE(rig.sb.Start());
        rig.sb.Step(kDt);
        rig.sb.Step(kDt);
        EXPECT_TRUE(Killed(rig.sb, rig.comet));
        // The object is gone before its run begins: no start line may appear, not even one
        // followed by a kill.
        EXPECT_EQ(Count(rig.sb, "spline ArenaComet start"), 0u);
    });
}

TEST(FXBSplineObjectSandbox, NotFiniteSpeedsAreRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spline");
        SplineSetup s;
        // Only the upper bound is not a number; the lower stays 5. Comparisons with such a value
        // are false, so an ordinary range test could let it through into the speed and from there
        // into the distance.
        s.speedMax = std::nanf("");
        Rig rig(dir.Path(), s);
        ASSERT_TRUE(rig.sb.Start());
        for (int i = 0; i < 3; ++i) rig.sb.Step(kDt);
        EXPECT_EQ(Count(rig.sb, "spline ArenaComet refused speed"), 1u);
        EXPECT_TRUE(std::isfinite(rig.Logic()->Speed()));
    });
}

}  // namespace fxspline_tests

namespace fxspline_tests {

TEST(FXBSplineObjectSandbox, ASplineCrcThatNamesNoSplineEndsTheRunAtOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spline");
        SplineSetup s;
        s.stopAtEnd = false;
        // Builds the sandbox by hand, because Rig would place the spline "Loop" and answer for it.
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions templ;
        templ.name = "Tmpl";
        sb.Spawn("", {}, templ);
        std::vector<uint8_t> params = SplineParams(s);  // names "Loop", which is not placed
        sandbox::SpawnOptions o;
        o.name = "ArenaComet";
        sb.Spawn("FXBSplineObject", params, o);
        ASSERT_TRUE(sb.Start());
        // Half a second is a quarter of the normal 2 s run, so an end line by now shows that the
        // object did not travel first.
        for (int i = 0; i < 5; ++i) sb.Step(kDt);
        EXPECT_EQ(Count(sb, "spline ArenaComet start"), 1u);
        EXPECT_EQ(Count(sb, "spline ArenaComet end"), 1u);
        // The length may be asked only of a spline that was found, so no call at all is expected.
        EXPECT_EQ(sb.Calls("APIBSpline.GetLength").size(), 0u);
    });
}

}  // namespace fxspline_tests
