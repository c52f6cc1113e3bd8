// The 3150 hero: its shield rules as tables (absorption, verdict, reduced count, impact effect,
// the break's time scale), its own states' flag word and dodge rules, and in the logic sandbox
// the hits its shield judges with the shield manager and the health manager beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Base3150/Objects/BaseHeroVisualDataArgs.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150Shield.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HitData.h"
#include "GameAssets/GameLogic/BaseHero/Module/VKMouvementSoundModule.h"
#include "GameAssets/GameLogic/BaseGameplay/ShieldSystem/ShieldManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Judge takes the fill ratio before the hit, the effect, the hit's count and the remainder the
// shield could not absorb. It returns whether the hit is blocked and the count that goes on with
// it, and the rows cover both, including cases where a blocked hit still carries a count.
TEST(Hero3150Shield, VerdictByFillRemainderAndEffect) {
    struct Case {
        const char* name;
        float ratio;
        uint32_t effect;
        int32_t count;
        // The part of the hit the shield's points did not cover; it is an input here, so the rows
        // need no shield state.
        uint32_t remainder;
        bool blocked;
        int32_t left;
    };
    // A charge of 0.3 with 20 left over gives (1 - 0.3) x 20 = 14 and no block, while a full
    // shield blocks although 50 is left over and keeps the count at 150. Effect 14 is the drain:
    // its count stays 10 whatever the ratio or remainder.
    const Case cases[] = {
        {"absorbed whole", 0.7f, 1, 40, 0, true, 0},
        {"full shield, larger hit", 1.0f, 1, 150, 50, true, 150},
        {"partly charged lets the rest pass", 0.3f, 1, 50, 20, false, 14},
        {"drain never blocks and keeps the count", 1.0f, 14, 10, 0, false, 10},
        {"drain of a partly charged shield", 0.5f, 14, 10, 7, false, 10},
        {"empty by the ratio: whole remainder", 0.0f, 1, 30, 30, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shield3150::Verdict v = shield3150::Judge(c.ratio, c.effect, c.count, c.remainder);
        EXPECT_EQ(v.bBlocked, c.blocked);
        EXPECT_EQ(v.iCount, c.left);
    }
}

TEST(Hero3150Shield, AmountRatioAndReducedCountStayFinite) {
    // A drain asks for the largest unsigned value rather than its count of 10, so it takes
    // whatever the shield holds.
    EXPECT_EQ(shield3150::AbsorbAmount(14, 10), 0xFFFFFFFFu);
    EXPECT_EQ(shield3150::AbsorbAmount(1, 30), 30u);
    // The result is unsigned, so a negative count has to become 0; a plain conversion of -5 would
    // ask for more than four billion points.
    EXPECT_EQ(shield3150::AbsorbAmount(1, -5), 0u);
    EXPECT_EQ(shield3150::FillRatio(50, 0), 0.0f);  // no maximum: no shield, no division
    EXPECT_FLOAT_EQ(shield3150::FillRatio(30, 100), 0.3f);
    // (1 - 1.5) x 20 is -10, which is held at 0 because the result is unsigned.
    EXPECT_EQ(shield3150::ReducedCount(1.5f, 20), 0u);  // negative
    EXPECT_EQ(shield3150::ReducedCount(std::numeric_limits<float>::quiet_NaN(), 20), 0u);
    // (1 + 1e30) x 20 is far beyond an integer's range, and converting such a float is undefined
    // in C++, so the result stops at the largest signed 32-bit value.
    EXPECT_EQ(shield3150::ReducedCount(-1.0e30f, 20), 2147483647u);
    EXPECT_EQ(shield3150::ReducedCount(0.3f, 20), 14u);
}

TEST(Hero3150Shield, ImpactEmitterByCount) {
    struct Case {
        int32_t count;
        uint32_t crc;
    };
    // The counts sit on both sides of each threshold: the emitter changes at 250 and again at 400,
    // and the threshold itself belongs to the higher band.
    const Case cases[] = {{0, 0x278BFDBDu}, {249, 0x278BFDBDu}, {250, 0x65505D32u}, {399, 0x65505D32u}, {400, 0x29A55F5Eu}};
    for (const Case& c : cases) EXPECT_EQ(shield3150::ImpactEmitterCRC(c.count), c.crc) << c.count;
}

// Builds a block with eight leading bytes and the break record after them, matching the offset 8
// that the tests pass to ReadBreakTimeScale. The record holds four floats, then the mode at byte
// 16 and the audio factor at byte 20, so kBreakRecordSize must be at least 24 for the copies to
// stay inside the vector.
std::vector<uint8_t> BreakBlock(float scale, float in, float hold, float out, uint32_t mode, float audio) {
    std::vector<uint8_t> b(8 + shield3150::kBreakRecordSize, 0);
    const float f[4] = {scale, in, hold, out};
    std::memcpy(b.data() + 8, f, sizeof f);
    std::memcpy(b.data() + 24, &mode, 4);
    std::memcpy(b.data() + 28, &audio, 4);
    return b;
}

TEST(Hero3150Shield, BreakTimeScaleDefaultsFloorsAndFlags) {
    // A block too short for the record keeps every default.
    const shield3150::BreakTimeScale d = shield3150::ReadBreakTimeScale(nullptr, 0, 8);
    EXPECT_FLOAT_EQ(d.fScale, 0.5f);
    EXPECT_FLOAT_EQ(d.fBlendIn, 0.2f);
    EXPECT_FLOAT_EQ(d.fDuration, 0.3f);
    EXPECT_FLOAT_EQ(d.fBlendOut, 0.2f);
    EXPECT_EQ(d.uiFlags, 0x20u);
    // The scale of 0.1 differs from the default, so reading a record that is one byte short would
    // show up as 0.1 instead of 0.5.
    const std::vector<uint8_t> shortBlock = BreakBlock(0.1f, 1, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(shield3150::ReadBreakTimeScale(shortBlock.data(), shortBlock.size() - 1, 8).fScale, 0.5f);
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        float scale, in;
        uint32_t flags;
        // The expected audio scale is the time scale times the block's audio factor, after the
        // floor: 0.5 x 2.0 = 1.0 in the third row.
        float audio;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The flags start from 0x20. Mode 1 adds 0x08 unless the scale is 1, and an audio factor other
    // than 1 adds 0x06, which gives 0x28 and 0x26. A zero scale is raised to 0.0001 and a zero
    // blend-in to 0.000001, while NaN falls back to the defaults 0.5 and 0.2 instead of the
    // floors.
    const Case cases[] = {
        {"mode 1 slows", BreakBlock(0.25f, 0.1f, 0.3f, 0.2f, 1, 1.0f), 0.25f, 0.1f, 0x28u, 0.25f},
        {"mode 1 dropped at scale 1", BreakBlock(1.0f, 0.1f, 0.3f, 0.2f, 1, 1.0f), 1.0f, 0.1f, 0x20u, 1.0f},
        {"audio factor", BreakBlock(0.5f, 0.1f, 0.3f, 0.2f, 0, 2.0f), 0.5f, 0.1f, 0x26u, 1.0f},
        {"floors", BreakBlock(0.0f, 0.0f, 0.3f, 0.2f, 0, 0.0f), 0.0001f, 0.000001f, 0x26u, 0.0001f},
        {"non-finite takes the default", BreakBlock(nan, nan, 0.3f, 0.2f, 0, 1.0f), 0.5f, 0.2f, 0x20u, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shield3150::BreakTimeScale t = shield3150::ReadBreakTimeScale(c.block.data(), c.block.size(), 8);
        EXPECT_FLOAT_EQ(t.fScale, c.scale);
        EXPECT_FLOAT_EQ(t.fBlendIn, c.in);
        EXPECT_EQ(t.uiFlags, c.flags);
        EXPECT_FLOAT_EQ(t.fAudioScale, c.audio);
    }
}

TEST(Hero3150, OwnStatesFlagWord) {
    struct Case {
        uint32_t state, node, word;
    };
    // The node changes the word for state 91, where 81 gives 0x4 and 80 gives 0x2; state 92 with
    // the same node 81 keeps 0x2. The last row is a state outside the hero's own range and must
    // give no flags.
    const Case cases[] = {
        {85, 0, 0x10004}, {86, 0, 0x10004}, {87, 0, 0x10004}, {88, 0, 0x10004}, {89, 0, 0x802},
        {90, 0, 0x2},     {91, 81, 0x4},    {91, 80, 0x2},    {92, 81, 0x2},    {93, 0, 0x2},
        {94, 0, 0x2},     {0xFFFF, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VK3150::OwnStateFlags(c.state, c.node), c.word) << c.state << " node " << c.node;
}

TEST(Hero3150, DodgeDirectionAndScale) {
    EXPECT_EQ(VK3150::DodgeIndex(0.0f, 0.0f), 1u);   // no stick: backward
    // The second value decides here, even with a strong sideways push of 0.8: positive selects
    // index 0, while negative and zero select index 1.
    EXPECT_EQ(VK3150::DodgeIndex(0.8f, 0.9f), 0u);   // ahead: forward
    EXPECT_EQ(VK3150::DodgeIndex(0.8f, -0.2f), 1u);  // behind: backward
    // Checks the index together with the animation table it is used on, so changing the order of
    // either one alone fails here.
    EXPECT_EQ(VK3150::skuiDodgeAnims[VK3150::DodgeIndex(0.0f, 1.0f)], 234u);
    // The scale is the first distance over the second: 1.0 / 2.5 = 0.4.
    EXPECT_FLOAT_EQ(VK3150::DodgeScale(1.0f, 2.5f), 0.4f);  // a ledge 1 m away
    EXPECT_FLOAT_EQ(VK3150::DodgeScale(2.5f, 2.5f), 1.0f);
    // Zero over zero would be NaN and would spread into whatever is scaled by it, so the result
    // here must be 1.
    EXPECT_FLOAT_EQ(VK3150::DodgeScale(0.0f, 0.0f), 1.0f);  // no root motion
}

// ---------------------------------------------------------------------------------------------
// In the sandbox

std::vector<uint8_t> Hit(uint32_t type, uint32_t effect, int32_t damage, GameObjHandle attacker, float z = 3.0f) {
    // Fills a HitData and turns it into bytes with ToBytes, because the sandbox sends messages as
    // raw payloads; the result is what ShieldRun::Hit hands to the hero.
    HitData h;
    h.uiType = type;
    h.uiEffect = effect;
    h.iDamage = damage;
    h.hAttacker = attacker;
    // The hit starts one unit up and, by default, three units away along z. That distance matters:
    // with z at 0 the origin lies straight above the hero and the shield's verdict is different.
    h.afOrigin[1] = 1.0f, h.afOrigin[2] = z;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    return std::vector<uint8_t>(wire, wire + sizeof wire);
}

// The shared scene of the shield tests: a hero with a health manager and a shield manager, both at
// 100, and two attackers. Member order matters, since the sandbox is built from the directory's
// path and, being destroyed in reverse order, goes away before the directory does.
struct ShieldRun {
    testsupport::TestTempDir dir{"hero3150"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, health, shield, attackerA, attackerB;
    explicit ShieldRun(bool shieldOn = true) {
        health = sb.Spawn("HealthManager", tools::HealthBarsBlock(100, 100), {.package = 2, .name = "Health"});
        shield = sb.Spawn("ShieldManager", tools::ShieldBlock(100, 100, 20, 2.0f), {.package = 3, .name = "Shield"});
        attackerA = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "AttackerA"});
        attackerB = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "AttackerB"});
        // A floor 20 units square around the origin with its top at y = 0, added before the hero
        // is spawned so that it has ground from its first step.
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        sb.World().AddWall(floorLo, floorHi);
        hero = sb.Spawn("VK3150", {}, {.package = 10});
        sb.Step();
        // Both this value and the universe passed to RegisterHero are 0, which makes the spawned
        // hero the one of the controlled universe. It is static state, so it outlasts the struct
        // within the process.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        Steps(3);
        // After the activation steps the shield is on, as the first sandbox test asserts, so the
        // variant without a shield has to stop it afterwards, in a frame of its own.
        if (!shieldOn) {
            sb.BeginFrame();
            sb.Send(shield, kMsg_Stop, {});
            Steps(2);
        }
    }
    // Inside this struct the name hides the free function Hit, so the payload is built by the
    // caller, as in r.Hit(Hit(...)). The step is included, so the effects of the hit can be
    // checked as soon as this returns.
    void Hit(const std::vector<uint8_t>& hit) {
        sb.BeginFrame();
        sb.Send(hero, kMsg_HitData, hit);
        sb.Step();
    }
    void Steps(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) sb.Step();
    }
    // Counts over the trace of the whole run, not since the last hit, so an expected 1 also says
    // that the line did not appear earlier.
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(Hero3150Sandbox, ShieldTakesHitsBeforeHealth) {
    // The managers keep their state in static members; running the scene in a child process keeps
    // that state away from the other tests.
    test::RunInChildProcess([] {
        ShieldRun r;
        ASSERT_TRUE(ShieldManager::IsOn()) << r.sb.TraceText();
        // The shield pays for the whole hit, 100 - 30 = 70, and no health line may show the 70/100
        // that the same hit would cause without it.
        r.Hit(Hit(0, 1, 30, r.sb.Handle(r.attackerA)));
        EXPECT_EQ(ShieldManager::smShieldData.uiCurrent, 70u);
        EXPECT_EQ(r.Lines("health 70/100"), 0u);
        // A hit of type 6 is absorbed as well, 70 - 40 = 30, and takes the hero from state 4 to
        // 89, one of its own states.
        r.Hit(Hit(6, 1, 40, r.sb.Handle(r.attackerB)));
        EXPECT_EQ(ShieldManager::smShieldData.uiCurrent, 30u);
        EXPECT_EQ(r.Lines("state 4 -> 89"), 1u) << r.sb.TraceText();
        // The shield holds 30 of 100, so it absorbs 30 and leaves 20. The ratio is the 0.3 from
        // before the hit, which makes the passed count 14 and the health 100 - 14 = 86.
        r.Hit(Hit(0, 1, 50, r.sb.Handle(r.attackerA)));
        EXPECT_EQ(ShieldManager::smShieldData.uiCurrent, 0u);
        EXPECT_EQ(r.Lines("health 86/100"), 1u) << r.sb.TraceText();  // (1 - 0.3) x 20
    });
}

TEST(Hero3150Sandbox, WithTheShieldOffHitsReachHealthWhole) {
    test::RunInChildProcess([] {
        ShieldRun r(false);
        ASSERT_FALSE(ShieldManager::IsOn());
        // Without the shield the count is not reduced: 100 - 30 = 70. The missing "shield hit"
        // line shows that the hit was not judged by the shield at all.
        r.Hit(Hit(0, 1, 30, r.sb.Handle(r.attackerA)));
        EXPECT_EQ(r.Lines("health 70/100"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("shield hit"), 0u);
    });
}

TEST(Hero3150Sandbox, HitFromTheHerosOwnPlaceIsNeverBlocked) {
    test::RunInChildProcess([] {
        ShieldRun r;
        // Origin (0, 1, 0), above the hero: the shield absorbs it, yet the hero is still hurt.
        r.Hit(Hit(0, 1, 30, r.sb.Handle(r.attackerA), 0.0f));
        EXPECT_EQ(ShieldManager::smShieldData.uiCurrent, 70u);
        // The shield has paid 30 points, yet the hit is not blocked and still reports its full
        // count. The hero then enters state 48 rather than the 89 seen after a blocked hit.
        EXPECT_EQ(r.Lines("shield hit count 30 blocked 0"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 4 -> 48"), 1u) << r.sb.TraceText();
    });
}

// The hero's player record names the level's sense object (found by its name CRC), or none when
// the level has none; its activation hands the block's web texture to the rope template (none
// named, nothing posted); its deactivation stops the universe camera's shake.
TEST(Hero3150Sandbox, PlayerRecordWebTextureAndShakeStop) {
    struct Case {
        const char* name;
        bool sense;
        uint32_t texture;  // the block's web texture CRC (-1: none)
    };
    const Case cases[] = {{"sense object and texture", true, 0x77}, {"neither", false, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir{"hero3150-record"};
            sandbox::LogicSandbox sb{dir.Path()};
            sandbox::Obj sense;
            if (c.sense) sense = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x5738DCCD"});
            // Spawned in both cases, because it is the receiver of the texture message; the case
            // without a texture must therefore stay silent for lack of a texture and not for lack
            // of a target.
            sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "0x9D345E11"});
            const sandbox::Obj holder = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "Holder"});
            // The block ends right after the web texture word, the last field this test needs.
            tools::ParamBlockBuilder block(VK3150::kParam_WebRopeTexture + 4);
            block.U32(VK3150::kParam_WebRopeTexture, c.texture);
            // Answers just the lookups whose first value is 4: CRC 0x77 resolves to itself and
            // anything else to -1, meaning not found. Returning nullopt gives no answer for other
            // calls.
            sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                if (call.values.size() < 2 || call.values[0].i != 4) return std::nullopt;
                return sandbox::Value::Int(call.values[1].i == 0x77 ? 0x77 : -1);
            });
            const sandbox::Obj hero = sb.Spawn("VK3150", block.Bytes(), {.package = 10});
            ASSERT_TRUE(sb.Step());
            EXPECT_EQ(PlayerData::GetPlayerGameObj(0), sb.Handle(hero));
            EXPECT_EQ(PlayerData::GetSenseObject(0), c.sense ? sb.Handle(sense) : kInvalidGameObjHandle);
            // The shake message goes to the camera holder in the player record, so the holder has
            // to be set before the hero is deactivated. The record exists by now, because the step
            // above has registered the hero.
            PlayerData::Hero(0)->hCameraHolder = sb.Handle(holder);
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {1});
            sb.Step();
            // The payload is the texture 0x77 as a little-endian word, hence 77000000.
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "0xC29F0FA6 -> 0x9D345E11 77000000"), c.texture == 0x77 ? 1u : 0u)
                << sb.TraceText();
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {0});
            sb.Step();
            // Sixteen bytes: three zero words and then a little-endian 1. It is expected once in
            // both cases, so it does not depend on the sense object or the texture.
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_CameraShake -> Holder 00000000000000000000000001000000"), 1u)
                << sb.TraceText();
        });
    }
}

// The hero block's own records each keep their own bytes: none overlaps another.
TEST(Hero3150, HeroBlockRecordsDoNotOverlap) {
    struct Record {
        const char* name;
        uint32_t offset;
        uint32_t bytes;
    };
    const Record records[] = {
        {"hero time scale", VK3150::kParam_HeroTimeScale, 4},
        {"world time scale", VK3150::kParam_WorldTimeScale, 4},
        {"dash duration", VK3150::kParam_DashDuration, 4},
        {"dash length", VK3150::kParam_DashLength, 4},
        {"charge effect", VK3150::kParam_ChargeEffect, 4},
        {"shield set-up", VK3150::kParam_ShieldSetup, 4 * VK3150::kShieldSetupWords},
        {"web texture", VK3150::kParam_WebRopeTexture, 4},
        {"shield break time scale", VK3150::kParam_ShieldTimeScale, shield3150::kBreakRecordSize},
    };
    // Compares every record with every other one, in both orders, so a single overlap is reported
    // twice. A record added to the block is covered once it is listed in the table above.
    for (const Record& a : records) {
        for (const Record& b : records) {
            if (&a == &b) continue;
            // Ranges are half open, so records may touch: one at offset 0 with 4 bytes and one at
            // offset 4 do not overlap.
            EXPECT_TRUE(a.offset + a.bytes <= b.offset || b.offset + b.bytes <= a.offset) << a.name << " and " << b.name;
        }
    }
}

// The costume block: its two values (plus 1.0 each), the material pairs of its three sets (set 0
// from the block itself, sets 1 and 2 from its records); other types and short blocks change
// nothing.
TEST(Hero3150Sandbox, CostumeBlock) {
    using Args = ParamDescBlocks::BaseHeroVisualDataArgs;
    // kNo marks an empty material slot, and kMissing is the one CRC for which the material lookup
    // below answers -1.
    constexpr uint32_t kNo = 0xFFFFFFFFu, kMissing = 0xBADu;
    struct Case {
        const char* name;
        uint32_t type;
        size_t size;       // the block's fields end (0: the whole layout)
        uint32_t records;  // material records
        float scale;
        float scaleAfter;  // the hero's costume scale afterwards
        bool applied;
        uint32_t set2Normal;  // the second record's wing pair (its normal material CRC)
        uint32_t expect[3][4];  // per set: wing normal, wing alternate, ghost normal, ghost alternate
    };
    // The applied rows expect the scale plus 1.0, so 0.5 gives 1.5, and NaN counts as 0 and gives
    // 1.0 while the rest of the block still applies. In the last two rows the scale stays 1.0 and
    // the material sets stay empty.
    const Case cases[] = {
        {"two records", Args::kTypeCRC, 0, 2, 0.5f, 1.5f, true, 0x31,
         {{0x11, 0x12, 0x13, 0x14}, {0x21, 0x22, 0x23, 0x24}, {0x31, 0x32, kNo, kNo}}},
        {"one record: set 2 none", Args::kTypeCRC, 0, 1, 0.0f, 1.0f, true, 0x31,
         {{0x11, 0x12, 0x13, 0x14}, {0x21, 0x22, 0x23, 0x24}, {kNo, kNo, kNo, kNo}}},
        {"a CRC of -1 leaves the pair", Args::kTypeCRC, 0, 2, 0.5f, 1.5f, true, kNo,
         {{0x11, 0x12, 0x13, 0x14}, {0x21, 0x22, 0x23, 0x24}, {kNo, kNo, kNo, kNo}}},
        {"scale not a number reads 0", Args::kTypeCRC, 0, 0, std::numeric_limits<float>::quiet_NaN(), 1.0f, true, 0,
         {{0x11, 0x12, 0x13, 0x14}, {kNo, kNo, kNo, kNo}, {kNo, kNo, kNo, kNo}}},
        {"another type", 0x699400F1u, 0, 2, 0.5f, 1.0f, false, 0x31, {}},
        {"short", Args::kTypeCRC, 0x20, 0, 0.5f, 1.0f, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            tools::ParamBlockBuilder b(c.size != 0 ? c.size : Args::kMinSize, c.type);
            b.F32(Args::kOffScale, c.scale);
            // The short block carries just the scale; the remaining fields are written when the
            // block has its full layout.
            if (c.size == 0) {
                b.F32(Args::kOffShieldValue, 0.25f);
                // Set 0 is four consecutive words, the wing pair and then the ghost pair, with the
                // values 0x11 to 0x14.
                for (uint32_t w = 0; w < 4; ++w) b.U32(Args::kOffWing0 + 4 * w, 0x11 + w);
                const std::vector<size_t> at = b.List(Args::kOffRecords, c.records, Args::kRecordSize);
                for (size_t i = 0; i < at.size(); ++i) {
                    // The records start at 0x21 and 0x31, so each value read back tells which set
                    // and which word it came from.
                    const uint32_t base = 0x21 + 0x10 * uint32_t(i);
                    for (uint32_t w = 0; w < 4; ++w) b.U32(at[i] + Args::kRecordWing + 4 * w, base + w);
                    // The second record gets one bad word per pair under test. Its ghost normal
                    // 0x33 is valid but its alternate is missing from the model, and the expected
                    // result is an empty ghost pair: one unusable material drops both. A wing
                    // normal of -1 does the same to the wing pair.
                    if (i == 1) b.U32(at[i] + Args::kRecordWing, c.set2Normal), b.U32(at[i] + Args::kRecordGhost + 4, kMissing);
                }
            }
            // InitCostumeData receives a bare pointer, so the length travels in the block: a
            // 4-byte size, which does not count itself, followed by the fields.
            std::vector<uint8_t> block(4, 0);
            const uint32_t size = uint32_t(b.Size());
            std::memcpy(block.data(), &size, 4);
            const std::vector<uint8_t> fields = b.Bytes();
            block.insert(block.end(), fields.begin(), fields.end());

            testsupport::TestTempDir dir{"hero3150-costume"};
            sandbox::LogicSandbox sb{dir.Path()};
            sb.Spawn("ShieldManager", tools::ShieldBlock(100, 100, 20, 2.0f), {.package = 3, .name = "Shield"});
            // Material indices: a CRC's own value, except the one the model lacks.
            sb.Answer("API3dObj.FindMaterialIndexFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                if (call.values.empty()) return std::nullopt;
                const int64_t crc = call.values.back().i;
                // Using the CRC as its own index lets the expected tables hold the same numbers
                // that were written into the block.
                return sandbox::Value::Int(crc == kMissing ? -1 : crc);
            });
            const sandbox::Obj hero = sb.Spawn("VK3150", {}, {.package = 10});
            ASSERT_TRUE(sb.Step());
            sb.BeginFrame();
            ASSERT_TRUE(sb.WithLogic<VK3150>(hero, [&block](VK3150& h) { h.InitCostumeData(block.data()); }));
            sb.Step();
            ASSERT_TRUE(sb.WithLogic<VK3150>(hero, [&c](VK3150& h) {
                EXPECT_FLOAT_EQ(h.CostumeScale(), c.scaleAfter);
                // The damage factor follows the costume scale, so a costume of 0.5 makes both 1.5.
                EXPECT_FLOAT_EQ(h.DamageFactor(), c.scaleAfter);
                for (uint32_t set = 0; set < 3; ++set) {
                    const uint32_t* wing = h.WingMaterials(set);
                    const uint32_t* ghost = h.GhostMaterials(set);
                    const uint32_t got[4] = {wing[0], wing[1], ghost[0], ghost[1]};
                    for (uint32_t k = 0; k < 4; ++k) {
                        EXPECT_EQ(got[k], c.applied ? c.expect[set][k] : 0xFFFFFFFFu) << "set " << set << " word " << k;
                    }
                }
            }));
            // The shield manager is given 1.25 (0.25 plus 1.0).
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "recv kMsg_SetShieldRegenScale 0000a03f"), c.applied ? 1u : 0u)
                << sb.TraceText();
            // A block of another type is refused without this message; it belongs to the size
            // check alone.
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "costume block too short"), c.size != 0 ? 1u : 0u) << sb.TraceText();
        });
    }
}

}  // namespace

namespace {

// The hero's costume, through the costume manager: a change of its own universe's costume
// dresses the hero in the main geometry (slot 0) and its three combat ghosts in the ghost look
// (slot 4); another universe's changes nothing; activation dresses the hero only when a loaded
// geometry differs from its own.
TEST(Hero3150Sandbox, CostumeChangeDressesTheHeroAndItsGhosts) {
    constexpr uint32_t kNo = 0xFFFFFFFFu, kOwnGeometry = 77, kOtherGeometry = 90, kGhostLook = 104;
    struct Case {
        const char* name;
        uint32_t loaded;    // universe 0's main geometry when the hero activates
        uint32_t universe;  // the changed universe (kNo: no change sent)
        uint32_t heroApplies, ghostApplies;
    };
    // The first two rows load the hero's own geometry, so activation dresses nothing and whatever
    // is counted comes from the change message. The last three send no change and show activation
    // alone, where the ghosts stay as they are.
    const Case cases[] = {
        {"own universe", kOwnGeometry, 0, 1, 3},
        {"other universe", kOwnGeometry, 1, 0, 0},
        {"activation, a different geometry loaded", kOtherGeometry, kNo, 1, 0},
        {"activation, its own geometry loaded", kOwnGeometry, kNo, 0, 0},
        {"activation, nothing loaded", kNo, kNo, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir{"hero3150-costume-change"};
            sandbox::LogicSandbox sb{dir.Path()};
            // The manager with empty tables: it stays and applies whatever its slots hold.
            sandbox::SpawnOptions manager{.package = 3, .name = "Costumes"};
            manager.resources = [](tools::PakWriter& w) {
                tools::WriteParamBlockLibrary(
                    w,
                    {{"CostumeTable", CostumeManager::kCostumeTableCRC, tools::ParamBlockBuilder(16, CostumeManager::kCostumeTableType).Bytes()},
                     {"DamagedTable", CostumeManager::kDamagedTableCRC, tools::ParamBlockBuilder(16, CostumeManager::kDamagedTableType).Bytes()},
                     {"LevelTable", CostumeManager::kLevelTableCRC, tools::ParamBlockBuilder(16, CostumeManager::kLevelTableType).Bytes()}},
                    7200);
            };
            sb.Spawn("CostumeManager", {}, manager);
            sb.Spawn("VK3150_CombatGhost", {}, {.package = 8, .name = "0x13F9F21F"});
            const sandbox::Obj hero = sb.Spawn("VK3150", {}, {.package = 10});
            // Reports the same geometry for whichever object asks, so the hero's own geometry is
            // 77 and differs from a loaded 90.
            sb.Answer("API3dObj.GeometryGet", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
                return sandbox::Value::Int(kOwnGeometry);
            });
            ASSERT_TRUE(sb.Step());
            ASSERT_NE(CostumeManager::smhCostumeManager, kInvalidGameObjHandle);
            // The slots are static and are filled after the manager's first step, then left empty
            // except for the two under test, so a geometry taken from a wrong slot would be
            // counted under others.
            for (uint32_t& slot : CostumeManager::smhCurrentLoadedGeo) slot = kNo;
            CostumeManager::smhCurrentLoadedGeo[0] = c.loaded;
            CostumeManager::smhCurrentLoadedGeo[4] = kGhostLook;
            // Drops what was recorded during spawning, so the SetGeometry calls counted below
            // start with the activation.
            sb.ClearRecord();
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {1});
            for (int i = 0; i < 3; ++i) sb.Step();
            if (c.universe != kNo) {
                std::vector<uint8_t> word(4);
                std::memcpy(word.data(), &c.universe, 4);
                sb.BeginFrame();
                // Send must return 1 for the other universe too, although that change dresses
                // nothing.
                EXPECT_EQ(sb.Send(hero, kMsg_CostumeChanged, word), 1);
                sb.Step();
            }
            GameObjHandle ghosts[3] = {};
            ASSERT_TRUE(sb.WithLogic<VK3150>(hero, [&ghosts](VK3150& h) {
                for (uint32_t i = 0; i < 3; ++i) ghosts[i] = h.CombatGhost(i);
            }));
            uint32_t heroApplies = 0, ghostApplies = 0, others = 0;
            for (const sandbox::Call& call : sb.Calls("API3dObj.SetGeometry")) {
                ASSERT_FALSE(call.values.empty());
                const uint32_t object = uint32_t(call.values.front().i), geometry = uint32_t(call.values.back().i);
                // Each call must match both the object and the geometry. The ghost look put on the
                // hero, or the main geometry put on a ghost, lands in others, which has to stay 0.
                if (object == sb.Handle(hero) && geometry == c.loaded) ++heroApplies;
                else if (geometry == kGhostLook && (object == ghosts[0] || object == ghosts[1] || object == ghosts[2])) ++ghostApplies;
                else ++others;
            }
            EXPECT_EQ(heroApplies, c.heroApplies) << sb.TraceText();
            EXPECT_EQ(ghostApplies, c.ghostApplies) << sb.TraceText();
            EXPECT_EQ(others, 0u) << sb.TraceText();
        });
    }
}

TEST(Hero3150MovementSound, StillFadesToZeroWithinItsRate) {
    VKMouvementSoundModule m;
    m.SetSamplingPeriod(0.25f);
    // Step takes the squared speed, so 25 means 5 m/s. Forty frames last 1.33 s, enough for the
    // first sample within 0.25 s and the 0.77 s climb to 100 at 130 per second.
    for (int i = 0; i < 40; ++i) m.Step(1.0f / 30.0f, 25.0f);  // fast: up to 100
    EXPECT_FLOAT_EQ(m.Target(), 100.0f);
    EXPECT_FLOAT_EQ(m.Value(), 100.0f);
    // Standing still: the next sample (within 0.25 s) sets 0, then 100/130 s brings it down.
    const int frames = int(std::ceil((0.25f + 100.0f / 130.0f) * 30.0f)) + 1;
    for (int i = 0; i < frames; ++i) m.Step(1.0f / 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(m.Value(), 0.0f);
}

TEST(Hero3150MovementSound, SaturationAndPeriod) {
    struct Case {
        const char* name;
        float distance;  // <= 0: not set
        float speed;
        float target;
    };
    // The target is 100 times the squared speed over the squared saturation speed, capped at 100.
    // With distance 7, 3.5 m/s gives 12.25 / 49 = 25; by default the squared saturation is about
    // 20, so a squared speed of 10 gives 50. A NaN speed gives 0.
    const Case cases[] = {
        {"default saturation, 4.48 m/s", 0.0f, 4.48f, 100.0f},
        {"default saturation, half", 0.0f, std::sqrt(10.0f), 50.0f},
        {"distance 7", 7.0f, 3.5f, 25.0f},
        {"non-finite speed", 7.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VKMouvementSoundModule m;
        m.SetSFXMouvementSettings(c.distance, 1, 2, 3, 4);
        m.Step(1.0f / 30.0f, c.speed * c.speed);  // period 0: samples every frame
        EXPECT_NEAR(m.Target(), c.target, 0.01f);
    }
    VKMouvementSoundModule slow;
    slow.SetSamplingPeriod(0.5f);
    // A squared speed of 20 would bring the target to 100, but 0.1 s is short of the 0.5 s period,
    // so it is still 0.
    slow.Step(0.1f, 20.0f);
    EXPECT_FLOAT_EQ(slow.Target(), 0.0f);  // not sampled yet
}

// The loops: prepared on the owner when the module becomes active (cues not set are skipped),
// started by the first update that finds them ready, the value written to each every update,
// stopped with mode 3 when the module leaves.
TEST(Hero3150MovementSound, LoopsPlayWhileActive) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hero3150-sound");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj owner = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Owner"});
        sb.Step();
        VKMouvementSoundModule m;
        // The second of the three cues is left unset, so the counts below are for two loops, and
        // slot 1 keeps kNone throughout.
        m.SetSFXMouvementSettings(7.0f, 0x101, VKMouvementSoundModule::kNone, 0x103, 0xABCD);
        m.Update(1.0f / 30.0f, 49.0f);  // not active: nothing
        EXPECT_EQ(m.Value(), 0.0f);
        // The owner has to be registered before Activate, since the cues are prepared on it.
        m.RegisterOwner(sb.Handle(owner));
        sb.BeginFrame();
        m.Activate();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "PrepareCue"), 2u) << sb.TraceText();
        EXPECT_NE(m.Handle(0), VKMouvementSoundModule::kNone);
        EXPECT_EQ(m.Handle(1), VKMouvementSoundModule::kNone);
        m.Activate();  // already active: no second start
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "PrepareCue"), 2u);
        m.Update(1.0f / 30.0f, 49.0f);  // 7 m/s: the target is 100, the value moves 130/30
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "PlayPreparedHandle"), 2u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "SetVariableAtHandle"), 4u) << sb.TraceText();
        m.Update(1.0f / 30.0f, 49.0f);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "PlayPreparedHandle"), 2u);  // once each
        // After two updates the value has moved by one step of the rate, 130 / 30 = 4.33, and not
        // by two.
        EXPECT_NEAR(m.Value(), 130.0f / 30.0f, 1e-4f);
        m.Deactivate();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "StopHandle"), 2u) << sb.TraceText();
        EXPECT_EQ(m.Handle(0), VKMouvementSoundModule::kNone);
        m.Update(1.0f / 30.0f, 49.0f);
        // Four writes had been traced after the first active update and the second added one for
        // each of the two loops. The count stays at 6, so an update after Deactivate writes
        // nothing.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "SetVariableAtHandle"), 6u);
    });
}

}  // namespace
