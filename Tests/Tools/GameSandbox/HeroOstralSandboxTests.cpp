// The Ostral hero: its evade rules as tables (evade type by state, direction, animation set,
// fake evade offsets, the clone rings), the trail timing records and the ground weapon's effect
// lists read with bounds, the combat tables; and in the logic sandbox the trail clone's fade,
// the evade clone's start, the ground weapon's deferred explosion and the hero's evade mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseOstral/Objects/GroundWeapon.h"
#include "GameAssets/GameLogic/BaseOstral/Objects/VKOEvadeTrailClone.h"
#include "GameAssets/GameLogic/BaseOstral/PC/OstralRules.h"
#include "GameAssets/GameLogic/BaseOstral/PC/VKOstral.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The table is checked with a stored type of 7, a value no row expects, so a state that answered
// the stored type by mistake would show up here. Rows are inclusive at both ends. States 40, 42
// and 85 are left out because their answer depends on the other two arguments, and they are
// checked after the loop. The last row holds a value far beyond the table, which must fall back to
// type 1.
TEST(HeroOstralRules, EvadeTypeOfEveryState) {
    struct Row {
        uint32_t first, last, type;
    };
    // Every state of the table, in order; 40 and 42 depend on the zip's end (below).
    const Row rows[] = {
        {0, 7, 1},   {8, 9, 3},   {10, 10, 1}, {11, 11, 3}, {12, 12, 1}, {13, 14, 3}, {15, 15, 0}, {16, 30, 1},
        {31, 33, 3}, {34, 34, 1}, {35, 39, 3}, {41, 41, 3}, {43, 44, 3}, {45, 47, 4}, {48, 49, 1}, {50, 51, 0},
        {52, 75, 1}, {76, 77, 6}, {78, 82, 2}, {83, 83, 1}, {84, 84, 2}, {86, 86, 1}, {0xFFFF, 0xFFFF, 1},
    };
    for (const Row& r : rows) {
        for (uint32_t s = r.first; s <= r.last; ++s) EXPECT_EQ(ostral::EvadeTypeForState(s, false, 7), r.type) << "state " << s;
    }
    // These two states are the ones whose type turns on the second argument: false gives 3, like
    // most of their neighbours in the table, and true gives 5.
    for (uint32_t zip : {40u, 42u}) {
        EXPECT_EQ(ostral::EvadeTypeForState(zip, false, 7), 3u);
        EXPECT_EQ(ostral::EvadeTypeForState(zip, true, 7), 5u);
    }
    // State 85 hands back the third argument unchanged. Two different values, 4 and 7, are needed
    // to tell that from a constant answer.
    EXPECT_EQ(ostral::EvadeTypeForState(85, false, 4), 4u) << "Evade answers the stored type";
    EXPECT_EQ(ostral::EvadeTypeForState(85, false, 7), 7u);
}

TEST(HeroOstralRules, DirectionSetAndFakeOffsets) {
    struct Case {
        float a, b;
        uint32_t dir;
    };
    // The sign of b picks 1 or 0, and a takes over only when it is strictly larger in size: (2, 1)
    // gives 2 and (-2, 1) gives 3, while the ties (1, 1) and (-1, -1) stay with b. A b of zero
    // counts as positive, so (0, 0) gives 1 and there is an answer even without input.
    const Case cases[] = {{0.0f, 1.0f, 1}, {1.0f, 1.0f, 1}, {2.0f, 1.0f, 2}, {-2.0f, 1.0f, 3},
                          {0.0f, -1.0f, 0}, {0.0f, 0.0f, 1}, {-1.0f, -1.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(ostral::EvadeDirection(c.a, c.b), c.dir) << c.a << "," << c.b;
    struct Set {
        uint32_t type;
        bool idle, ledge;
        uint32_t set;
    };
    // Two types have a variant. Type 1 drops from set 2 to set 1 when idle, and type 6 does the
    // same at a ledge. Types 0 and 7 give set 0, and for type 0 the idle flag makes no difference.
    const Set sets[] = {{1, false, false, 2}, {1, true, false, 1}, {2, false, false, 3}, {3, false, false, 5},
                        {4, false, false, 4}, {5, false, false, 1}, {6, false, false, 2}, {6, false, true, 1},
                        {0, true, false, 0}, {7, false, false, 0}};
    for (const Set& s : sets) EXPECT_EQ(ostral::EvadeSetForType(s.type, s.idle, s.ledge), s.set) << "type " << s.type;
    // The draw is a raw unsigned number, so the largest one is included: 0xFFFFFFFF % 4 is 3,
    // where signed arithmetic would give -1 and index outside the four offsets. With the flag set
    // the result must be 2 or 3, the two sideways directions of EvadeDirection.
    for (uint32_t draw : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(ostral::FakeEvadeIndex(draw, false), draw % 4);
        const uint32_t side = ostral::FakeEvadeIndex(draw, true);
        EXPECT_TRUE(side == 2 || side == 3) << draw;
    }
}

// The ring hands out slots in turn and counts how many are still busy. Callers must ask CanStart
// before Take, as the loop does, because a full ring has no free slot to give.
TEST(HeroOstralRules, SeventhCloneWaitsForADoneReport) {
    ostral::CloneRing ring{6, 0, 0};
    std::vector<uint32_t> slots;
    // Seven tries on a ring of six: the first six take slots 0 to 5, and the seventh finds six
    // clones active and takes nothing.
    for (int i = 0; i < 7; ++i) {
        if (ring.CanStart()) slots.push_back(ring.Take());
    }
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(ring.CanStart());
    // Done names no slot, it just lowers the active count from 6 to 5. The next Take therefore
    // follows the turn order, after 5 comes 0, whichever clone has really finished.
    ring.Done();
    ASSERT_TRUE(ring.CanStart());
    EXPECT_EQ(ring.Take(), 0u) << "the ring turns over";
    // A ring without slots must refuse to start, since wrapping the next slot by a size of 0 would
    // divide by zero. An extra Done must leave the count at 0: an unsigned count that went below
    // it would become huge and block the ring for good.
    ostral::CloneRing empty{0, 0, 0};
    EXPECT_FALSE(empty.CanStart());
    empty.Done();
    EXPECT_EQ(empty.uiActive, 0u);
}

// Builds a parameter block of 120 bytes. The count is written as given and not taken from the
// records, so a test can claim more records than the block holds. The record copies are not
// checked: 4 + offset + 16 * records.size() must stay within 120.
std::vector<uint8_t> TrailBlock(const std::vector<std::vector<uint8_t>>& records, uint16_t count, uint16_t offset = 8) {
    // Size word, array reference at 4 (offset from itself), default record at 40, records at 4 + offset.
    std::vector<uint8_t> b(120, 0);
    const uint32_t size = uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    std::memcpy(b.data() + 4, &offset, 2);
    std::memcpy(b.data() + 6, &count, 2);
    // The offset counts from its own place at 4, not from the start of the block. With an offset
    // of 28 the records land at 32, 48 and 64 and end at 80, which leaves 84 free for a default
    // record.
    for (size_t i = 0; i < records.size(); ++i) std::memcpy(b.data() + 4 + offset + 16 * i, records[i].data(), 16);
    return b;
}

// A record takes 16 bytes: the bit at 0, the interval at 4, the lifetime at 8 and the refresh flag
// at 12, with zeros between. The bit is an index and not a mask, so 2 matches flags of 0x4.
std::vector<uint8_t> TrailRecord(uint8_t bit, float interval, float lifetime, bool refresh) {
    std::vector<uint8_t> r(16, 0);
    r[0] = bit;
    std::memcpy(r.data() + 4, &interval, 4);
    std::memcpy(r.data() + 8, &lifetime, 4);
    r[12] = refresh ? 1 : 0;
    return r;
}

TEST(HeroOstralRules, TrailTimingFirstMatchingRecordElseDefault) {
    // The order of the records matters to the cases below. Index 40 comes first so that the search
    // has to step over it, and bit 2 stands before bit 1 so that list order and bit order give
    // different winners.
    std::vector<uint8_t> b = TrailBlock({TrailRecord(40, 0.5f, 2.0f, false), TrailRecord(2, 0.1f, 0.3f, true),
                                         TrailRecord(1, 0.2f, 0.4f, false)},
                                        3, 28);  // records at 32..80; default at 84
    const std::vector<uint8_t> def = TrailRecord(0, 0.15f, 0.6f, false);
    std::memcpy(b.data() + 84, def.data(), 16);
    struct Case {
        const char* name;
        uint32_t flags;
        float interval, lifetime;
        bool refresh;
    };
    // Flags of 0x6 match the second and the third record, and the second wins with 0.1. Flags of
    // 0xFFFFFFFF still pass over index 40, because a 32-bit word has no such bit and shifting by
    // 40 would be undefined, so again 0.1 comes from the second record.
    const Case cases[] = {
        {"bit 2 set", 0x4, 0.1f, 0.3f, true},
        {"bits 1 and 2: the first listed wins", 0x6, 0.1f, 0.3f, true},
        {"bit 1", 0x2, 0.2f, 0.4f, false},
        {"nothing matches: the default", 0x1, 0.15f, 0.6f, false},
        {"bit index 40 never matches", 0xFFFFFFFFu, 0.1f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4 and the 84 are the places of the array reference and of the default record inside
        // the block. Both are given by the caller, so the function is not tied to one block
        // layout.
        const ostral::TrailTiming t = ostral::SelectTrailTiming(b.data(), b.size(), 4, 84, c.flags);
        EXPECT_FLOAT_EQ(t.fInterval, c.interval);
        EXPECT_FLOAT_EQ(t.fLifetime, c.lifetime);
        EXPECT_EQ(t.bRefresh, c.refresh);
    }
    // Records past the block's end are skipped; a short block keeps the built-in default.
    std::vector<uint8_t> outside = TrailBlock({}, 50, 100);
    EXPECT_FLOAT_EQ(ostral::SelectTrailTiming(outside.data(), outside.size(), 4, 84, 0xFFFFFFFFu).fInterval, 0.0f + 0.15f);
    // The block's own size word says 120, but the size passed in is 6, which ends in the middle of
    // the array reference. With the full size 0x4 would find the second record and its 0.3, so 0.6
    // shows that the passed size limits the reading. A null block with size 0 takes the same way
    // out.
    EXPECT_FLOAT_EQ(ostral::SelectTrailTiming(b.data(), 6, 4, 84, 0x4).fLifetime, 0.6f);
    EXPECT_FLOAT_EQ(ostral::SelectTrailTiming(nullptr, 0, 4, 84, 0x4).fLifetime, 0.6f);
}

TEST(HeroOstralRules, FadeRateCombatTablesAndDirections) {
    // The rate is the starting opacity divided by the lifetime: 0.6 over 1 s is 0.6 a second. For
    // a lifetime of 0 or NaN the rate is infinite, so the first update of any length takes the
    // opacity below zero. NaN needs care because it fails each ordered comparison, and a NaN rate
    // would never bring the fade to an end.
    EXPECT_FLOAT_EQ(ostral::TrailFadeRate(0.6f, 1.0f), 0.6f);
    EXPECT_TRUE(std::isinf(ostral::TrailFadeRate(0.6f, 0.0f))) << "no lifetime: gone at once";
    EXPECT_TRUE(std::isinf(ostral::TrailFadeRate(0.6f, std::numeric_limits<float>::quiet_NaN())));
    // The two lookups start at different indices: rewards 7, 8 and 9 belong to 0, 1 and 2, nodes
    // 22, 23 and 24 to 1, 2 and 3. Outside those ranges both answer 0, and the largest unsigned
    // index is tried on the nodes as well.
    const uint32_t rewards[] = {7, 8, 9, 0, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ostral::IterativeReward(i), rewards[i]) << i;
    const uint32_t nodes[] = {0, 22, 23, 24, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ostral::IterativeNode(i), nodes[i]) << i;
    EXPECT_EQ(ostral::IterativeNode(0xFFFFFFFFu), 0u);
    // Walking through 0 to 39 checks the classes that must not be excluded along with those that
    // must. The two lists share no class, so a pull and a counter can differ for the same enemy.
    for (uint32_t c = 0; c < 40; ++c) {
        const bool pull = c == 17 || c == 18 || c == 19 || c == 22 || c == 29;
        EXPECT_EQ(ostral::IsPullExcludedClass(c), pull) << c;
        EXPECT_EQ(ostral::IsCounterExcludedClass(c), c == 12 || c == 13 || c == 16) << c;
    }
    float d[3];
    // The direction runs from the hero to the weapon at unit length: z 5 against z 2 leaves 3,
    // which is scaled to 1. When both places are equal the length is 0 and scaling would divide by
    // it, so a fixed +Z is given instead.
    const float w[3] = {1.0f, 0.0f, 5.0f}, same[3] = {1.0f, 0.0f, 5.0f}, behind[3] = {1.0f, 0.0f, 2.0f};
    ostral::ChunkDirection(w, same, d);
    EXPECT_EQ(d[2], 1.0f) << "at the hero's place: +Z";
    ostral::ChunkDirection(w, behind, d);
    EXPECT_FLOAT_EQ(d[2], 1.0f);
    // The same fallback holds for the pull. With both points at z 2.5 and a distance of 1 there is
    // no line to follow, so the result is moved along +Z to 3.5. With the points 4 apart in x and
    // a distance of 2, x comes out as 2.
    const float t[3] = {0.0f, 0.0f, 2.5f}, on[3] = {0.0f, 0.0f, 2.5f}, far[3] = {4.0f, 0.0f, 2.5f};
    float p[3];
    ostral::PullPosition(t, on, 1.0f, p);
    EXPECT_FLOAT_EQ(p[2], 3.5f);
    ostral::PullPosition(t, far, 2.0f, p);
    EXPECT_FLOAT_EQ(p[0], 2.0f);
}

// A ground weapon's block: size, chunk list CRC at 16, effect array at 24 (to a header at 32),
// elements from 44, each two self-relative offsets to effect blocks whose word 12 is the emitter.
std::vector<uint8_t> WeaponBlock(uint32_t stride, uint16_t count, uint16_t grabRel = 40, uint16_t explodeRel = 52) {
    // Only element 0 is filled in, whatever count and stride say, so a test can describe an array
    // that does not fit the block. The valid emitter words end up at 84 + 12 = 96 and 100 + 12 =
    // 112, inside the 140 bytes.
    std::vector<uint8_t> b(140, 0);
    const uint32_t size = uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    const uint16_t arrayRel = 8;  // 24 + 8 = 32
    std::memcpy(b.data() + 24, &arrayRel, 2);
    std::memcpy(b.data() + 26, &count, 2);
    std::memcpy(b.data() + 32, &stride, 4);
    // Each of these offsets counts from its own place: 44 + 40 = 84 for the grab block and 48 + 52
    // = 100 for the explode block. Moving an element means changing its offsets too.
    std::memcpy(b.data() + 44, &grabRel, 2);     // element 0 at 44: grab block at 84
    std::memcpy(b.data() + 48, &explodeRel, 2);  // explode block at 100
    const uint32_t grab = 0xAAAA0001u, explode = 0xBBBB0002u;
    std::memcpy(b.data() + 84 + 12, &grab, 4);
    std::memcpy(b.data() + 100 + 12, &explode, 4);
    return b;
}

TEST(HeroOstralRules, GroundWeaponEffectListsAreBoundsChecked) {
    const uint32_t kNone = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        uint32_t index, which, crc;
    };
    // Each refused case breaks one thing and keeps the rest valid. The huge stride has a count of
    // 2 so that index 1 passes the count check and the distance alone is at fault: 44 + 0x7FFFFFFF
    // is far past 140. The offset of 400 points to 444, also outside. A refusal answers
    // 0xFFFFFFFF, not 0.
    const Case cases[] = {
        {"grab", WeaponBlock(8, 1), 0, 0, 0xAAAA0001u},
        {"explode", WeaponBlock(8, 1), 0, 1, 0xBBBB0002u},
        {"index beyond the count", WeaponBlock(8, 1), 1, 0, kNone},
        {"stride 0", WeaponBlock(0, 1), 0, 0, kNone},
        {"huge stride", WeaponBlock(0x7FFFFFFF, 2), 1, 0, kNone},
        {"offset outside the block", WeaponBlock(8, 1, 400), 0, 0, kNone},
        {"no third list", WeaponBlock(8, 1), 0, 2, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostral::GroundWeaponEmitterCRC(c.block.data(), c.block.size(), c.index, c.which), c.crc);
    }
    const std::vector<uint8_t> b = WeaponBlock(8, 1);
    // A size of 30 covers the array reference at 24 to 28 but not the header it leads to at 32, so
    // the check has to be repeated after following the offset.
    EXPECT_EQ(ostral::GroundWeaponEmitterCRC(b.data(), 30, 0, 0), kNone) << "a block too short for its array";
    EXPECT_EQ(ostral::GroundWeaponEmitterCRC(nullptr, 0, 0, 0), kNone);
}

// ---------------------------------------------------------------------------------------------
// In the sandbox

// Keeps each object's opacity as set, answering it back (the fake world has no materials).
void TrackOpacity(sandbox::LogicSandbox& sb, std::shared_ptr<std::map<int64_t, double>> opacity) {
    // The answers hold the map through a shared pointer, copied into both lambdas, so it lives as
    // long as either the sandbox or the test needs it. The key is the object's handle, the first
    // value of the call, and the opacity is the third.
    sb.Answer("API3dObj.SetObjectOpacity", [opacity](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        if (c.values.size() >= 3) (*opacity)[c.values[0].i] = c.values[2].f;
        return sandbox::Value::Int(0);
    });
    sb.Answer("API3dObj.GetObjectOpacity", [opacity](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        // A call without values looks nothing up and goes straight to end(). An object whose
        // opacity was never set reads as 1.0, fully opaque.
        const auto it = c.values.empty() ? opacity->end() : opacity->find(c.values[0].i);
        return sandbox::Value::Float(it != opacity->end() ? it->second : 1.0);
    });
}

// The start record as raw bytes: the lifetime at 0, the refresh flag at 4, and three zero bytes
// that fill it up to 8.
std::vector<uint8_t> TrailStart(float lifetime, uint8_t refresh) {
    std::vector<uint8_t> b(8, 0);
    std::memcpy(b.data(), &lifetime, 4);
    b[4] = refresh;
    return b;
}

// The frame of the first trace line holding `part` (0 when none).
uint32_t FrameOf(const sandbox::LogicSandbox& sb, const std::string& part) {
    // A trace line begins with F and the frame number, and stoul stops at the first character that
    // is no digit. Since 0 means that nothing was found, callers check the start frame against 0
    // before they subtract frames.
    for (const std::string& line : sb.Trace()) {
        if (line.find(part) != std::string::npos && line.size() > 1 && line[0] == 'F') return uint32_t(std::stoul(line.substr(1)));
    }
    return 0;
}

TEST(HeroOstralSandbox, TrailCloneFadesAtItsRateAndGoesBelowZero) {
    // The game code keeps its state in statics such as PlayerData and UniverseManager. Running the
    // body in a child process gives each test its own set, so nothing registered or counted here
    // reaches the next test.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-trail"};
        sandbox::LogicSandbox sb{dir.Path()};
        // Each clone keeps the opacity it sets (the fake world has no materials).
        auto opacity = std::make_shared<double>(1.0);
        sb.Answer("API3dObj.SetObjectOpacity", [opacity](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 3) *opacity = c.values[2].f;
            return sandbox::Value::Int(0);
        });
        sb.Answer("API3dObj.GetObjectOpacity",
                  [opacity](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(*opacity); });
        // Both clones write to the one opacity value. That works because the second is started
        // after the first has faded out.
        const sandbox::Obj slow = sb.Spawn("VKOEvadeTrailClone", {}, {.package = 11, .name = "TrailSlow"});
        const sandbox::Obj none = sb.Spawn("VKOEvadeTrailClone", {}, {.package = 11, .name = "TrailNone"});
        sb.Step();
        sb.BeginFrame();
        sb.Post(slow, -1, kMsg_TrailCloneStart, TrailStart(1.0f, 0));
        sb.Step();
        const uint32_t start = FrameOf(sb, "TrailSlow start lifetime 1.00");
        ASSERT_NE(start, 0u) << sb.TraceText();
        // The value is compared exactly with 0.6f widened to double, as plain 0.6 differs from it
        // in the eighth digit. It also shows that the step that delivers the start does not fade
        // yet.
        EXPECT_DOUBLE_EQ(*opacity, double(0.6f));
        for (int i = 0; i < 3; ++i) sb.Step();
        // One step is 1/30 s, so 0.6 a second is 0.02 a step and three steps lead to 0.54. The
        // tolerance of 0.021 allows for one step more or less.
        EXPECT_NEAR(*opacity, 0.6 - 0.02 * 3, 0.021) << "0.6 a second";
        // The loop is capped at 40 steps so that a clone that never ends cannot hang the test. In
        // that case off stays 0, and the unsigned off - start wraps to a huge number that fails
        // the check. The same holds for noneOff below.
        for (int i = 0; i < 40 && FrameOf(sb, "TrailSlow off") == 0; ++i) sb.Step();
        const uint32_t off = FrameOf(sb, "TrailSlow off");
        // 0.02 a frame from 0.6: below 0 on the 31st update (30 with rounding).
        EXPECT_NEAR(double(off - start), 31.0, 1.0) << sb.TraceText();
        sb.BeginFrame();
        sb.Post(none, -1, kMsg_TrailCloneStart, TrailStart(0.0f, 0));
        sb.Step();
        sb.Step();
        const uint32_t noneStart = FrameOf(sb, "TrailNone start"), noneOff = FrameOf(sb, "TrailNone off");
        ASSERT_NE(noneStart, 0u);
        EXPECT_LE(noneOff - noneStart, 1u) << "no lifetime: gone on the first update";
    });
}

TEST(HeroOstralSandbox, ShortStartRecordsAreRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-short"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj trail = sb.Spawn("VKOEvadeTrailClone", {}, {.package = 11, .name = "Trail1"});
        const sandbox::Obj clone = sb.Spawn("EvadeClone", {}, {.package = 11, .name = "Clone1"});
        const sandbox::Obj weapon = sb.Spawn("GroundWeapon", {}, {.package = 11, .name = "Weapon1"});
        sb.Step();
        sb.BeginFrame();
        // Three bytes cannot hold even the four-byte lifetime. A handler has to compare the size
        // with its record before copying, or it would read past the end of the message. The other
        // two messages test the same rule on the clone and the weapon.
        sb.Post(trail, -1, kMsg_TrailCloneStart, {0, 0, 128});
        sb.Post(clone, -1, kMsg_StartEvadeClone, std::vector<uint8_t>(27, 0));
        sb.Post(weapon, -1, kMsg_Activate, std::vector<uint8_t>(15, 0));
        sb.Step();
        // A second step gives a reaction that is put off to a later pass time to appear before the
        // trace is searched.
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "start"), 0u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "GroundWeapon Weapon1 active"), 0u) << sb.TraceText();
    });
}

TEST(HeroOstralSandbox, EvadeCloneFadesOverItsAnimationAndReportsDone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-clone"};
        sandbox::LogicSandbox sb{dir.Path()};
        auto opacity = std::make_shared<std::map<int64_t, double>>();
        TrackOpacity(sb, opacity);
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "HeroEcho"});
        const sandbox::Obj clone = sb.Spawn("EvadeClone", {}, {.package = 11, .name = "Clone2"});
        sb.Step();
        StartEvadeCloneData start;
        // The y of the target is left at its default, and the trace line expected below shows it
        // as 0.00.
        start.afTarget[0] = 3.0f, start.afTarget[2] = 4.0f;
        start.ucTargetValid = 1;
        start.hHero = sb.Handle(hero);
        std::vector<uint8_t> bytes(sizeof start);
        std::memcpy(bytes.data(), &start, sizeof start);
        sb.BeginFrame();
        // Send runs the handler inside the call and returns its result, so the start line can be
        // checked without a step. A posted message would wait for the next one.
        EXPECT_EQ(sb.Send(clone, kMsg_StartEvadeClone, bytes), 1);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "EvadeClone Clone2 start at 3.00 0.00 4.00"), 1u) << sb.TraceText();
        // No animation: 3 frames' wait, the default 0.5 s (15 frames) at the target, 3 frames'
        // wait back at the owner.
        for (int i = 0; i < 26; ++i) sb.Step();
        // The waits and the fade add up to 3 + 15 + 3 = 21 frames, and the 26 steps leave five to
        // spare. Exactly one done line means the clone does not start over in the spare frames.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "EvadeClone Clone2 done"), 1u) << sb.TraceText();
        EXPECT_GE(sandboxtest::TraceLinesWith(sb, "kMsg_EvadeCloneDone"), 1u) << sb.TraceText();
        EXPECT_DOUBLE_EQ((*opacity)[0x80000001], 0.0);
    });
}

TEST(HeroOstralSandbox, GroundWeaponExplodesOnTheNextPassWithoutGroundStillThrowsChunks) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-weapon"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj weapon = sb.Spawn("GroundWeapon", WeaponBlock(8, 1), {.package = 11, .name = "Weapon2"});
        sb.Step();
        sb.BeginFrame();
        GroundWeaponActivateData a;
        std::vector<uint8_t> bytes(sizeof a);
        std::memcpy(bytes.data(), &a, sizeof a);
        sb.Post(weapon, -1, kMsg_Activate, bytes);
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "GroundWeapon Weapon2 active"), 1u) << sb.TraceText();
        sb.BeginFrame();
        // The handler has run by the time Send returns, and the trace already holds
        // kMsg_GroundWeaponExplode. The explosion itself waits for a later pass, so the sender
        // does not see the weapon vanish during its own call.
        sb.Send(weapon, kMsg_Explode, {});
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "explode at"), 0u) << "deferred, not inside the sender's call";
        EXPECT_GE(sandboxtest::TraceLinesWith(sb, "kMsg_GroundWeaponExplode"), 1u) << sb.TraceText();
        sb.Step();
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "GroundWeapon Weapon2 explode at"), 1u) << sb.TraceText();
        // No ground under it and no hero: no effect, chunks along +Z, the weapon killed.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "StartFxEvent"), 0u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "chunks dir 0.00 0.00 1.00"), 1u) << sb.TraceText();
        // Either call shows that the chunk code got as far as looking at a model, even though no
        // effect was started.
        EXPECT_GE(sb.Calls("GLAPI3dObj.GetNbSubModel").size() + sb.Calls("GLAPI3dObj.GeometryGet").size(), 1u);
    });
}

// The hit goes through ToBytes into the wire layout instead of being copied as a struct, since
// kWireSize is the length of the message and need not be that of HitData in memory.
std::vector<uint8_t> HitBytes(uint32_t effect, int32_t damage) {
    HitData h;
    h.uiType = 0;
    h.uiEffect = effect;
    h.iDamage = damage;
    h.afOrigin[0] = 2.0f, h.afOrigin[1] = 1.0f;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    return std::vector<uint8_t>(wire, wire + sizeof wire);
}

TEST(HeroOstralSandbox, EvadeModeEvadesHitsWithAClone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral"};
        sandbox::LogicSandbox sb{dir.Path()};
        // The floor is a slab from y -1 to y 0, so its top lies at the height where the hero is
        // spawned.
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        sb.World().AddWall(floorLo, floorHi);
        sb.Spawn("EvadeClone", {}, {.package = 11, .name = "0x2B5A565A", .type = 258});
        const sandbox::Obj hero = sb.Spawn("VKOstral", {}, {.package = 11});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 1;
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        for (int i = 0; i < 3; ++i) sb.Step();
        // The hero has to register under index 1 and not under 0. The second check would catch a
        // hero that took both places.
        EXPECT_EQ(PlayerData::GetPlayerGameObj(1), sb.Handle(hero)) << "the hero of universe 1";
        EXPECT_NE(PlayerData::GetPlayerGameObj(0), sb.Handle(hero));
        sb.BeginFrame();
        sb.Send(hero, kMsg_SpecialAbilityStarted, {0, 0, 0, 0});
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "evade mode on"), 1u) << sb.TraceText();
        // Grabs are refused in the mode.
        std::vector<uint8_t> grab = {1};
        // The query's buffer is also where the answer is written. It starts at 1, so the 0 read
        // afterwards must come from the hero.
        sb.SendQuery(hero, kMsg_CanBeGrabbed, &grab);
        EXPECT_EQ(grab[0], 0);
        // The counter is a static that belongs to the whole game, so the test compares with the
        // value before the hit instead of assuming zero.
        const uint32_t before = GameManager::smuiEvadedAttackCount;
        sb.Send(hero, kMsg_HitData, HitBytes(1, 30));
        EXPECT_EQ(GameManager::smuiEvadedAttackCount, before + 1);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "health"), 0u) << sb.TraceText();
        // The pending fake evade fires within 0.1 s and brings a clone.
        for (int i = 0; i < 6; ++i) sb.Step();
        // Six steps are 0.2 s, twice the longest wait for the pending evade. The evade line shows
        // that it fired, the start line that a clone really came out with it.
        EXPECT_GE(sandboxtest::TraceLinesWith(sb, "evade type 1 dir"), 1u) << sb.TraceText();
        EXPECT_GE(sandboxtest::TraceLinesWith(sb, "start at"), 1u) << sb.TraceText();
        // A hit of the second field 15 passes to the base even in the mode.
        sb.BeginFrame();
        // The counter stays at before + 1: this hit is not counted as evaded although the mode is
        // still on. The mode is ended after this, because otherwise the hit would prove nothing
        // about it.
        sb.Send(hero, kMsg_HitData, HitBytes(15, 30));
        EXPECT_EQ(GameManager::smuiEvadedAttackCount, before + 1);
        sb.BeginFrame();
        sb.Send(hero, kMsg_SpecialAbilityChanged, {0, 0, 0, 0});
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "evade mode off"), 1u) << sb.TraceText();
    });
}

// The hero in universe 1 with ring A's template, the evade primitive found (index 3) and an
// enemy of the evaded groups beside it; the evade mode on.
struct EnemyEvadeRun {
    // The directory is declared before the sandbox that uses its path. Members are destroyed in
    // reverse order, so the sandbox is gone before the directory is.
    testsupport::TestTempDir dir{"ostral-enemy"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, enemy;
    static constexpr int64_t kPrimitive = 3;
    EnemyEvadeRun() {
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        sb.World().AddWall(floorLo, floorHi);
        // The sandbox has no such primitive, so its index is supplied here. Other CRCs are
        // declined with nullopt. The answer is set before the hero is spawned, so a lookup made at
        // the hero's start already finds it.
        sb.Answer("APIPhysic.ColPrimFindIndexFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 3 && uint32_t(c.values[2].i) == VKOstral::kEvadePrimitive) return sandbox::Value::Int(kPrimitive);
            return std::nullopt;
        });
        sb.Spawn("EvadeClone", {}, {.package = 11, .name = "0x2B5A565A", .type = 258});
        enemy = sb.Spawn("SandboxEcho", {}, {.package = 12, .name = "Enemy"});
        hero = sb.Spawn("VKOstral", {}, {.package = 11});
        sb.Step();
        // The mask sets two group bits, 0x20000 and 0x20. A plain echo object has to be given them
        // by hand to count as an enemy for the evade.
        gpAPIGameObj->AddGroupMask(sb.Handle(enemy), nullptr, 0x20020u);
        UniverseManager::smuiControlledUniverse = 1;
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        for (int i = 0; i < 3; ++i) sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_SpecialAbilityStarted, {0, 0, 0, 0});
    }
    // Delivers a contact as message 7, as if the enemy had touched the hero's evade primitive. The
    // own primitive is the index answered for kEvadePrimitive in the constructor, so the two must
    // stay the same. No step is run, so two calls in a row happen at the same game time.
    void Contact() {
        PhysicPrimCollision_MsgData c;
        c.hOther = sb.Handle(enemy);
        c.uiOwnPrimitiveId = uint32_t(kPrimitive);
        std::vector<uint8_t> bytes(sizeof c);
        std::memcpy(bytes.data(), &c, sizeof c);
        sb.BeginFrame();
        sb.Send(hero, 7, bytes);
    }
    void Run() {
        // {state, perched, stunned, control kind, 0, ground distance}: Run (5), on the ground.
        std::vector<uint8_t> set(12, 0);
        const uint32_t state = 5;
        const float ground = 0.0f;
        std::memcpy(set.data(), &state, 4);
        std::memcpy(set.data() + 8, &ground, 4);
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, set);
        // The step lets the hero act on the new state before a contact is sent.
        sb.Step();
    }
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

// Four evade lines after two contacts mean that the second added nothing: without the cooldown
// there would be eight. An idle hero does not even ask the enemy for its state flags, so the
// counter is dropped before any message goes out.
TEST(HeroOstralSandbox, IdleContactGivesNoCounterHitButFourFakeEvadesOncePerCooldown) {
    test::RunInChildProcess([] {
        EnemyEvadeRun r;
        r.Contact();
        r.Contact();  // within the cooldown: nothing more
        EXPECT_EQ(r.Lines("kMsg_HitData -> Enemy"), 0u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("kMsg_GetPlayerStateFlags -> Enemy"), 0u);
        EXPECT_EQ(r.Lines("evade type 1 dir"), 4u) << r.sb.TraceText();
        // Forced, the clones come out however short the clone cooldown, sideways to the enemy.
        EXPECT_EQ(r.Lines("dir 2 clone") + r.Lines("dir 3 clone"), 4u) << r.sb.TraceText();
    });
}

TEST(HeroOstralSandbox, RunningContactCountersAnEnemyButNotAKilledOne) {
    test::RunInChildProcess([] {
        EnemyEvadeRun r;
        r.Run();
        r.Contact();
        EXPECT_EQ(r.Lines("kMsg_GetPlayerStateFlags -> Enemy"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("kMsg_HitData -> Enemy"), 1u) << r.sb.TraceText();
        // Twelve steps are 0.4 s. Without this wait the cooldown alone would keep the counts at 1,
        // and the test would say nothing about the killed enemy.
        for (int i = 0; i < 12; ++i) r.sb.Step();  // past the 0.3 s cooldown
        gpAPIGameObj->Kill(r.sb.Handle(r.enemy), nullptr);
        r.sb.Step();
        r.Contact();
        EXPECT_EQ(r.Lines("kMsg_GetPlayerStateFlags -> Enemy"), 1u) << "a killed enemy is not asked";
        EXPECT_EQ(r.Lines("kMsg_HitData -> Enemy"), 1u);
    });
}

TEST(HeroOstralSandbox, TrailCloneWithoutTheHeroKeepsItsPose) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-pose"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj clone = sb.Spawn("VKOEvadeTrailClone", {}, {.package = 11, .name = "TrailPose"});
        sb.Step();
        // Universe 1 is left without a hero on purpose while the start record asks for refreshes.
        // Ten steps are a third of a second, past the first refresh at 0.2 s, so both the copy at
        // the start and a later one are covered.
        PlayerData::RegisterHero(kInvalidGameObjHandle, 1);
        sb.BeginFrame();
        sb.Post(clone, -1, kMsg_TrailCloneStart, TrailStart(1.0f, 1));
        for (int i = 0; i < 10; ++i) sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "TrailPose start"), 1u) << sb.TraceText();
        EXPECT_TRUE(sb.Calls("GLAPI3dObj.BoneGetLocalPos").empty()) << "no universe 1 object: nothing read";
        EXPECT_TRUE(sb.Calls("GLAPI3dObj.BoneSetLocalPos").empty());
    });
}

TEST(HeroOstralSandbox, TrailCloneFollowsThePoseEveryFifthOfASecondUntilStopped) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-refresh"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj source = sb.Spawn("SandboxEcho", {}, {.package = 11, .name = "Source"});
        const sandbox::Obj clone = sb.Spawn("VKOEvadeTrailClone", {}, {.package = 11, .name = "TrailRefresh"});
        sb.Step();
        PlayerData::RegisterHero(sb.Handle(source), 1);
        sb.BeginFrame();
        // A lifetime of 10 s fades by 0.06 a second, so the clone outlasts the two seconds of this
        // test and the copies cannot stop because it has gone.
        sb.Post(clone, -1, kMsg_TrailCloneStart, TrailStart(10.0f, 1));
        sb.Step();
        const size_t once = sb.Calls("GLAPI3dObj.BoneSetLocalPos").size();
        EXPECT_EQ(once, size_t(VKOEvadeTrailClone::kBoneCount)) << "the start copies the 23 bones";
        for (int i = 0; i < 30; ++i) sb.Step();  // 1 s: five refreshes (every 0.2 s, after it runs out)
        const size_t refreshed = sb.Calls("GLAPI3dObj.BoneSetLocalPos").size() - once;
        // A refresh copies whole sets of bones, so the quotient is a whole number. The range of
        // 4.5 plus or minus 0.6 accepts 4 or 5 refreshes, 92 or 115 calls, depending on how the
        // frame times round.
        EXPECT_NEAR(double(refreshed) / VKOEvadeTrailClone::kBoneCount, 4.5, 0.6) << sb.TraceText();
        sb.BeginFrame();
        sb.Send(clone, kMsg_TrailCloneStopRefresh, {});
        // The count is taken after the stop message, so only copies made by the following steps
        // could change it.
        const size_t stopped = sb.Calls("GLAPI3dObj.BoneSetLocalPos").size();
        for (int i = 0; i < 30; ++i) sb.Step();
        EXPECT_EQ(sb.Calls("GLAPI3dObj.BoneSetLocalPos").size(), stopped);
        PlayerData::RegisterHero(kInvalidGameObjHandle, 1);
    });
}

// The table of bone indices is static and shared by the clones. The first clone fills it, and the
// second adds no lookups. Destroying one clone drops it even though TrailB is still there, so code
// that uses the table must be ready to build it again.
TEST(HeroOstralSandbox, DestroyingATrailCloneRebuildsTheBoneTable) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-table"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj first = sb.Spawn("VKOEvadeTrailClone", {}, {.package = 11, .name = "TrailA"});
        sb.Step();
        EXPECT_TRUE(VKOEvadeTrailClone::TableBuilt());
        const size_t built = sb.Calls("GLAPI3dObj.FindBoneIndexFromCRC").size();
        sb.Spawn("VKOEvadeTrailClone", {}, {.package = 12, .name = "TrailB"});
        sb.Step();
        EXPECT_EQ(sb.Calls("GLAPI3dObj.FindBoneIndexFromCRC").size(), built) << "built once";
        ASSERT_TRUE(sb.Unload(first));
        EXPECT_FALSE(VKOEvadeTrailClone::TableBuilt());
        sb.Spawn("VKOEvadeTrailClone", {}, {.package = 13, .name = "TrailC"});
        sb.Step();
        EXPECT_TRUE(VKOEvadeTrailClone::TableBuilt());
        EXPECT_GT(sb.Calls("GLAPI3dObj.FindBoneIndexFromCRC").size(), built);
    });
}

TEST(HeroOstralSandbox, CustomMovesNeedTheirAbilitySlot) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"ostral-moves"};
        sandbox::LogicSandbox sb{dir.Path()};
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        sb.World().AddWall(floorLo, floorHi);
        const sandbox::Obj hero = sb.Spawn("VKOstral", {}, {.package = 11});
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        for (int i = 0; i < 3; ++i) sb.Step();
        // Sends the id of a custom move as four bytes and runs two steps, so that both the answer
        // and a change of state are in the trace.
        auto move = [&](uint32_t id) {
            std::vector<uint8_t> bytes(4);
            std::memcpy(bytes.data(), &id, 4);
            sb.BeginFrame();
            sb.Send(hero, kMsg_DemoGhostStrike, bytes);
            for (int i = 0; i < 2; ++i) sb.Step();
        };
        // Slot 3 not ready (its toggle time not past the minimum): nothing.
        SpecialAbilityManager::smfAbilityMinToggleTime = 1.0f;
        SpecialAbilityManager::smfAbilityLastToggleTime[3] = 0.0f;
        move(42);
        // The refused request is traced with a 0 at the end, which shows that the message arrived
        // and the slot turned it down. State 86 must not have been entered.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "custom node 42 started 0"), 1u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "-> 86"), 0u);
        // Ready (energy 0 against a cost of 0): the hold.
        SpecialAbilityManager::smfAbilityLastToggleTime[3] = 5.0f;
        // A toggle time of 5.0 is past the minimum of 1.0, and with a cost of 0 the energy cannot
        // be what holds the move back. The slot's readiness is thus the condition that changes the
        // result.
        SpecialAbilityManager::smuiMainAbilityCost[3] = 0;
        move(42);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "custom node 42 started 1"), 1u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "VKOstral state 4 -> 86"), 1u) << sb.TraceText();
    });
}

// The level begins in the universe whose level holds the script's start area: a start point in
// package 11 makes universe 1 the controlled one and places its hero; one in package 10 keeps
// universe 0 and its hero.
TEST(HeroOstralSandbox, AStartAreaInPackage11SwitchesToUniverse1First) {
    struct Case {
        const char* name;
        const char* start;
        uint32_t universe;
        const char* placed;
    };
    for (const Case& c : {Case{"package 11", "StartB", 1, "HeroB"}, Case{"package 10", "StartA", 0, "HeroA"}}) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir{"ostral-start"};
            sandbox::LogicSandbox sb{dir.Path()};
            const sandbox::Obj startA = sb.Spawn("SandboxEcho", {}, {.package = 10, .name = "StartA"});
            const sandbox::Obj startB = sb.Spawn("SandboxEcho", {}, {.package = 11, .name = "StartB"});
            const sandbox::Obj heroA = sb.Spawn("SandboxEcho", {}, {.package = 10, .name = "HeroA"});
            const sandbox::Obj heroB = sb.Spawn("SandboxEcho", {}, {.package = 11, .name = "HeroB"});
            const sandbox::Obj control = sb.Spawn("DemoLevelControl", {}, {.package = 10, .name = "LevelControl"});
            sb.Step();
            // The two places lie far apart in x, 1 against 1360, so the x of a hero is enough to
            // tell which start it was put at.
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), a(1.0f, 0.0f, 2.0f), b(1360.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(sb.Handle(startA), nullptr, &up, &front, &a);
            gpAPIGameObj->SetPos(sb.Handle(startB), nullptr, &up, &front, &b);
            PlayerData::RegisterHero(sb.Handle(heroA), 0);
            PlayerData::RegisterHero(sb.Handle(heroB), 1);
            const uint32_t named = BUCRCGenerate(c.start);
            // Whatever debug variable is asked for, the answer is the CRC of the start area's
            // name. That is how the case chooses its start, as both areas exist in both runs.
            sb.Answer("APIDebug.GetDebugVar", [named](const sandbox::Call&) -> std::optional<sandbox::Value> {
                return sandbox::Value::Int(named);
            });
            sb.BeginFrame();
            // The activation of the control's own level (package 10) begins it.
            std::vector<uint8_t> level(sizeof(LevelManager::Level), 0);
            const uint32_t package = 10;
            // The package number fills the first four bytes of the level record and the rest stays
            // zero. It is 10 in both cases, so the universe can only follow from the package of
            // the start area.
            std::memcpy(level.data(), &package, 4);
            sb.Send(control, GameMessages::kMsg_LevelActivated, level);
            EXPECT_EQ(UniverseManager::smuiControlledUniverse, c.universe) << sb.TraceText();
            const BUVector3& want = c.universe == 1 ? b : a;
            BUVector3 at(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(sb.Handle(c.universe == 1 ? heroB : heroA), nullptr, nullptr, nullptr, nullptr, &at);
            EXPECT_FLOAT_EQ(at.x, want.x) << c.placed << " at the start\n" << sb.TraceText();
            EXPECT_FLOAT_EQ(at.z, want.z);
            BUVector3 other(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(sb.Handle(c.universe == 1 ? heroA : heroB), nullptr, nullptr, nullptr, nullptr, &other);
            // The other hero is compared with the place used, not with its own: it must not have
            // been moved along.
            EXPECT_NE(other.x, want.x) << "the other universe's hero stays";
        });
    }
}

// A hypershot throws its web shot 7.5 times as fast; only with reward 3 unlocked does a web-shot
// clone (ring B) come out beside the hero.
TEST(HeroOstralSandbox, HypershotClonesNeedRewardThreeButTheSpeedDoesNot) {
    struct Case {
        const char* name;
        uint8_t rewardFlags;
        uint32_t clones;
    };
    for (const Case& c : {Case{"reward 3 locked", 0, 0}, Case{"reward 3 unlocked", 1, 1}}) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir{"ostral-hypershot"};
            sandbox::LogicSandbox sb{dir.Path()};
            const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
            sb.World().AddWall(floorLo, floorHi);
            sb.Spawn("EvadeClone", {}, {.package = 11, .name = "0x2B5A565A", .type = 258});
            const sandbox::Obj hero = sb.Spawn("VKOstral", {}, {.package = 11});
            sb.Step();
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {1});
            for (int i = 0; i < 3; ++i) sb.Step();
            // The flag is set after the hero's activation, so it has to be read when the web shot
            // is thrown and not remembered from the start.
            ChallengeManager::smRewardDesc[VKOstral::kRewardHypershotClones].ucFlags = c.rewardFlags;
            float plain = 0.0f, hyper = 0.0f;
            uint32_t before = 0, after = 0;
            sb.BeginFrame();
            // WithLogic gives direct access to the hero's object, so the throw needs no input or
            // animation. The order inside matters: the plain speed is read before the hypershot is
            // marked as pending, and the ring is counted on both sides of the throw.
            ASSERT_TRUE(sb.WithLogic<VKOstral>(hero, [&](VKOstral& o) {
                plain = o.GetWebshotAnimSpeedMultiplier();
                o.SetHypershotPending(true);
                hyper = o.GetWebshotAnimSpeedMultiplier();
                before = o.RingB().uiActive;
                o.AimAndThrowWebShot(kInvalidGameObjHandle, sb.Handle(hero), 255, BXVector3(0.0f, 1.0f, 10.0f), false);
                after = o.RingB().uiActive;
            }));
            // The speed must rise by the factor of 7.5 in both cases, while the clone count
            // follows the flag: 0 when locked, 1 when unlocked. The ring and the start message are
            // both checked, so a slot taken without a clone being told to start would fail.
            EXPECT_FLOAT_EQ(hyper, plain * 7.5f);
            EXPECT_EQ(after - before, c.clones) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_StartEvadeClone"), c.clones) << sb.TraceText();
            ChallengeManager::smRewardDesc[VKOstral::kRewardHypershotClones].ucFlags = 0;
        });
    }
}

}  // namespace
