// Enemies hit: the reception of a hit (refusals, blocks, absorption, the difficulty's damage
// factor, the target taken), the hurt state chosen per hit type, the stun's resumption, the pulled
// hit, and death with its corpse and rewards, on the logic sandbox with a demo enemy copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Written into the extra data and also used by the tests to refill the enemy, so that the expected
// health values count down from 40.
constexpr uint32_t kMaxHealth = 40;
// Ties the enemy block to the library: the block names this CRC and HitRun adds the extra data
// under the same one.
constexpr uint32_t kExtraCRC = 0x4E110001u;

// The bytes start after the block's size word, so each index is the block offset less 4: the class
// at 12 is block byte 16, the unset word at 16 is byte 20, and the extra data's CRC at 24 is byte
// 28.
std::vector<uint8_t> EnemyBlock(uint32_t enemyClass) {
    std::vector<uint8_t> b(28, 0);  // after the size word: words 4 to 31 of the block
    std::memcpy(&b[12], &enemyClass, 4);
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(&b[16], &none, 4);
    std::memcpy(&b[24], &kExtraCRC, 4);
    return b;
}

// The extra data: maximum health 40 and the damage factors per difficulty.
std::vector<uint8_t> ExtraData(const std::vector<float>& factors) {
    // The block ends just behind the geometry word, which makes that word the last one readable in
    // it.
    tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
    extra.U32(BaseEnemy::kOffExtraMaxHealth, kMaxHealth);
    extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
    extra.F32(BaseEnemy::kOffExtraStunTime, 2.0f);
    // The builder returns the offset of each 16-byte record of the list. The factor is the last
    // word of its record, at byte 12, and the record's index is the difficulty.
    const std::vector<size_t> f = extra.List(BaseEnemy::kOffExtraDamageFactors, uint32_t(factors.size()), 16);
    for (size_t i = 0; i < f.size(); ++i) extra.F32(f[i] + 12, factors[i]);
    return extra.Bytes();
}

// The entry and its single block share one CRC, so a lookup by that number finds the bytes.
tools::PakParamEntry Entry(const char* name, uint32_t crc, const std::vector<uint8_t>& bytes) {
    tools::PakParamEntry e;
    e.header.name = name;
    e.header.crc = crc;
    e.blocks.push_back({crc, tools::PakParamBlock::Blob(bytes)});
    return e;
}

// The essence table (class 1: three currency orbs of 1) and the figure table (index 2: unlock 2).
std::vector<tools::PakParamEntry> RewardTables() {
    tools::ParamBlockBuilder essence(16);
    // One record of 32 bytes: the class at 12, the number of orbs at 16 and the value of an orb at
    // 20. The 3 is what the death test later expects in the log.
    const std::vector<size_t> rec = essence.List(12, 1, 32);
    essence.U32(rec[0] + 12, 1);
    essence.U32(rec[0] + 16, 3);
    essence.U32(rec[0] + 20, 1);
    tools::ParamBlockBuilder figures(16);
    const std::vector<size_t> fig = figures.List(12, 3, 16);
    // Just index 2, the one class 1 uses, has an unlock. A read of the wrong entry would find none
    // and give no reward.
    for (uint32_t i = 0; i < 3; ++i) figures.U32(fig[i] + 12, i == 2 ? 2 : BaseEnemy::kNoUnlock);
    return {Entry("EssenceTable", BaseEnemy::kEssenceTableCRC, essence.Bytes()),
            Entry("FigureTable", BaseEnemy::kFigureTableCRC, figures.Bytes())};
}

// An enemy copy of one class and helpers: the controlled hero and another object, both
// hittable, and two objects standing in for a weapon and an attached effect.
struct HitRun {
    testsupport::TestTempDir dir;
    LogicSandbox sb;
    std::vector<sandbox::Obj> enemies;
    HitRun(const char* name, const std::vector<float>& factors = {1.0f}, uint32_t enemyClass = 1,
           std::vector<tools::PakParamEntry> entries = RewardTables())
        : dir(name), sb(dir.Path()) {
        // The entries are taken by value so that the extra data can be added to the caller's
        // tables, whichever they are. A test with its own reward tables still gets a complete
        // enemy.
        entries.push_back(Entry("HitExtra", kExtraCRC, ExtraData(factors)));
        // One run-time copy (no name CRC): the sandbox finds objects by their CRC.
        sandbox::SpawnOptions o{.package = 2, .name = "0xFFFFFFFF"};
        // The lambda keeps its own copy of the entries, so it does not depend on when the sandbox
        // calls it.
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        enemies.push_back(sb.Spawn("DemoEnemy", EnemyBlock(enemyClass), o));
        for (const char* n : {"Hero", "Other", "Gun", "Fx"}) sb.SpawnHelper(n, 2);
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(H("Hero"), 0);
        UniverseManager::smuiControlledUniverse = 0;
        // The enemy tells a hero by its group. Without this the helper would be an ordinary object
        // and its hits would not count as the hero's.
        gpAPIGameObj->SetGroupId(H("Hero"), nullptr, BaseEnemy::kHeroGroupId);
        sb.Step();
    }
    // Finds a helper by its name. The enemy copy has no name of its own and is reached through the
    // enemies list instead.
    uint32_t H(const char* name) { return sb.Handle(sb.Find(name)); }
    // Answers null once the object or its logic is gone. Most callers use the result without
    // testing it, so it suits an enemy that still exists; the check for a removed corpse goes by
    // the handle instead.
    DemoEnemy* Get(uint32_t i = 0) {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemies[i]));
        return o != nullptr && o->GetLogicInstance() != nullptr ? static_cast<DemoEnemy*>(o->GetLogicInstance()->GetLogicObj()) : nullptr;
    }
    template <class F>
    void As(F fn, uint32_t i = 0) {
        // A failed lookup ends this function alone, after recording the failure; the test carries
        // on with whatever fn left undone.
        ASSERT_TRUE(sb.WithLogic<DemoEnemy>(enemies[i], [&](DemoEnemy& d) { fn(d); }));
    }
    void GoTo(uint32_t state, uint32_t i = 0) {
        As(
            [&](DemoEnemy& d) {
                // Standing where the ground was last found (the sandbox has no floor; an enemy
                // awaiting orders in the air falls).
                d.mKnowledgeBank.mbOnGround = 1;
                d.mDefaultSensor.mvLastGroundCheckPos = d.OwnPos();
                // The base version is called by its qualified name, which goes past an override in
                // the enemy's class. The step below then carries out the change.
                d.BaseAI::SetNextState(state, BaseAI::kMainLayer);
            },
            i);
        sb.Step();
    }
    // A hit of the hero on the grounded enemy; the answer.
    HitDataResult Hit(HitData hit, uint32_t i = 0) {
        HitDataResult r;
        As(
            [&](DemoEnemy& d) {
                d.mKnowledgeBank.mbOnGround = 1;
                // The hit goes straight to HandleHit and no step follows. A test can therefore
                // read the requested next state before the enemy enters it, and must step itself
                // to see the new current state.
                d.HandleHit(hit, r);
            },
            i);
        return r;
    }
    size_t Count(const std::string& part, const std::string& also = {}) {
        size_t n = 0;
        // Both texts must lie in the same line, in either order. An empty second text matches any
        // line.
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos && (also.empty() || l.find(also) != std::string::npos);
        return n;
    }
};

// Fills in type, damage and attacker and leaves the other fields at their defaults. The attacker
// may be any handle; several tests pass another object or the enemy itself.
HitData HeroHit(uint32_t type, int32_t damage, GameObjHandle hero) {
    HitData h;
    h.uiType = type;
    h.iDamage = damage;
    h.hAttacker = hero;
    return h;
}

}  // namespace

TEST(EnemyHitSandbox, DamageRefusalsBlocksAndAbsorption) {
    struct Case {
        const char* name;
        std::vector<float> factors;
        uint32_t difficulty;
        int32_t damage;
        uint32_t flags;
        const char* setup;  // "" none, "ungrouped", "invincible", "ignored", "blocked", "block state", "absorbed"
        // The answer's code as the rows use it: 1 for a hit taken, 2 refused, 3 blocked and 4
        // absorbed.
        uint8_t outcome;
        uint32_t health;      // after the hit
        uint32_t reported;    // damage in the answer
        uint32_t nextState;   // 0: unchanged
    };
    // The enemy starts at 40. A damage of 10 with factor 1.5 gives 15 and leaves 25; with 0.33 it
    // gives 3.3, cut to 3, and leaves 37. A difficulty without an entry in the list falls back to
    // 1.0, leaving 30. A negative damage counts as 0.
    const Case rows[] = {
        {"factor 1.5", {1.5f, 0.33f}, 0, 10, 0, "", 1, 25, 15, BaseEnemy::kState_CombatHurtSmall},
        {"factor 0.33 truncated", {1.5f, 0.33f}, 1, 10, 0, "", 1, 37, 3, BaseEnemy::kState_CombatHurtSmall},
        {"difficulty past a two-entry list: 1.0", {1.5f, 0.33f}, 3, 10, 0, "", 1, 30, 10, BaseEnemy::kState_CombatHurtSmall},
        {"negative damage heals nothing", {1.0f}, 0, -25, 0, "", 1, 40, 0, BaseEnemy::kState_CombatHurtSmall},
        {"damage equal to health kills", {1.0f}, 0, 40, 0, "", 1, 0, 40, BaseEnemy::kState_CombatHurtSmall},
        {"0x800 keeps health, reports the damage", {1.0f}, 0, 1000, 0x800, "", 1, 40, 1000, BaseEnemy::kState_CombatHurtSmall},
        {"out of the hit group", {1.0f}, 0, 10, 0, "ungrouped", 2, 40, 0, 0},
        {"invincible", {1.0f}, 0, 10, 0, "invincible", 2, 40, 0, 0},
        {"ignore masks", {1.0f}, 0, 10, 0, "ignored", 2, 40, 0, 0},
        {"in Dead", {1.0f}, 0, 10, 0, "dead", 2, 40, 0, 0},
        {"blocked without a block state", {1.0f}, 0, 10, 0, "blocked", 3, 40, 0, 0},
        {"blocked with a block state", {1.0f}, 0, 10, 0, "block state", 3, 40, 0, BaseEnemy::kState_Block},
        {"absorbed", {1.0f}, 0, 10, 0, "absorbed", 4, 40, 0, 0},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        // A row may change the difficulty, the groups or the enemy's flags, so each one gets a
        // process and an enemy of its own.
        test::RunInChildProcess([&c] {
            HitRun run("enemy-hit-damage", c.factors);
            const std::string setup = c.setup;
            if (setup == "dead") run.GoTo(BaseEnemy::kState_Dead);
            run.GoTo(setup == "dead" ? BaseEnemy::kState_Dead : BaseEnemy::kState_CombatIdle);
            // The difficulty selects the entry of the factor list. It is set before the hit, since
            // that is when the factor is looked up.
            gpAPILogic->SetMultiValueState(0, c.difficulty);
            run.As([&](DemoEnemy& d) {
                // Refilled after the changes of state, so the row that starts in Dead also begins
                // at 40 and its refusal can be read from an unchanged health.
                d.mKnowledgeBank.muiHealth = kMaxHealth;
                // The self handle has a meaning here because the lambda runs in the enemy's logic
                // context.
                if (setup == "ungrouped") gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, BaseAI::kHittableGroup);
                if (setup == "invincible") d.mucFlags |= BaseAI::kFlag_Invincible;
                // The type mask holds one bit for each hit type: 1u << 2 stands for the type 2
                // that every row sends. The block masks below work the same way.
                if (setup == "ignored") d.mHitHelper.muiIgnoreTypeMask = 1u << 2, d.mHitHelper.musIgnoreSubtypeMask = 1u << 1;
                if (setup == "blocked" || setup == "block state") {
                    d.mHitHelper.muiBlockTypeMask = 1u << 2, d.mHitHelper.musBlockSubtypeMask = 1u << 1;
                    // Blocking alone leaves the state as it is; this flag makes the enemy enter
                    // its block state as well.
                    d.mbBlockOnHit = setup == "block state";
                }
                // A filter that answers true swallows the hit: no damage, no hurt state and the
                // code 4.
                if (setup == "absorbed") d.mHitHelper.mpfnDamageFilter = [](HitData&, const GameObjHandle&) { return true; };
            });
            // Read after the set-up and before the hit, as this is the state a row with nextState
            // 0 expects to find unchanged.
            const uint32_t before = run.Get()->GetCurrentState(BaseAI::kMainLayer);
            HitData hit = HeroHit(2, c.damage, run.H("Hero"));
            hit.uiFlags = c.flags;
            const HitDataResult r = run.Hit(hit);
            const DemoEnemy* d = run.Get();
            EXPECT_EQ(r.ucCode, c.outcome);
            EXPECT_EQ(d->mKnowledgeBank.muiHealth, c.health);
            // The damage comes back in the answer's uiBone. It can differ from the health lost:
            // with flag 0x800 the answer reports 1000 while the health stays at 40.
            EXPECT_EQ(r.uiBone, c.reported);
            EXPECT_EQ(d->GetNextState(BaseAI::kMainLayer), c.nextState == 0 ? before : c.nextState);
            // The missing factor is noted in the log once, and just for difficulty 3, which lies
            // past the two entries.
            EXPECT_EQ(run.Count("no damage factor for difficulty"), c.difficulty == 3 ? 1u : 0u) << run.sb.TraceText();
            // A taken hit makes the hero the target.
            if (c.outcome == 1) EXPECT_EQ(d->mKnowledgeBank.mpTarget->hTarget, run.H("Hero"));
        });
    }
}

TEST(EnemyHitSandbox, WebImpaleTargetsAndZones) {
    test::RunInChildProcess([] {
        HitRun run("enemy-hit-web");
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // Web move 85 past the impale threshold: the hit becomes a type 14 and the grounded enemy
        // is impaled.
        run.As([](DemoEnemy& d) { d.muiWebHitsToImpale = 1; });
        // Type 2 on the ground would normally give the small hurt. With the threshold at 1 the
        // first web hit already reaches it, so the impale below proves that the type was changed.
        HitData web = HeroHit(2, 1, run.H("Hero"));
        web.uiEffect = BaseEnemy::kHitEffect_Web;
        web.uiTagValue = 85;
        run.Hit(web);
        EXPECT_EQ(run.Get()->GetNextState(BaseAI::kMainLayer), BaseEnemy::kState_WebImpale);
        EXPECT_EQ(run.Get()->muiWebHitCount, 1u);
        // A hero targeting enemy keeps its hero against another hero, without asking its class.
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // The second attacker joins the hero group so that it counts as a hero too; otherwise the
        // test would not show one hero being kept against another.
        gpAPIGameObj->SetGroupId(run.H("Other"), nullptr, BaseEnemy::kHeroGroupId);
        run.Hit(HeroHit(2, 1, run.H("Other")));
        EXPECT_EQ(run.Get()->mKnowledgeBank.mpTarget->hTarget, run.H("Hero"));
        EXPECT_EQ(run.Count("kMsg_QueryEnemyClass"), 0u);
        // Equal distances: the first zone; a strictly nearer one wins.
        const BXVector3 zones[3] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}};
        // Just the first two zones are passed, both at distance 1, and the tie goes to index 0.
        // With the third at 0.5 the answer is 2, and with no zones it is -1.
        EXPECT_EQ(BaseEnemy::NearestHitZone(zones, 2, BXVector3(0.0f, 0.0f, 0.0f)), 0);
        EXPECT_EQ(BaseEnemy::NearestHitZone(zones, 3, BXVector3(0.0f, 0.0f, 0.0f)), 2);
        EXPECT_EQ(BaseEnemy::NearestHitZone(zones, 0, BXVector3(0.0f, 0.0f, 0.0f)), -1);
    });
}

TEST(EnemyHitSandbox, BlockAndDamageFilters) {
    test::RunInChildProcess([] {
        HitRun run("enemy-hit-filters");
        const GameObjHandle enemy = run.sb.Handle(run.enemies[0]);
        BUVector3 at, front(0.0f, 0.0f, 1.0f);
        // The enemy's real position and front are read, so the placements below hold whichever way
        // the copy was spawned.
        gpAPIGameObj->GetPos(enemy, nullptr, nullptr, nullptr, &front, &at);
        // Places an object `ahead` metres along the enemy's front and `side` metres to its right.
        auto place = [&](const char* who, float ahead, float side) {
            // The side direction is the front turned by a right angle in the ground plane. With a
            // front of (0, 0, 1), 2 ahead and 1 to the side gives x - 1 and z + 2; the height
            // stays the enemy's own.
            const BUVector3 p(at.x + front.x * ahead - front.z * side, at.y, at.z + front.z * ahead + front.x * side);
            gpAPIGameObj->SetPos(run.H(who), nullptr, nullptr, nullptr, &p);
        };
        struct Block {
            const char* name;
            bool guardBreaker;
            uint32_t type, effect;
            float attackerAhead, sourceAhead;  // the hero attacks, the other object is the source
            bool blocked;
            uint32_t typeAfter;
            float forceAfter;
        };
        // The positions are chosen to separate the two objects. In the first row the hero stands
        // behind and the source in front, and the blow is blocked, so the source decides. For type
        // 13 it is the attacker: the hero in front is enough although the source is behind.
        const Block blocks[] = {
            {"source in front", false, 2, 1, -2.0f, 2.0f, true, 2, 1.0f},
            {"source behind: a lighter blow", false, 2, 1, 2.0f, -2.0f, false, 2, 0.5f},
            {"a push-back from behind becomes a flinch", false, 5, 1, -2.0f, -2.0f, false, 2, 0.5f},
            {"type 13 by the attacker in front", false, 13, 1, 2.0f, -2.0f, true, 13, 1.0f},
            {"guard break in front", true, 5, 2, 2.0f, 2.0f, false, 5, 1.0f},
            {"no guard break in front", true, 2, 1, 2.0f, 2.0f, true, 2, 1.0f},
        };
        for (const Block& c : blocks) {
            SCOPED_TRACE(c.name);
            place("Hero", c.attackerAhead, 0.0f);
            place("Other", c.sourceAhead, 0.0f);
            HitData hit = HeroHit(c.type, 10, run.H("Hero"));
            hit.uiEffect = c.effect;
            hit.hSource = run.H("Other");
            // The check changes the hit it is given. A blow from behind has its force halved from
            // 1.0 to 0.5, and a type 5 becomes a type 2, so type and force are compared after the
            // call.
            const bool blocked = c.guardBreaker ? BaseEnemy::CheckBlock_GuardBreaker(hit, enemy)
                                                : BaseEnemy::CheckBlock_AttackerInFront(hit, enemy);
            EXPECT_EQ(blocked, c.blocked);
            EXPECT_EQ(hit.uiType, c.typeAfter);
            EXPECT_EQ(hit.fForce, c.forceAfter);
        }
        // The attacks' damage filters: the hero only, no enemy, a cone of 45 degrees each side of
        // the attacker's front.
        struct Victim {
            const char* name;
            const char* who;
            float ahead, side;
            bool heroOnly, noEnemy, cone;
        };
        // The angle follows from side over ahead: 1.15 over 2 is about 30 degrees and inside the
        // cone, 1.73 over 1 is 60 and outside. The other two filters go by the group and ignore
        // the position, so the hero behind still passes them.
        const Victim victims[] = {
            {"the hero ahead", "Hero", 2.0f, 0.0f, true, true, true},
            {"the hero at 30 degrees", "Hero", 2.0f, 1.15f, true, true, true},
            {"the hero at 60 degrees", "Hero", 1.0f, 1.73f, true, true, false},
            {"the hero behind", "Hero", -2.0f, 0.0f, true, true, false},
            {"another enemy ahead", "Other", 2.0f, 0.0f, false, false, true},
        };
        // Moved into the enemies' group only now, because the victims below need another enemy
        // while the block rows above used it as a plain source.
        gpAPIGameObj->SetGroupId(run.H("Other"), nullptr, BaseAI::kGroupId);
        for (const Victim& v : victims) {
            SCOPED_TRACE(v.name);
            place(v.who, v.ahead, v.side);
            HitHelper_CallBackData info;
            // In the filter's data the victim is the hit object and the attacking enemy the owner;
            // the cone is measured from the owner's front.
            info.hHitObject = run.H(v.who);
            info.hOwner = enemy;
            HitData hit = HeroHit(2, 10, enemy);
            EXPECT_EQ(BaseEnemy::CheckDamage_HeroOnly(&info, hit), v.heroOnly);
            EXPECT_EQ(BaseEnemy::CheckDamage_NoEnemyDamage(&info, hit), v.noEnemy);
            EXPECT_EQ(BaseEnemy::CheckDamage_DoConeDamage(&info, hit), v.cone);
        }
    });
}

TEST(EnemyHurtSandbox, HurtStateByHitTypeOnTheGroundAndInTheAir) {
    struct Case {
        uint32_t type;
        uint32_t ground, air;  // the next state (7: none, the enemy stays in combat idle)
    };
    constexpr uint32_t kNone = BaseEnemy::kState_CombatIdle;
    // Types 4, 14 and 16 give the same state on the ground and in the air. Types 10 and 13 hurt in
    // the air alone, while 9, 12 and 31 choose no state in either case.
    const Case rows[] = {
        {2, BaseEnemy::kState_CombatHurtSmall, BaseEnemy::kState_CombatHurtAerial},
        {3, BaseEnemy::kState_CombatHurtAirLaunch, BaseEnemy::kState_CombatHurtAerial},
        {4, BaseEnemy::kState_AerialHurtKnockDown, BaseEnemy::kState_AerialHurtKnockDown},
        {5, BaseEnemy::kState_CombatHurtPushBack, BaseEnemy::kState_CombatHurtAerial},
        {6, BaseEnemy::kState_CombatHurtKnockBack, BaseEnemy::kState_CombatHurtAerialKnockBack},
        {8, BaseEnemy::kState_CombatHurtKnockBack, BaseEnemy::kState_CombatHurtAerialKnockBack},
        {9, kNone, kNone},
        {10, kNone, BaseEnemy::kState_CombatHurtAerial},
        {12, kNone, kNone},
        {13, kNone, BaseEnemy::kState_CombatHurtAerial},
        {14, BaseEnemy::kState_WebImpale, BaseEnemy::kState_WebImpale},
        {16, BaseEnemy::kState_CombatHurtTimeParadox, BaseEnemy::kState_CombatHurtTimeParadox},
        {31, kNone, kNone},
    };
    test::RunInChildProcess([&rows] {
        HitRun run("enemy-hurt-table");
        for (const Case& c : rows) {
            for (const bool ground : {true, false}) {
                SCOPED_TRACE(testing::Message() << "type " << c.type << (ground ? " ground" : " air"));
                // All rows share one enemy, so each starts again from combat idle. That is also
                // why combat idle can stand for no choice: the next state is then still the one
                // set here.
                run.GoTo(kNone);
                run.As([&](DemoEnemy& d) {
                    d.mKnowledgeBank.mbOnGround = ground ? 1 : 0;
                    d.mKnowledgeBank.muiHealth = kMaxHealth;
                    // A pending effect can change the choice, as the stun below shows, so what an
                    // earlier row left behind is cleared.
                    d.muiPendingHitEffect = BaseEnemy::kHitEffect_None;
                    // The choice is called directly, without HandleHit, so that refusals, blocks
                    // and damage play no part in the table.
                    d.ChooseNextHurtState(HeroHit(c.type, 0, run.H("Hero")));
                    EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), ground ? c.ground : c.air);
                });
            }
        }
        // Effect only, grounded, with a pending stun: the stun.
        run.GoTo(kNone);
        // Type 9 chooses nothing by itself, as the table shows; here the pending stun alone brings
        // the state.
        run.As([&](DemoEnemy& d) {
            d.mKnowledgeBank.mbOnGround = 1;
            d.muiPendingHitEffect = BaseEnemy::kHitEffect_Stun;
            d.ChooseNextHurtState(HeroHit(9, 0, run.H("Hero")));
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), BaseEnemy::kState_CombatStunned);
            EXPECT_EQ(d.mfStunTime, 2.0f);  // the extra data's default
        });
    });
}

TEST(EnemyHurtSandbox, FlinchesAlternateStunResumesAndPulledHits) {
    test::RunInChildProcess([] {
        HitRun run("enemy-hurt-flinch");
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // Repeated small hurts restart the state through the transition, flinching 9, 10, 9.
        std::vector<uint32_t> flinches;
        for (int i = 0; i < 3; ++i) {
            run.Hit(HeroHit(2, 1, run.H("Hero")));
            // The restart goes by way of another state and takes more than one frame, so the
            // flinch is read after three steps.
            for (int s = 0; s < 3; ++s) run.sb.Step();
            EXPECT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatHurtSmall);
            flinches.push_back(run.Get()->muiLastFlinch);
        }
        // Two flinches take turns: the second differs from the first and the third equals it.
        // Which one comes first is left open.
        EXPECT_NE(flinches[0], flinches[1]);
        EXPECT_EQ(flinches[0], flinches[2]);
        // Two lines for three hits: the first hit comes from combat idle, and the second and third
        // find the small hurt already running and have to restart it.
        EXPECT_EQ(run.Count("[enemy]", "-> 16"), 2u) << run.sb.TraceText();
        // A stun interrupted with 1.2 s left resumes those 1.2 s after the hurt; one that ran out
        // at 0.0 does not.
        for (const float left : {1.2f, 0.0f}) {
            SCOPED_TRACE(left);
            run.As([](DemoEnemy& d) {
                d.mKnowledgeBank.mbOnGround = 1;
                d.muiPendingHitEffect = BaseEnemy::kHitEffect_None;
                // Clears what the previous pass left of its stun, so that the second pass cannot
                // resume the time of the first.
                d.mfStunTime = 0.0f;
            });
            run.GoTo(BaseEnemy::kState_CombatIdle);
            run.GoTo(BaseEnemy::kState_CombatStunned);
            // Set after the state has been entered, since entering it chooses a stun time of its
            // own.
            run.As([&](DemoEnemy& d) { d.mfStunTime = left; });
            run.Hit(HeroHit(2, 1, run.H("Hero")));
            run.sb.Step();
            ASSERT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatHurtSmall);
            // The interrupted stun is kept as a pending effect while the hurt plays, and just when
            // time was left. This is what brings the enemy back to the stun afterwards.
            EXPECT_EQ(run.Get()->muiPendingHitEffect, left > 0.0f ? BaseEnemy::kHitEffect_Stun : BaseEnemy::kHitEffect_None);
            run.GoTo(BaseEnemy::kState_CombatIdle);
            // GoTo brings the enemy to combat idle; this further step gives the pending stun a
            // frame to take over.
            run.sb.Step();
            const uint32_t s = run.Get()->GetCurrentState(BaseAI::kMainLayer);
            EXPECT_EQ(s, left > 0.0f ? BaseEnemy::kState_CombatStunned : BaseEnemy::kState_CombatIdle);
            if (left > 0.0f) EXPECT_NEAR(run.Get()->mfStunTime, 1.2f, 0.1f) << "after a frame or two of the stun";
        }
        // The pulled hit: 3.5 m away, 9 m/s for 0.35 s; the hero 1 m above: the aerial hurt.
        const BXVector3 v = BaseEnemy::PulledVelocity(BXVector3(3.5f, 0.0f, 0.0f));
        // At 9 m/s for 0.35 s the enemy covers 3.15 of the 3.5 metres, so it stops short of the
        // hero.
        EXPECT_NEAR(v.x, 9.0f, 1e-4f);
        EXPECT_EQ(v.y, 0.0f);
        run.GoTo(BaseEnemy::kState_CombatIdle);
        const BXVector3 at = run.Get()->OwnPos();
        // One metre to the side and one above the enemy: it is the height that turns the pulled
        // hit into the aerial hurt.
        const BUVector3 above(at.x + 1.0f, at.y + 1.0f, at.z);
        gpAPIGameObj->SetPos(run.H("Hero"), nullptr, nullptr, nullptr, &above);
        HitData pulled = HeroHit(5, 1, run.H("Hero"));
        pulled.uiFlags = BaseEnemy::kHitFlag_Pulled;
        // The flag is written to the enemy's record of the last hit as well as to the hit itself,
        // so that it is in place wherever the hurt state looks for it.
        run.As([&](DemoEnemy& d) { d.mKnowledgeBank.muiLastHitFlags = BaseEnemy::kHitFlag_Pulled; });
        run.Hit(pulled);
        run.sb.Step();
        run.sb.Step();
        // A plain type 5 on a grounded enemy would give the push-back; the pulled flag with the
        // hero above it changes that.
        EXPECT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatHurtAerial);
    });
}

TEST(EnemyDeathSandbox, CorpsesFadeInTurnAndRewardsOncePerLife) {
    struct Case {
        const char* killer;
        size_t figures;
    };
    for (const Case& c : {Case{"Hero", 1}, Case{"Other", 0}}) {
        SCOPED_TRACE(c.killer);
        test::RunInChildProcess([&c] {
            HitRun run("enemy-death");
            // The essence message needs a receiver, and the helper serves as one. Without a
            // launcher the count of sent messages below would have nothing to measure.
            PlayerData::smhVelkarEssenceLauncher = run.H("Other");
            // Essence for every kill, the figure only for the hero's, each once although the
            // killing hit, DeathIn and Dead all ask; so is the weapon in hand dropped. The corpse
            // deactivates its attached effects.
            run.GoTo(BaseEnemy::kState_CombatIdle);
            // The kill has something to clean up: a melee weapon in hand and an attached effect in
            // slot 2.
            run.As([&](DemoEnemy& d) {
                d.muiWeaponKind = BaseEnemy::kWeaponKind_Melee;
                d.mhWeapons[BaseEnemy::kWeaponKind_Melee] = run.H("Gun");
                d.mhVFX[2] = run.H("Fx");
            });
            // The damage of 100 is well above the health of 40, so this one hit kills.
            run.Hit(HeroHit(2, 100, run.H(c.killer)));
            run.GoTo(BaseEnemy::kState_DeathIn);
            run.GoTo(BaseEnemy::kState_Dead);
            for (int i = 0; i < 3; ++i) run.sb.Step();
            // The 3 is the number of orbs in the essence table's record for class 1.
            EXPECT_EQ(run.Count("[enemy]", "essence 3"), 1u) << run.sb.TraceText();
            EXPECT_EQ(run.Count("kMsg_LaunchVelkarEssences"), 1u);
            EXPECT_EQ(run.Count("[enemy]", "reward figure 2 unlock 2"), c.figures);
            EXPECT_EQ(run.Count("kMsg_SetChallengeRewardState"), 0u) << "no challenge manager";
            EXPECT_EQ(run.Count("[enemy]", " drops weapon Gun"), 1u);
            EXPECT_EQ(run.Count("post", "kMsg_Deactivate -> Fx"), 1u);
            // The slot is emptied after the message is sent, so the corpse cannot deactivate the
            // same effect again.
            EXPECT_EQ(run.Get()->mhVFX[2], kInvalidGameObjHandle);
            // The newest corpse stays until another enemy becomes a corpse.
            EXPECT_EQ(run.Count("[enemy]", "corpse"), 0u);
            EXPECT_TRUE(run.Get()->mbCorpseWaiting);
            // Raising the shared counter by hand stands for a second enemy becoming a corpse; the
            // waiting one then finds that it is no longer the newest.
            ++BaseEnemy::skuiCorpseCountIdx;
            for (int i = 0; i < 3; ++i) run.sb.Step();
            EXPECT_EQ(run.Count("[enemy]", "fade"), 1u);
            EXPECT_TRUE(run.Get()->mbCorpseFading);
            // Gone 1.5 s later.
            for (int i = 0; i < 60 && !gpAPIGameObj->IsKilled(run.sb.Handle(run.enemies[0]), nullptr); ++i) run.sb.Step();
            // The loop above stops as soon as the enemy is gone. Its limit of 60 steps makes a
            // corpse that never vanishes fail here instead of hanging the test.
            EXPECT_EQ(run.Count("post", "kMsg_CorpseExpired"), 1u);
            EXPECT_TRUE(gpAPIGameObj->IsKilled(run.sb.Handle(run.enemies[0]), nullptr));
        });
    }
}

TEST(EnemyDeathSandbox, ClassesWithoutRecordsAndTheFadeAtOnce) {
    // Class 21 (meta class 14): no essence record, no figure; its corpse fades at once.
    test::RunInChildProcess([] {
        // The default reward tables are used, and their one essence record is for class 1, so
        // class 21 finds none.
        HitRun run("enemy-death-meta", {1.0f}, 21);
        PlayerData::smhVelkarEssenceLauncher = run.H("Other");
        run.GoTo(BaseEnemy::kState_CombatIdle);
        run.Hit(HeroHit(2, 100, run.H("Hero")));
        run.GoTo(BaseEnemy::kState_Dead);
        run.sb.Step();
        EXPECT_EQ(run.Count("kMsg_LaunchVelkarEssences"), 0u);
        EXPECT_EQ(run.Count("[enemy]", "essence"), 0u);
        // The fade is logged although the corpse counter was not raised: this class does not wait
        // for a newer corpse.
        EXPECT_EQ(run.Count("[enemy]", "corpse"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyDeathSandbox, ShortRewardTablesGiveNothing) {
    // The essence table's record cut after its class word; the figure list two entries long, so
    // class 1's figure (index 2) lies beyond it.
    tools::ParamBlockBuilder essence(16);
    const std::vector<size_t> rec = essence.List(12, 1, 32);
    essence.U32(rec[0] + 12, 1);
    essence.U32(rec[0] + 16, 3);
    std::vector<uint8_t> cut = essence.Bytes();
    // An index into the bytes is the block offset less 4. The class word at block offset 12 of the
    // record ends at byte 12 of it here, so the cut keeps the class whole and removes the orb
    // count. The record is still found, but its count lies past the end.
    cut.resize(rec[0] + 16 - 4);  // the bytes start after the block's size word
    tools::ParamBlockBuilder figures(16);
    const std::vector<size_t> fig = figures.List(12, 2, 16);
    // Both entries carry a valid unlock, so a lookup that wrongly settled for one of them would
    // show up as a reward.
    for (size_t at : fig) figures.U32(at + 12, 2);
    const std::vector<tools::PakParamEntry> tables = {Entry("EssenceTable", BaseEnemy::kEssenceTableCRC, cut),
                                                      Entry("FigureTable", BaseEnemy::kFigureTableCRC, figures.Bytes())};
    test::RunInChildProcess([&tables] {
        HitRun run("enemy-death-short-tables", {1.0f}, 1, tables);
        PlayerData::smhVelkarEssenceLauncher = run.H("Other");
        run.GoTo(BaseEnemy::kState_CombatIdle);
        run.Hit(HeroHit(2, 100, run.H("Hero")));
        run.GoTo(BaseEnemy::kState_Dead);
        run.sb.Step();
        // The enemy dies as usual; the short tables cost it the rewards alone.
        EXPECT_EQ(run.Get()->mKnowledgeBank.muiHealth, 0u);
        EXPECT_EQ(run.Count("[enemy]", "essence"), 0u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("kMsg_LaunchVelkarEssences"), 0u);
        EXPECT_EQ(run.Count("[enemy]", "reward figure"), 0u);
    });
}

TEST(EnemyDeathSandbox, FallsCreditTheHeroOrEndInTheVortex) {
    struct Case {
        const char* name;
        float drop;          // metres fallen, measured in steps of 0.5 m
        bool dies;
        const char* credit;  // the log's credit, "" none
    };
    const Case rows[] = {{"9 m after a hero hit", 9.0f, false, "credit hero"}, {"21 m", 21.0f, true, "credit hero"}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            HitRun run("enemy-fall");
            run.GoTo(BaseEnemy::kState_CombatIdle);
            run.As([&](DemoEnemy& d) {
                // The killer is set by hand in place of a real hit, so that the fall has a hero to
                // credit.
                d.mhKiller = run.H("Hero");
                d.muiWeaponKind = BaseEnemy::kWeaponKind_Melee;
                d.mhWeapons[BaseEnemy::kWeaponKind_Melee] = run.H("Gun");
                bool died = false;
                // As a hit is processed: the fall comes from the hit.
                d.mucFlags |= BaseAI::kFlag_HitInProgress;
                // The first call, at height 0, marks where the fall begins; the later calls are
                // measured from there.
                d.FallStep(-5.0f, BXVector3(0.0f, 0.0f, 0.0f));
                // Nine metres are 18 steps of half a metre and 21 metres at most 42. The loop
                // stops at the step that requests the vortex, and the small margin keeps rounding
                // from losing the last step.
                for (float h = 0.5f; h <= c.drop + 1e-3f && !died; h += 0.5f) {
                    d.FallStep(-5.0f, BXVector3(0.0f, -h, 0.0f));
                    died = d.GetNextState(BaseAI::kMainLayer) == BaseEnemy::kState_DieInVortex;
                }
                EXPECT_EQ(died, c.dies);
            });
            // The credit is logged once although FallStep runs many times, and the shorter fall
            // earns it too without killing.
            EXPECT_EQ(run.Count("[enemy]", c.credit), 1u) << run.sb.TraceText();
            // The vortex takes the health and drops the weapon in hand (once, DeathIn after it).
            run.sb.Step();
            run.sb.Step();
            // The health is taken by the vortex state and not by FallStep, so it is read after the
            // two steps above. After the 9 metre fall the enemy must still have some.
            EXPECT_EQ(run.Get()->mKnowledgeBank.muiHealth == 0, c.dies);
            EXPECT_EQ(run.Count("[enemy]", " drops weapon Gun"), c.dies ? 1u : 0u);
        });
    }
}

TEST(EnemyUtil, IsMyEnemyByClassCountAndClass12) {
    struct Case {
        const char* name;
        const char* object;    // "enemy": the copy, else a helper
        uint32_t enemyClass;   // the copy's class
        uint32_t classCount;   // entries of the hostile class list
        bool hostile;
        size_t queries;        // kMsg_QueryEnemyClass sent
    };
    // The checks run in order and stop early. An empty list or an object outside the enemies'
    // group answers without a query; the others cost one query each. The count matters just as
    // zero or not zero: one entry and three give class 12 the same answer.
    const Case rows[] = {
        {"an empty list, even for class 12", "enemy", 12, 0, false, 0},
        {"class 12, one entry", "enemy", 12, 1, true, 1},
        {"class 12, three entries (not compared)", "enemy", 12, 3, true, 1},
        {"class 1", "enemy", 1, 1, false, 1},
        {"the hero (group 13)", "Hero", 12, 1, false, 0},
        {"an object that does not answer", "Other", 12, 1, false, 1},
    };
    test::RunInChildProcess([&rows] {
        HitRun run("enemy-is-my-enemy");
        // In the enemies' group the helper is asked for its class, but as a plain helper it gives
        // no answer and is not hostile.
        gpAPIGameObj->SetGroupId(run.H("Other"), nullptr, BaseAI::kGroupId);
        for (const Case& c : rows) {
            SCOPED_TRACE(c.name);
            const GameObjHandle object = std::string(c.object) == "enemy" ? run.sb.Handle(run.enemies[0]) : run.H(c.object);
            gpAPIGameObj->SetGroupId(run.sb.Handle(run.enemies[0]), nullptr, BaseAI::kGroupId);
            // The trace keeps growing over the rows, so the queries of one row are found as a
            // difference.
            const size_t before = run.Count("send kMsg_QueryEnemyClass");
            run.As([&](DemoEnemy& d) {
                // The class is overwritten on the one living copy, which saves a new spawn for
                // each row; the query then answers with this value.
                d.mKnowledgeBank.meEnemyClass = c.enemyClass;
                EXPECT_EQ(EnemyUtil::IsMyEnemy(object, c.classCount), c.hostile);
            });
            EXPECT_EQ(run.Count("send kMsg_QueryEnemyClass") - before, c.queries) << run.sb.TraceText();
        }
    });
}

TEST(EnemyUtil, AnUnsetClipDistanceGetsTheEnemiesFadeAndClip) {
    test::RunInChildProcess([] {
        HitRun run("enemy-update-frequency");
        auto calls = [&](const char* entry) { return run.sb.Calls(entry); };
        // Never set (the sandbox answers no clip distance): fade 40, clip 50.
        const size_t fades = calls("API3dObj.SetFadeDistance").size(), clips = calls("API3dObj.SetClipDistance").size();
        // The call acts on the enemy whose logic context it runs in, which is why it is made
        // inside As with the parameter unused.
        run.As([](DemoEnemy&) { EnemyUtil::EnableUpdateFrequency(); });
        ASSERT_EQ(calls("API3dObj.SetFadeDistance").size(), fades + 1);
        ASSERT_EQ(calls("API3dObj.SetClipDistance").size(), clips + 1);
        // The distance is the last argument of the most recent call.
        EXPECT_EQ(calls("API3dObj.SetFadeDistance").back().values.back().f, 40.0);
        EXPECT_EQ(calls("API3dObj.SetClipDistance").back().values.back().f, 50.0);
        // A clip distance of its own is kept.
        run.sb.AnswerValue("API3dObj.GetClipDistance", sandbox::Value::Float(30.0));
        run.As([](DemoEnemy&) { EnemyUtil::EnableUpdateFrequency(); });
        EXPECT_EQ(calls("API3dObj.SetFadeDistance").size(), fades + 1);
        EXPECT_EQ(calls("API3dObj.SetClipDistance").size(), clips + 1);
    });
}

TEST(EnemyUtil, LineOfSightRangeAndCone) {
    struct Case {
        const char* name;
        BXVector3 target;  // the eye at the origin looking along +Z
        float nearRadius, range, factor;
        bool seen;
    };
    // Side and edge form a direction of length 1 whose cosine to the +Z look is exactly 0.3, an
    // angle of about 72.5 degrees.
    const float edge = 0.3f, side = std::sqrt(1.0f - edge * edge);
    // The range is compared with the squared distance. A target 3 metres ahead counts as 9: range
    // 10 sees it, 9 does not, as the test is strict, and 5 with factor 2 makes 10 and does. A
    // factor of 0 leaves the range as it is. The tiny addition at the cone's edge keeps rounding
    // from pushing the target outside.
    const Case rows[] = {
        {"near radius skips range and cone (behind, beyond range)", {0.0f, 0.0f, -1.0f}, 2.0f, 0.5f, 0.0f, true},
        {"ahead within range", {0.0f, 0.0f, 3.0f}, 0.0f, 10.0f, 0.0f, true},
        {"squared distance at the range", {0.0f, 0.0f, 3.0f}, 0.0f, 9.0f, 0.0f, false},
        {"range times its factor", {0.0f, 0.0f, 3.0f}, 0.0f, 5.0f, 2.0f, true},
        {"cone edge at 0.3", {side * 2.0f, 0.0f, edge * 2.0f + 1e-4f}, 0.0f, 100.0f, 0.0f, true},
        {"just outside the cone", {side * 2.0f, 0.0f, 0.29f * 2.0f}, 0.0f, 100.0f, 0.0f, false},
        {"behind", {0.0f, 0.0f, -3.0f}, 0.0f, 100.0f, 0.0f, false},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        EnemyUtil::LineOfSightParams p;
        p.fNearRadius = c.nearRadius;
        p.fRange = c.range;
        p.fRangeFactor = c.factor;
        EXPECT_EQ(EnemyUtil::InSightGate(p, BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f), c.target), c.seen);
    }
    // The always byte sees without a test; no target is never seen.
    EnemyUtil::LineOfSightParams always;
    always.ucAlways = 1;
    EXPECT_TRUE(EnemyUtil::CheckLineOfSight(always));
    // Default parameters hold no target, so the answer is false. Above, the always byte gives true
    // with the target equally unset, so it is looked at first.
    EXPECT_FALSE(EnemyUtil::CheckLineOfSight(EnemyUtil::LineOfSightParams()));
}

TEST(EnemyHurtSandbox, TheSlamThrowsTheEnemyDown) {
    test::RunInChildProcess([] {
        HitRun run("enemy-hurt-slam");
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // Type 4 knocks the enemy down from the ground as well as in the air, so no jump has to be
        // prepared.
        run.Hit(HeroHit(4, 1, run.H("Hero")));
        run.sb.Step();
        EXPECT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_AerialHurtKnockDown);
        bool slam = false;
        // The slam shows as a recorded velocity with -40 in its arguments. All calls are searched,
        // since other states set velocities too.
        for (const sandbox::Call& c : run.sb.Calls("APIPhysic.SetLinearVelocity")) slam = slam || c.args.find("-40") != std::string::npos;
        EXPECT_TRUE(slam) << run.sb.TraceText();
    });
}

TEST(EnemyHurtSandbox, TimeFreezeKeepsOneHealthAndGivesItBack) {
    test::RunInChildProcess([] {
        HitRun run("enemy-hurt-freeze");
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // Taken before the hit, because the freeze puts the health at 1 and this is the value that
        // must come back.
        const uint32_t before = run.Get()->mKnowledgeBank.muiHealth;
        // The hit carries no damage, so the drop in health comes from the freeze alone.
        run.Hit(HeroHit(16, 0, run.H("Hero")));
        run.sb.Step();
        run.sb.Step();
        ASSERT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatHurtTimeParadox) << run.sb.TraceText();
        // Frozen: one health, the rest kept; the freeze time (as the attacker writes it) runs out.
        EXPECT_EQ(run.Get()->mKnowledgeBank.muiHealth, 1u);
        EXPECT_EQ(run.Get()->muiSavedHealth, before);
        EXPECT_FALSE(run.Get()->mbGivesTimeFlux);
        run.As([](DemoEnemy& d) { d.mfHitParadoxTime = 0.2f; });
        // Five frames must not be enough to use up the 0.2 seconds. The loop after the check then
        // allows up to 20 more and stops at the first frame in which the state has changed.
        for (int f = 0; f < 5; ++f) run.sb.Step();
        EXPECT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatHurtTimeParadox);
        for (int f = 0; f < 20 && run.Get()->GetCurrentState(BaseAI::kMainLayer) == BaseEnemy::kState_CombatHurtTimeParadox; ++f) run.sb.Step();
        EXPECT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatIdle);
        // The saved health comes back in full when the freeze ends.
        EXPECT_EQ(run.Get()->mKnowledgeBank.muiHealth, before);
    });
}

TEST(EnemyHurtSandbox, StuckOutOfViewWaitsForTheStuckFix) {
    test::RunInChildProcess([] {
        HitRun run("enemy-hurt-stuck");
        // No render camera sees the copy: only the stuck detection's fix would end the state.
        run.GoTo(BaseEnemy::kState_CombatHurtStuck);
        // Sixty frames pass with no stuck fix arriving; the state must have no time limit of its
        // own that ends it within them.
        for (int f = 0; f < 60; ++f) run.sb.Step();
        EXPECT_EQ(run.Get()->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatHurtStuck);
    });
}
