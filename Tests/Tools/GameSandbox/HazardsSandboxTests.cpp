// Damage zones, force fields and the escorted cart in the logic sandbox: a target's phases and
// its damage (damage over time, endless, or one hit on hittable targets only), the delayed
// re-enable; the force field's instant switching and its checkpoint; the cart's hits by group,
// the clamped damage and its return to the checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Cart/Cart.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageSurface/DamageSurface.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageZone/DamageZone.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ForceField/ForceField.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PickDropObject/PickDropObject.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace hazards_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;
using sandboxtest::LogicOf;
using sandboxtest::TraceLinesWith;

// Drives damage zones, a force field, the cart, a pick-and-drop object and damage surfaces through
// a LogicSandbox and judges them mostly by counting trace lines. A test builds a parameter block,
// spawns objects, sets answers for engine calls where it needs them, starts and steps the sandbox,
// then sends messages or actions. The trace is not cleared along the way, so an expected count
// includes what earlier steps of the same test produced. Bytes makes a payload by copying a
// struct's memory as it stands, pointers included, so whatever a pointer refers to must outlive
// the send.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Sends one DoAction message whose record is four words: its size of 16 bytes, the action, 0 and
// the bits of arg. The message carries a pointer to the record, not its contents, so the record is
// static and stays valid after the function returns. The next call overwrites it, so an action has
// to be handled before another one is built.
void SendAction(LogicSandbox& sb, sandbox::Obj o, uint32_t action, float arg = 0.0f) {
    static uint32_t record[4];
    record[0] = 16;
    record[1] = action;
    record[2] = 0;
    std::memcpy(&record[3], &arg, 4);
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    sb.Send(o, kMsg_DoAction, Bytes(data));
}

// Times are in seconds. The braces in the tests give the first four values, so damage keeps its 5.
struct ZoneSettings {
    float tick, duration, rest, warning;
    uint32_t damage = 5;
};

// A zone block: its own object is the zone, the nested settings, one extra object, enabled.
std::vector<uint8_t> ZoneBlock(const ZoneSettings& s, uint32_t extraCRC, uint32_t extras = 1) {
    tools::ParamBlockBuilder b(52);
    b.U32(DamageZone::kOffZone, 0xFFFFFFFFu);
    b.U32(DamageZone::kOffSettingsResource, 0xFFFFFFFFu);
    // With the settings resource left at 0xFFFFFFFF, the zone takes its settings from this nested
    // block. The inner blocks are filled before they are nested: the hit into the settings, then
    // the settings into the zone.
    tools::ParamBlockBuilder settings(36);
    settings.F32(DamageZone::kSetTick, s.tick);
    settings.F32(DamageZone::kSetDuration, s.duration);
    settings.F32(DamageZone::kSetRest, s.rest);
    settings.F32(DamageZone::kSetWarning, s.warning);
    tools::ParamBlockBuilder hit(32);
    hit.U32(12, 2);
    hit.U32(16, 1);
    hit.F32(20, 1.0f);
    hit.U32(28, s.damage);
    settings.Nested(DamageZone::kSetHit, hit);
    b.Nested(DamageZone::kOffSettings, settings);
    b.U32(DamageZone::kOffStartEnabled, 1);
    // The same CRC is repeated, so one spawned object can fill a list of any length. The count
    // goes two bytes after the start of the list's offset field and has to agree with the length
    // of the list recorded here.
    std::vector<uint32_t> list(extras, extraCRC);
    const size_t listAt = b.Record(list);
    b.SelfOffset(DamageZone::kOffExtras, listAt);
    b.U16(DamageZone::kOffExtras + 2, uint16_t(extras));
    return b.Bytes();
}

// One sandbox with a zone named Vent and a target named Barrel. The directory is declared before
// the sandbox because members are built in that order and sb needs tmp.Path(); it is also
// destroyed after it. The point-test answer captures this, so a rig must stay where it was built.
struct ZoneRig {
    explicit ZoneRig(const char* dir) : tmp(dir), sb(tmp.Path()) {}
    // The answer reads `inside` at the time of the call, so a test moves the target out of the
    // zone between two ticks by changing the flag. `extras` counts list entries, not objects: a
    // single Barrel is spawned whatever its value.
    void Spawn(const ZoneSettings& s, uint32_t extras = 1) {
        target = sb.Spawn("SandboxEcho", {}, {.name = "Barrel"});
        zone = sb.Spawn("DamageZone", ZoneBlock(s, BUCRCGenerate("Barrel"), extras), {.name = "Vent", .type = 262});
        sb.Answer("APIZone.IsPointInZone", [this](const Call&) -> std::optional<Value> { return Value::Int(inside ? 1 : 0); });
    }
    // One zone tick of `e` seconds.
    void Tick(float e) {
        Timer_MsgData t{0, 0, e};
        sb.Send(zone, kMsg_Timer, Bytes(t));
    }
    testsupport::TestTempDir tmp;
    LogicSandbox sb;
    sandbox::Obj zone, target;
    bool inside = true;
};

TEST(DamageZoneSandbox, PhasesAndTheirDamage) {
    struct Case {
        const char* name;
        ZoneSettings s;
        bool hittable;
        const char* want;  // the damage line; null: none
        const char* hit;   // a hit posted
    };
    // A case with a hit text expects damage over time, a null one expects none. A duration of 0 is
    // passed on as 3e+37 seconds, in effect endless. A tick as long as the duration (2 and 2)
    // gives no damage over time, and neither does a tick as short as 0.05.
    const Case cases[] = {
        {"dot", {0.5f, 2.0f, 1.0f, 1.0f}, true, "Vent Barrel phase 0 -> 1", "dot Barrel every 0.5 for 2"},
        {"endless", {0.5f, 0.0f, 0.0f, 0.0f}, true, "Vent Barrel phase 3 -> 1", "dot Barrel every 0.5 for 3e+37"},
        {"one hit", {2.0f, 2.0f, 0.0f, 0.0f}, true, "Vent Barrel phase 3 -> 1", nullptr},
        {"short tick", {0.05f, 2.0f, 0.0f, 0.0f}, true, "Vent Barrel phase 3 -> 1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            ZoneRig rig("zone");
            rig.Spawn(c.s);
            ASSERT_TRUE(rig.sb.Start());
            rig.sb.Step();
            rig.sb.Step();
            if (c.hittable) gpAPIGameObj->AddGroupMask(rig.sb.Handle(rig.target), nullptr, DamageZone::kHittableBit);
            // The 25 ticks add up to 1.25 s. In the dot case that outlasts the 1 s warning, phase
            // 0, but not the 2 s of damage after it, so phase 3 is left exactly once. Where the
            // warning is 0, the zone goes from phase 3 straight to 1.
            for (int i = 0; i < 25; ++i) rig.Tick(0.05f);
            EXPECT_EQ(TraceLinesWith(rig.sb, "Vent Barrel phase 3 -> "), 1u) << rig.sb.TraceText();
            EXPECT_GE(TraceLinesWith(rig.sb, c.want), 1u) << rig.sb.TraceText();
            if (c.hit != nullptr) EXPECT_EQ(TraceLinesWith(rig.sb, c.hit), 1u) << rig.sb.TraceText();
            else EXPECT_EQ(TraceLinesWith(rig.sb, " dot "), 0u) << rig.sb.TraceText();
            // A single tick with the point test answering outside is enough to drop the target,
            // even while its damage phase still has time left.
            rig.inside = false;
            rig.Tick(0.05f);
            EXPECT_EQ(LogicOf<DamageZone>(rig.sb, rig.zone)->ExtraCount(), 0u);
        });
    }
}

TEST(DamageZoneSandbox, FifteenExtrasDisableTheTestAndDisableComesBack) {
    test::RunInChildProcess([] {
        ZoneRig rig("extras");
        // Fifteen entries are more than the zone tests. The point test answers inside the whole
        // time, yet no extra is tracked after a tick, whereas the single entry of the test above
        // does get its phases from the same answer.
        rig.Spawn({0.5f, 2.0f, 1.0f, 1.0f}, 15);
        ASSERT_TRUE(rig.sb.Start());
        rig.sb.Step();
        rig.sb.Step();
        rig.Tick(0.05f);
        EXPECT_EQ(LogicOf<DamageZone>(rig.sb, rig.zone)->ExtraCount(), 0u);
        // Disabled for a while: the one-shot timer brings it back on.
        SendAction(rig.sb, rig.zone, kAction_DamageZoneDisable, 0.5f);
        rig.sb.Step();
        EXPECT_EQ(LogicOf<DamageZone>(rig.sb, rig.zone)->GetCurrentState(), DamageZone::kState_Disabled);
        // A step is 1/30 s, so 20 steps make about 0.67 s and pass the 0.5 s delay.
        for (int i = 0; i < 20; ++i) rig.sb.Step();
        EXPECT_EQ(LogicOf<DamageZone>(rig.sb, rig.zone)->GetCurrentState(), DamageZone::kState_Enabled);
        // Without a delay it stays off.
        SendAction(rig.sb, rig.zone, kAction_DamageZoneDisable, 0.0f);
        // The same 20 steps that were enough to bring the zone back above, so the delay argument
        // alone makes the difference.
        for (int i = 0; i < 20; ++i) rig.sb.Step();
        EXPECT_EQ(LogicOf<DamageZone>(rig.sb, rig.zone)->GetCurrentState(), DamageZone::kState_Disabled);
    });
}

TEST(ForceFieldSandbox, InstantWithoutAnimationsAndTheCheckpoint) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("field");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(40);
        b.U32(ForceField::kOffStartsOn, 1);
        const sandbox::Obj field = sb.Spawn("ForceField", b.Bytes(), {.name = "Barrier"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Step();
        // The field passes through 2 to reach 3 when it comes on, and through 4 to reach 0 when it
        // goes off. A field that starts on begins in 2, so no 0 -> 2 line exists until the first
        // enable action.
        EXPECT_EQ(TraceLinesWith(sb, "Barrier state 2 -> 3"), 1u) << sb.TraceText();
        // Without a switching-off animation it goes off in the same frame.
        SendAction(sb, field, kAction_ForceFieldDisable);
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "Barrier state 3 -> 4"), 1u) << sb.TraceText();
        EXPECT_EQ(TraceLinesWith(sb, "Barrier state 4 -> 0"), 1u);
        // On at the checkpoint: the respawn brings it back on at once; off at the checkpoint,
        // the respawn turns it off again.
        SendAction(sb, field, kAction_ForceFieldEnable);
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "Barrier state 0 -> 2"), 1u);
        sb.Send(field, kMsg_CheckpointReachedBroadcast);
        // The broadcast stores the state of that moment in a flag. The field is then switched off,
        // so when the respawn brings it back on, the reason is the flag and not the state it was
        // in just before.
        EXPECT_NE(LogicOf<ForceField>(sb, field)->Flags() & ForceField::kFlag_OnAtCheckpoint, 0);
        SendAction(sb, field, kAction_ForceFieldDisable);
        sb.Step();
        sb.Send(field, kMsg_RespawnReset);
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "Barrier state 0 -> 2"), 2u) << sb.TraceText();
        // The three arrivals in state 3 are the start, the enable action and the respawn. The 0 ->
        // 2 count is one lower because the start did not come from 0.
        EXPECT_EQ(TraceLinesWith(sb, "Barrier state 2 -> 3"), 3u);
        // The reply is written into the caller's buffer, so its 8 bytes are set aside first. They
        // are read back as two words with memcpy, which makes no demand on the alignment of the
        // byte vector.
        std::vector<uint8_t> words(8, 0);
        sb.SendQuery(field, kMsg_SphereOnWallParams, &words);
        uint32_t w[2];
        std::memcpy(w, words.data(), 8);
        EXPECT_EQ(w[0], ForceField::kWallCrawlWord0);
        EXPECT_EQ(w[1], ForceField::kWallCrawlWord1);
    });
}

// Uses HitData::ToBytes instead of Bytes, so the payload is exactly kWireSize bytes in the wire
// layout and does not depend on how the struct lies in memory. Fields other than the attacker and
// the damage keep the values a new HitData has.
std::vector<uint8_t> HitBytes(GameObjHandle attacker, int32_t damage) {
    HitData hit;
    hit.hAttacker = attacker;
    hit.iDamage = damage;
    uint8_t out[HitData::kWireSize];
    hit.ToBytes(out);
    return std::vector<uint8_t>(out, out + sizeof out);
}

TEST(CartSandbox, HitsByGroupClampedDamageAndTheCheckpoint) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("cart");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(72);
        b.U32(Cart::kOffSpline, 0xFFFFFFFFu);
        b.U32(Cart::kOffHitPoints, 100);
        b.F32(Cart::kOffTopSpeed, -3.0f);
        b.U32(Cart::kOffPlug, 0xFFFFFFFFu);
        b.U32(Cart::kOffPluggedCheckpoint, 0xFFFFFFFFu);
        const sandbox::Obj cart = sb.Spawn("Cart", b.Bytes(), {.name = "Cart"});
        const sandbox::Obj enemy = sb.Spawn("SandboxEcho", {}, {.group = Cart::kEnemyGroupId, .name = "Brute"});
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.group = 13, .name = "Hero"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        struct Case {
            sandbox::Obj attacker;
            int32_t damage;
            const char* want;
        };
        // The cases share one cart, so their order matters. The enemy's 30 takes it from 100 to
        // 70. The hero's 30 counts as 0 and gets code 2. The damage of -50 is raised to 0, so the
        // cart is not healed and stays at 70.
        const Case cases[] = {
            {enemy, 30, "Cart hit dmg 30 hp 70 code 1"},
            {hero, 30, "Cart hit dmg 0 hp 70 code 2"},
            {enemy, -50, "Cart hit dmg 0 hp 70 code 1"},  // never above the maximum
        };
        for (const Case& c : cases) {
            sb.Send(cart, kMsg_HitData, HitBytes(sb.Handle(c.attacker), c.damage));
            EXPECT_EQ(TraceLinesWith(sb, c.want), 1u) << c.want << "\n" << sb.TraceText();
        }
        // A negative top speed never accelerates.
        SendAction(sb, cart, kAction_CartStart);
        for (int i = 0; i < 10; ++i) sb.Step();
        EXPECT_EQ(LogicOf<Cart>(sb, cart)->Speed(), 0.0f);
        // Destroyed: back to the checkpoint's hit points.
        sb.Send(cart, kMsg_CheckpointReachedBroadcast);
        // The checkpoint was reached with 70 hit points, so a hit of 100 destroys the cart, and
        // its return restores 70 rather than the 100 of the parameter block.
        sb.Send(cart, kMsg_HitData, HitBytes(sb.Handle(enemy), 100));
        sb.Step();
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "Cart state 1 -> 5"), 1u) << sb.TraceText();
        EXPECT_EQ(LogicOf<Cart>(sb, cart)->HitPoints(), 70u);
        // The reply byte starts as 1, so the 0 expected below has to come from the cart's answer
        // and cannot be a buffer left untouched.
        std::vector<uint8_t> dead(1, 1);
        sb.SendQuery(cart, kMsg_IsDead, &dead);
        EXPECT_EQ(dead[0], 0);
    });
}

}  // namespace hazards_tests

namespace hazards_tests {

// Places an object facing +z with +y up. With x and y at 0, changing z alone moves it straight
// ahead of or behind a hero that stands at the origin looking along +z.
void Place(LogicSandbox& sb, sandbox::Obj o, float x, float y, float z) {
    const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(x, y, z);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &at, &pos);
}

// A pick-and-drop block: reach 2, no animations, waiting for the hero after a reset, shown;
// the start and done actions show and hide the object named Door.
std::vector<uint8_t> FuseBlock() {
    tools::ParamBlockBuilder b(64);
    b.F32(PickDropObject::kOffReach, 2.0f);
    b.U32(PickDropObject::kOffObjectAnim, 0xFFFFFFFFu);
    b.U32(PickDropObject::kOffHandAnim, 0xFFFFFFFFu);
    b.U32(PickDropObject::kOffShownAtReset, 1);
    b.U32(PickDropObject::kOffDetectAtReset, 1);
    b.U32(PickDropObject::kOffStageBone, 0xFFFFFFFFu);
    // An entry is the CRC of the target's name, the action and an empty argument list. The test
    // spawns an object named Door to match. The two lists use different actions, so the trace
    // tells which of them was sent.
    b.Actions(PickDropObject::kOffStartActions, {{BUCRCGenerate("Door"), kAction_PickDropShow, {}}});
    b.Actions(PickDropObject::kOffDoneActions, {{BUCRCGenerate("Door"), kAction_PickDropHide, {}}});
    return b.Bytes();
}

TEST(PickDropSandbox, ReachInFrontOnlyAndStraightToDone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pickdrop");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj hero = sb.Spawn("SandboxFreeHero", {}, {.name = "Hero"});
        sb.Spawn("SandboxEcho", {}, {.name = "Door"});
        const sandbox::Obj fuse = sb.Spawn("PickDropObject", FuseBlock(), {.name = "Fuse"});
        // The ray answer captures this by reference, so assigning it in the loop changes what the
        // next step's line-of-sight query gets.
        bool wall = false;
        sb.Answer("APIPhysic.RayIntersect", [&wall](const Call&) -> std::optional<Value> { return Value::Int(wall ? 1 : 0); });
        ASSERT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        struct Case {
            const char* name;
            float z;
            bool wall;
            bool owns;
        };
        // The block's reach is 2, so z = 1 lies within it and 2.5 does not. The first case gains
        // the action, and the others differ from it in one thing each: the direction, the wall or
        // the distance.
        const Case cases[] = {
            {"ahead", 1.0f, false, true}, {"behind", -1.0f, false, false}, {"walled off", 1.0f, true, false},
            {"too far", 2.5f, false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            wall = c.wall;
            Place(sb, fuse, 0.0f, 0.0f, c.z);
            sb.Step();
            EXPECT_EQ(LogicOf<PickDropObject>(sb, fuse)->OwnsAction(), c.owns);
        }
        // The hero starts its pick-up: without animations the object is done at once, with both
        // action lists sent.
        sb.Send(fuse, kMsg_PickUpStart);
        // The last case left the object too far away and without the action, yet the message still
        // starts the pick-up. Reach decides who owns the action, not whether this message is
        // obeyed.
        sb.Step();
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "Fuse state 0 -> 1"), 1u) << sb.TraceText();
        EXPECT_EQ(TraceLinesWith(sb, "Fuse state 1 -> 2"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "action=kAction_PickDropShow"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "action=kAction_PickDropHide"), 1u);
    });
}

TEST(DamageZoneSandbox, TheHeroEntersWithTwoPointsStaysWithOne) {
    // Both classes are registered as the hero in the same way and go through the same steps. The
    // SandboxEcho one is never taken into the zone, which is why the expectation below is `free &&
    // s.held`.
    for (const char* heroClass : {"SandboxFreeHero", "SandboxEcho"}) {
        SCOPED_TRACE(heroClass);
        test::RunInChildProcess([heroClass] {
            testsupport::TestTempDir dir("zonehero");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj hero = sb.Spawn(heroClass, {}, {.name = "Hero"});
            tools::ParamBlockBuilder b(52);
            b.U32(DamageZone::kOffZone, 0xFFFFFFFFu);
            b.U32(DamageZone::kOffSettingsResource, 0xFFFFFFFFu);
            tools::ParamBlockBuilder settings(36);
            settings.F32(DamageZone::kSetTick, 0.5f);  // no warning, endless damage
            b.Nested(DamageZone::kOffSettings, settings);
            b.U32(DamageZone::kOffStartEnabled, 1);
            b.U32(DamageZone::kOffHero, 1);
            const sandbox::Obj zone = sb.Spawn("DamageZone", b.Bytes(), {.name = "Vent", .type = 262});
            // The hero's two bones 1 m and 2 m above it; the zone reaches up to `top`.
            sb.Answer("API3dObj.BoneGetWorldPos", [](const Call& c) -> std::optional<Value> {
                // The seventh argument points to the position, which is raised in place; calls
                // with fewer arguments or a null pointer are left alone. The aim bone, set to 7
                // below, goes up by 1, and another bone, such as the carry bone 8, by 2.
                if (c.values.size() > 6 && c.values[6].p != nullptr) {
                    auto* p = static_cast<BUVector3*>(const_cast<void*>(c.values[6].p));
                    p->y += c.values[2].i == int64_t(PlayerData::GetHeroAimBone(0)) ? 1.0f : 2.0f;
                }
                return Value::Int(0);
            });
            float top = 0.5f;
            // A point is inside when its y is below `top`. The hero's own position is at 0 and its
            // bones at 1 and 2, so a top of 0.5 holds one point, 1.5 holds two and -1 holds none.
            sb.Answer("APIZone.IsPointInZone", [&top](const Call& c) -> std::optional<Value> {
                return Value::Int(static_cast<const BUVector3*>(c.values[2].p)->y < top ? 1 : 0);
            });
            ASSERT_TRUE(sb.Start());
            PlayerData::RegisterHero(sb.Handle(hero), 0);
            PlayerData::SetHeroAimBone(0, 7);
            PlayerData::SetHeroCarryBone(0, 8);
            UniverseManager::smuiControlledUniverse = 0;
            sb.Step();
            sb.Step();
            const bool free = std::string(heroClass) == "SandboxFreeHero";
            auto tick = [&sb, zone] {
                Timer_MsgData t{0, 0, 0.05f};
                sb.Send(zone, kMsg_Timer, Bytes(t));
            };
            struct Step {
                float top;
                bool held;
            };
            // One point inside: not entered; two: entered; back to one: stays; none: leaves.
            for (const Step& s : {Step{0.5f, false}, Step{1.5f, true}, Step{0.5f, true}, Step{-1.0f, false}}) {
                top = s.top;
                tick();
                EXPECT_EQ(LogicOf<DamageZone>(sb, zone)->SlotTarget(0) != kInvalidGameObjHandle, free && s.held) << s.top;
            }
        });
    }
}

}  // namespace hazards_tests

namespace hazards_tests {

TEST(DamageSurfaceSandbox, MissingEnvironmentSkippedReloadRegistersAgain) {
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "found" : "missing");
        test::RunInChildProcess([found] {
            testsupport::TestTempDir dir("surface");
            LogicSandbox sb(dir.Path());
            tools::ParamBlockBuilder b(16);
            // List gives the offset of its elements within the block, so a field is written at
            // e[0] plus the field's own offset.
            const std::vector<size_t> e = b.List(DamageSurface::kOffSurfaces, 1, DamageSurface::kElemBytes);
            b.U32(e[0] + DamageSurface::kElemMaterial, BUCRCGenerate("Lava"));
            b.U32(e[0] + DamageSurface::kElemPreset, 2);
            b.U32(e[0] + DamageSurface::kElemEnvironment, BUCRCGenerate("Courtyard"));
            // 0xA0000 is 655360 in decimal, the number searched for in the trace below, and -1
            // means that no environment was found. The material index is 3 in both runs, so the
            // environment is the only difference between them.
            sb.AnswerValue("APIEnvironment.FindEnvironmentFromCRC", Value::Int(found ? 0xA0000 : -1));
            sb.AnswerValue("APIPhysic.ColMaterialFindIndexFromCRC", Value::Int(3));
            const sandbox::Obj surface = sb.Spawn("DamageSurface", b.Bytes(), {.name = "Lava"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            EXPECT_EQ(TraceLinesWith(sb, "Lava register 655360 3 preset 2"), found ? 1u : 0u) << sb.TraceText();
            // True in both runs: it tells that the registration pass was made, not that a surface
            // was actually entered.
            EXPECT_TRUE(LogicOf<DamageSurface>(sb, surface)->Registered());
            sb.Send(surface, kMsg_ReloadParams);
            // The counts are totals: one registration at the start and one for the reload. A
            // missing environment is skipped both times and adds no collision flags either.
            EXPECT_EQ(TraceLinesWith(sb, "Lava register 655360 3 preset 2"), found ? 2u : 0u);
            EXPECT_EQ(sb.Calls("APIPhysic.ColMaterialAddCollisionFlags").size(), found ? 2u : 0u);
        });
    }
}

}  // namespace hazards_tests

namespace hazards_tests {

// A 12 m track of three nodes 6 m apart whose middle node is an obstacle.
struct TrackRig {
    explicit TrackRig(const char* name) : tmp(name), sb(tmp.Path()) {
        // The cart refers to its spline by the CRC of this object's name, so the name has to match
        // the one hashed into kOffSpline.
        sb.Spawn("", {}, {.name = "Track", .type = 263});
        tools::ParamBlockBuilder b(72);
        b.U32(Cart::kOffSpline, BUCRCGenerate("Track"));
        b.U32(Cart::kOffHitPoints, 100);
        b.F32(Cart::kOffTopSpeed, 3.0f);
        b.F32(Cart::kOffEnemyRadius, 4.0f);
        b.U32(Cart::kOffPlug, 0xFFFFFFFFu);
        b.U32(Cart::kOffPluggedCheckpoint, 0xFFFFFFFFu);
        cart = sb.Spawn("Cart", b.Bytes(), {.name = "Cart"});
        sb.AnswerValue("APIBSpline.GetNodeCount", Value::Int(3));
        sb.AnswerValue("APIBSpline.GetLength", Value::Float(12.0));
        // The position is a fraction of the length: nodes 0, 1 and 2 give 0, 0.5 and 1, which on
        // 12 m puts them at 0, 6 and 12.
        sb.Answer("APIBSpline.GetNodePosInSpline", [](const Call& c) -> std::optional<Value> { return Value::Float(0.5 * double(c.values[2].i)); });
        // Hands out pointers to the rig's own arrays, so the rig must neither move nor go away
        // while the sandbox uses them. Node 1 gets the 16-byte record with the obstacle action in
        // its fourth word; the other nodes get the 12-byte one.
        sb.Answer("APIBSpline.GetNodeData", [this](const Call& c) -> std::optional<Value> {
            return Value::Ptr(c.values[2].i == 1 ? static_cast<const void*>(obstacle) : static_cast<const void*>(plain));
        });
    }
    testsupport::TestTempDir tmp;
    LogicSandbox sb;
    sandbox::Obj cart;
    uint32_t obstacle[4] = {16, 0, 0, Cart::kAction_Obstacle};
    uint32_t plain[3] = {12, 0, 0};  // too short for an action: keep going
};

TEST(CartSandbox, ObstacleStopsUntilClearedThenRollsOnAfterTheWait) {
    for (const bool clearedFirst : {false, true}) {
        SCOPED_TRACE(clearedFirst ? "cleared before" : "cleared at the node");
        test::RunInChildProcess([clearedFirst] {
            TrackRig rig("track");
            ASSERT_TRUE(rig.sb.Start());
            rig.sb.Step();
            // The obstacle node's index as the action's first word.
            static uint32_t clear[4] = {16, kAction_CartClearObstacle, 0, 1};
            DoActionData data{kInvalidGameObjHandle, clear};
            // Sent before the cart starts, the clear is remembered: the cart later passes node 1
            // without ever entering state 2.
            if (clearedFirst) rig.sb.Send(rig.cart, kMsg_DoAction, Bytes(data));
            SendAction(rig.sb, rig.cart, kAction_CartStart);
            for (int i = 0; i < 150; ++i) rig.sb.Step();  // 5 s: 6 m is reached after 3.5 s
            // The text ends at the decimal point because the cart moves in whole frames and may be
            // slightly past 6 when the node is noticed.
            EXPECT_EQ(TraceLinesWith(rig.sb, "Cart node 1 d 6."), 1u) << rig.sb.TraceText();
            EXPECT_EQ(TraceLinesWith(rig.sb, "Cart state 1 -> 2"), clearedFirst ? 0u : 1u);
            // What follows needs a cart standing at the obstacle, which this run does not have.
            if (clearedFirst) return;
            rig.sb.Send(rig.cart, kMsg_DoAction, Bytes(data));
            // 44 steps are 1.47 s and the cart is still waiting; 48 steps are 1.6 s and it has
            // rolled on. The wait after the clear must end between the two.
            for (int i = 0; i < 44; ++i) rig.sb.Step();
            EXPECT_EQ(TraceLinesWith(rig.sb, "Cart state 2 -> 1"), 0u);
            for (int i = 0; i < 4; ++i) rig.sb.Step();
            EXPECT_EQ(TraceLinesWith(rig.sb, "Cart state 2 -> 1"), 1u) << rig.sb.TraceText();
        });
    }
}

}  // namespace hazards_tests

namespace hazards_tests {

TEST(DamageZoneSandbox, AnEleventhCharacterWaitsForASlot) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zoneai");
        LogicSandbox sb(dir.Path());
        std::vector<sandbox::Obj> ai;
        // The characters are carts in group 14 with no spline. Their names run from Brute0 to
        // Brute10, so Brute10 is the eleventh.
        for (int i = 0; i < 11; ++i) {
            tools::ParamBlockBuilder c(72);
            c.U32(Cart::kOffSpline, 0xFFFFFFFFu);
            c.U32(Cart::kOffHitPoints, 100);
            ai.push_back(sb.Spawn("Cart", c.Bytes(), {.group = 14, .name = "Brute" + std::to_string(i)}));
        }
        tools::ParamBlockBuilder b(52);
        b.U32(DamageZone::kOffZone, 0xFFFFFFFFu);
        b.U32(DamageZone::kOffSettingsResource, 0xFFFFFFFFu);
        tools::ParamBlockBuilder settings(36);
        settings.F32(DamageZone::kSetTick, 0.5f);
        b.Nested(DamageZone::kOffSettings, settings);
        b.U32(DamageZone::kOffAI, 1);
        b.U32(DamageZone::kOffStartEnabled, 1);
        const sandbox::Obj zone = sb.Spawn("DamageZone", b.Bytes(), {.name = "Vent", .type = 262});
        sb.AnswerValue("APIZone.IsPointInZone", Value::Int(1));
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // The enemy table is static and is filled by hand. An entry is reset before its handle
        // goes in, so no older field survives, and the count is set once the entries are complete.
        // The test puts the count back to 0 at its end, so the table no longer offers this
        // sandbox's handles.
        for (size_t i = 0; i < ai.size(); ++i) {
            EnemyGroupManager::smpRegisteredCombatEnemies[i] = EnemyInfo();
            EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy = sb.Handle(ai[i]);
        }
        EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = uint32_t(ai.size());
        Timer_MsgData t{0, 0, 0.05f};
        sb.Send(zone, kMsg_Timer, Bytes(t));
        // All eleven are inside, so the count stops at the limit. Brute10 is last in the table and
        // is the one left out; the absence of a phase line shows that it was not entered at all.
        EXPECT_EQ(LogicOf<DamageZone>(sb, zone)->AICount(), DamageZone::kMaxAI);
        EXPECT_EQ(TraceLinesWith(sb, "Vent Brute10 phase"), 0u);
        // One dies (answers dead): the eleventh takes its slot at the next tick.
        gpAPIGameObj->Kill(sb.Handle(ai[0]), nullptr);
        sb.Step();
        // The test does not take the dead cart out of the enemy table, so a count back at the
        // limit together with Brute10's phase line means that the dead one's slot was freed and
        // filled again by the end of this tick. With no warning set, Brute10 goes straight from
        // phase 3 to 1.
        sb.Send(zone, kMsg_Timer, Bytes(t));
        EXPECT_EQ(LogicOf<DamageZone>(sb, zone)->AICount(), DamageZone::kMaxAI);
        EXPECT_EQ(TraceLinesWith(sb, "Vent Brute10 phase 3 -> 1"), 1u) << sb.TraceText();
        EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = 0;
    });
}

}  // namespace hazards_tests
