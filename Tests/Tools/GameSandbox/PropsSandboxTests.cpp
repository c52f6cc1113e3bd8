// The level's props in the logic sandbox: the material animation scrubbed by the hero's distance
// to its reference, the prepared cue, the force-field ripples' shared cooldown, the moving
// object's speed profile, the animated prop's cursor, the costumed object, the scripted animated
// object's sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXMatAnimByDistance.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObject.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObjectMove.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObjAnimated.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/AnimatedObject.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleCostumedObject.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace props_tests {

using sandbox::LogicSandbox;
using sandbox::Value;

// Resolves the sandbox object through the engine's handle table, and returns null when the handle
// no longer resolves or the object carries no logic instance. The cast is unchecked, so T must be
// the class the object was spawned with. Several tests dereference the result directly, which
// holds only while the object is loaded.
template <class T>
T* LogicOf(LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    if (g == nullptr || g->GetLogicInstance() == nullptr) return nullptr;
    return static_cast<T*>(g->GetLogicInstance()->GetLogicObj());
}

// A trigger action record {size, action, 0, argument} sent as kMsg_DoAction; its answer.
int32_t Action(LogicSandbox& sb, sandbox::Obj o, uint32_t action, uint32_t argument) {
    // The message carries the address of these words and not the words themselves. Static storage
    // keeps that address valid after the call returns, but the next Action overwrites the same
    // four words.
    static uint32_t record[4];
    // The record's size in bytes: four words of 4.
    record[0] = 16;
    record[1] = action;
    record[2] = 0;
    record[3] = argument;
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    // Send takes raw bytes, so the struct is copied as it lies in memory, pointer included. That
    // works because sender and receiver share one address space.
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    return sb.Send(o, kMsg_DoAction, bytes);
}

// Moves an object through the engine API with fixed axes, Y up and Z to the front, so the position
// is the only thing that differs between two calls.
void Place(LogicSandbox& sb, sandbox::Obj o, const BXVector3& p) {
    const BXVector3 up(0, 1, 0), front(0, 0, 1);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &p);
}

// The expected targets follow 1 - (q - min²) / range², with q the squared distance. For 4 m, range
// 6 and minimum 1 that is 1 - (16 - 1) / 36 = 0.58333. At q = 60 the formula gives -0.639, which
// is clamped to 0, and at q = 1 it gives 1, which is capped at kMaxTarget. A range of 0 would
// divide by zero, so it has to give 0 by itself.
TEST(FXMatAnimByDistance, TargetFromTheSquaredDistance) {
    struct Case {
        const char* szName;
        // The inputs are already squared, unlike the block's range and minimum distance, which
        // GlowBlock takes in plain metres.
        float fQ, fRange2, fMin2, fTarget;
    };
    const Case cases[] = {
        {"4 m with R 6, M 1", 16.0f, 36.0f, 1.0f, 1.0f - 15.0f / 36.0f},
        {"at M: almost the end", 1.0f, 36.0f, 1.0f, FXMatAnimByDistance::kMaxTarget},
        {"at R² + M²: the start", 37.0f, 36.0f, 1.0f, 0.0f},
        {"beyond: clamped to the start", 60.0f, 36.0f, 1.0f, 0.0f},
        {"a range of 0 is never in range", 0.5f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        EXPECT_NEAR(FXMatAnimByDistance::TargetFor(c.fQ, c.fRange2, c.fMin2), c.fTarget, 1e-5f);
    }
}

// The material and animation ids need not match any asset, because RunGlow answers both lookups
// with fixed values whatever the id.
std::vector<uint8_t> GlowBlock(float range, float minDistance) {
    tools::ParamBlockBuilder b(FXMatAnimByDistance::kBlockSize);
    b.U32(FXMatAnimByDistance::kOffMaterial, 0xA0);
    b.U32(FXMatAnimByDistance::kOffMatAnim, 0xB0);
    b.F32(FXMatAnimByDistance::kOffRange, range);
    b.F32(FXMatAnimByDistance::kOffMinDistance, minDistance);
    return b.Bytes();
}

// The panel, the hero and the reference at the origin; the hero stands at `distances` in turn
// for a second each. The panel's target after each stand and the material calls.
struct GlowRun {
    std::vector<float> targets;
    std::vector<bool> playing;
    size_t plays = 0, stops = 0, setTimes = 0;
    size_t linesAt4 = 0;  // "matanim target 0.58333" lines
    int32_t firstSet = 0, secondSet = 0;
};

// Builds one panel and walks the hero through the stands. The reference sits at the origin and the
// hero moves along Z only, so each entry of `distances` is the exact distance to the reference.
// Everything is gathered into GlowRun, so the caller can compare it after the sandbox is gone.
GlowRun RunGlow(const std::string& dir, float range, const std::vector<float>& distances) {
    GlowRun out;
    LogicSandbox sb(dir);
    const sandbox::Obj panel = sb.Spawn("FXMatAnimByDistance", GlowBlock(range, 1.0f), {.name = "GlowPanel"});
    const sandbox::Obj hero = sb.SpawnHelper("Hero");
    const sandbox::Obj reference = sb.SpawnHelper("GlowRef");
    sb.SpawnHelper("OtherRef");
    // The canned answers go in before Start, so they hold from the first moment the panel can look
    // up its material and animation.
    sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(2));
    sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(0x10007));
    // With a duration of 1, a fraction of the animation and a time in seconds are the same number,
    // so TargetTime can be compared directly with the fractions from the formula.
    sb.AnswerValue("API3dObj.MaterialAnimGetDuration", Value::Float(1.0));
    EXPECT_TRUE(sb.Start());
    // The hero is made known through static player data: entry 0 is filled and universe 0 is the
    // controlled one. The two must agree for the panel to find this hero.
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
    Place(sb, reference, BXVector3(0, 0, 0));
    sb.Step();
    // The first reference is accepted with 1 and the second refused with 0. Both answers are kept,
    // because a panel that switched to OtherRef would measure its distances from the wrong object.
    out.firstSet = Action(sb, panel, kAction_MatAnimSetReference, BUCRCGenerate("GlowRef"));
    out.secondSet = Action(sb, panel, kAction_MatAnimSetReference, BUCRCGenerate("OtherRef"));
    for (float d : distances) {
        Place(sb, hero, BXVector3(0, 0, d));
        // 30 steps of the default 1/30 s make the second that the hero stands at each distance.
        for (int i = 0; i < 30; ++i) sb.Step();
        const FXMatAnimByDistance* logic = LogicOf<FXMatAnimByDistance>(sb, panel);
        // -1 lies outside the range of valid targets, so a panel without logic fails the caller's
        // comparison and not the pointer access here.
        out.targets.push_back(logic != nullptr ? logic->TargetTime() : -1.0f);
        out.playing.push_back(logic != nullptr && logic->Playing());
    }
    const FXMatAnimByDistance* logic = LogicOf<FXMatAnimByDistance>(sb, panel);
    EXPECT_TRUE(logic != nullptr && logic->Reference() == sb.Handle(reference)) << "the first reference kept";
    out.plays = sb.Calls("API3dObj.MaterialAnimPlay").size();
    out.stops = sb.Calls("API3dObj.MaterialAnimStop").size();
    out.setTimes = sb.Calls("API3dObj.MaterialAnimSetTime").size();
    // The text is 1 - 15 / 36 to five decimals, the target at 4 m with range 6 and minimum 1.
    // Another range or minimum in the cases would need another text here.
    out.linesAt4 = sandboxtest::TraceLinesWith(sb, "matanim target 0.58333");
    return out;
}

// Each case runs a fresh panel and compares the target and playing state after every stand, then
// the totals of play and stop calls. A stop is expected only for an animation that had started: in
// the second case the hero begins at 9 m, out of range, so nothing is playing and the stop count
// stays 0.
TEST(FXMatAnimByDistance, FollowsTheHeroStopsBeyondItsRangeAndNeverRunsWithoutOne) {
    struct Case {
        const char* szName;
        float fRange;
        std::vector<float> distances;
        std::vector<float> targets;
        std::vector<bool> playing;
        size_t plays, stops;
        // Counts trace lines and not frames: the hero stands 30 frames at 4 m, yet one line is
        // expected, since the target stays the same for the rest of the stand.
        size_t linesAt4;
    };
    const float at4 = 1.0f - 15.0f / 36.0f;
    // In the first case 0.5 m lies inside the minimum distance, where the formula would exceed 1:
    // 1 - (0.25 - 1) / 36 = 1.02, so the cap holds. At 9 m the squared distance 81 is above 2 · 36
    // = 72, the square of √2·R, so the animation stops.
    const Case cases[] = {
        {"4 m, 1 m, then beyond √2·R: stopped and reset", 6.0f, {4.0f, 1.0f, 0.5f, 9.0f},
         {at4, FXMatAnimByDistance::kMaxTarget, FXMatAnimByDistance::kMaxTarget, 0.0f}, {true, true, true, false}, 1, 1, 1},
        {"back in range plays again", 6.0f, {9.0f, 4.0f}, {0.0f, at4}, {false, true}, 1, 0, 1},
        {"a range of 0: never in range", 0.0f, {0.0f, 4.0f}, {0.0f, 0.0f}, {false, false}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // RunGlow writes static game state, such as the hero's handle and the controlled universe.
        // A child process for each case keeps that state from reaching the next one.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("matanimdist");
            const GlowRun run = RunGlow(dir.Path(), c.fRange, c.distances);
            EXPECT_EQ(run.firstSet, 1);
            EXPECT_EQ(run.secondSet, 0) << "a reference is already set";
            // The loop below indexes both vectors by the expected count, so a shorter result has
            // to end the test here.
            ASSERT_EQ(run.targets.size(), c.targets.size());
            for (size_t i = 0; i < c.targets.size(); ++i) {
                EXPECT_NEAR(run.targets[i], c.targets[i], 1e-4f) << "stand " << i;
                EXPECT_EQ(run.playing[i], c.playing[i]) << "stand " << i;
            }
            EXPECT_EQ(run.plays, c.plays);
            EXPECT_EQ(run.stops, c.stops);
            // Only a lower bound is checked, because the number of time updates depends on how
            // many frames the animation plays.
            if (c.plays != 0) EXPECT_GT(run.setTimes, 0u) << "the time follows while it plays";
            EXPECT_EQ(run.linesAt4, c.linesAt4) << "a line when the target changes";
        });
    }
}

// Packs words into a message payload in the machine's own byte order, the order in which a handler
// in this process reads them back.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.begin(), out.size());
    return out;
}

// Follows one held sound through its life: prepared, played twice, ended, created anew by a play,
// stopped, then prepared again and dropped with the object. The checks depend on this order,
// because each step starts from the sound the previous one left held.
TEST(PreparedCue, PreparesOncePlaysTheHeldSoundAndForgetsItWhenItEnds) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("preparedcue");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(PreparedCue::kBlockSize);
        b.U32(PreparedCue::kOffCue, 0xC0E);
        b.U32(PreparedCue::kOffEmitter, 0xFFFFFFFFu);
        const sandbox::Obj cue = sb.Spawn("PreparedCue", b.Bytes(), {.name = "LiftHum"});
        sb.AnswerValue("APIResource.FindResourceFromCRC", Value::Int(7));
        // Preparing and playing directly answer with different handles, 0x501 and 0x777, so the
        // held handle shows which of the two calls made the sound.
        sb.AnswerValue("APIAudio.PrepareCue", Value::Int(0x501));
        sb.AnswerValue("APIAudio.PlayCueEx", Value::Int(0x777));
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Fetches the logic anew for each check. It must not be called after the cue is unloaded,
        // because LogicOf may then return null.
        auto held = [&] { return LogicOf<PreparedCue>(sb, cue)->Sound(); };
        EXPECT_EQ(Action(sb, cue, kAction_CuePrepare, 0), 1);
        EXPECT_EQ(Action(sb, cue, kAction_CuePrepare, 0), 1);
        EXPECT_EQ(sb.Calls("APIAudio.PrepareCue").size(), 1u) << "prepared twice keeps the first";
        EXPECT_EQ(held(), 0x501u);
        Action(sb, cue, kAction_CuePlay, 0);
        Action(sb, cue, kAction_CuePlay, 0);
        std::vector<sandbox::Call> starts = sb.Calls("APIAudio.PlayPreparedHandle");
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[1].values[0].i, 0x501) << "a second play restarts the same sound";
        EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 0u);
        // The second word names the sound that ended. 0x999 is not the held handle and must change
        // nothing, while 0x501 matches and clears it.
        sb.Send(cue, PreparedCue::kMsg_SoundEnded, Words({7, 0x999, 0, 0}));
        EXPECT_EQ(held(), 0x501u) << "another sound's end";
        sb.Send(cue, PreparedCue::kMsg_SoundEnded, Words({7, 0x501, 0, 0}));
        EXPECT_EQ(held(), kInvalidAudioHandle) << "its own sound's end forgets it";
        Action(sb, cue, kAction_CuePlay, 0);
        EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u) << "a play without a held sound creates one";
        EXPECT_EQ(held(), 0x777u);
        Action(sb, cue, kAction_CueStop, 0);
        EXPECT_EQ(held(), kInvalidAudioHandle);
        // Three plays were asked for: two of the prepared sound and one that created its own.
        // Preparing and stopping write no such line.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "cue play"), 3u);
        // A sound held when the cue goes is stopped.
        Action(sb, cue, kAction_CuePrepare, 0);
        // The count is taken just before unloading, because the earlier stop action may already
        // have made such a call. Only the one added by the unload is of interest.
        const size_t stops = sb.Calls("APIAudio.StopHandle").size();
        sb.Unload(cue);
        EXPECT_EQ(sb.Calls("APIAudio.StopHandle").size(), stops + 1);
    });
}

TEST(FXEnvForceFieldManager, OneEffectPerCooldownSharedByWallsAndFloors) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("forcefield");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(FXEnvForceFieldManager::kBlockSize);
        b.U32(FXEnvForceFieldManager::kOffWallFx, 0xFFFFFFFFu);
        b.U32(FXEnvForceFieldManager::kOffShotWallFx, 0xFFFFFFFFu);
        b.F32(FXEnvForceFieldManager::kOffWallCooldown, 0.5f);
        b.U32(FXEnvForceFieldManager::kOffFloorFx, 0xFFFFFFFFu);
        // A negative cooldown next to the wall's 0.5 s makes it visible which of the two a hit
        // applied, and covers the lower limit of the field as well.
        b.F32(FXEnvForceFieldManager::kOffFloorCooldown, -1.0f);
        const sandbox::Obj manager = sb.Spawn("FXEnvForceFieldManager", b.Bytes(), {.name = "0xFE513EE6"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        EXPECT_EQ(FXEnvForceFieldManager::smhManagerHandle, sb.Handle(manager));
        // The wall payload is copied while the kind still has its default, and the floor payload
        // after the kind is changed. Swapping these steps would send two floor hits.
        ForceFieldColInfo hit;
        std::vector<uint8_t> wall(sizeof hit);
        std::memcpy(wall.data(), &hit, sizeof hit);
        hit.ucKind = ForceFieldColInfo::kKind_Floor;
        std::vector<uint8_t> floor(sizeof hit);
        std::memcpy(floor.data(), &hit, sizeof hit);
        auto cooling = [&] { return LogicOf<FXEnvForceFieldManager>(sb, manager)->CoolingDown(); };
        // A wall hit starts the 0.5 s cooldown; a second one 0.3 s later is dropped and does not
        // lengthen it, nor does a floor hit.
        EXPECT_EQ(sb.Send(manager, kMsg_ForceFieldHit, wall), 1);
        EXPECT_TRUE(cooling());
        // Nine frames are 0.3 s, well inside the first cooldown.
        for (int i = 0; i < 9; ++i) sb.Step();
        // A dropped hit still answers 1, so the answer says that the message was understood and
        // not that an effect started.
        EXPECT_EQ(sb.Send(manager, kMsg_ForceFieldHit, wall), 1);
        EXPECT_EQ(sb.Send(manager, kMsg_ForceFieldHit, floor), 1);
        // Frame 14 is at 0.47 s. Had the floor hit applied its own cooldown of 0, the manager
        // would no longer be cooling here.
        for (int i = 0; i < 5; ++i) sb.Step();
        EXPECT_TRUE(cooling()) << "0.47 s after the first hit";
        // Frame 17 is at 0.57 s, past the first timer. Had the second wall hit restarted the
        // cooldown, it would run until 0.8 s and this check would fail.
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_FALSE(cooling()) << "the first hit's timer ended it";
        // Goes straight to the handler to pass a null payload, which must be refused without
        // starting a cooldown.
        EXPECT_EQ(LogicOf<FXEnvForceFieldManager>(sb, manager)->HandleMessage(kMsg_ForceFieldHit, nullptr), 0) << "no payload";
        EXPECT_FALSE(cooling());
        // The floor's negative cooldown counts as 0: over on the next frame.
        EXPECT_EQ(sb.Send(manager, kMsg_ForceFieldHit, floor), 1);
        EXPECT_TRUE(cooling());
        sb.Step();
        sb.Step();
        EXPECT_FALSE(cooling());
        // Unloading has to clear the static handle, or later lookups would find a manager that is
        // gone.
        sb.Unload(manager);
        EXPECT_EQ(FXEnvForceFieldManager::smhManagerHandle, kInvalidGameObjHandle);
    });
}

// The profile speeds up, cruises and slows down evenly. With ramp time r the distance is L = a · r
// · (T - r) and the cruising speed is v = a · r. For 4 m in 3 s with 1 s ramps that gives a = 4 /
// (1 · 2) = 2 and v = 2, so 0.5 s covers ½ · 2 · 0.25 = 0.25 m.
TEST(MovingObjectMove, ProfileTable) {
    struct Case {
        const char* szName;
        float fLength, fTravel, fAccel;
        float fT, fA, fV;                   // the profile
        std::vector<std::pair<float, float>> distances;  // (t, d)
        // A negative value marks a leg that counts as arrived from time 0.
        float fArriveAfter;                 // the leg is over just past this time
    };
    // In the second case two 1 s ramps fill the whole 2 s. The time grows to 2.5 s, and a = 3 / (1
    // · 1.5) = 2 still covers the 3 m. The NaN case matters because any ordered comparison with
    // NaN is false, so a plain check for T <= 0 would let it through.
    const Case cases[] = {
        {"lift: 4 m in 3 s, 1 s ramps", 4.0f, 3.0f, 1.0f, 3.0f, 2.0f, 2.0f, {{0.5f, 0.25f}, {1.0f, 1.0f}, {2.0f, 3.0f}, {2.5f, 3.75f}, {3.0f, 4.0f}, {9.0f, 4.0f}}, 3.0f},
        {"travel 2 s with 1 s ramps becomes 2.5 s and still covers L", 3.0f, 2.0f, 1.0f, 2.5f, 2.0f, 2.0f, {{1.0f, 1.0f}, {1.5f, 2.0f}, {2.5f, 3.0f}}, 2.5f},
        {"no ramp: L/T all the way", 6.0f, 3.0f, 0.0f, 3.0f, 0.0f, 2.0f, {{1.0f, 2.0f}, {2.9f, 5.8f}}, 3.0f},
        {"travel 0 with ramp 0: at the end at once", 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {{0.0f, 5.0f}, {1.0f, 5.0f}}, -1.0f},
        {"negative travel time: at the end at once", 5.0f, -2.0f, 1.0f, 0.0f, 0.0f, 0.0f, {{0.0f, 5.0f}}, -1.0f},
        {"NaN travel time: at the end at once", 5.0f, std::nanf(""), 1.0f, 0.0f, 0.0f, 0.0f, {{0.0f, 5.0f}}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const MovingObjectMove m = MovingObjectMove::Compute(c.fLength, c.fTravel, c.fAccel);
        EXPECT_FLOAT_EQ(m.fTravelTime, c.fT);
        EXPECT_NEAR(m.fAccel, c.fA, 1e-5f);
        EXPECT_NEAR(m.fSpeed, c.fV, 1e-5f);
        for (const auto& [t, d] : c.distances) EXPECT_NEAR(m.Distance(t), d, 1e-4f) << "t " << t;
        // Arrival is strict: at exactly the travel time the leg is still under way, and one frame
        // of 1/30 s later it is over. With a travel time of 0 it is over at once.
        if (c.fArriveAfter >= 0.0f) {
            EXPECT_FALSE(m.Arrived(c.fArriveAfter));
            EXPECT_TRUE(m.Arrived(c.fArriveAfter + 1.0f / 30.0f));
        } else {
            EXPECT_TRUE(m.Arrived(0.0f));
        }
    }
}

// A moving object's block: a straight leg of `rise` metres up, no sound, effects, actions,
// toucher, spline nor end object.
struct MoverArgs {
    // The defaults describe the lift from the first row of the profile table: 4 m in 3 s with 1 s
    // ramps, started at once, one way, with no wait at the end.
    float fTravel = 3.0f, fAccel = 1.0f, fRise = 4.0f, fEndWait = 0.0f;
    float fStartMin = 0.0f, fStartMax = 0.0f;
    bool bBackAndForth = false, bWaitForStart = false;
    uint32_t uiHealth = 0;
};

// Turns the arguments into the parameter block the mover reads at spawn.
std::vector<uint8_t> MoverBlock(const MoverArgs& a) {
    using M = MovingObject;
    tools::ParamBlockBuilder b(M::kBlockSize);
    for (uint32_t off : {M::kOffMoveCue, M::kOffExplosionFx, M::kOffAttachedFx, M::kOffAttachedFxBone, M::kOffEndObject,
                         M::kOffSpline, M::kOffToucher, M::kOffStopCue, M::kOffStopCueBone}) {
        // All ones is the value these blocks use for no reference. Each reference field is set
        // explicitly, so none of them depends on what the builder puts into untouched fields.
        b.U32(off, 0xFFFFFFFFu);
    }
    b.F32(M::kOffTravelTime, a.fTravel);
    b.F32(M::kOffAccelTime, a.fAccel);
    // The end offset is a vector of three floats, and 4 bytes in is its Y component, so the leg
    // goes straight up.
    b.F32(M::kOffEndOffset + 4, a.fRise);
    b.F32(M::kOffEndWait, a.fEndWait);
    b.F32(M::kOffStartDelayMin, a.fStartMin);
    b.F32(M::kOffStartDelayMax, a.fStartMax);
    b.U32(M::kOffBackAndForth, a.bBackAndForth ? 1 : 0);
    b.U32(M::kOffWaitForStart, a.bWaitForStart ? 1 : 0);
    b.U32(M::kOffHealth, a.uiHealth);
    return b.Bytes();
}

// The frames of the mover's lines holding `part`.
std::vector<int> LineFrames(const LogicSandbox& sb, const std::string& part) {
    std::vector<int> frames;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("[props] F");
        if (at != std::string::npos && l.find(part) != std::string::npos) frames.push_back(std::atoi(l.c_str() + at + 9));
    }
    return frames;
}

// Uses the hit's own serialiser, since the message expects its wire form of kWireSize bytes and
// not the struct's memory layout.
std::vector<uint8_t> HitBytes(int32_t damage) {
    HitData hit;
    hit.iDamage = damage;
    uint8_t bytes[HitData::kWireSize];
    hit.ToBytes(bytes);
    return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

// Runs the lift in 0.1 s steps and reads its timing from the frame numbers in the trace, so a
// difference of 10 frames is one second.
TEST(MovingObject, LiftWaitsForItsStartRampsUpWaitsAtEachEndAndComesBack) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mover-lift");
        LogicSandbox sb(dir.Path());
        MoverArgs a;
        a.fEndWait = 1.0f;
        a.bBackAndForth = a.bWaitForStart = true;
        const sandbox::Obj lift = sb.Spawn("MovingObject", MoverBlock(a), {.name = "Lift"});
        ASSERT_TRUE(sb.Start());
        // The respawn message puts the lift into its idling state. The second that follows shows
        // that it stays there until it gets the start action.
        sb.Send(lift, kMsg_Respawned, {});
        for (int i = 0; i < 10; ++i) sb.Step(0.1f);
        const MovingObject* logic = LogicOf<MovingObject>(sb, lift);
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->IdlingType(), MovingObject::kIdle_UntilStarted);
        EXPECT_TRUE(LineFrames(sb, "move start").empty()) << "waits for the start";
        EXPECT_EQ(Action(sb, lift, kAction_MovingObjectStart, 0), 1);
        // 0.1 s a step: the leg takes 3 s, the wait 1 s.
        for (int i = 0; i < 80; ++i) sb.Step(0.1f);
        const std::vector<int> starts = LineFrames(sb, "move start dir"), arrivals = LineFrames(sb, "arrive dir");
        ASSERT_GE(starts.size(), 2u) << sb.TraceText();
        ASSERT_GE(arrivals.size(), 2u);
        // One frame of tolerance covers arrival being noticed only on the first frame past the
        // travel time.
        EXPECT_NEAR(arrivals[0] - starts[0], 30, 1) << "3 s";
        EXPECT_NEAR(starts[1] - arrivals[0], 10, 1) << "1 s at the top";
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "move start dir 1"), 1u);
        // Both legs, up and down.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "move t 1.0000 d 1.0000"), 2u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "move t 2.0000 d 3.0000"), 2u);
        BUVector3 p;
        gpAPIGameObj->GetPos(sb.Handle(lift), nullptr, nullptr, nullptr, nullptr, &p);
        // The run ends close to a turn, so the height is only held to the leg's limits, while X
        // must not have drifted at all.
        EXPECT_NEAR(p.x, 0.0f, 1e-4f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 4.0f);
    });
}

// Varies the start delay, the travel time and the return, and compares the number of starts, the
// arrivals and the final height after about 4 s.
TEST(MovingObject, StartsLegsAndTimesTable) {
    struct Case {
        const char* szName;
        MoverArgs args;
        uint32_t uiMoveStarts;  // "move start" lines in 4 s
        uint32_t uiArrivals;
        bool bIdledFirst;       // waited before the first move
        float fEndY;            // where it stands after 4 s
    };
    MoverArgs once;
    MoverArgs zeroTravel;
    zeroTravel.fTravel = 0.0f, zeroTravel.fAccel = 0.0f;
    MoverArgs atLimit;
    // The minimum of 0.5 s is far above the maximum in both delay cases, which shows that the
    // maximum alone decides whether there is a delay: 1e-6 gives none and 2e-6 gives one.
    atLimit.fStartMin = 0.5f, atLimit.fStartMax = 1e-6f;
    MoverArgs above;
    above.fStartMin = 0.5f, above.fStartMax = 2e-6f;
    MoverArgs pingPong;
    // Legs of 1 s without ramps: up, down, up and down make 4 arrivals and end at height 0. A turn
    // writes no new start line, hence the single start.
    pingPong.fTravel = 1.0f, pingPong.fAccel = 0.0f, pingPong.bBackAndForth = true;
    const Case cases[] = {
        {"once: one leg, then stopped at the end", once, 1, 1, false, 4.0f},
        {"travel time 0: at the end at once and arrived", zeroTravel, 1, 1, false, 4.0f},
        {"maximum start delay of exactly 1e-6 starts at once", atLimit, 1, 1, false, 4.0f},
        {"above it: a wait between the bounds first", above, 1, 1, true, 4.0f},
        {"back and forth without a wait: turns without stopping", pingPong, 1, 4, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("mover-table");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj mover = sb.Spawn("MovingObject", MoverBlock(c.args), {.name = "Mover"});
            // A random value of 0 selects the lower bound, so the delay is exactly 0.5 s and can
            // be checked.
            sb.AnswerValue("APIUtil.Rand", Value::Int(0));
            ASSERT_TRUE(sb.Start());
            sb.Send(mover, kMsg_Respawned, {});
            // A single step before looking at the idling state: the 0.5 s delay lasts five steps
            // and would be over if more were run first.
            sb.Step(0.1f);
            const MovingObject* logic = LogicOf<MovingObject>(sb, mover);
            ASSERT_NE(logic, nullptr);
            EXPECT_EQ(logic->IdlingType() == MovingObject::kIdle_StartDelay, c.bIdledFirst);
            if (c.bIdledFirst) EXPECT_NEAR(logic->WaitTime(), 0.5f, 1e-5f) << "the minimum at Rand 0";
            // Four more seconds hold the longest case: 0.5 s of delay and a 3 s leg.
            for (int i = 0; i < 40; ++i) sb.Step(0.1f);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "move start"), c.uiMoveStarts) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "arrive dir"), c.uiArrivals);
            // The delay of 0.5 s is five steps of 0.1 s, so a start line on an earlier frame means
            // that the wait was cut short.
            if (c.bIdledFirst) EXPECT_GE(LineFrames(sb, "move start")[0], 5);
            BUVector3 p;
            gpAPIGameObj->GetPos(sb.Handle(mover), nullptr, nullptr, nullptr, nullptr, &p);
            EXPECT_NEAR(p.y, c.fEndY, 1e-3f);
        });
    }
}

// Health stops at 0 without exploding, and only damage beyond that explodes the object. The second
// half takes a checkpoint after the explosion and respawns, which must not bring the object back.
TEST(MovingObject, HealthExplodesOnlyPastZeroAndACheckpointAfterwardsKeepsItExploded) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mover-health");
        LogicSandbox sb(dir.Path());
        MoverArgs a;
        a.uiHealth = 10;
        // Waiting for a start action that never comes keeps the object still, so damage is the
        // only thing acting on it.
        a.bWaitForStart = true;
        const sandbox::Obj mover = sb.Spawn("MovingObject", MoverBlock(a), {.name = "Crusher"});
        ASSERT_TRUE(sb.Start());
        sb.Send(mover, kMsg_Respawned, {});
        sb.Step();
        auto logic = [&] { return LogicOf<MovingObject>(sb, mover); };
        sb.Send(mover, kMsg_HitData, HitBytes(10));
        // Two frames pass before each check, so a hit applied in a frame's update has also taken
        // effect.
        sb.Step();
        sb.Step();
        EXPECT_EQ(logic()->Health(), 0u);
        EXPECT_EQ(logic()->Flags() & MovingObject::kFlag_Exploded, 0) << "10 of 10 leaves 0 without exploding";
        sb.Send(mover, kMsg_HitData, HitBytes(1));
        sb.Step();
        sb.Step();
        EXPECT_NE(logic()->Flags() & MovingObject::kFlag_Exploded, 0) << "the next point explodes it";
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "explode"), 1u);
        // A direct explode message after the explosion must do nothing more, so the number of
        // lines stays at 1.
        sb.Send(mover, kMsg_Explode, {});
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "explode"), 1u) << "once";
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(mover), nullptr)) << "a level object is deactivated";
        // The checkpoint taken now keeps it destroyed at the respawn.
        sb.Send(mover, kMsg_CheckpointReachedBroadcast, {});
        sb.Send(mover, kMsg_Respawned, {});
        sb.Step();
        EXPECT_NE(logic()->Flags() & MovingObject::kFlag_Exploded, 0);
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(mover), nullptr));
        EXPECT_EQ(logic()->Health(), 0u);
    });
}

// Spawns the mover with a 4-byte block, far shorter than the fields MoverBlock writes. The object
// must still load, refuse a message without payload, and have no leg computed.
TEST(MovingObject, RefusesShortPayloads) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mover-bad");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj mover = sb.Spawn("MovingObject", {0, 0, 0, 0}, {.name = "Short"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        MovingObject* logic = LogicOf<MovingObject>(sb, mover);
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->HandleMessage(kMsg_RestartIdling, nullptr), 0);
        // A length of 0 shows that no leg was built from the short block.
        EXPECT_EQ(logic->Move().fLength, 0.0f);
    });
}

// A simple prop's block: no sound, zone nor effects unless asked.
struct PropArgs {
    // With both delays at 0 the prop resets as soon as it starts, which is what most of the tests
    // below rely on.
    float fDelayMin = 0.0f, fDelayMax = 0.0f;
    uint32_t uiFx = 0;          // elements of the FX array, each naming "PropSpark"
    bool bContactDamage = false;
    bool bRemoveOnDelay = false;
    const char* szZone = nullptr;
};

// Writes the block of a plain prop. The start opacity is set to 1, and the call that applies it is
// what the tests take as the sign that Reset has run.
std::vector<uint8_t> PropBlock(const PropArgs& a) {
    using S = Simple3DObj;
    tools::ParamBlockBuilder b(S::kBlockSize);
    b.F32(S::kOffStartOpacity, 1.0f);
    b.U32(S::kOffSoundCurve, 0xFFFFFFFFu);
    b.U32(S::kOffSoundCue, 0xFFFFFFFFu);
    b.F32(S::kOffRespawnDelayMin, a.fDelayMin);
    b.F32(S::kOffRespawnDelayMax, a.fDelayMax);
    b.U32(S::kOffRespawnZone, a.szZone != nullptr ? BUCRCGenerate(a.szZone) : 0xFFFFFFFFu);
    b.U32(S::kOffRemoveOnDelay, a.bRemoveOnDelay ? 1 : 0);
    b.U32(S::kOffContactDamage, a.bContactDamage ? 1 : 0);
    b.U32(S::kOffDamage, 10);
    // Each effect element takes 20 bytes and `e` is the byte offset of one element. Every element
    // names the same PropSpark object, so one spawned helper serves any number of effects.
    for (size_t e : b.List(S::kOffFx, a.uiFx, 20)) {
        b.U32(e + 12, BUCRCGenerate("PropSpark"));
        b.U32(e + 16, 0xFFFFFFFFu);
    }
    return b.Bytes();
}

// Covers the two limits of the block. A minimum delay up to 0.001 s counts as no delay, and five
// effects all start while a sixth makes the prop start none at all, not just the first five.
TEST(Simple3DObj, RespawnDelaysAndEffectsTable) {
    struct Case {
        const char* szName;
        PropArgs args;
        bool bResetAtOnce;      // Reset ran at Init (its opacity set)
        bool bDelayTimer;
        uint32_t uiFxStarted;
        float fIntervalLo, fIntervalHi;  // the delay drawn
    };
    PropArgs at;
    at.fDelayMin = 0.001f, at.fDelayMax = 2.0f;
    PropArgs above;
    above.fDelayMin = 0.0011f, above.fDelayMax = 2.0f;
    PropArgs reversed;
    // With a minimum of 3 and a maximum of 1 the bounds are not swapped or refused, so the drawn
    // delay still falls between 1 and 3 s. The row's interval columns therefore hold the bounds in
    // rising order.
    reversed.fDelayMin = 3.0f, reversed.fDelayMax = 1.0f;
    PropArgs five;
    five.uiFx = 5;
    PropArgs six;
    six.uiFx = 6;
    const Case cases[] = {
        {"a minimum delay of 0.001 is none: Reset at once", at, true, false, 0, 0, 0},
        {"0.0011 arms the delay timer", above, false, true, 0, 0.0011f, 2.0f},
        {"a minimum above the maximum is drawn as given", reversed, false, true, 0, 1.0f, 3.0f},
        {"five effects all start", five, true, false, 5, 0, 0},
        {"six effects: none starts", six, true, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("simple3dobj");
            LogicSandbox sb(dir.Path());
            // The effects refer to this object by the CRC of its name, so it has to exist before
            // the prop starts.
            sb.Spawn("PropSpark", {}, {.name = "PropSpark", .type = 259});
            const sandbox::Obj prop = sb.Spawn("Simple3DObj", PropBlock(c.args), {.name = "Prop"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            const Simple3DObj* logic = LogicOf<Simple3DObj>(sb, prop);
            ASSERT_NE(logic, nullptr);
            EXPECT_EQ(!sb.Calls("API3dObj.SetObjectOpacity").empty(), c.bResetAtOnce);
            EXPECT_EQ(logic->DelayTimer() != 0, c.bDelayTimer);
            EXPECT_EQ(logic->FxRequested(), c.uiFxStarted);
            if (c.bDelayTimer) {
                // The delay drawn between the bounds: no Reset before the lower, one by the upper.
                int steps = 0;
                // For the delay between 1 and 3 s this runs about 27 steps, to 0.9 s, and the next
                // loop goes on to about 93 steps, 3.1 s. The margin of 0.1 s, three frames,
                // absorbs the step already taken. With a lower bound of 0.0011 s this loop does
                // not run at all.
                for (; float(steps) / 30.0f < c.fIntervalLo - 0.1f; ++steps) sb.Step();
                EXPECT_TRUE(sb.Calls("API3dObj.SetObjectOpacity").empty()) << "before " << c.fIntervalLo << " s";
                for (; float(steps) / 30.0f < c.fIntervalHi + 0.1f; ++steps) sb.Step();
                // Exactly one call: the timer fires once and is not armed again.
                EXPECT_EQ(sb.Calls("API3dObj.SetObjectOpacity").size(), 1u) << "by " << c.fIntervalHi << " s";
            }
        });
    }
}

// Only the other object's handle is set; the rest of the contact keeps its defaults.
PhysicPrimCollision_MsgData ContactWith(GameObjHandle other) {
    PhysicPrimCollision_MsgData c;
    c.hOther = other;
    return c;
}

std::vector<uint8_t> ContactBytes(GameObjHandle other) {
    const PhysicPrimCollision_MsgData c = ContactWith(other);
    std::vector<uint8_t> bytes(sizeof c);
    std::memcpy(bytes.data(), &c, sizeof c);
    return bytes;
}

// The first frame brings three contacts with the hero and the second one with the prop itself
// followed by one with the hero. At one hit a frame that makes 2 hits, or 0 when contact damage is
// off.
TEST(Simple3DObj, ContactHitsOnceAFrameAndAnswersTheContactQuery) {
    for (bool damage : {true, false}) {
        SCOPED_TRACE(damage ? "contact damage" : "no contact damage");
        test::RunInChildProcess([damage] {
            testsupport::TestTempDir dir("simple3dobj-contact");
            LogicSandbox sb(dir.Path());
            PropArgs a;
            a.bContactDamage = damage;
            const sandbox::Obj prop = sb.Spawn("Simple3DObj", PropBlock(a), {.name = "SpikeBlock"});
            const sandbox::Obj hero = sb.SpawnHelper("Hero");
            ASSERT_TRUE(sb.Start());
            UniverseManager::smuiControlledUniverse = 0;
            PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
            sb.Step();
            for (int i = 0; i < 3; ++i) sb.Send(prop, kMsg_PhysicPrimCollision, ContactBytes(sb.Handle(hero)));
            sb.Step();
            // The prop's own handle stands in for an object that is not the hero. It comes first
            // in the frame, so it must also not use up the hit that belongs to the hero.
            sb.Send(prop, kMsg_PhysicPrimCollision, ContactBytes(sb.Handle(prop)));
            sb.Send(prop, kMsg_PhysicPrimCollision, ContactBytes(sb.Handle(hero)));
            sb.Step();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "SpikeBlock contact hit 10"), damage ? 2u : 0u)
                << "one hit a frame, none from another object";
            // The answer is written into this byte, so it starts at 1, contact allowed. Only a
            // prop with contact damage turns it to 0. The handler is called directly, so that the
            // byte it writes is this one.
            uint8_t allow = 1;
            LogicOf<Simple3DObj>(sb, prop)->HandleMessage(kMsg_QueryAllowContact, &allow);
            EXPECT_EQ(allow, damage ? 0 : 1);
        });
    }
}

// Two ways for a prop to end: by a fade, after which it is idle or inactive, and by the level's
// respawn. In the second case the object's name decides: with the same block, the one named
// 0xFFFFFFFF is killed and the one named Prop is only deactivated.
TEST(Simple3DObj, FadeEndsIdleOrInactiveAndTheDelayEndRemovesCopiesOnly) {
    struct Case {
        const char* szName;
        const char* szObject;
        bool bFade, bDeactivateAfter, bRemoveOnDelay;
        bool bKilled, bActive;
        // Not compared in the killed row, since that case returns before the state is read.
        uint32_t uiState;
    };
    const Case cases[] = {
        {"fade, then idle", "Prop", true, false, false, false, true, Simple3DObj::kState_Idle},
        // (The engine leaves the states of an object it deactivates.)
        {"fade, then inactive", "Prop", true, true, false, false, false, Simple3DObj::kNoState},
        {"a copy removed at the level's respawn", "0xFFFFFFFF", false, false, true, true, false, 0},
        {"a named object deactivated, in no state", "Prop", false, false, true, false, false, Simple3DObj::kNoState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("simple3dobj-fade");
            LogicSandbox sb(dir.Path());
            PropArgs a;
            a.bRemoveOnDelay = c.bRemoveOnDelay;
            const sandbox::Obj prop = sb.Spawn("Simple3DObj", PropBlock(a), {.name = c.szObject});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            // The handle is kept because the killed check needs it after the object itself may be
            // gone.
            const uint32_t handle = sb.Handle(prop);
            if (c.bFade) {
                // The first two values are the opacities at the start and the end, as the trace
                // line checked below prints them. The last one selects whether the prop is
                // deactivated after the fade.
                Simple3DObj::StartFadeData fade{1.0f, 0.0f, 0.5f, 0.0f, uint8_t(c.bDeactivateAfter ? 1 : 0)};
                std::vector<uint8_t> bytes(sizeof fade);
                std::memcpy(bytes.data(), &fade, sizeof fade);
                EXPECT_EQ(sb.Send(prop, kMsg_StartFade, bytes), 1);
                EXPECT_EQ(LogicOf<Simple3DObj>(sb, prop)->HandleMessage(kMsg_StartFade, nullptr), 0) << "no payload";
            } else {
                sb.Send(prop, kMsg_LevelRespawned, {});
            }
            for (int i = 0; i < 5; ++i) sb.Step();
            EXPECT_EQ(gpAPIGameObj->IsKilled(handle, nullptr), c.bKilled);
            // A killed object may have no logic left, and the state check below would dereference
            // it.
            if (c.bKilled) return;
            EXPECT_EQ(gpAPIGameObj->IsActive(handle, nullptr), c.bActive);
            EXPECT_EQ(LogicOf<Simple3DObj>(sb, prop)->GetCurrentState(), c.uiState);
            if (c.bFade) EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "fade 1.00 -> 0.00"), 1u);
        });
    }
}

// Gives the prop both a zone and a delay, to show that the zone takes precedence and the delay
// timer stays off.
TEST(Simple3DObj, APlainPropRegistersItsRespawnZoneOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("simple3dobj-zone");
        LogicSandbox sb(dir.Path());
        sb.Spawn("RespawnZone", {}, {.name = "RespawnZone", .type = 262});
        PropArgs a;
        a.szZone = "RespawnZone";
        a.fDelayMin = 0.5f, a.fDelayMax = 0.5f;
        const sandbox::Obj prop = sb.Spawn("Simple3DObj", PropBlock(a), {.name = "Prop"});
        ASSERT_TRUE(sb.Start());
        // Three frames are 0.1 s, less than the 0.5 s delay. A timer that had been armed would
        // still be running, so a value of 0 below means that it never was.
        for (int i = 0; i < 3; ++i) sb.Step();
        Simple3DObj* logic = LogicOf<Simple3DObj>(sb, prop);
        ASSERT_NE(logic, nullptr);
        EXPECT_GE(sandboxtest::TraceLinesWith(sb, "kMsg_RegisterZone"), 1u) << "the zone starts as none: it is registered";
        EXPECT_EQ(logic->DelayTimer(), 0u) << "the zone, not the delay, arms the respawn";
        const GameObjHandle zone = logic->Zone();
        // Repeats the registration by hand; the zone handle must stay as it was.
        logic->HandleMessage(kMsg_RegisterZone, nullptr);
        EXPECT_EQ(logic->Zone(), zone) << "a second request registers nothing more";
    });
}

// ---- the animated prop ----
// An animated prop's block: the plain prop's fields (Reset at once), the animations present (by
// name: "AnimIntro", "AnimLoop", "AnimOutro"), the play mode and the animation zone.
std::vector<uint8_t> AnimatedPropBlock(bool intro, bool loop, bool outro, uint32_t mode, const char* zone = nullptr) {
    using A = Simple3DObjAnimated;
    tools::ParamBlockBuilder b(A::kBlockSize);
    b.F32(A::kOffStartOpacity, 1.0f);
    for (uint32_t off : {A::kOffSoundCurve, A::kOffSoundCue, A::kOffRespawnZone}) b.U32(off, 0xFFFFFFFFu);
    b.U32(A::kOffIntro, intro ? BUCRCGenerate("AnimIntro") : 0xFFFFFFFFu);
    b.U32(A::kOffLoop, loop ? BUCRCGenerate("AnimLoop") : 0xFFFFFFFFu);
    b.U32(A::kOffOutro, outro ? BUCRCGenerate("AnimOutro") : 0xFFFFFFFFu);
    b.F32(A::kOffSpeed, 1.5f);
    b.U32(A::kOffAnimZone, zone != nullptr ? BUCRCGenerate(zone) : 0xFFFFFFFFu);
    b.U32(A::kOffPlayMode, mode);
    return b.Bytes();
}

// The animations of type 23 answer with handles 0x100 + their CRC's low byte.
void AnswerAnimations(LogicSandbox& sb) {
    sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<Value> {
        if (c.values.size() < 2 || c.values[0].i != Simple3DObjAnimated::kAnimType) return std::nullopt;
        for (const char* name : {"AnimIntro", "AnimLoop", "AnimOutro"}) {
            if (uint32_t(c.values[1].i) == BUCRCGenerate(name)) return Value::Int(0x100 + (BUCRCGenerate(name) & 0xFF));
        }
        return std::nullopt;
    });
}

// Drives the prop by hand: no animation really runs, and each end is reported by a message. The
// prop must then name the next animation in the reply, or leave the reply empty when nothing
// follows.
TEST(Simple3DObjAnimated, CursorTable) {
    using A = Simple3DObjAnimated;
    struct Case {
        const char* szName;
        bool intro, loop, outro;
        uint32_t mode;
        // Entry 0 is checked right after Reset without a message, and each later entry after one
        // more reported end. A list of 4 entries therefore sends 3 ends.
        std::vector<std::pair<uint32_t, uint32_t>> plays;  // (animation, play flags) at Reset, then each end
        bool paused;                                      // the cue paused at the last end
    };
    const Case cases[] = {
        {"mode 0, intro only: the intro again after each end", true, false, false, 0,
         {{A::kAnim_Intro, 0x10}, {A::kAnim_Intro, 0x10}, {A::kAnim_Intro, 0x10}}, false},
        {"mode 2, loop only: paused after the loop", false, true, false, 2, {{A::kAnim_Loop, 0x10}, {A::kAnim_None, 0}}, true},
        {"mode 0, all three, round and round", true, true, true, 0,
         {{A::kAnim_Intro, 0x10}, {A::kAnim_Loop, 0x10}, {A::kAnim_Outro, 0x10}, {A::kAnim_Intro, 0x10}}, false},
        {"mode 1: the loop loops, the outro repeats", true, true, true, 1,
         {{A::kAnim_Intro, 0x10}, {A::kAnim_Loop, 1}, {A::kAnim_Outro, 8}, {A::kAnim_Outro, 8}}, false},
        {"nothing present", false, false, false, 0, {{A::kAnim_None, 0}, {A::kAnim_None, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("animated-prop");
            LogicSandbox sb(dir.Path());
            AnswerAnimations(sb);
            const sandbox::Obj prop = sb.Spawn("Simple3DObjAnimated", AnimatedPropBlock(c.intro, c.loop, c.outro, c.mode), {.name = "Flag"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            A* logic = LogicOf<A>(sb, prop);
            ASSERT_NE(logic, nullptr);
            // The animation tree is made once when the prop has at least one animation, and not at
            // all when it has none.
            EXPECT_EQ(sb.Calls("APIAnimation.TreeInitializeFromResourceID").size(), logic->AnimCount() > 0 ? 1u : 0u);
            for (size_t i = 0; i < c.plays.size(); ++i) {
                SCOPED_TRACE("play " + std::to_string(i));
                if (i > 0) {
                    AnimCueEnd_MsgData end;
                    std::vector<uint8_t> bytes(sizeof end);
                    std::memcpy(bytes.data(), &end, sizeof end);
                    // The answer comes back in the same bytes, not in the return value, which is 0
                    // even when an animation is chained. That is why the struct is copied back out
                    // afterwards.
                    EXPECT_EQ(sb.SendQuery(prop, kMsg_AnimCueEnd, &bytes), 0);
                    std::memcpy(&end, bytes.data(), sizeof end);
                    if (c.plays[i].first != A::kAnim_None) {
                        EXPECT_NE(end.hReply, 0xFFFFFFFFu) << "the next animation chained";
                        EXPECT_EQ(end.uiFlags, c.plays[i].second);
                    } else {
                        EXPECT_EQ(end.hReply, 0xFFFFFFFFu) << "nothing chained";
                    }
                }
                EXPECT_EQ(logic->CurrentAnim(), c.plays[i].first);
                if (c.plays[i].first != A::kAnim_None) EXPECT_EQ(logic->PlayFlags(), c.plays[i].second);
            }
            EXPECT_EQ(!sb.Calls("APIAnimation.AnimCuePause").empty(), c.paused);
        });
    }
}

// Checks that the intro starts at Reset with the block's speed, then enters the zone while the
// intro is still current. The loop is skipped, and the outro is started by a play call of its own
// instead of being chained to a reported end.
TEST(Simple3DObjAnimated, ResetPlaysAtItsSpeedAndTheZoneJumpsToTheOutro) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animated-prop-zone");
        LogicSandbox sb(dir.Path());
        AnswerAnimations(sb);
        const sandbox::Obj zone = sb.Spawn("FlagZone", {}, {.name = "FlagZone", .type = 262});
        const sandbox::Obj prop = sb.Spawn("Simple3DObjAnimated", AnimatedPropBlock(true, true, true, 0, "FlagZone"), {.name = "Flag"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Step();
        Simple3DObjAnimated* logic = LogicOf<Simple3DObjAnimated>(sb, prop);
        ASSERT_NE(logic, nullptr);
        ASSERT_EQ(sb.Calls("APIAnimation.AnimCuePlay").size(), 1u) << "the intro at Reset";
        const std::vector<sandbox::Call> speeds = sb.Calls("APIAnimation.AnimCueSetSpeed");
        ASSERT_FALSE(speeds.empty());
        // The speed is the last argument of the call, and the latest call is the one that counts.
        EXPECT_FLOAT_EQ(float(speeds.back().values.back().f), 1.5f);
        EXPECT_EQ(logic->CurrentAnim(), Simple3DObjAnimated::kAnim_Intro);
        // Calls the handler with the zone's handle directly, so no camera has to be moved into the
        // zone.
        logic->HandleZoneEntered(sb.Handle(zone));
        EXPECT_EQ(logic->CurrentAnim(), Simple3DObjAnimated::kAnim_Outro) << "the camera in the zone: the outro";
        EXPECT_EQ(sb.Calls("APIAnimation.AnimCuePlay").size(), 2u);
        EXPECT_EQ(logic->AnimZone(), kInvalidGameObjHandle) << "the zone let go";
    });
}

// ---- the costumed object ----
TEST(SimpleCostumedObject, WearsItsUniversesCostumeAndFollowsItsChanges) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("costumed-object");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.SpawnHelper("Costumes");
        tools::ParamBlockBuilder b(16);
        b.U32(SimpleCostumedObject::kOffUniverse, 1);
        const sandbox::Obj mannequin = sb.Spawn("SimpleCostumedObject", b.Bytes(), {.name = "Mannequin"});
        ASSERT_TRUE(sb.Start());
        // The manager is found through a static handle, set before the first step and cleared at
        // the end.
        CostumeManager::smhCostumeManager = sb.Handle(manager);
        sb.Step();
        // The object may already put on its costume while it initialises, so the changes are
        // measured against this count.
        const size_t atInit = sandboxtest::TraceLinesWith(sb, "ApplyCostume");
        for (uint32_t universe : {0u, 1u}) {
            std::vector<uint8_t> word(4);
            std::memcpy(word.data(), &universe, 4);
            sb.Send(mannequin, kMsg_CostumeChanged, word);
            sb.Step();
        }
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "ApplyCostume"), atInit + 1) << "only its own universe's change";
        // A rope event whose message is not the event's block makes no rope.
        std::vector<uint8_t> event(20, 0);
        const uint32_t id = SimpleCostumedObject::kAnimEvent_WebRope;
        // The event's id lies 4 bytes into the payload. The message still answers 1, so the trace
        // line is what shows that the rope was refused.
        std::memcpy(event.data() + 4, &id, 4);
        EXPECT_EQ(sb.Send(mannequin, kMsg_PostAnimEvent, event), 1);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "Mannequin rope event without its block"), 1u);
        CostumeManager::smhCostumeManager = kInvalidGameObjHandle;
    });
}

// ---- the scripted animated object ----
struct SeqAnim {
    uint32_t endMode = AnimatedObject::kEnd_Next;
    uint32_t startMode = 0;
    std::vector<uint32_t> checkpoints;
};

// Writes the sequence with animations named SeqAnim0, SeqAnim1 and so on. A test can then refer to
// one by the CRC of its name, as the play-to action does.
std::vector<uint8_t> SequenceBlock(const std::vector<SeqAnim>& anims, bool startAtOnce) {
    using A = AnimatedObject;
    tools::ParamBlockBuilder b(A::kBlockSize);
    b.U32(A::kOffStartAtOnce, startAtOnce ? 1 : 0);
    for (uint32_t off : {A::kOffSpline, A::kOffLoopCue, A::kOffOnceCue, A::kOffLinked, A::kOffSoundBone}) b.U32(off, 0xFFFFFFFFu);
    const std::vector<size_t> e = b.List(A::kOffAnims, uint32_t(anims.size()), A::kAnimBytes);
    for (size_t i = 0; i < anims.size(); ++i) {
        b.U32(e[i] + A::kAnimOffAnim, BUCRCGenerate(("SeqAnim" + std::to_string(i)).c_str()));
        b.U32(e[i] + A::kAnimOffEndMode, anims[i].endMode);
        b.U32(e[i] + A::kAnimOffZone, 0xFFFFFFFFu);
        b.U32(e[i] + A::kAnimOffZoneObject, 0xFFFFFFFFu);
        b.U32(e[i] + A::kAnimOffStartMode, anims[i].startMode);
        if (!anims[i].checkpoints.empty()) {
            // The checkpoint list is stored outside the element, which holds an offset relative to
            // itself and, 2 bytes further on, a 16-bit count. An animation without checkpoints
            // leaves both untouched.
            const size_t r = b.Record(anims[i].checkpoints);
            b.SelfOffset(e[i] + A::kAnimOffCheckpoints, r);
            b.U16(e[i] + A::kAnimOffCheckpoints + 2, uint16_t(anims[i].checkpoints.size()));
        }
    }
    return b.Bytes();
}

// Holds a sandbox with one scripted object. The members depend on their order: the sandbox is
// built from the path and the path from the directory, and destruction runs backwards, so the
// sandbox goes before its directory.
struct SequenceRig {
    testsupport::TestTempDir dir{"animated-object"};
    std::string path = dir.Path();
    LogicSandbox sb{path};
    sandbox::Obj obj;
    AnimatedObject* logic = nullptr;

    // Returns false when the sandbox does not start or the object has no logic. The logic pointer
    // is fetched once and kept, so it holds only while the object stays loaded.
    bool Begin(const std::vector<uint8_t>& block) {
        obj = sb.Spawn("AnimatedObject", block, {.name = "Bridge"});
        if (!sb.Start()) return false;
        sb.Step();
        logic = LogicOf<AnimatedObject>(sb, obj);
        return logic != nullptr;
    }
    // Reports the end of the current animation and runs one frame, so that whatever the object
    // does in its update has happened before the caller looks.
    void EndAnim() {
        AnimCueEnd_MsgData end;
        std::vector<uint8_t> bytes(sizeof end);
        std::memcpy(bytes.data(), &end, sizeof end);
        sb.Send(obj, kMsg_AnimCueEnd, bytes);
        sb.Step();
    }
    // The total since the sandbox started and not since the last call.
    size_t Plays() { return sb.Calls("APIAnimation.AnimCuePlay").size(); }
};

// The cursor stands one past the animation that is playing: it is 1 while animation 0 plays. The
// second animation holds its last pose when it ends, and the third waits for that end, so only an
// explicit advance moves the sequence on.
TEST(AnimatedObject, EndModesHoldAndTheWaitForTheEnd) {
    test::RunInChildProcess([] {
        using A = AnimatedObject;
        SequenceRig r;
        SeqAnim next, hold, waits;
        hold.endMode = A::kEnd_Hold;
        waits.startMode = A::kStart_AfterEnd;
        waits.endMode = A::kEnd_Deactivate;
        ASSERT_TRUE(r.Begin(SequenceBlock({next, hold, waits}, true)));
        EXPECT_EQ(r.logic->Cursor(), 1u) << "started at once";
        EXPECT_EQ(r.Plays(), 1u);
        r.EndAnim();
        EXPECT_EQ(r.logic->Cursor(), 2u) << "end mode 1 goes on";
        r.EndAnim();
        r.sb.Step();
        EXPECT_EQ(r.logic->Cursor(), 2u) << "the held pose waits";
        r.sb.Send(r.obj, kMsg_AnimCursorNext);
        EXPECT_EQ(r.logic->Cursor(), 3u) << "an advance after the hold's end plays the one that waits for it";
        EXPECT_EQ(r.Plays(), 3u);
        // One bit for each animation started: bits 0, 1 and 2 make 7.
        EXPECT_EQ(r.logic->StartedMask(), 7u);
        r.EndAnim();
        EXPECT_EQ(r.logic->GetCurrentState(0), uint16_t(A::kNoState)) << "end mode 0 on the last: no state";
    });
}

// The current checkpoint has index 7, which animation 2 lists. The object therefore starts with
// animation 1 in its end pose and goes on to animation 2 when that one ends. It does so although
// the block does not ask for a start at once.
TEST(AnimatedObject, CheckpointResumesBeforeItsAnimationAndPlayToBehindTheCursor) {
    test::RunInChildProcess([] {
        using A = AnimatedObject;
        CheckpointRef checkpoint;
        checkpoint.uiIndex = 7;
        // The static pointer refers to a local variable. It must be set before the object starts,
        // which is when the resume point is chosen, and cleared before the variable goes out of
        // scope.
        CheckpointUtil::smpCurrentPermanentCheckpoint = &checkpoint;
        SequenceRig r;
        SeqAnim a, b, c, d;
        // The matching index is second in the list, so looking only at the first entry would not
        // find it.
        c.checkpoints = {3, 7};
        ASSERT_TRUE(r.Begin(SequenceBlock({a, b, c, d}, false)));
        EXPECT_EQ(r.logic->Cursor(), 2u) << "animation 1 plays first";
        const std::vector<sandbox::Call> times = r.sb.Calls("APIAnimation.AnimCueSetTime");
        ASSERT_FALSE(times.empty());
        // The time is set 0.05 s before the end. The duration is 0 here, so the result is 0 -
        // 0.05.
        EXPECT_FLOAT_EQ(float(times.back().values.back().f), -0.05f) << "its end pose (no key-frame duration here)";
        EXPECT_EQ(r.logic->Flags() & A::kFlag_Resume, A::kFlag_Resume);
        r.EndAnim();
        EXPECT_EQ(r.logic->Cursor(), 3u) << "then the checkpoint's own animation";
        EXPECT_EQ(r.logic->Flags() & A::kFlag_Resume, 0);
        // Naming an animation behind the cursor: no jump target, the next one plays.
        uint32_t record[4] = {16, kAction_AnimPlayTo, 0, BUCRCGenerate("SeqAnim0")};
        DoActionData act{};
        act.hSender = kInvalidGameObjHandle;
        act.pAction = record;
        EXPECT_EQ(r.logic->HandleAction(&act), 1);
        // -1 stands for no jump target. The action still advances, so the cursor goes from 3 to 4,
        // and with all four animations played the same action then answers 0.
        EXPECT_EQ(r.logic->JumpTarget(), -1);
        EXPECT_EQ(r.logic->Cursor(), 4u);
        EXPECT_EQ(r.logic->HandleAction(&act), 0) << "every animation played";
        CheckpointUtil::smpCurrentPermanentCheckpoint = nullptr;
    });
}

// 33 is the first count above the limit. The whole sequence is refused and not cut to 32: no
// animation tree is created, and the start-at-once flag plays nothing.
TEST(AnimatedObject, MoreThanThirtyTwoAnimationsNeverPlay) {
    test::RunInChildProcess([] {
        SequenceRig r;
        ASSERT_TRUE(r.Begin(SequenceBlock(std::vector<SeqAnim>(33), true)));
        EXPECT_TRUE(r.sb.Calls("APIAnimation.TreeInitializeFromResourceID").empty());
        EXPECT_EQ(r.Plays(), 0u);
    });
}

}  // namespace props_tests
