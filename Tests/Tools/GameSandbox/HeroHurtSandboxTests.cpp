// The hero takes hits, is stunned and dies, in the logic sandbox: tables of hits against a
// scripted hero state, the stun's phases, the way from a fatal hit to Death, and the look-at
// rows, the force fields the hero touches; the pure tables (hit types, slots, damage scaling, the
// hit record) without a sandbox.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"

namespace {

// The stand-in hero with its hurt members open to the tests.
class HurtHeroForTest : public DemoHeroVK {
public:
    // The sandbox creates the hero from its class name and gives the tests a handle, so this
    // pointer is their way to the C++ object. The constructor sets it to the newest instance; it
    // is null before the first one and after that one is destroyed.
    static HurtHeroForTest* spHero;
    explicit HurtHeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    // The comparison matters when two instances overlap: if a second hero is built before the
    // first is destroyed, the first one's destructor must not wipe the pointer to the second.
    ~HurtHeroForTest() override {
        if (spHero == this) spHero = nullptr;
    }
    void SetGround(float d) { mfGroundDistance = d; }
    // Puts the hero into the dying condition without a hit, so no health is taken. Switching it
    // off clears the pending mark alone; kHurtFlag_Dead, once set, stays.
    void SetDying(bool on) {
        mbDeathPending = on;
        if (on) muiHurtFlags |= kHurtFlag_Dead;
    }
    void SetKiller(GameObjHandle h) { mhKiller = h; }
    GameObjHandle Killer() const { return mhKiller; }
    uint32_t MusicStatus() const { return muiMusicStatus; }
    uint32_t HitEffectCalls() const { return muiHitEffectCalls; }
    const MoveHelper& Look() const { return mLookHelper; }
    float StunFactorNow() const { return GetCurrentStunnedFactor(); }
};
HurtHeroForTest* HurtHeroForTest::spHero = nullptr;

// Provides GLInstanciateHurtHeroForTest, the function handed to GLAddLogicClass before a hero is
// spawned by its class name.
GL_LOGIC_FACTORY(HurtHeroForTest)

std::vector<uint8_t> HurtBytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Builds the payload of kMsg_HitData through HitData's own ToBytes, not by copying the struct, so
// the layout is the one FromBytes reads. Fields not named here, such as the direction, keep
// HitData's defaults.
std::vector<uint8_t> HurtHit(uint32_t type, uint32_t effect, int32_t damage, GameObjHandle attacker, uint32_t flags = 0) {
    HitData h;
    h.uiType = type;
    h.uiEffect = effect;
    h.iDamage = damage;
    h.hAttacker = attacker;
    h.uiFlags = flags;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    return HurtBytes(wire, sizeof wire);
}

// Lays out the 12-byte payload of kMsg_DemoHeroVKSetState: the state in bytes 0 to 3, the stunned
// flag in byte 5, the ground distance as a float in bytes 8 to 11. Bytes 4, 6 and 7 stay zero. The
// offsets are written by hand, so a change of the message's layout has to be repeated here.
std::vector<uint8_t> HurtSetState(uint32_t state, bool stunned = false, float ground = INFINITY) {
    uint8_t r[12] = {};
    std::memcpy(r, &state, 4);
    r[5] = stunned ? 1 : 0;
    std::memcpy(r + 8, &ground, 4);
    return HurtBytes(r, sizeof r);
}

// A sandbox with the health manager, two attackers, a camera holder and the test hero active in
// Idle, registered as the controlled hero of universe 0.
struct HurtRun {
    // Must stay declared before sb: members are built in this order and destroyed in reverse, so
    // the directory exists when the sandbox takes its path and outlives the sandbox.
    testsupport::TestTempDir dir{"herohurt"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, health, attackerA, attackerB, holder;
    // Builds the scene step by step: class registration, the other objects, the floor, the hero,
    // the statics that point at it, then Activate. It writes process-wide statics and does not put
    // them back, which is why the tests build a HurtRun inside RunInChildProcess.
    HurtRun() {
        // Has to come before the Spawn by this name below. EXPECT is used because gtest's ASSERT
        // macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(GLAddLogicClass("HurtHeroForTest", &GLInstanciateHurtHeroForTest));
        // Both values are 100, so the trace lines read "health N/100" and a hit of 10 shows as
        // "health 90/100".
        health = sb.Spawn("HealthManager", tools::HealthBarsBlock(100, 100), {.package = 2, .name = "Health"});
        attackerA = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "AttackerA"});
        attackerB = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "AttackerB"});
        holder = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "Holder"});
        // A floor under the hero: it stands instead of falling (a state entered with a ground
        // distance holds that distance instead).
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        // A slab 20 units square and 1 thick whose top lies at y = 0.
        sb.World().AddWall(floorLo, floorHi);
        hero = sb.Spawn("HurtHeroForTest", {}, {.package = 10});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        // The stun's camera messages go to this object, and the trace names it: the stun test
        // counts lines ending in "-> Holder".
        PlayerData::smPlayerSpecificData[0].hCameraHolder = sb.Handle(holder);
        sb.BeginFrame();
        // Activation comes after the hero and the camera holder are registered. It also leaves the
        // first "health 100/100" line in the trace, which the counts in the tests below include.
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        sb.Step();
    }
    // Puts the hero straight into a state by message. The default ground distance here is NAN,
    // unlike HurtSetState's INFINITY; tests that depend on a particular distance pass 0.0f or
    // INFINITY themselves.
    void Enter(uint32_t state, bool stunned = false, float ground = NAN) {
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, HurtSetState(state, stunned, ground));
        sb.Step();
    }
    // Sends one hit and runs one step. Several tests add a further step before they look at the
    // state, so that what the hit sets off can also run.
    void Hit(const std::vector<uint8_t>& hit) {
        sb.BeginFrame();
        sb.Send(hero, kMsg_HitData, hit);
        sb.Step();
    }
    void Steps(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) sb.Step();
    }
    // Reads the state from the live object, so it needs spHero to be set: call it while the hero
    // is spawned.
    uint32_t State() const { return HurtHeroForTest::spHero->GetCurrentState(0); }
    // Counts over the whole trace since the sandbox was made, not since the last step. A part
    // matches anywhere in a line, so "state 57 -> 4" would also count "state 57 -> 48"; choose
    // parts with that in mind.
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    // The frame of the first trace line holding `part` (0 when none).
    uint32_t FrameOf(const std::string& part, uint32_t nth = 0) const {
        for (const std::string& l : sb.Trace()) {
            if (l.find(part) == std::string::npos) continue;
            if (nth-- != 0) continue;
            // The frame number starts at the line's second character; stoul stops at the first
            // character that is not a digit. A matching line without a number there would make it
            // throw.
            return uint32_t(std::stoul(l.substr(1)));
        }
        return 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Pure tables

TEST(HeroHurt, HitTypesLeadToTheirReactions) {
    struct Case {
        uint32_t type;
        BaseHeroVK::HurtReaction_e reaction;
    };
    // Types 10 and 12 map to the additive reactions, which the hit table further down shows
    // leaving the hero's state alone. The last row feeds all ones, as a -1 would arrive, and
    // expects the light reaction instead of a failure.
    const Case cases[] = {
        {0, BaseHeroVK::kReaction_Light},   {1, BaseHeroVK::kReaction_None},   {2, BaseHeroVK::kReaction_Light},
        {5, BaseHeroVK::kReaction_Light},   {6, BaseHeroVK::kReaction_Strong}, {7, BaseHeroVK::kReaction_Strong},
        {8, BaseHeroVK::kReaction_Giant},   {9, BaseHeroVK::kReaction_Light},  {10, BaseHeroVK::kReaction_AdditiveElectric},
        {11, BaseHeroVK::kReaction_Light},  {12, BaseHeroVK::kReaction_AdditiveSmall}, {13, BaseHeroVK::kReaction_Strong},
        {14, BaseHeroVK::kReaction_Light},  {0xFFFFFFFFu, BaseHeroVK::kReaction_Light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(BaseHeroVK::ReactionOfHitType(c.type), c.reaction);
    }
}

// The expected slots are the base 92 plus 0 for right, 1 for left, 2 for back and 3 for front. The
// larger magnitude of a and b picks the axis and its sign picks the slot. With (1, 0.5) a wins and
// gives 95; with (1, 1) the tie goes to b, the side, and gives 92.
TEST(HeroHurt, DirectionPicksTheSlotAndTheDiagonalIsTheSide) {
    struct Case {
        const char* name;
        float a, b;
        uint32_t slot;
    };
    const Case cases[] = {
        {"diagonal, right", 1.0f, 1.0f, 92}, {"diagonal, left", -1.0f, -1.0f, 93}, {"side right", 0.0f, 1.0f, 92},
        {"side left", 0.2f, -0.9f, 93},      {"front", 1.0f, 0.5f, 95},           {"back", -1.0f, 0.5f, 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseHeroVK::DirectionalSlot(92, c.a, c.b), c.slot);
    }
}

TEST(HeroHurt, DamageScalingNeverWrapsOrHeals) {
    struct Case {
        const char* name;
        int32_t damage;
        float factor;
        uint32_t out;
    };
    // 3 times 1.5 is 4.5 and comes out as 4. Products below zero, such as 10 times -2, and NAN
    // give 0, so a hit cannot add health. Products too large for the result stop at 0xFFFFFFFE,
    // one below the all-ones value, instead of wrapping round to a small damage.
    const Case cases[] = {
        {"plain", 10, 1.0f, 10},       {"scaled down", 3, 1.5f, 4},          {"negative", -5, 1.0f, 0},
        {"negative factor", 10, -2.0f, 0}, {"not a number", 10, NAN, 0},     {"huge", INT_MAX, 1e30f, 0xFFFFFFFEu},
        {"infinite", 10, INFINITY, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseHeroVK::ScaledDamage(c.damage, c.factor), c.out);
    }
}

// Checks the round trip through the wire form, then a payload cut short, then none at all. A
// damage of -3 must come back as -3, so the field has to keep its sign on the way.
TEST(HeroHurt, HitRecordIsSixtyBytesAndShortPayloadsKeepTheDefaults) {
    HitData h;
    h.uiType = 7, h.uiEffect = 4, h.iDamage = -3, h.hAttacker = 0x1234, h.afDirection[2] = 1.0f;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    const HitData back = HitData::FromBytes(wire, sizeof wire);
    EXPECT_EQ(back.uiType, 7u);
    EXPECT_EQ(back.iDamage, -3);
    EXPECT_EQ(back.hAttacker, 0x1234u);
    EXPECT_EQ(back.afDirection[2], 1.0f);
    // Eight bytes: the type and effect only.
    const HitData shortHit = HitData::FromBytes(wire, 8);
    EXPECT_EQ(shortHit.uiType, 7u);
    EXPECT_EQ(shortHit.uiEffect, 4u);
    EXPECT_EQ(shortHit.iDamage, 0);
    EXPECT_EQ(shortHit.hAttacker, kInvalidGameObjHandle);
    // The size claims 60 bytes, yet the null pointer must not be read. The result is a default
    // record, whose type is 2.
    EXPECT_EQ(HitData::FromBytes(nullptr, 60).uiType, 2u);
}

// A sender may pass a block shorter than the struct. Each field checked here is taken from the
// block when it lies wholly inside the given size, otherwise from the caller's defaults.
TEST(HeroHurt, StunBlocksShorterThanTheirFieldsKeepTheDefaults) {
    BaseHeroVK::StunnedModeArgs defaults;
    // The defaults differ from the values written into the block, so every expected number tells
    // which of the two a field came from.
    defaults.fFadeIn = 0.5f, defaults.fFull = 3.0f, defaults.fFadeOut = 0.5f, defaults.ground.fMinFactor = 0.5f;
    uint8_t block[BaseHeroVK::StunnedModeArgs::kSize] = {};
    const float fadeIn = 2.0f, full = 7.0f, minFactor = 0.25f;
    std::memcpy(block + BaseHeroVK::StunnedModeArgs::kOffFadeIn, &fadeIn, 4);
    std::memcpy(block + BaseHeroVK::StunnedModeArgs::kOffFull, &full, 4);
    // The first float at kOffGroundWander is read back as ground.fMinFactor.
    std::memcpy(block + BaseHeroVK::StunnedModeArgs::kOffGroundWander, &minFactor, 4);
    struct Case {
        const char* name;
        size_t size;
        float fadeIn, full, minFactor;
    };
    // The fade-in ends at byte 0x10. A size of 0x10 therefore yields the block's 2.0 while the
    // full phase still falls back to 3.0; at 0x0F the last byte is missing and the fade-in falls
    // back to 0.5.
    const Case cases[] = {{"whole", sizeof block, 2.0f, 7.0f, 0.25f},
                          {"up to the fade-in", 0x10, 2.0f, 3.0f, 0.5f},
                          {"a byte short of it", 0x0F, 0.5f, 3.0f, 0.5f},
                          {"nothing", 0, 0.5f, 3.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaseHeroVK::StunnedModeArgs a = BaseHeroVK::StunnedModeArgs::Read(block, c.size, defaults);
        EXPECT_EQ(a.fFadeIn, c.fadeIn);
        EXPECT_EQ(a.fFull, c.full);
        EXPECT_EQ(a.ground.fMinFactor, c.minFactor);
    }
}

// Pitch is measured from straight down: +X, being level, gives half of pi, and +Y gives pi. The
// yaw offset is pi for -Z. A null vector gives -1, which lies outside the angles seen here and so
// can mean that nothing was asked for.
TEST(HeroHurt, CameraReorientationAngles) {
    const float pi = 3.14159265f;
    const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f), right(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(BaseHeroVK::CamPitchFromVertical(nullptr), -1.0f) << "yaw only: the camera keeps its pitch";
    EXPECT_EQ(BaseHeroVK::CamYawOffset(nullptr), -1.0f);
    EXPECT_NEAR(BaseHeroVK::CamPitchFromVertical(&up), pi, 1e-5f) << "+Y";
    EXPECT_NEAR(BaseHeroVK::CamPitchFromVertical(&right), pi / 2.0f, 1e-5f);
    EXPECT_NEAR(BaseHeroVK::CamYawOffset(&back), pi, 1e-5f);
}

TEST(HeroHurt, EnemyGroupAndTargetServices) {
    EnemyGroupManager::ResetStatics();
    EXPECT_TRUE(EnemyGroupManager::RegisterCombatEnemy(5, 1));
    // The same handle again is accepted, but it updates the existing entry: the count stays 1 and
    // the stored AI type becomes 2.
    EXPECT_TRUE(EnemyGroupManager::RegisterCombatEnemy(5, 2));
    EXPECT_FALSE(EnemyGroupManager::RegisterCombatEnemy(kInvalidGameObjHandle, 2));
    EXPECT_EQ(EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies, 1u);
    EXPECT_EQ(EnemyGroupManager::smpRegisteredCombatEnemies[0].uiAIType, 2u);
    EnemyGroupManager::UnregisterCombatEnemy(5);
    EXPECT_EQ(EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies, 0u);
    TargetManager::ResetStatics();
    // An index of 5, one past the last target 0 to 4, addresses all five at once.
    TargetManager::Pause(true, 5);
    for (uint32_t t = 0; t < 5; ++t) EXPECT_TRUE(TargetManager::IsPaused(t)) << t;
    // Target 2 gets a pause of its own while the common one is in force. Lifting the common pause
    // frees target 0 but leaves 2 paused, so the two kinds must be stored apart; one shared flag
    // per target would lose the second pause.
    TargetManager::Pause(true, 2);
    TargetManager::Pause(false, 5);
    EXPECT_FALSE(TargetManager::IsPaused(0));
    EXPECT_TRUE(TargetManager::IsPaused(2));
    // This test runs in the gtest process itself, not in a child, so target 2's pause would
    // otherwise stay on for the tests after it.
    TargetManager::ResetStatics();
}

// ---------------------------------------------------------------------------------------------
// Hits against a scripted hero

TEST(HeroHurt, HitsAgainstAScriptedHero) {
    // One row is one hit on a fresh hero: the state it is put into, the hit, and what must follow.
    // self makes the hero its own attacker.
    struct Case {
        const char* name;
        uint32_t state;
        bool stunned;
        uint32_t type;
        uint32_t effect;
        int32_t damage;
        bool self;
        uint32_t stateAfter;
        const char* health;  // the health line (null: none)
    };
    // The rows with zero damage look at the reaction alone. Type 6 is a strong hit, yet with
    // effect 4 on a hero already stunned it counts as light; a light hit in Jump counts as strong.
    // Type 1 has no reaction of its own, so the row with effect 77 shows that an unknown effect
    // changes no state and the hit still reaches the health.
    const Case cases[] = {
        {"light in Idle", kHeroState_Idle, false, 0, 1, 10, false, kHeroState_HurtSmall, "health 90/100"},
        {"self, fatal", kHeroState_Idle, false, 0, 1, 1000, true, kHeroState_Idle, nullptr},
        {"unknown type 99: light", kHeroState_Idle, false, 99, 1, 0, false, kHeroState_HurtSmall, "health 100/100"},
        {"type 10 keeps the state", kHeroState_Idle, false, 10, 1, 5, false, kHeroState_Idle, "health 95/100"},
        {"type 12 keeps the state", kHeroState_Idle, false, 12, 1, 5, false, kHeroState_Idle, "health 95/100"},
        {"type 1 keeps the state", kHeroState_Idle, false, 1, 1, 0, false, kHeroState_Idle, "health 100/100"},
        {"type 6 effect 4 stunned: light", kHeroState_Idle, true, 6, 4, 0, false, kHeroState_HurtSmall, "health 100/100"},
        {"type 6 not stunned: strong", kHeroState_Idle, false, 6, 1, 0, false, kHeroState_HurtStrong, "health 100/100"},
        {"type 8: giant", kHeroState_Idle, false, 8, 1, 0, false, kHeroState_HurtGiant, "health 100/100"},
        {"light in Jump: strong", kHeroState_Jump, false, 0, 1, 0, false, kHeroState_HurtStrong, "health 100/100"},
        {"negative damage heals nothing", kHeroState_Idle, false, 0, 1, -50, false, kHeroState_HurtSmall, "health 100/100"},
        {"dropped in a cutscene", kHeroState_InCutscene, false, 0, 1, 10, false, kHeroState_InCutscene, nullptr},
        {"effect out of the enum", kHeroState_Idle, false, 1, 77, 0, false, kHeroState_Idle, "health 100/100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A child process for each row gives every hit a new sandbox, full health and an empty
        // trace.
        test::RunInChildProcess([&c] {
            HurtRun r;
            r.Enter(c.state, c.stunned);
            const GameObjHandle attacker = c.self ? r.sb.Handle(r.hero) : r.sb.Handle(r.attackerA);
            r.Hit(HurtHit(c.type, c.effect, c.damage, attacker));
            r.sb.Step();
            EXPECT_EQ(r.State(), c.stateAfter) << r.sb.TraceText();
            // The activation's full health is the first health line.
            if (c.health != nullptr) {
                // A hit of zero or negative damage still writes a health line, and it reads the
                // same as the activation's: two lines of "health 100/100" are expected. For other
                // values, such as "health 90/100", the hit's own line is the single one.
                EXPECT_EQ(r.Lines(c.health), std::string(c.health) == "health 100/100" ? 2u : 1u) << r.sb.TraceText();
            } else {
                // The bare prefix matches any health line, so a count of 1 leaves the activation's
                // line and nothing else.
                EXPECT_EQ(r.Lines("health "), 1u) << "no damage taken";
            }
            // The hero's own hit must not even be logged as a hit. The damage of 1000 would show
            // up as "health 0/100" if it got through.
            if (c.self) {
                EXPECT_EQ(r.Lines("hit 0 effect"), 0u);
                EXPECT_EQ(r.Lines("health 0/100"), 0u);
            }
        });
    }
}

// Damage and reaction are decided separately. During the cool-down a second attacker's hit still
// takes health, 90 and then 80, but its reaction is dropped, so Idle (4) leads to HurtSmall (48)
// once.
TEST(HeroHurt, TwoAttackersInsideTheCoolDownTakeDamageTwiceButOneHurt) {
    test::RunInChildProcess([] {
        HurtRun r;
        r.Hit(HurtHit(0, 1, 10, r.sb.Handle(r.attackerA)));
        r.sb.Step(), r.sb.Step(), r.sb.Step();
        r.Hit(HurtHit(0, 1, 10, r.sb.Handle(r.attackerB)));
        r.sb.Step();
        EXPECT_EQ(r.Lines("health 90/100"), 1u);
        EXPECT_EQ(r.Lines("health 80/100"), 1u);
        EXPECT_EQ(r.Lines("hit dropped attacker"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 4 -> 48"), 1u);
        // The same attacker's follow-up lands again (re-entering the small hurt).
        r.Hit(HurtHit(0, 1, 10, r.sb.Handle(r.attackerA)));
        r.sb.Step();
        EXPECT_EQ(r.Lines("health 70/100"), 1u);
        EXPECT_EQ(r.Lines("state 48 -> 48"), 1u) << r.sb.TraceText();
        // The reaction ends (its animation is missing: after 0.5 s), the short cool-down runs
        // out 0.25 s later, and another attacker lands again.
        r.Steps(30);
        EXPECT_EQ(r.State(), uint32_t(kHeroState_Idle));
        r.Hit(HurtHit(0, 1, 10, r.sb.Handle(r.attackerB)));
        r.sb.Step();
        EXPECT_EQ(r.Lines("health 60/100"), 1u);
        // The count is still the one from the first clash, so this hit was not dropped.
        EXPECT_EQ(r.Lines("hit dropped attacker"), 1u);
        EXPECT_EQ(r.State(), uint32_t(kHeroState_HurtSmall));
    });
}

// A hero hanging from a ceiling skips both the hurt state and the first-person death and is killed
// directly. The 0.2 s are read from the trace line; the test does not wait for them.
TEST(HeroHurt, FatalHitOnACeilingKillsAfterTwoTenths) {
    test::RunInChildProcess([] {
        HurtRun r;
        r.Enter(kHeroState_CrawlIdle);
        const BUVector3 down(0.0f, -1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 4.0f, 0.0f);
        // Up is -Y and the hero is at height 4, so he hangs upside down. This comes after Enter,
        // since the crawl state has to be in place when the hit arrives.
        gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &down, &front, &pos);
        r.Hit(HurtHit(0, 1, 1000, r.sb.Handle(r.attackerA)));
        r.sb.Step();
        EXPECT_EQ(r.Lines("killed kind 2 delay 0.2"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("hero killed"), 1u);
        EXPECT_EQ(r.Lines("state 78 -> 48"), 0u) << "no hurt state";
        EXPECT_EQ(r.Lines("-> 74"), 1u) << "the game manager asks the hero to die";
    });
}

TEST(HeroHurt, FatalHitGoesThroughFirstPersonDeathToDeath) {
    test::RunInChildProcess([] {
        HurtRun r;
        // Points the game manager's hook at PlayerData, so the controlled hero it finds is the one
        // HurtRun registered.
        GameManager::spfnGetControlledHero = [] { return PlayerData::GetObjControlled(); };
        // Taken before the hit, so the check below measures the increase and does not depend on
        // where the counter starts.
        const uint32_t deaths = PlayerData::smuiDeathCount;
        r.Hit(HurtHit(0, 1, 1000, r.sb.Handle(r.attackerA)));
        // The floor goes from under the dying hero: the falling death.
        r.sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            static_cast<PSRayIntersectionOut*>(const_cast<void*>(call.values[1].p))->iResult = 0;
            return sandbox::Value::Int(0);
        });
        // 90 steps are about 3 s, enough for the whole chain from HurtSmall (48) over the
        // first-person death (73) to Death (74).
        r.Steps(90);
        EXPECT_EQ(r.Lines("health 0/100"), 2u) << "the hit, then Death's all-health damage";
        EXPECT_EQ(r.Lines("state 4 -> 48"), 1u);
        EXPECT_EQ(r.Lines("state 48 -> 73"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("hurt anim 160"), 1u);
        EXPECT_EQ(r.Lines("hurt anim 161"), 1u) << "no ground below: the falling death";
        EXPECT_EQ(r.Lines("killed kind 0"), 1u);
        EXPECT_EQ(r.Lines("state 73 -> 74"), 1u) << r.sb.TraceText();
        EXPECT_EQ(PlayerData::smuiDeathCount, deaths + 1);
        // The music status was pushed once, by the first-person death.
        EXPECT_NE(HurtHeroForTest::spHero->MusicStatus(), 0xFFFFFFFFu);
        EXPECT_EQ(r.Lines("death count"), 1u);
        // Hits are dropped while dead.
        r.Hit(HurtHit(0, 1, 10, r.sb.Handle(r.attackerA)));
        // A third "health 0/100" line would mean that the hit had reached the health manager.
        EXPECT_EQ(r.Lines("health 0/100"), 2u);
    });
}

// On the ground the first-person death collapses (160) and lies down (162); a hero whose health
// a hit took is killed when the lying-down ends, one whose dying came otherwise (no kill flag)
// stays there.
TEST(HeroHurt, GroundDeathEndsInTheKillAfterAFatalHit) {
    // kills is the expected number of both the kill line and the change from 73 to 74, and it also
    // selects the final state.
    struct Row {
        const char* name;
        bool fatalHit;
        uint32_t kills;
    };
    const Row rows[] = {{"fatal hit", true, 1}, {"dying without the kill flag", false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::RunInChildProcess([&row] {
            HurtRun r;
            GameManager::spfnGetControlledHero = [] { return PlayerData::GetObjControlled(); };
            if (row.fatalHit) {
                r.Hit(HurtHit(0, 1, 1000, r.sb.Handle(r.attackerA)));
            } else {
                // Marks the hero as dying and enters the first-person death directly. No hit
                // passes through the health, so the kill flag is not set and the hero must still
                // be in that state after the same 90 steps.
                HurtHeroForTest::spHero->SetDying(true);
                r.Enter(kHeroState_FPDeath);
            }
            r.Steps(90);
            EXPECT_EQ(r.Lines("hurt anim 160"), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("hurt anim 162"), 1u) << "the floor is under the hero";
            EXPECT_EQ(r.Lines("hurt anim 161"), 0u);
            EXPECT_EQ(r.Lines("killed kind 0"), row.kills);
            EXPECT_EQ(r.Lines("state 73 -> 74"), row.kills);
            EXPECT_EQ(r.State(), uint32_t(row.kills != 0 ? kHeroState_Death : kHeroState_FPDeath));
        });
    }
}

// The first-person death stores a music status. Going on to Death has to leave that very value in
// place, as a second push would replace it and lose the first.
TEST(HeroHurt, DeathAfterFirstPersonDeathPushesNoSecondMusicStatus) {
    test::RunInChildProcess([] {
        HurtRun r;
        r.Enter(kHeroState_FPDeath);
        const uint32_t music = HurtHeroForTest::spHero->MusicStatus();
        EXPECT_NE(music, 0xFFFFFFFFu);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_KillHero, {});
        r.sb.Step();
        EXPECT_EQ(r.State(), uint32_t(kHeroState_Death));
        EXPECT_EQ(HurtHeroForTest::spHero->MusicStatus(), music);
        // One line here against two in the test with a fatal hit: no hit has emptied the health
        // before Death does.
        EXPECT_EQ(r.Lines("health 0/100"), 1u) << "Death takes all the health";
    });
}

TEST(HeroHurt, StrongHitWhileDyingKillsHalfASecondAfterTheReactionMayEnd) {
    test::RunInChildProcess([] {
        HurtRun r;
        // INFINITY stands for no ground below, which selects the kill timed from the reaction.
        r.Enter(kHeroState_Run, false, INFINITY);
        r.Hit(HurtHit(6, 1, 1000, r.sb.Handle(r.attackerA)));
        EXPECT_EQ(r.State(), uint32_t(kHeroState_HurtStrong)) << r.sb.TraceText();
        r.Steps(40);
        // Animation 102 marks the moment from which the reaction may end. The kill is expected 0.5
        // times 30 = 15 frames later, with one frame of slack.
        const uint32_t canEnd = r.FrameOf("hurt anim 102");
        const uint32_t killed = r.FrameOf("killed kind 2");
        // FrameOf gives 0 when a line is missing, and subtracting such unsigned values could wrap
        // to a huge number, so the test stops here instead.
        ASSERT_NE(canEnd, 0u) << r.sb.TraceText();
        ASSERT_NE(killed, 0u) << r.sb.TraceText();
        EXPECT_NEAR(double(killed - canEnd), 15.0, 1.0) << "0.5 s at 30 frames a second, without ground";
    });
}

// Restarting a stun that is still running must extend or keep it without stacking a second screen
// effect on the holder. Both starts are logged as "stun on", but the camera animation is played
// once and stopped once.
TEST(HeroHurt, StunPhasesAndTwoStunsMakeOneScreenEffect) {
    test::RunInChildProcess([] {
        HurtRun r;
        // A block with a screen fade: fade-in 0.5, full 3.0, fade-out 0.5, fade 0.25.
        uint8_t block[BaseHeroVK::StunnedModeArgs::kSize] = {};
        // The block starts with its own size in bytes.
        const uint32_t size = sizeof block;
        std::memcpy(block, &size, 4);
        const float values[] = {0.5f, 3.0f, 0.5f};
        // Fade-in, full phase and fade-out lie next to each other, so one copy fills all three.
        std::memcpy(block + BaseHeroVK::StunnedModeArgs::kOffFadeIn, values, sizeof values);
        const float fade = 0.25f;
        std::memcpy(block + BaseHeroVK::StunnedModeArgs::kOffScreenFade, &fade, 4);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_StartStunnedMode, HurtBytes(block, sizeof block));
        r.sb.Step();
        // With the step that delivered the first block this is about 0.2 s, well inside the
        // fade-in of 0.5 s.
        r.Steps(5);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_StartStunnedMode, HurtBytes(block, sizeof block));
        r.sb.Step();
        // 150 steps are about 5 s, longer than the 4.0 s that the stun lasts from its first start.
        r.Steps(150);
        EXPECT_EQ(r.Lines("stun on"), 2u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("send kMsg_HolderPlayCameraAnim -> Holder"), 1u) << "one screen effect";
        EXPECT_EQ(r.Lines("send kMsg_HolderSetCameraAnimParam -> Holder"), 3u) << "two starts and the stop";
        const uint32_t ending = r.FrameOf("stun ending"), off = r.FrameOf("stun off");
        ASSERT_NE(off, 0u) << r.sb.TraceText();
        // The second start came in the fade-in: the rest of the fade-in, then 3.0 s, then 0.5 s.
        const double restIn = (double(r.FrameOf("stun on", 1)) - double(r.FrameOf("stun on"))) / 30.0;
        // The second start (in the fade-in) shortens nothing: the fade-in ends 0.5 s after the
        // first, the full phase lasts 3.0 s, the fade-out 0.5 s.
        EXPECT_NEAR(double(ending - r.FrameOf("stun on")) / 30.0, 3.5, 4.0 / 30.0);
        // Makes sure that the second start really came in a later frame; otherwise the timing
        // check above would prove nothing about a restart.
        EXPECT_GT(restIn, 0.0);
        EXPECT_NEAR(double(off - ending) / 30.0, 0.5, 2.0 / 30.0);
        EXPECT_EQ(r.Lines("send kMsg_HolderStopCameraAnim -> Holder"), 1u);
        EXPECT_FALSE(HurtHeroForTest::spHero->IsInStunnedMode());
        EXPECT_FALSE(TargetManager::IsPaused(0)) << "target search resumes";
    });
}

TEST(HeroHurt, StunFromAHitAndItsTimes) {
    test::RunInChildProcess([] {
        HurtRun r;
        // Type 1 brings no reaction and the damage is 0, so the stun comes from effect 4 alone and
        // the state stays Idle.
        r.Hit(HurtHit(1, 4, 0, r.sb.Handle(r.attackerA)));
        EXPECT_TRUE(HurtHeroForTest::spHero->IsInStunnedMode());
        EXPECT_EQ(r.State(), uint32_t(kHeroState_Idle));
        // 20 steps are about 0.67 s: past the fade-in of 0.5 s and far from the fade-out, so the
        // factor must be exactly at its full value.
        r.Steps(20);
        EXPECT_FLOAT_EQ(HurtHeroForTest::spHero->StunFactorNow(), 1.0f) << "the full phase";
        r.Steps(130);
        const uint32_t on = r.FrameOf("stun on"), ending = r.FrameOf("stun ending"), off = r.FrameOf("stun off");
        ASSERT_NE(off, 0u) << r.sb.TraceText();
        // (The sandbox's timers step a little more than 1/30 s a frame: a few frames' slack.)
        EXPECT_NEAR(double(ending - on) / 30.0, 3.5, 4.0 / 30.0);
        EXPECT_NEAR(double(off - on) / 30.0, 4.0, 4.0 / 30.0);
    });
}

// Durations that cannot be run are treated as 0: the stun starts with 0.00 and ends in the same
// frame. A NAN or infinite time that reached a timer could leave the hero stunned for good.
TEST(HeroHurt, StunBlockWithBadDurationsEndsAtOnce) {
    struct Case {
        const char* name;
        float value;
    };
    const Case cases[] = {{"negative", -2.0f}, {"not a number", NAN}, {"infinite", INFINITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            HurtRun r;
            uint8_t block[0x18] = {};
            const uint32_t size = sizeof block;
            std::memcpy(block, &size, 4);
            // Writes the bad value into the three floats at 0x0C, 0x10 and 0x14. The block ends
            // right behind them, so the fields that follow are absent.
            for (uint32_t at = 0x0C; at < 0x18; at += 4) std::memcpy(block + at, &c.value, 4);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_StartStunnedMode, HurtBytes(block, sizeof block));
            r.sb.Step();
            EXPECT_EQ(r.Lines("stun on 0.00"), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("stun off"), 1u);
            // Both frames would also be equal if neither line existed; the two counts above rule
            // that out.
            EXPECT_EQ(r.FrameOf("stun on"), r.FrameOf("stun off")) << "in the same frame";
            EXPECT_FALSE(HurtHeroForTest::spHero->IsInStunnedMode());
        });
    }
}

TEST(HeroHurt, PropelledAndElectricReactionsRunTheirCourse) {
    test::RunInChildProcess([] {
        HurtRun r;
        r.Enter(kHeroState_Idle, false, 0.0f);
        // kAction_PropelHero naming the second attacker's object (its forward: +Z).
        uint32_t record[4] = {16, kAction_PropelHero, 0, BUCRCGenerate("AttackerB")};
        DoActionData action{kInvalidGameObjHandle, record};
        r.sb.BeginFrame();
        // The message carries a pointer to record, not its contents, so record has to stay alive
        // until the step below has delivered it.
        r.sb.Send(r.hero, kMsg_DoAction, HurtBytes(&action, sizeof action));
        r.sb.Step();
        EXPECT_EQ(r.State(), uint32_t(kHeroState_HurtPropelled)) << r.sb.TraceText();
        // About 3 s, in which the hero goes from HurtPropelled (55) through 57 back to Idle (4).
        r.Steps(90);
        EXPECT_EQ(r.Lines("hurt anim 118"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 55 -> 57"), 1u);
        // The first part's end turns the hero and marks the flight as ended in a wall: the
        // wall landing (123).
        EXPECT_EQ(r.Lines("hurt anim 123"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 57 -> 4"), 1u);
        // An electric hit: HurtElectric for its time (1.0 s), the recovery (0.5 s), Idle.
        r.Hit(HurtHit(1, 5, 0, r.sb.Handle(r.attackerA)));
        r.sb.Step();
        EXPECT_EQ(r.State(), uint32_t(kHeroState_HurtElectric)) << r.sb.TraceText();
        // 60 steps are about 2 s, more than the 1.5 s of the electric state and its recovery.
        r.Steps(60);
        EXPECT_EQ(r.Lines("state 53 -> 54"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 54 -> 4"), 1u);
    });
}

// An additive reaction is a layer over the running animation. When its cue ends, the layer's
// factor must go to 0 while the hero's state is still Idle.
TEST(HeroHurt, AdditiveHurtLayerEndsWithItsFactorAtZero) {
    test::RunInChildProcess([] {
        HurtRun r;
        r.Enter(kHeroState_Idle, false, 0.0f);
        // A type 12 hit: the additive small reaction (slot 127) and no state change.
        r.Hit(HurtHit(12, 1, 0, r.sb.Handle(r.attackerA)));
        EXPECT_EQ(r.Lines("additive hurt 127"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.State(), uint32_t(kHeroState_Idle));
        EXPECT_EQ(r.Lines("additive hurt ended"), 0u);
        // Its cue ends: the hero posts the layer's end to itself, which zeroes the layer's factor.
        AnimCueEnd_MsgData end;
        end.uiCueId = 127;
        end.uiTreeCRC = BaseHeroVK::kAdditiveHurtNode;
        end.uiUnused = 1;  // the slot given in uiCueId
        r.sb.BeginFrame();
        r.sb.Send(r.hero, 0, HurtBytes(&end, sizeof end));  // engine message 0: a cue ended
        // Two steps are needed: the first delivers the cue's end, the second the message that the
        // hero then posts to himself.
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("additive hurt ended"), 1u) << r.sb.TraceText();
        const std::vector<sandbox::Call> calls = r.sb.Calls("GLAPIAnimation.AnimCueSetAddFactor");
        // back() on an empty vector is undefined, so the test stops here if no such call was
        // recorded.
        ASSERT_FALSE(calls.empty()) << r.sb.TraceText();
        // The factor is the call's last argument, and the last call recorded is the one that
        // counts.
        EXPECT_EQ(calls.back().values.back().f, 0.0);
        EXPECT_EQ(r.State(), uint32_t(kHeroState_Idle));
    });
}

// ---------------------------------------------------------------------------------------------
// The hitter

TEST(HeroHurt, HittersPostTheirHitAfterTheirDelayOnEachEntry) {
    // Sets up its own sandbox in place of HurtRun, because the triggers have to be spawned before
    // Start and no scripted attacker is wanted: the hit comes from a DemoTrigger.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hitter");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(GLAddLogicClass("HurtHeroForTest", &GLInstanciateHurtHeroForTest));
        sb.Spawn("HealthManager", tools::HealthBarsBlock(100, 100), {.package = 2, .name = "Health"});
        sb.SpawnHelper("PadZone", 3);
        bool inside = false;
        // Every zone query is answered from the inside flag, so the test moves the hero in and out
        // of the zone by switching it, without moving him.
        sb.Answer("APIZone.IsPointInZone", [&inside](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(inside ? 1 : 0);
        });
        tools::TriggerBlock b;
        b.name = "Hitter";
        b.mode = DemoTrigger::kMode_Hitter;
        b.param = BUCRCGenerate("PadZone");
        // A delay of 0.1 s is about 3 frames, so the 6 steps spent inside below are enough for the
        // hit to be posted.
        b.hitType = 0, b.hitEffect = 1, b.hitDamage = 10, b.hitDelay = 0.1f;
        const sandbox::Obj hitter = sb.Spawn("DemoTrigger", b.Bytes(), {.package = 4, .name = "Hitter"});
        // The same block cut short of its hit: refused.
        tools::TriggerBlock shortBlock = b;
        // The changed name keeps the two triggers apart in the trace: "trigger Hitter" does not
        // match "trigger ShortHitter".
        shortBlock.name = "ShortHitter";
        std::vector<uint8_t> cut = shortBlock.Bytes();
        cut.resize(DemoTrigger::kBlockSize - 4);  // the size word comes in front
        sb.Spawn("DemoTrigger", cut, {.package = 5, .name = "ShortHitter"});
        const sandbox::Obj hero = sb.Spawn("HurtHeroForTest", {}, {.package = 10});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        inside = true;
        for (int i = 0; i < 6; ++i) sb.Step();
        inside = false;
        // The hero must be seen outside before he can enter again; without this stretch the second
        // visit would be no new entry.
        for (int i = 0; i < 20; ++i) sb.Step();
        inside = true;
        for (int i = 0; i < 6; ++i) sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "trigger Hitter enter"), 2u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "trigger Hitter hit 0 effect 1 damage 10"), 2u);
        // One line for 90 and one for 80: each entry costs 10 once, and staying inside for the
        // remaining steps does not repeat the hit.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "health 90/100"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "health 80/100"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "post q-1 kMsg_HitData -> HurtHeroForTest"), 2u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "trigger ShortHitter refused: hitter block"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "trigger ShortHitter hit"), 0u);
        (void)hitter;
    });
}

// ---------------------------------------------------------------------------------------------
// Look-at

TEST(HeroHurt, LookAtRows) {
    test::RunInChildProcess([] {
        HurtRun r;
        HurtHeroForTest* hero = HurtHeroForTest::spHero;
        // A copy on purpose: Look() returns a reference to the live helper, and comparing that
        // with itself would hide a change.
        const MoveHelper before = hero->Look();
        hero->LookAtTarget(kInvalidGameObjHandle, 1.0f / 30.0f, nullptr, false, nullptr, 0.0f);
        EXPECT_EQ(std::memcmp(&before.mvLookDir, &hero->Look().mvLookDir, sizeof before.mvLookDir), 0)
            << "target -1 leaves the helper alone";
        EXPECT_EQ(before.mbChanged, hero->Look().mbChanged);
        // 7 is a marker that no expected result contains, so an untouched output can be told from
        // a written one.
        BUVector3 dir(7.0f, 7.0f, 7.0f);
        EXPECT_FALSE(hero->UpdateLookAt(BUVector3(0.0f, 10.0f, 0.0f), 1.0f / 30.0f, &dir)) << "straight above";
        EXPECT_EQ(dir.x, 7.0f) << "the direction is not written";
        // The hero stands at x = 0 and z = 0, so the target at (5, 3, 0) gives (5, 0, 0): the
        // height is dropped and the length of 5 kept.
        hero->UpdateLookAt(BUVector3(5.0f, 3.0f, 0.0f), 1.0f / 30.0f, &dir);
        EXPECT_EQ(dir.y, 0.0f) << "flattened";
        EXPECT_EQ(dir.x, 5.0f) << "not normalised";
        // The camera request is posted to the hero itself (24 bytes: context 3, no camera, no
        // pitch, the yaw offset, the speed, world reference), delivered on the next pass.
        const BUVector3 yaw(0.0f, 0.0f, -1.0f);
        r.sb.BeginFrame();
        // The null pitch and the backward yaw give the values checked in
        // CameraReorientationAngles, -1 and pi.
        hero->ReOrientHeroCam(nullptr, &yaw, 2.0f, Enums::kCamContext_HeroState);
        r.sb.Step();
        EXPECT_EQ(r.Lines("post q-1 kMsg_CameraSetDirection -> 0x80000001 03000000ffffffff000080bfdb0f494000000040"
                          "00000000"),
                  1u)
            << r.sb.TraceText();
        // A killed killer is no longer looked at, nor one of -1.
        hero->SetKiller(r.sb.Handle(r.attackerB));
        // The order matters: the killer's object is gone before the first-person death starts, so
        // the hero holds a stale handle and has to reset it to the invalid one.
        r.sb.Unload(r.attackerB);
        r.Enter(kHeroState_FPDeath);
        r.sb.Step();
        EXPECT_EQ(hero->Killer(), kInvalidGameObjHandle);
    });
}

// ---------------------------------------------------------------------------------------------
// Force fields

// An environment contact on surface type 13 tells the force-field manager: a wall at the contact
// with its normal, a floor under a hero in Idle at his position (not at the origin); other
// surfaces, other states and a level without the manager tell nobody.
TEST(HeroHurt, ForceFieldContactsTellTheManager) {
    // All rows share one sandbox, so the trace keeps growing and each row compares the count of
    // messages with the one taken just before its contact.
    test::RunInChildProcess([] {
        HurtRun r;
        HurtHeroForTest* hero = HurtHeroForTest::spHero;
        struct Row {
            const char* name;
            uint32_t surface, flags, state;
            bool manager, origin;
            const char* payload;  // the message's hex, null: none sent
        };
        // The two flag words share their low part and differ in one bit each; that bit makes the
        // contact a wall or a floor.
        constexpr uint32_t kWall = 0x2000001u | 0x1000000u, kFloor = 0x2000001u | 0x400000u;
        // Position or point, normal, the hero's forward axis (+Z), kind.
        const Row rows[] = {
            {"wall", 13, kWall, kHeroState_Idle, true, false,
             "0000803f0000004000004040000080bf00000000000000000000000000000000000080bf00000000"},
            {"floor in Idle", 13, kFloor, kHeroState_Idle, true, false,
             "000000400000000000000041000000000000803f000000000000000000000000000080bf02000000"},
            {"floor at the origin", 13, kFloor, kHeroState_Idle, true, true, nullptr},
            {"floor while running", 13, kFloor, kHeroState_Run, true, false, nullptr},
            {"another surface", 12, kWall, kHeroState_Idle, true, false, nullptr},
            {"no manager", 13, kWall, kHeroState_Idle, false, false, nullptr},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            r.Enter(row.state, false, 0.0f);
            const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, -1.0f);
            // The position differs from the contact point (1, 2, 3), so the payload shows which of
            // the two was sent: the point for a wall, the hero's position for a floor.
            const BUVector3 pos = row.origin ? BUVector3(0.0f, 0.0f, 0.0f) : BUVector3(2.0f, 0.0f, 8.0f);
            gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &at, &pos);
            // AttackerA takes the manager's place, since the message is checked by its trace line
            // and needs just a living receiver.
            FXEnvForceFieldManager::smhManagerHandle = row.manager ? r.sb.Handle(r.attackerA) : kInvalidGameObjHandle;
            PSContactPoint_Info point;
            point.vWorldPointA = BUVector3(1.0f, 2.0f, 3.0f);
            point.vNormal = BUVector3(-1.0f, 0.0f, 0.0f);
            // The surface type sits in the upper 16 bits of the first material word; the second
            // word carries the flags.
            point.auiMaterial[0] = row.surface << 16;
            point.auiMaterial[1] = row.flags;
            const uint32_t before = r.Lines("kMsg_ForceFieldHit");
            r.sb.BeginFrame();
            hero->HandlePhysicPrimColEnv(&point);
            r.sb.Step();
            EXPECT_EQ(r.Lines("kMsg_ForceFieldHit"), before + (row.payload != nullptr ? 1u : 0u)) << r.sb.TraceText();
            if (row.payload != nullptr) {
                // Counted over the whole trace: the payloads of the two sending rows differ, so
                // each may appear exactly once.
                EXPECT_EQ(r.Lines(std::string("send kMsg_ForceFieldHit -> AttackerA ") + row.payload), 1u) << r.sb.TraceText();
            }
        }
        // The handle belongs to this sandbox, so the static must not keep it once r is destroyed.
        FXEnvForceFieldManager::smhManagerHandle = kInvalidGameObjHandle;
    });
}

}  // namespace
