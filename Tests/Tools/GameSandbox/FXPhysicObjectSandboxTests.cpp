// The physics props and their spawner in the logic sandbox: the live and total limits, the
// lifetime and fade, resets of copies and level objects, the grinding sound over the ground,
// the full-scale speed by mass and the primitive flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/FX/FXPhysicObject.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxphysobj_tests {

using sandbox::Call;
using sandbox::LogicSandbox;

// At 1/30 s a frame, 60 frames are 2 s, 180 are 6 s and 300 are 10 s; the loops below are sized by
// these numbers.
constexpr float kDt = 1.0f / 30.0f;

// Minimum and maximum are written with the same value for the lifetime and for the fade, so a
// random draw between them cannot change the timing. The default mass of 5 equals the body mass
// that GiveBodies answers.
std::vector<uint8_t> PropParams(float lifetime, float fade, float mass = 5.0f) {
    tools::ParamBlockBuilder b(FXPhysicObject::kBlockSize);
    b.F32(FXPhysicObject::kOffMass, mass);
    b.U32(FXPhysicObject::kOffApplyMass, 1);
    b.F32(FXPhysicObject::kOffFriction, 0.75f);
    // Four bytes into the gravity vector is its y component, so this is a downward pull of 10.
    b.F32(FXPhysicObject::kOffGravity + 4, -10.0f);
    b.F32(FXPhysicObject::kOffLifetimeMin, lifetime);
    b.F32(FXPhysicObject::kOffLifetimeMax, lifetime);
    b.F32(FXPhysicObject::kOffFadeMin, fade);
    b.F32(FXPhysicObject::kOffFadeMax, fade);
    b.U32(FXPhysicObject::kOffCollideObjects, 1);
    return b.Bytes();
}

// Builds a spawner with one group and one template. The interval is 0.4 s in both words, which is
// 12 frames, so the two limits passed in are what decides how many props appear.
std::vector<uint8_t> SpawnerParams(uint32_t maxLive, uint32_t maxTotal) {
    tools::ParamBlockBuilder b(FXPhysicObjectSpawner::kBlockSize);
    b.U32(FXPhysicObjectSpawner::kOffMaxLive, maxLive);
    b.F32(FXPhysicObjectSpawner::kOffIntervalMin, 0.4f);
    b.F32(FXPhysicObjectSpawner::kOffIntervalMax, 0.4f);
    b.U32(FXPhysicObjectSpawner::kOffMaxTotal, maxTotal);
    const std::vector<size_t> g = b.List(FXPhysicObjectSpawner::kOffGroups, 1, FXPhysicObjectSpawner::kGroupBytes);
    b.U32(g[0] + 12, 0xFFFFFFFFu);
    b.F32(g[0] + 20, 40.0f);
    b.F32(g[0] + 24, 3.0f);
    b.F32(g[0] + 28, 4.0f);
    b.F32(g[0] + 32, 6.0f);
    b.F32(g[0] + 44, 20.0f);
    b.F32(g[0] + 48, 1.0f);
    // The template list is nested in the group at byte 36. It holds name CRCs, so a test must also
    // spawn an object called ArenaPropCrate for the spawner to find.
    const std::vector<size_t> t = b.List(g[0] + 36, 1, 4);
    b.U32(t[0], BUCRCGenerate("ArenaPropCrate"));
    return b.Bytes();
}

// Every object has one primitive and a mass of 5.
void GiveBodies(LogicSandbox& sb) {
    // These answers must be set before Start, since the objects ask about their bodies while they
    // are being set up.
    sb.Answer("APIPhysic.ColPrimGetNb", [](const Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(1); });
    sb.Answer("APIPhysic.GetMass", [](const Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(5.0); });
}

// Null means that the handle is gone or carries no logic. The cast is not checked, so T must be
// the class the object was spawned with.
template <class T>
T* LogicOf(LogicSandbox&, GameObjHandle h) {
    GOGameObj* o = GOGameObjMgrBC::sHandles.Get(h);
    if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
    return static_cast<T*>(o->GetLogicInstance()->GetLogicObj());
}

size_t CountLines(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    // The comparison adds 0 or 1, so a line counts once, and only if it carries both the fx tag
    // and the text.
    for (const std::string& l : sb.Trace()) n += l.find("[fx]") != std::string::npos && l.find(text) != std::string::npos;
    return n;
}

TEST(FXPhysicObjectSandbox, SpawnerLimitsLiveAboveMaxAndTotal) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physspawn");
        LogicSandbox sb(dir.Path());
        GiveBodies(sb);
        sandbox::SpawnOptions t;
        t.name = "ArenaPropCrate";
        // The template uses the name whose CRC SpawnerParams stores. A prop lives 2 s and fades
        // for 1 s, much longer than the 0.4 s interval, so the live limit is reached before the
        // first copy goes.
        sb.Spawn("FXPhysicObject", PropParams(2.0f, 1.0f), t);
        sandbox::SpawnOptions o;
        o.name = "ArenaThrower";
        const sandbox::Obj spawner = sb.Spawn("FXPhysicObjectSpawner", SpawnerParams(2, 5), o);
        ASSERT_TRUE(sb.Start());
        uint32_t maxLive = 0;
        // Ten seconds are enough for more than one wave: with at most three alive, the last two of
        // the five must wait until earlier props have gone, about 3 s after they appeared.
        for (int i = 0; i < 300; ++i) {
            sb.Step(kDt);
            FXPhysicObjectSpawner* s = LogicOf<FXPhysicObjectSpawner>(sb, sb.Handle(spawner));
            // The peak is sampled after each frame, and the null check covers a spawner whose
            // logic is gone.
            if (s != nullptr) maxLive = std::max(maxLive, s->Live());
        }
        EXPECT_EQ(CountLines(sb, "physspawner ArenaThrower spawn"), 5u) << sb.TraceText();
        EXPECT_EQ(maxLive, 3u);  // "above max": a max of 2 keeps three alive
        EXPECT_NE(sb.TraceText().find("(live 3)"), std::string::npos);
        // At least five rather than exactly five, because the template has the same name and the
        // same lifetime and may write such a line too.
        EXPECT_GE(CountLines(sb, "physobj ArenaPropCrate dead"), 5u);
        FXPhysicObjectSpawner* s = LogicOf<FXPhysicObjectSpawner>(sb, sb.Handle(spawner));
        ASSERT_NE(s, nullptr);
        // Reaching the total limit ends the spawner's states, but its logic object still exists
        // and can be asked.
        EXPECT_EQ(s->State(), FXPhysicObjectSpawner::kNoState);
        // Each throw: an impulse along the turned at axis, scaled by the mass.
        const std::vector<Call> impulses = sb.Calls("APIPhysic.ApplyImpulse");
        EXPECT_EQ(impulses.size(), 5u);
    });
}

TEST(FXPhysicObjectSandbox, NoLifetimeNeverFadesAndALongFadeStaysOpaque) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physobj");
        LogicSandbox sb(dir.Path());
        GiveBodies(sb);
        sandbox::SpawnOptions a;
        a.name = "ArenaFloatA";
        // A lifetime of 0 means no lifetime at all, not an immediate fade; the zero line count for
        // ArenaFloatA below depends on that.
        sb.Spawn("FXPhysicObject", PropParams(0.0f, 1.0f), a);
        sandbox::SpawnOptions b;
        b.name = "ArenaFloatB";
        const sandbox::Obj slow = sb.Spawn("FXPhysicObject", PropParams(1.0f, 2.0f), b);
        ASSERT_TRUE(sb.Start());
        // Six seconds are twice what ArenaFloatB needs for its 1 s of life and 2 s of fade.
        for (int i = 0; i < 180; ++i) sb.Step(kDt);
        EXPECT_EQ(CountLines(sb, "physobj ArenaFloatA"), 0u) << sb.TraceText();
        EXPECT_EQ(CountLines(sb, "physobj ArenaFloatB fade"), 1u) << sb.TraceText();
        EXPECT_EQ(CountLines(sb, "physobj ArenaFloatB dead"), 1u);
        // Opacity through the fade: 1 for the first second, then the remaining seconds.
        uint32_t fadeFrame = 0;
        for (const std::string& l : sb.Trace()) {
            if (l.find("physobj ArenaFloatB fade") != std::string::npos) fadeFrame = uint32_t(std::stoul(l.substr(1)));
        }
        const uint32_t h = sb.Handle(slow);
        size_t early = 0;
        size_t late = 0;
        for (const Call& c : sb.Calls("API3dObj.SetObjectOpacity")) {
            // A call may name the object by its handle or by the word 0x80000001, and both are
            // accepted; calls with another first value are skipped.
            if (uint32_t(c.values[0].i) != h && c.values[0].i != 0x80000001) continue;
            if (c.frame <= fadeFrame) continue;
            const double opacity = c.values[2].f;
            EXPECT_LE(opacity, 1.0);
            EXPECT_GE(opacity, 0.0);
            // The fade lasts 60 frames and the opacity is the remaining seconds capped at 1. It
            // stays at 1 until about frame 30 of the fade; at frame 45, with 0.5 s left, it is
            // 0.5. The frames from 28 to 32 are not sorted into either group, which allows for
            // rounding at the turn.
            if (c.frame < fadeFrame + 28) {
                EXPECT_EQ(opacity, 1.0) << c.frame;
                ++early;
            } else if (c.frame > fadeFrame + 32 && opacity < 1.0) {
                ++late;
            }
        }
        // Both windows are just under 30 frames long, so more than 20 hits show that the opacity
        // was set nearly each frame and not only at the ends.
        EXPECT_GT(early, 20u);
        EXPECT_GT(late, 20u);
    });
}

TEST(FXPhysicObjectSandbox, ResetDestroysACopyAndReturnsALevelObject) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physreset");
        LogicSandbox sb(dir.Path());
        GiveBodies(sb);
        sandbox::SpawnOptions a;
        a.name = "LevelCrate";
        // Half a second of life and half a second of fade end after about 30 frames, so the 60
        // frames further down leave the crate inactive.
        const sandbox::Obj level = sb.Spawn("FXPhysicObject", PropParams(0.5f, 0.5f), a);
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        // A level object that has died is inactive, not killed, so this handle still serves for
        // the move, the reset and the checks after it.
        const GameObjHandle h = sb.Handle(level);
        const GameObjHandle copy = gpAPIGameObj->Copy(h, nullptr, nullptr, 0);
        ASSERT_NE(copy, kInvalidGameObjHandle);
        gpAPIGameObj->Activate(copy, nullptr, 1);
        for (int i = 0; i < 60; ++i) sb.Step(kDt);  // the level crate faded and went inactive
        EXPECT_FALSE(gpAPIGameObj->IsActive(h, nullptr)) << sb.TraceText();
        const BUVector3 moved(3.0f, 4.0f, 5.0f);
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
        // The crate is moved off its start while inactive. The later check on x, from 3 back to 0,
        // shows that the reset restores the position and not only the activity.
        gpAPIGameObj->SetPos(h, nullptr, &up, &at, &moved);
        sb.Send(level, kMsg_LevelRespawned);
        sb.Step(kDt);
        EXPECT_TRUE(gpAPIGameObj->IsActive(h, nullptr));
        BUVector3 x, y, z, pos;
        gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &pos);
        EXPECT_NEAR(pos.x, 0.0f, 1e-5f);
        FXPhysicObject* logic = LogicOf<FXPhysicObject>(sb, h);
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->State(), FXPhysicObject::kState_Active);
        // A copy that is reset is destroyed.
        if (!gpAPIGameObj->IsKilled(copy, nullptr)) {
            gpAPILogic->SendMessage(copy, nullptr, kMsg_Reset, nullptr);
            sb.Step(kDt);
        }
        EXPECT_TRUE(gpAPIGameObj->IsKilled(copy, nullptr));
    });
}

TEST(FXPhysicObjectSandbox, GrindingNeedsGroundAndStopsAfterEightQuietFrames) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physgrind");
        LogicSandbox sb(dir.Path());
        GiveBodies(sb);
        // Both variables are captured by reference in the answers below, so a later assignment
        // changes what the physics reports without a new answer being set.
        float speed = 0.0f;
        bool ground = false;
        // The velocity goes back through the pointer in the third argument, while the returned 0
        // is the call's own result.
        sb.Answer("APIPhysic.GetLinearVelocity", [&](const Call& c) -> std::optional<sandbox::Value> {
            *static_cast<BUVector3*>(const_cast<void*>(c.values[2].p)) = BUVector3(speed, 0.0f, 0.0f);
            return sandbox::Value::Int(0);
        });
        sb.Answer("APIPhysic.RayIntersect", [&](const Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(ground ? 1 : 0); });
        sandbox::SpawnOptions a;
        a.name = "Slider";
        const sandbox::Obj slider = sb.Spawn("FXPhysicObject", PropParams(0.0f, 1.0f), a);
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        FXPhysicObject* logic = LogicOf<FXPhysicObject>(sb, sb.Handle(slider));
        ASSERT_NE(logic, nullptr);
        // Simulates one frame of contact. The speed is set before message 32 goes out so that a
        // velocity query made while the message is handled already sees the new value.
        auto contact = [&](float s) {
            speed = s;
            sb.Send(slider, 32, std::vector<uint8_t>(48, 0));
            sb.Step(kDt);
        };
        // Five contacts with speeds from 0.1 to 0.5 and the ray finding nothing: motion and
        // contact alone must not raise the grinding flag.
        for (int i = 0; i < 5; ++i) contact(0.1f * float(i + 1));  // sliding in the air
        EXPECT_EQ(logic->Flags() & FXPhysicObject::kFlag_Grinding, 0);
        ground = true;
        // The ground is there now and the speed jumps from 0.5 to 0.7, and this single contact is
        // enough to start grinding.
        contact(0.7f);
        EXPECT_NE(logic->Flags() & FXPhysicObject::kFlag_Grinding, 0);
        int quiet = 0;
        // The speed stays at 0.7, so these contacts bring no change and count as quiet. The cap of
        // 20 ends the loop if the flag never clears, and the count check then fails.
        while ((logic->Flags() & FXPhysicObject::kFlag_Grinding) != 0 && quiet < 20) {
            contact(0.7f);
            ++quiet;
        }
        EXPECT_EQ(quiet, 10);  // stopped on the call after more than eight quiet frames
    });
}

TEST(FXPhysicObjectSandbox, FullScaleSpeedByMass) {
    const struct {
        const char* name;
        float mass;
        float speed;
    } rows[] = {{"light", 50.0f, 7.0f}, {"middle", 800.0f, 4.3f}, {"heavy", 2000.0f, 1.6f}, {"edge", 100.0f, 7.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The speed drops as the mass grows: 7.0 at 50, 4.3 at 800, 1.6 at 2000. The edge row pins
        // 100 to the same 7.0 as lighter bodies. The function is static, so no sandbox is needed.
        EXPECT_NEAR(FXPhysicObject::GrindFullScaleSpeed(r.mass), r.speed, 1e-4f);
    }
}

TEST(FXPhysicObjectSandbox, PrimitiveFlagsKeepWordsWithBit31) {
    const struct {
        const char* name;
        uint32_t obj, env;
        bool collide, extra;
        uint32_t objOut, envOut;
    } rows[] = {
        {"defaults", 0x10u, 0x20u, true, false, 0x201u, 0x2000001u},
        {"no objects", 0x10u, 0x20u, false, false, 0u, 0x2000001u},
        {"extra bit", 0u, 0u, true, true, 0x205u, 0x2000005u},
        {"bit 31 kept", 0x80000300u, 0x80000011u, false, false, 0x80000300u, 0x80000011u},
        {"bit 31 and extra", 0x80000300u, 0x80000011u, true, true, 0x80000304u, 0x80000015u},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t obj = 0;
        uint32_t env = 0;
        // Without bit 31 the input word is replaced: 0x10 becomes 0x201, or 0 when objects do not
        // collide, and 0x20 becomes 0x2000001. With bit 31 the word is kept. The extra flag adds 4
        // in both cases, so 0x201 turns into 0x205 and 0x80000300 into 0x80000304.
        FXPhysicObject::PrimitiveFlags(r.obj, r.env, r.collide, r.extra, &obj, &env);
        EXPECT_EQ(obj, r.objOut);
        EXPECT_EQ(env, r.envOut);
    }
}

}  // namespace fxphysobj_tests

namespace fxphysobj_tests {

TEST(FXPhysicObjectSandbox, NonFiniteValuesAreRefusedAndBodiesNeverGetNaN) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physbad");
        LogicSandbox sb(dir.Path());
        GiveBodies(sb);
        // A light body: the block's mass is not replaced by the body's.
        sb.Answer("APIPhysic.GetMass", [](const Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(1.0); });
        const float nan = std::nanf("");
        const std::vector<uint8_t> params = PropParams(0.0f, 1.0f, nan);
        sandbox::SpawnOptions a;
        a.name = "ArenaFloatA";
        const sandbox::Obj crate = sb.Spawn("FXPhysicObject", params, a);
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        std::vector<uint8_t> gravity(12, 0);
        // Bytes 4 to 7 are the y component, so one bad component among finite ones must be enough
        // to refuse the whole vector.
        std::memcpy(gravity.data() + 4, &nan, 4);
        sb.Send(crate, kMsg_SetGravity, gravity);
        // This loop also passes when the mass was never set, so the refusal line counted next is
        // what shows that the bad mass was met.
        for (const Call& c : sb.Calls("APIPhysic.SetMass")) EXPECT_TRUE(std::isfinite(c.values[2].f));
        // The count is a lower bound because the block's mass may be looked at more than once,
        // whereas the gravity message is sent once and must be refused once.
        EXPECT_GE(CountLines(sb, "physobj ArenaFloatA refused mass"), 1u) << sb.TraceText();
        EXPECT_EQ(CountLines(sb, "physobj ArenaFloatA refused gravity"), 1u);  // the message's
    });
}

TEST(FXPhysicObjectSandbox, ATemplateWithoutABodySpawnsNothing) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physnobody");
        LogicSandbox sb(dir.Path());
        // The helper has the name the spawner looks for but no FXPhysicObject logic, so the lookup
        // succeeds and the refusal comes from the kind of object.
        sb.SpawnHelper("ArenaPropCrate");
        sandbox::SpawnOptions o;
        o.name = "ArenaThrower";
        sb.Spawn("FXPhysicObjectSpawner", SpawnerParams(2, 5), o);
        ASSERT_TRUE(sb.Start());
        // Two seconds hold five intervals of 0.4 s, so the spawner has had several chances to
        // throw.
        for (int i = 0; i < 60; ++i) sb.Step(kDt);
        EXPECT_EQ(CountLines(sb, "physspawner ArenaThrower spawn"), 0u);
        EXPECT_GE(CountLines(sb, "physspawner ArenaThrower template is not a physics object"), 1u) << sb.TraceText();
        // The template is rejected before a copy is made; no copy is created and then thrown away.
        EXPECT_TRUE(sb.Calls("APIGameObj.Copy").empty());
    });
}

}  // namespace fxphysobj_tests

namespace fxphysobj_tests {

TEST(FXPhysicObjectSandbox, ReReadingTheBlockKillsTheLifetimeTimer) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("physrearg");
        LogicSandbox sb(dir.Path());
        GiveBodies(sb);
        sandbox::SpawnOptions a;
        a.name = "ArenaFloatA";
        const sandbox::Obj crate = sb.Spawn("FXPhysicObject", PropParams(1.0f, 1.0f), a);
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        FXPhysicObject* logic = LogicOf<FXPhysicObject>(sb, sb.Handle(crate));
        ASSERT_NE(logic, nullptr);
        // Checks that a timer is running first, since otherwise its absence after the message
        // would prove nothing.
        ASSERT_NE(logic->LifetimeTimer(), FXPhysicObject::kNoTimer);
        // Message 18 makes the object read its parameter block again. The timer must be gone as
        // soon as the send returns, before another frame runs.
        sb.Send(crate, 18);
        EXPECT_EQ(logic->LifetimeTimer(), FXPhysicObject::kNoTimer);
        // Two seconds are twice the lifetime of 1 s, so a timer that had survived would have
        // written its fade line by now.
        for (int i = 0; i < 60; ++i) sb.Step(kDt);
        EXPECT_EQ(CountLines(sb, "physobj ArenaFloatA fade"), 0u) << sb.TraceText();
    });
}

}  // namespace fxphysobj_tests
