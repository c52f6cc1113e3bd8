// The bone-to-bone effect and the splash on the camera in the logic sandbox. The bone effect
// runs over a fake skeleton of four bones 1 m apart along +X (bone CRCs 0x10 + i); the splash
// starts its emitters on a lens object registered for the controlled hero.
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
#include "GameAssets/GameLogic/Common/FX/FXBoneToBone.h"
#include "GameAssets/GameLogic/Common/FX/FXSplashOnCamera.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxbones_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

// Tests two camera and bone effects by packing their parameter blocks by hand, spawning them
// beside the objects they look up by name, and stepping the sandbox a fixed number of frames.
// Results come from the [fx] lines of the trace and from the live logic object, reached through
// its handle. The bone rig answers the skeleton queries with computed positions, while the splash
// rig registers a hero and its lens once the sandbox has started. Both rigs must be started before
// their logic object is used. Times in the checks follow from the frame count multiplied by the
// step.
constexpr float kDt = 1.0f / 30.0f;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Goes from the sandbox object through its handle and engine object to the C++ logic object, and
// returns null if the object is gone or has no logic instance. The cast checks nothing, so T must
// be the class that was spawned for this object.
template <class T>
T* LogicOf(LogicSandbox& sb, sandbox::Obj obj) {
    GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(obj));
    if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
    return static_cast<T*>(o->GetLogicInstance()->GetLogicObj());
}

// Returns what follows the searched text in the [fx] lines, in trace order: with "bones ArenaArc
// ", a line holding "[fx] bones ArenaArc run 1 start" gives "run 1 start".
std::vector<std::string> FxLines(const LogicSandbox& sb, const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("[fx] ");
        if (at == std::string::npos || l.find(what) == std::string::npos) continue;
        // Searched from the tag onward, so the same text standing earlier in the line does not
        // shift the cut.
        const size_t word = l.find(what, at);
        out.push_back(l.substr(word + what.size()));
    }
    return out;
}

// Looks at the whole trace, not just the [fx] lines, so it can also count posted messages.
size_t Count(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(text) != std::string::npos;
    return n;
}

// ---- bone to bone ----------------------------------------------------------------------------

struct BoneSetup {
    bool jump = false, randomJump = false, repeat = true, restartAtFirst = false, circle = false;
    uint32_t maxRuns = 0, axis = 0;
    // At the default 2 m/s the 1 m between two bones takes 0.5 s, or 15 frames of kDt.
    float speed = 2.0f, pause = 0.3f, interval = 0.2f, radius = 0.0f, period = 0.0f;
    uint32_t bones = 4;
};

std::vector<uint8_t> BoneParams(const BoneSetup& s) {
    tools::ParamBlockBuilder b(FXBoneToBone::kBlockSize);
    b.U32(FXBoneToBone::kOffRandomJump, s.randomJump ? 1 : 0);
    b.U32(FXBoneToBone::kOffRepeat, s.repeat ? 1 : 0);
    b.U32(FXBoneToBone::kOffJumpMode, s.jump ? 1 : 0);
    // Emitter and target are found by the CRC of their names, so these must match the names
    // BoneRig spawns.
    b.U32(FXBoneToBone::kOffEmitter, BUCRCGenerate("Spark"));
    b.U32(FXBoneToBone::kOffTarget, BUCRCGenerate("Walker"));
    b.F32(FXBoneToBone::kOffCircleRadius, s.radius);
    b.U32(FXBoneToBone::kOffCircle, s.circle ? 1 : 0);
    b.F32(FXBoneToBone::kOffCirclePeriod, s.period);
    b.F32(FXBoneToBone::kOffJumpInterval, s.interval);
    b.U32(FXBoneToBone::kOffCircleAxis, s.axis);
    b.U32(FXBoneToBone::kOffRestartAtFirst, s.restartAtFirst ? 1 : 0);
    b.U32(FXBoneToBone::kOffMaxRuns, s.maxRuns);
    // Minimum and maximum get the same value here and for the speed, which takes chance out of the
    // ranges and makes the timing predictable.
    b.F32(FXBoneToBone::kOffPauseMin, s.pause);
    b.F32(FXBoneToBone::kOffPauseMax, s.pause);
    b.F32(FXBoneToBone::kOffSpeedMin, s.speed);
    b.F32(FXBoneToBone::kOffSpeedMax, s.speed);
    const std::vector<size_t> e = b.List(FXBoneToBone::kOffBones, s.bones, FXBoneToBone::kBoneEntryBytes);
    // Entry i carries CRC 0x10 + i at its byte 12; the rig's lookup turns that back into index i,
    // which stands at x = i.
    for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, 0x10 + uint32_t(i));
    return b.Bytes();
}

// The sandbox with "Walker" (a 3D object), "Spark" (an emitter), bones at (i, 0, 0) and the
// effect "ArenaArc" (inactive unless `active`).
struct BoneRig {
    BoneRig(const std::string& dir, const BoneSetup& s, bool active = true) : sb(dir) {
        sandbox::SpawnOptions o;
        o.name = "Walker";
        o.type = 258;
        walker = sb.Spawn("", {}, o);
        o.name = "Other";
        // The options are reused, so this object keeps type 258; the type changes only for the
        // emitter below.
        other = sb.Spawn("", {}, o);
        o.name = "Spark";
        o.type = 259;
        sb.Spawn("", {}, o);
        sb.Answer("API3dObj.FindBoneIndexFromCRC", [](const Call& c) -> std::optional<Value> {
            const int64_t crc = c.values[2].i;
            // CRC 0x12 gives bone 2, for example; a CRC outside 0x10 to 0x1F gives 255.
            return Value::Int(crc >= 0x10 && crc < 0x20 ? crc - 0x10 : 255);
        });
        // The answer captures this and reads the rig when it is called, so a rig must not be
        // copied or moved once built.
        sb.Answer("API3dObj.BoneGetWorldPos", [this](const Call& c) -> std::optional<Value> {
            // The second object's bones are shifted by 10 m: bone 2 is at x = 2 on Walker and at x
            // = 12 on Other, so a position tells which object is followed.
            const float x = float(c.values[2].i) + (uint32_t(c.values[0].i) == sb.Handle(other) ? 10.0f : 0.0f);
            auto put = [&c](size_t i, BUVector3 v) {
                // Outputs are written through the caller's pointers, and a null pointer is
                // skipped. The cast is needed because the recorded call holds them as const.
                if (c.values[i].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[i].p)) = v;
            };
            put(3, BUVector3(1, 0, 0));
            put(4, BUVector3(0, 1, 0));
            put(5, BUVector3(0, 0, 1));
            put(6, BUVector3(x, 0, 0));
            return Value::Int(0);
        });
        sandbox::SpawnOptions a;
        a.name = "ArenaArc";
        // Spawned active in either case; Start switches it off afterwards if the rig was asked for
        // an inactive effect.
        a.active = true;
        arc = sb.Spawn("FXBoneToBone", BoneParams(s), a);
        mbActive = active;
    }
    bool Start() {
        if (!sb.Start()) return false;
        // Comes after the sandbox has started, so the effect exists and is then put to rest until
        // a message wakes it.
        if (!mbActive) gpAPIGameObj->Activate(sb.Handle(arc), nullptr, 0);
        return true;
    }
    FXBoneToBone* Logic() { return LogicOf<FXBoneToBone>(sb, arc); }
    LogicSandbox sb;
    sandbox::Obj walker, other, arc;
    bool mbActive = true;
};

TEST(FXBoneToBoneSandbox, Runs) {
    struct Case {
        const char* name;
        BoneSetup setup;
        uint32_t frames;
        std::vector<std::string> lines;  // the words after "bones ArenaArc "
        bool off;
    };
    BoneSetup two;
    // The maximum counts repeats, not runs: 1 gives run 1 and run 2. Run 2 travels back from bone
    // 3, so the first bone it reports is 2.
    two.maxRuns = 1;
    BoneSetup forever;
    BoneSetup jump;
    // Keeps repeat on and the maximum at 0, the same as the travelling setup that never ends; in
    // jump mode these settings stop after one run.
    jump.jump = true;
    BoneSetup first = two;
    first.restartAtFirst = true;
    BoneSetup fast;
    fast.speed = 25.0f;
    fast.repeat = false;
    const Case cases[] = {
        {"travel, one repeat: run 1 rising, a pause, run 2 falling, off", two, 200,
         {"run 1 start", "run 1 bone 1", "run 1 bone 2", "run 1 bone 3", "pause", "run 2 start", "run 2 bone 2", "run 2 bone 1",
          "run 2 bone 0", "off"},
         true},
        {"travel, maximum 0: runs on and on", forever, 400, {}, false},
        {"jump, maximum 0: ends after the first run", jump, 100,
         {"run 1 start", "run 1 bone 1", "run 1 bone 2", "run 1 bone 3", "off"}, true},
        {"restart at the first bone: both runs rise", first, 200,
         {"run 1 start", "run 1 bone 1", "run 1 bone 2", "run 1 bone 3", "pause", "run 2 start", "run 2 bone 1", "run 2 bone 2",
          "run 2 bone 3", "off"},
         true},
        {"arrival by growing distance (2.5 m a step past 1 m bones)", fast, 60,
         {"run 1 start", "run 1 bone 1", "run 1 bone 2", "run 1 bone 3", "off"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("bones");
            BoneRig rig(dir.Path(), c.setup);
            ASSERT_TRUE(rig.Start());
            // The fast case needs the longer step: 25 m/s for 0.1 s is 2.5 m and jumps past bones,
            // while at kDt it would move only about 0.83 m, less than the bone spacing.
            const float dt = c.setup.speed > 10.0f ? 0.1f : kDt;
            // The frame counts leave room to spare. At 2 m/s the 3 m run takes 1.5 s or 45 frames
            // and the pause 9, so two runs need about 99 of the 200 frames.
            for (uint32_t i = 0; i < c.frames; ++i) rig.sb.Step(dt);
            const std::vector<std::string> got = FxLines(rig.sb, "bones ArenaArc ");
            if (!c.lines.empty()) EXPECT_EQ(got, c.lines) << rig.sb.TraceText();
            // Compares "exactly once" with the expectation, so a case that should end also fails
            // if the effect reports off twice.
            EXPECT_EQ(Count(rig.sb, "bones ArenaArc off") == 1, c.off);
            // 400 frames are about 13.3 s and a run with its pause takes about 1.8 s, so three
            // pauses are well within reach.
            if (c.lines.empty()) EXPECT_GE(Count(rig.sb, "bones ArenaArc pause"), 3u);
        });
    }
}

TEST(FXBoneToBoneSandbox, AStartMessageWithAnObjectRetargets) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("bones");
        BoneSetup s;
        BoneRig rig(dir.Path(), s, false);
        ASSERT_TRUE(rig.Start());
        rig.sb.Step(kDt);
        const uint32_t other = rig.sb.Handle(rig.other);
        std::vector<uint8_t> payload(4);
        // The activation payload is the 4-byte handle of the new target, which replaces the one
        // named in the parameter block.
        std::memcpy(payload.data(), &other, 4);
        rig.sb.Send(rig.arc, kMsg_Activate, payload);
        for (int i = 0; i < 5; ++i) rig.sb.Step(kDt);
        ASSERT_NE(rig.Logic(), nullptr);
        EXPECT_EQ(rig.Logic()->Target(), other);
        // The four bones must be found again on the new object, not merely the handle exchanged.
        EXPECT_EQ(rig.Logic()->BoneCount(), 4u);
        // Bone 0 of the other object is at x = 10, and five frames at 2 m/s move the effect about
        // 0.33 m, inside the 0.5 m margin. On Walker it would be near x = 0.
        EXPECT_NEAR(rig.Logic()->Position().x, 10.0f, 0.5f) << rig.sb.TraceText();  // on the other object's bones
    });
}

TEST(FXBoneToBoneSandbox, CirclingWithAPeriodOf2sTurns180DegreesASecond) {
    struct Case {
        const char* name;
        float period;
        // These are cosines of the angle turned: with a period of 2 s, half a second is 90 degrees
        // and gives 0, and a whole second is 180 degrees and gives -1. Without turning the value
        // stays 1.
        float dotAfterHalf, dotAfterOne;  // the effect's up axis against its first one
    };
    const Case cases[] = {{"period 2 s", 2.0f, 0.0f, -1.0f}, {"period 0 turns nothing", 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("bones");
            BoneSetup s;
            s.circle = true;
            s.axis = 1;
            s.period = c.period;
            // With no travel speed the effect stays at its bone, leaving the turning as the only
            // movement to measure.
            s.speed = 0.0f;
            BoneRig rig(dir.Path(), s);
            ASSERT_TRUE(rig.Start());
            rig.sb.Step(kDt);  // enters the state
            auto up = [&rig] {
                BUVector3 side, up, at, pos;
                gpAPIGameObj->GetPos(rig.Logic()->Effect(), nullptr, &side, &up, &at, &pos);
                return up;
            };
            ASSERT_NE(rig.Logic()->Effect(), kInvalidGameObjHandle);
            // Measuring against the first axis seen, not a world axis, makes the result
            // independent of the angle at which the effect starts.
            const BUVector3 u0 = up();
            const auto dot = [&u0](const BUVector3& u) { return u.x * u0.x + u.y * u0.y + u.z * u0.z; };
            for (int i = 0; i < 15; ++i) rig.sb.Step(kDt);
            // 15 frames are 0.5 s. One frame turns 6 degrees, which near 90 degrees changes the
            // cosine by about 0.10, so the margin of 0.06 notices a turn that is one frame off.
            EXPECT_NEAR(dot(up()), c.dotAfterHalf, 0.06f);
            for (int i = 0; i < 15; ++i) rig.sb.Step(kDt);
            EXPECT_NEAR(dot(up()), c.dotAfterOne, 0.06f);
        });
    }
}

TEST(FXBoneToBoneSandbox, RandomJumpsWithoutBonesEnd) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("bones");
        BoneSetup s;
        s.jump = true;
        s.randomJump = true;
        // An empty list leaves the random choice nothing to pick from; the effect must then end by
        // itself, and exactly once. The 20 frames are about 0.67 s, longer than the 0.2 s jump
        // interval.
        s.bones = 0;
        BoneRig rig(dir.Path(), s);
        ASSERT_TRUE(rig.Start());
        for (int i = 0; i < 20; ++i) rig.sb.Step(kDt);
        EXPECT_EQ(Count(rig.sb, "bones ArenaArc off"), 1u);
    });
}

// ---- splash on camera ------------------------------------------------------------------------

struct SplashSetup {
    float distance = 6000.0f, interval = 1.0f;
    bool repeat = true;
    uint32_t emitters = 1;
};

std::vector<uint8_t> SplashParams(const SplashSetup& s) {
    tools::ParamBlockBuilder b(FXSplashOnCamera::kBlockSize);
    b.F32(FXSplashOnCamera::kOffDistance, s.distance);
    b.F32(FXSplashOnCamera::kOffInterval, s.interval);
    b.F32(FXSplashOnCamera::kOffLensDistance, 0.5f);
    b.U32(FXSplashOnCamera::kOffRepeat, s.repeat ? 1 : 0);
    const std::vector<size_t> e = b.List(FXSplashOnCamera::kOffEmitters, s.emitters, FXSplashOnCamera::kEmitterBytes);
    // The entries all name the one emitter that the rig spawns, so the list length alone decides
    // how many are asked for.
    for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, BUCRCGenerate("Dust"));
    b.U32(FXSplashOnCamera::kOffUniverse, 2);
    return b.Bytes();
}

struct SplashRig {
    SplashRig(const std::string& dir, const SplashSetup& s, const std::string& name = "ArenaSplash") : sb(dir) {
        sandbox::SpawnOptions o;
        o.name = "Lens";
        lens = sb.Spawn("", {}, o);
        o.name = "Dust";
        o.type = 259;
        sb.Spawn("", {}, o);
        sandbox::SpawnOptions a;
        a.name = name;
        splash = sb.Spawn("FXSplashOnCamera", SplashParams(s), a);
    }
    bool Start() {
        if (!sb.Start()) return false;
        // The lens object also serves as the hero. The hero must be registered before Hero(0) is
        // written through below, and that entry is where the splash finds its lens.
        PlayerData::RegisterHero(sb.Handle(lens), 0);
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::Hero(0)->uiCameraLense = sb.Handle(lens);
        return true;
    }
    FXSplashOnCamera* Logic() { return LogicOf<FXSplashOnCamera>(sb, splash); }
    LogicSandbox sb;
    sandbox::Obj lens, splash;
};

TEST(FXSplashOnCameraSandbox, Splashes) {
    struct Case {
        const char* name;
        SplashSetup setup;
        // 105 frames are 3.5 s, so an interval of 1 s gives splashes at about 1, 2 and 3 s. One at
        // the very start would make four.
        size_t splashes;  // in 3.5 s
    };
    SplashSetup once;
    once.repeat = false;
    SplashSetup far;
    far.distance = 1.0f;  // the lens (the hero) stands on the object: within 1 m
    SplashSetup three;
    three.emitters = 3;
    const Case cases[] = {
        {"repeat, distance above 5000: a splash every interval", SplashSetup{}, 3},
        {"no repeat: one splash", once, 1},
        {"within the trigger distance of the object itself", far, 3},
        {"three emitters: the first two start", three, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("splash");
            SplashRig rig(dir.Path(), c.setup);
            ASSERT_TRUE(rig.Start());
            for (int i = 0; i < 105; ++i) rig.sb.Step(kDt);
            const std::vector<std::string> lines = FxLines(rig.sb, "splash ArenaSplash ");
            EXPECT_EQ(lines.size(), c.splashes) << rig.sb.TraceText();
            // The text after the name is the number of emitters started, which stops at 2 even
            // when three are listed.
            for (const std::string& l : lines) EXPECT_EQ(l, c.setup.emitters >= 2 ? "2" : "1");
            EXPECT_EQ(rig.Logic()->EmitterCount(), std::min(c.setup.emitters, 2u));
        });
    }
}

TEST(FXSplashOnCameraSandbox, ANewSplashDeactivatesThePreviousEffect) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("splash");
        SplashRig rig(dir.Path(), SplashSetup{});
        ASSERT_TRUE(rig.Start());
        GameObjHandle first = kInvalidGameObjHandle;
        // Stops on the first frame with an effect in slot 0. The limit of 40 frames is about 1.33
        // s, enough for the first splash after the 1 s interval.
        for (int i = 0; i < 40 && first == kInvalidGameObjHandle; ++i) {
            rig.sb.Step(kDt);
            first = rig.Logic()->EffectHandle(0);
        }
        ASSERT_NE(first, kInvalidGameObjHandle);
        // Another 40 frames carry the test past the next interval, so slot 0 holds a new effect by
        // then.
        for (int i = 0; i < 40; ++i) rig.sb.Step(kDt);
        EXPECT_NE(rig.Logic()->EffectHandle(0), first);
        // The text ends at "0x", so this shows that a deactivation was posted to a handle without
        // checking which one.
        EXPECT_GE(Count(rig.sb, "post q-1 kMsg_Deactivate -> 0x" ), 1u) << rig.sb.TraceText();
    });
}

TEST(FXSplashOnCameraSandbox, ANamelessCopyKillsItselfOnDeactivate) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("splash");
        // The name is given as the all-ones CRC in text form, which marks the object as nameless;
        // the other splash tests use a real name.
        SplashRig rig(dir.Path(), SplashSetup{}, "0xFFFFFFFF");
        ASSERT_TRUE(rig.Start());
        rig.sb.Step(kDt);
        rig.sb.Send(rig.splash, kMsg_Deactivate);
        rig.sb.Step(kDt);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(rig.sb.Handle(rig.splash), nullptr));
    });
}

TEST(FXSplashOnCameraSandbox, Message18ReloadsTheInterval) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("splash");
        SplashRig rig(dir.Path(), SplashSetup{});
        ASSERT_TRUE(rig.Start());
        rig.sb.Step(kDt);
        // Points at the parameter block the effect was started with, so the write below changes it
        // in place.
        auto* block = static_cast<uint8_t*>(gpAPILogic->GetLogicInitArgs(rig.sb.Handle(rig.splash), nullptr));
        ASSERT_NE(block, nullptr);
        const float interval = 0.25f;
        std::memcpy(block + FXSplashOnCamera::kOffInterval, &interval, 4);
        // Still the old value: the effect works from its own copy, and changing the block has no
        // effect until the message makes it read the block again.
        EXPECT_FLOAT_EQ(rig.Logic()->Interval(), 1.0f);
        rig.sb.Send(rig.splash, 18);
        EXPECT_FLOAT_EQ(rig.Logic()->Interval(), 0.25f);
    });
}

}  // namespace fxbones_tests
