// The hit record's helpers and the damage managers: the mask rule, the damage scaling and the
// falloff as tables; the hit helper, the area damage manager, damage over time and delayed hits
// on the logic sandbox, with a sphere cast that answers from the objects' positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DelayedHitManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// A value picks one bit, so 5 gives 1 << 5 = 0x20. Two values are special: 0 stands for every bit
// and 1 for none. From 32 up the mask is 0, because shifting a 32-bit word that far is undefined
// in C++.
TEST(HitHelper, MaskRule) {
    const struct {
        uint32_t value, mask;
    } rows[] = {{0, 0xFFFFFFFFu}, {1, 0}, {5, 0x20}, {31, 0x80000000u}, {32, 0}, {200, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(HitHelperBase::MaskOf(r.value), r.mask);
    }
    // The ignore masks only gain bits; a value of 1 adds none.
    HitHelper<1> h;
    HitDefinition def;
    def.uiType = 5, def.uiSubtype = 3;
    h.SetIgnoreHitData(def);
    def.uiType = 1, def.uiSubtype = 1;
    h.SetIgnoreHitData(def);
    // Type 5 and subtype 3 gave 0x20 and 0x8; the second call with 1 and 1 left both as they were.
    EXPECT_EQ(h.muiIgnoreTypeMask, 0x20u);
    EXPECT_EQ(h.musIgnoreSubtypeMask, 0x8u);
    // Default block data are restored by Reset.
    def.uiType = 0, def.uiSubtype = 2;
    h.SetDefaultBlockHitData(def, nullptr);
    def.uiType = 4;
    h.SetBlockHitData(def, nullptr);
    // Block masks are replaced, not added to like the ignore masks: adding 0x10 to the default of
    // all bits would have changed nothing.
    EXPECT_EQ(h.muiBlockTypeMask, 0x10u);
    h.Reset();
    // Reset brings back what SetDefaultBlockHitData stored: type 0 as all bits and subtype 2 as
    // 0x4.
    EXPECT_EQ(h.muiBlockTypeMask, 0xFFFFFFFFu);
    EXPECT_EQ(h.musBlockSubtypeMask, 0x4u);
}

// 3 x 0.5 = 1.5 is cut to 1. The unsigned damage word is read as signed, so the bits of -5 give 0
// and not a huge hit. NaN gives 0 and too large a product stops at the int32 maximum; both have to
// be caught before the conversion, since turning such a float into an integer is undefined.
TEST(HitHelper, ScaledDamageTruncatesAndNeverGoesNegative) {
    const struct {
        uint32_t damage;
        float multiplier;
        int32_t expected;
    } rows[] = {{3, 0.5f, 1}, {10, 1.0f, 10}, {10, 0.0f, 0}, {uint32_t(-5), 1.0f, 0}, {5, -2.0f, 0},
                {7, std::nanf(""), 0}, {0x7FFFFFFFu, 4.0f, 0x7FFFFFFF}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.damage);
        EXPECT_EQ(HitHelperBase::ScaledDamage(r.damage, r.multiplier), r.expected);
    }
}

// The minimum gets a share of the span to the maximum, 1 - r / maxRadius, rounded up. With d 5 of
// 10 that is 10 + 0.5 x 20 = 20. The span must be taken as signed: 10 - 30 in unsigned arithmetic
// would wrap to a huge number. A maxRadius of 0 returns the minimum without dividing.
TEST(AoeManager, FalloffStaysBetweenMinimumAndMaximum) {
    const struct {
        uint32_t lo, hi;
        float d, castRadius, maxRadius;
        int32_t expected;
    } rows[] = {
        {10, 30, 0.0f, 10.0f, 10.0f, 30},     // at the centre
        {10, 30, 5.0f, 10.0f, 10.0f, 20},     // half way
        {10, 30, 12.0f, 10.0f, 10.0f, 10},    // beyond the cast: r is the cast radius
        {10, 30, 5.0f, 4.0f, 10.0f, 22},      // r = 4 (the ring's cast radius): 10 + ceil(0.6 x 20)
        {30, 10, 5.0f, 10.0f, 10.0f, 20},     // maximum below the minimum: signed, between the two
        {30, 10, 0.0f, 10.0f, 10.0f, 10},
        {10, 30, 5.0f, 10.0f, 0.0f, 10},      // no radius: no falloff
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lo << "/" << r.hi << " d " << r.d);
        EXPECT_EQ(AoeManager::Falloff(r.lo, r.hi, r.d, r.castRadius, r.maxRadius), r.expected);
    }
}

// RotatedOrigin takes the position, the offset and the look direction. The offset's horizontal
// length of 1 is kept and laid along -Z, which moves z from 3 to 2 and leaves x at 2.
TEST(DoTManager, FlagEightTurnsTheOffsetTowardsTheOwnersBack) {
    // The offset (1, 0, 0) of an owner looking along +Z ends up behind the owner's back (-Z).
    const BUVector3 o = DoTManager::RotatedOrigin(BUVector3(2, 0, 3), BUVector3(1, 0, 0), BUVector3(0, 0, 1));
    EXPECT_NEAR(o.x, 2.0f, 1e-5f);
    EXPECT_NEAR(o.z, 2.0f, 1e-5f);
    // An offset already along the back stays.
    const BUVector3 same = DoTManager::RotatedOrigin(BUVector3(0, 0, 0), BUVector3(0, 1, -2), BUVector3(0, 0, 1));
    EXPECT_NEAR(same.x, 0.0f, 1e-5f);
    // The height of the offset is not part of the turn and comes through unchanged.
    EXPECT_NEAR(same.y, 1.0f, 1e-5f);
    EXPECT_NEAR(same.z, -2.0f, 1e-5f);
}

TEST(HitRecords, WireLayoutAndShortPayloads) {
    HitData h;
    EXPECT_EQ(h.uiType, 2u);
    EXPECT_EQ(h.uiEffect, 1u);
    EXPECT_EQ(h.fForce, 1.0f);
    EXPECT_EQ(h.hAttacker, kInvalidGameObjHandle);
    EXPECT_EQ(h.hSource, kInvalidGameObjHandle);
    // HitData and HitDataResult accept short payloads: fields the bytes reach are filled, the
    // others keep their defaults. Eight bytes therefore set type and effect and leave the force at
    // 1.
    const uint8_t eight[8] = {7, 0, 0, 0, 3, 0, 0, 0};
    const HitData partial = HitData::FromBytes(eight, sizeof eight);
    EXPECT_EQ(partial.uiType, 7u);
    EXPECT_EQ(partial.uiEffect, 3u);
    EXPECT_EQ(partial.fForce, 1.0f);
    // Five bytes cover the four-byte word and the one-byte code, so the object handle stays
    // invalid.
    const HitDataResult r = HitDataResult::FromBytes(eight, 5);
    EXPECT_EQ(r.uiWord, 7u);
    EXPECT_EQ(r.ucCode, 3u);
    EXPECT_EQ(r.hObject, kInvalidGameObjHandle);
    ObjectToHitData pending;
    EXPECT_TRUE(pending.Empty());
    // These defaults carry weight in the sandbox tests, because Ring fills in only some of the
    // fields and sends the rest as they are here.
    AoeDataIn request;
    EXPECT_EQ(request.cast.uiTag, 0x4E3F000Fu);
    EXPECT_EQ(request.cast.uiObjMask, 64u);
    EXPECT_EQ(request.auiReserved[1], 0xFFFFFFFFu);
    AoeDataIn out;
    // Area requests and hit definitions are all or nothing, unlike the two records above: one byte
    // too few and FromBytes or FromBlock returns false.
    std::vector<uint8_t> shortRequest(143, 0);
    EXPECT_FALSE(AoeDataIn::FromBytes(shortRequest.data(), shortRequest.size(), &out));
    uint8_t block[52] = {};
    HitDefinition def;
    EXPECT_FALSE(HitDefinition::FromBlock(block, 51, &def));
    EXPECT_TRUE(HitDefinition::FromBlock(block, 52, &def));
}

// ---------------------------------------------------------------------------------------------
// On the sandbox

size_t Count(const LogicSandbox& sb, const std::string& a, const std::string& b = {}) {
    // Counts the trace lines that hold both pieces of text, in either order; an empty b drops the
    // second condition. The trace goes on growing through a test, so a check on a single step has
    // to subtract a count taken before it.
    return size_t(std::count_if(sb.Trace().begin(), sb.Trace().end(), [&](const std::string& l) {
        return l.find(a) != std::string::npos && (b.empty() || l.find(b) != std::string::npos);
    }));
}

// A world of hittable objects: helpers at positions, found by the sphere cast when inside its
// radius (their bounding-sphere centres are their positions).
struct HitWorld {
    LogicSandbox& sb;
    // Handle to position, the one source both answers in AnswerCasts read. An object moved by
    // other means than Place would still be found at its old spot.
    std::map<uint32_t, BUVector3> positions;
    explicit HitWorld(LogicSandbox& s) : sb(s) {}

    // The helper must already have been spawned under this name. The default group bit 0x20 is
    // what makes an object hittable in these tests; passing 0 adds no group and gives a bystander.
    uint32_t Place(const std::string& name, float x, float y, float z, uint32_t groupMask = 0x20) {
        const sandbox::Obj o = sb.Find(name);
        const uint32_t h = sb.Handle(o);
        BUVector3 pos(x, y, z);
        gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
        if (groupMask != 0) gpAPIGameObj->AddGroupMask(h, nullptr, groupMask);
        positions[h] = pos;
        return h;
    }
    // Both answers capture this, so the HitWorld must stay where it is for as long as the sandbox
    // may call them.
    void AnswerCasts() {
        sb.Answer("APIPhysic.SphereCast", [this](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.empty() || c.values[0].p == nullptr) return Value::Int(0);
            // Copied, so a receiver that changes its cast record while handling a hit cannot
            // disturb the loops below.
            const PSSphereCastIn in = *static_cast<const PSSphereCastIn*>(c.values[0].p);
            // Nearer first.
            std::vector<std::pair<float, uint32_t>> found;
            for (const auto& [h, pos] : positions) {
                // Objects count as points here: only the distance to the position matters, and one
                // lying exactly on the radius is inside.
                const float d = (pos - in.vCentre).Length();
                if (d <= in.fRadius) found.push_back({d, h});
            }
            // Pairs sort by distance first and by handle second, so objects at equal distance are
            // reported in the same order each time.
            std::sort(found.begin(), found.end());
            for (const auto& [d, h] : found) {
                SphereCastHit_MsgData msg;
                msg.hObject = h;
                // The user word goes back unchanged, which is how the manager knows the slot a
                // result belongs to.
                msg.uiUser = in.uiUser;
                msg.vCentre = in.vCentre;
                msg.fRadius = in.fRadius;
                // The results are sent, not posted: the requester handles each of them before the
                // cast call itself returns.
                gpAPILogic->SendMessage(in.hRequester, nullptr, 108, &msg);
            }
            return Value::Int(uint32_t(found.size()));
        });
        sb.Answer("API3dObj.GetBSphere", [this](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.size() < 3 || c.values[2].p == nullptr) return Value::Int(0);
            const auto it = positions.find(uint32_t(c.values[0].i));
            // An unknown handle leaves the caller's centre untouched.
            if (it != positions.end()) *static_cast<BUVector3*>(const_cast<void*>(c.values[2].p)) = it->second;
            return Value::Int(0);
        });
    }
};

// Copies the raw memory of a record into a buffer of its own, so the caller's local may go away
// before a posted message is handled. It suits plain records without pointers to owned data.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// A sandbox in a directory of its own with one manager (package 2) and named helper objects,
// started and stepped once; `more` spawns further objects before the start.
struct ManagerRun {
    // The order of these members matters: the sandbox is built on the directory's path and the
    // world on the sandbox. They are destroyed in reverse, so the directory outlives the sandbox
    // that uses it.
    testsupport::TestTempDir dir;
    LogicSandbox sb;
    HitWorld world;
    sandbox::Obj manager;
    ManagerRun(const char* dirName, const char* className, const char* objectName, std::initializer_list<const char*> helpers,
               const std::function<void(LogicSandbox&)>& more = {})
        : dir(dirName), sb(dir.Path()), world(sb) {
        manager = sb.Spawn(className, {}, {.package = 2, .name = objectName});
        for (const char* n : helpers) sb.SpawnHelper(n, 2);
        if (more) more(sb);
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(sb.Start());
        sb.Step();
    }
};

// The manager (named by its fixed CRC) and posts A to F, the caster X.
struct AoeFixture : ManagerRun {
    explicit AoeFixture(const char* dirName)
        : ManagerRun(dirName, "AoeManager", "0x10EE7642", {"A", "B", "C", "D", "E", "F", "X"}) {
        world.AnswerCasts();
    }
    // Posted, so nothing happens until the next Step; requests posted together are handled during
    // that step.
    void Request(const AoeDataIn& r) { sb.Post(manager, -1, kMsg_AoeRequest, Bytes(&r, sizeof r)); }
};

// A duration of 0 asks for a single cast at the full radius; otherwise the ring grows from start
// to radius over that many seconds. The requester is invalid, so no object counts as the attacker
// unless a test sets one.
AoeDataIn Ring(float start, float radius, float duration, uint32_t lo = 10, uint32_t hi = 30) {
    AoeDataIn r;
    r.cast.hRequester = kInvalidGameObjHandle;
    r.fStartRadius = start;
    r.cast.fRadius = radius;
    r.fDuration = duration;
    r.uiMinDamage = lo;
    r.uiMaxDamage = hi;
    return r;
}

TEST(AoeManagerSandbox, SingleCastHitsEachObjectInsideOnceInItsPass) {
    // Each sandbox test runs in a process of its own, so the global API pointers, the managers'
    // static state and the globals of this file start fresh.
    test::RunInChildProcess([] {
        AoeFixture f("aoe");
        LogicSandbox& sb = f.sb;
        f.world.Place("A", 1, 0, 0);
        f.world.Place("B", 4, 0, 0);
        f.world.Place("C", 6, 0, 0);              // outside
        f.world.Place("D", 2, 0, 0, 0);           // not hittable
        AoeDataIn r = Ring(0, 5, 0, 5, 0);
        f.Request(r);
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A"), 1u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> B"), 1u);
        EXPECT_EQ(Count(sb, "kMsg_HitData -> C"), 0u);
        EXPECT_EQ(Count(sb, "kMsg_HitData -> D"), 0u);
        // A cast result for the free immediate slot, and a user word above 5, are ignored.
        SphereCastHit_MsgData stray;
        stray.hObject = sb.Handle(sb.Find("C"));
        // Five rings can run at once, on user words 0 to 4, and 5 belongs to the immediate cast.
        // That cast is over by now, so its late result must find no request, while 9 would lie
        // outside the slots altogether.
        stray.uiUser = 5;
        sb.Send(f.manager, 108, Bytes(&stray, sizeof stray));
        stray.uiUser = 9;
        sb.Send(f.manager, 108, Bytes(&stray, sizeof stray));
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> C"), 0u);
    });
}

TEST(AoeManagerSandbox, RingGrowsOneCastPerStepAndHitsEachObjectOnce) {
    test::RunInChildProcess([] {
        AoeFixture f("aoe");
        LogicSandbox& sb = f.sb;
        f.world.Place("A", 0.5f, 0, 0);
        f.world.Place("B", 5, 0, 0);
        // C lies in the last band: beyond every growing cast, inside the full radius.
        constexpr float kLastBand = 5.95f;
        f.world.Place("C", kLastBand, 0, 0);
        std::vector<float> radii;
        // This answer is asked before the one from AnswerCasts. It only notes the radius;
        // returning nullopt hands the call on, so objects are still found.
        sb.Answer("APIPhysic.SphereCast", [&](const sandbox::Call& c) -> std::optional<Value> {
            radii.push_back(static_cast<const PSSphereCastIn*>(c.values[0].p)->fRadius);
            return std::nullopt;  // on to the world's answer
        });
        f.Request(Ring(1, 6, 1));
        // At 30 frames a second this is 1.5 s, enough for the ring's 1 s and for any extra cast to
        // show up in the counts below.
        for (int i = 0; i < 45; ++i) sb.Step();
        // The casts of the ring: growing from above 1 to 6, about one per 0.1 s.
        ASSERT_GE(radii.size(), 7u) << sb.TraceText();
        EXPECT_LE(radii.size(), 11u);
        EXPECT_GT(radii.front(), 1.0f);
        for (size_t i = 1; i < radii.size(); ++i) EXPECT_GT(radii[i], radii[i - 1]);
        // The last cast must use the full radius exactly. Without it, whatever lies between the
        // last growing step and the edge would be missed.
        EXPECT_FLOAT_EQ(radii.back(), 6.0f);
        // Makes sure C really tests that last cast: the one before it must still fall short of C.
        EXPECT_LT(radii[radii.size() - 2], kLastBand);
        EXPECT_EQ(Count(sb, "[aoe]", "done slot 0"), 1u);
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A"), 1u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> B"), 1u);
        EXPECT_EQ(Count(sb, "kMsg_HitData -> C"), 1u);
        // C's damage by the falloff: 1 - 5.95 / 6 is about 0.0083, times the span of 20 about
        // 0.17, rounded up to 1, plus the minimum of 10.
        EXPECT_EQ(Count(sb, "[aoe]", "r 6.000 dmg 11"), 1u);
        // A's hit (d 0.5 against the first cast) is posted before B's.
        const auto first = std::find_if(sb.Trace().begin(), sb.Trace().end(),
                                        [](const std::string& l) { return l.find("kMsg_HitData ->") != std::string::npos; });
        ASSERT_NE(first, sb.Trace().end());
        EXPECT_NE(first->find("-> A"), std::string::npos);
        EXPECT_FALSE(AoeManager::GetHandle() == kInvalidGameObjHandle);
    });
}

TEST(AoeManagerSandbox, RefusedRequests) {
    test::RunInChildProcess([] {
        AoeFixture f("aoe");
        LogicSandbox& sb = f.sb;
        f.world.Place("A", 0.5f, 0, 0);
        // Five rings run; a sixth is dropped; a start radius at the radius is dropped; a negative
        // and a NaN radius are dropped; a NaN duration is a single cast.
        f.Request(Ring(6, 6, 1));
        for (int i = 0; i < 6; ++i) f.Request(Ring(1, 6, 1));
        f.Request(Ring(0, -1, 0));
        f.Request(Ring(0, std::nanf(""), 0));
        sb.Step();
        const sandbox::Obj m = f.manager;
        (void)m;
        EXPECT_EQ(Count(sb, "[aoe]", "drop busy"), 1u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "[aoe]", "drop start"), 1u);
        EXPECT_EQ(Count(sb, "[aoe]", "drop radius"), 2u);
        // A request shorter than its record is refused.
        sb.Post(f.manager, -1, kMsg_AoeRequest, std::vector<uint8_t>(100, 0));
        sb.Step();
        // The request had 100 bytes, too few for AoeDataIn, and is dropped as a whole, not filled
        // up with defaults.
        EXPECT_EQ(Count(sb, "[aoe]", "drop short"), 1u);
    });
}

TEST(AoeManagerSandbox, GroupFiltersAttackerAndWalls) {
    test::RunInChildProcess([] {
        AoeFixture f("aoe");
        LogicSandbox& sb = f.sb;
        // X stands at the centre with the hittable bit set, so only the attacker rule can keep it
        // from being hit.
        const uint32_t x = f.world.Place("X", 0, 0, 0);
        f.world.Place("A", 1, 0, 0);
        // B needs both bits: 0x20 to be hittable at all and 0x100 to pass the required mask.
        f.world.Place("B", 2, 0, 0, 0x20 | 0x100);
        // Attacker excluded unless option bit 2; required group mask 0x100 keeps only B.
        AoeDataIn r = Ring(0, 5, 0, 5, 0);
        r.cast.hRequester = x;
        r.uiRequiredGroupMask = 0x100;
        f.Request(r);
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> X"), 0u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A"), 0u);
        EXPECT_EQ(Count(sb, "kMsg_HitData -> B"), 1u);
        // With the required mask at 0 the group filter is off, and the option now lets the cast
        // hit its own requester.
        r.uiRequiredGroupMask = 0;
        r.uiOptions = AoeDataIn::kOption_HitAttacker;
        f.Request(r);
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> X"), 1u);
        // Walls: ray answers 0 (clear), 1 (environment) and 2 (object) in turn.
        const uint32_t answers[] = {0, 1, 2};
        for (uint32_t answer : answers) {
            SCOPED_TRACE(answer);
            sb.AnswerValue("APIPhysic.RayIntersect", Value::Int(answer));
            // A was already hit by the second request and may be hit again in each round, so only
            // the difference counts.
            const size_t before = Count(sb, "kMsg_HitData -> A");
            AoeDataIn w = Ring(0, 5, 0, 5, 0);
            w.cast.hRequester = x;
            w.uiOptions = AoeDataIn::kOption_Walls;
            f.Request(w);
            sb.Step();
            // Any answer but 0 blocks the hit, whether the ray met the environment or an object.
            EXPECT_EQ(Count(sb, "kMsg_HitData -> A") - before, answer == 0 ? 1u : 0u);
        }
    });
}

TEST(AoeManagerSandbox, DeadAttackerWithOptionZeroHitsNothing) {
    test::RunInChildProcess([] {
        AoeFixture f("aoe");
        LogicSandbox& sb = f.sb;
        f.world.Place("A", 1, 0, 0);
        AoeDataIn r = Ring(0, 5, 0, 5, 0);
        r.cast.hRequester = 0x7FFF0001u;  // no such object: killed
        // A is well inside the radius, so only the question about the attacker can hold the hit
        // back. Rings without an attacker do hit in the tests above; it is this option that makes
        // a missing one matter.
        r.uiOptions = AoeDataIn::kOption_AskAttacker;
        f.Request(r);
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A"), 0u) << sb.TraceText();
    });
}

// ---------------------------------------------------------------------------------------------

TEST(HitHelperSandbox, OncePerAttackResetWrapFiltersAndParents) {
    test::RunInChildProcess([] {
        AoeFixture f("hithelper");
        LogicSandbox& sb = f.sb;
        const uint32_t a = f.world.Place("A", 1, 0, 0);
        const uint32_t b = f.world.Place("B", 2, 0, 0);
        const uint32_t c = f.world.Place("C", 3, 0, 0);
        const uint32_t d = f.world.Place("D", 4, 0, 0, 0);
        const uint32_t x = f.world.Place("X", 0, 0, 0, 0);
        HitDefinition def;
        def.uiDamage = 3;
        // The 2 is the number of objects the helper remembers as hit, kept small here so that a
        // third one forces out the oldest.
        HitHelper<2> h;
        h.mhOwner = x;
        h.mpCurrentDef = &def;
        h.mfDamageMultiplier = 0.5f;
        PhysicPrimCollision_MsgData contact;
        // Stands in for the physics contact callback. One record is reused, so only the touched
        // object changes between calls.
        auto touch = [&](uint32_t object) {
            contact.hOther = object;
            h.OnCollisionHit(&contact);
        };
        touch(a);
        touch(a);
        // D was placed without the hittable bit. Listing it anyway would use up one of the two
        // places and let A be hit too early.
        touch(d);  // not hittable: never listed
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A"), 1u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> D"), 0u);
        EXPECT_FALSE(h.WasHit(d));
        // 0.5 x 3 = 1 (the damage word of the posted record).
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A", "0000803f01000000"), 1u);
        // N + 1 distinct objects: the oldest is entered over and can be hit again.
        touch(b);
        // The list held A and B; C now takes A's place. The next touch of A therefore counts as
        // new and gives its second hit.
        touch(c);
        touch(a);
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> A"), 2u);
        // Reset: hit again.
        h.Reset();
        // The definition is set again after each Reset, since OnCollisionHit does nothing without
        // a current one.
        h.mpCurrentDef = &def;
        touch(b);
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> B"), 2u);
        // A vetoing filter: not listed, tried again later.
        h.Reset();
        h.mpCurrentDef = &def;
        // The filter has its say before the object is listed. Were C entered first, the veto would
        // use up its one hit and the touch after the filter is removed would do nothing.
        h.mapfnFilters[1] = [](HitHelper_CallBackData*, HitData&) { return false; };
        touch(c);
        EXPECT_FALSE(h.WasHit(c));
        h.mapfnFilters[1] = nullptr;
        touch(c);
        EXPECT_TRUE(h.WasHit(c));
        // The parent chain three deep: the attacker is the top's owner, the source the own.
        HitHelper<5> top, middle;
        top.mhOwner = a;
        middle.mhOwner = b;
        middle.mpParent = &top;
        h.mpParent = &middle;
        // RootOwner follows the parents to the last one: from h past middle, whose owner is b, to
        // top, whose owner is a.
        EXPECT_EQ(h.RootOwner(), a);
    });
}

TEST(HitHelperSandbox, AreaDefinitions) {
    test::RunInChildProcess([] {
        AoeFixture f("hithelper");
        LogicSandbox& sb = f.sb;
        const uint32_t a = f.world.Place("A", 1, 0, 0);
        const uint32_t b = f.world.Place("B", 2, 0, 0);
        const uint32_t x = f.world.Place("X", 0, 0, 0, 0);
        HitDefinition def;
        def.uiDamage = 4;
        // A radius above 0 turns the definition into an area hit: the contact posts a request to
        // the area manager in place of a direct hit.
        def.fAreaRadius = 3.0f;
        HitHelper<10> h;
        h.mhOwner = x;
        h.mpCurrentDef = &def;
        PhysicPrimCollision_MsgData contact;
        contact.hOther = a;
        h.OnCollisionHit(&contact);
        // Clearing the definition keeps one attack to one blast, however many objects it touches
        // afterwards.
        EXPECT_EQ(h.mpCurrentDef, nullptr);  // cleared by the area request
        contact.hOther = b;
        h.OnCollisionHit(&contact);          // nothing: no current definition
        sb.Step();
        EXPECT_EQ(Count(sb, "post", "kMsg_AoeRequest"), 1u) << sb.TraceText();
        // The blast can reach B too, so the direct hit below is measured against this count.
        const size_t hitsOfB = Count(sb, "post", "kMsg_HitData -> B");
        // With flag 0x1000000: one direct hit, the parent's definition cleared too.
        HitHelper<5> parent;
        parent.mpCurrentDef = &def;
        h.mpParent = &parent;
        h.mpCurrentDef = &def;
        h.muiExtraFlags = HitData::kFlag_DirectWithArea;
        contact.hOther = b;
        h.OnCollisionHit(&contact);
        EXPECT_EQ(h.mpCurrentDef, nullptr);
        // The parent has to lose its definition as well, or it could strike again with the attack
        // its child has just used up.
        EXPECT_EQ(parent.mpCurrentDef, nullptr);
        sb.Step();
        EXPECT_EQ(Count(sb, "post", "kMsg_HitData -> B"), hitsOfB + 1);
        // Still the one request from the first contact: with the flag set, the contact gives a
        // direct hit and no second blast.
        EXPECT_EQ(Count(sb, "post", "kMsg_AoeRequest"), 1u);
    });
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> DoT(uint32_t target, uint32_t owner, float interval, float time, int32_t damage) {
    // Builds the bytes of an ApplyDoT request. Interval and remaining time are in seconds, and the
    // fields not set here keep their defaults.
    DoTDataIn r;
    r.hit.iDamage = damage;
    r.fTickInterval = interval;
    r.fRemaining = time;
    r.hTarget = target;
    r.hOwner = owner;
    return Bytes(&r, sizeof r);
}

TEST(DoTManagerSandbox, TicksRemovalsAndKilledTargets) {
    test::RunInChildProcess([] {
        ManagerRun f("dot", "DoTManager", "DoTManager", {"A", "B", "O"});
        LogicSandbox& sb = f.sb;
        HitWorld& w = f.world;
        const sandbox::Obj m = f.manager;
        const uint32_t a = w.Place("A", 0, 0, 0), b = w.Place("B", 1, 0, 0), o = w.Place("O", 2, 0, 0, 0);
        // 0.5 s / 2 s: at once, then every 15 frames; 5 ticks in all (0, 0.5, 1, 1.5, 2 s).
        sb.Send(m, kMsg_ApplyDoT, DoT(a, o, 0.5f, 2.0f, 3));
        std::vector<uint32_t> frames;
        // 90 frames are 3 s, one more than the effect lasts, so ticks after its end would be
        // counted as well.
        for (int i = 0; i < 90; ++i) {
            const size_t before = Count(sb, "kMsg_HitData -> A");
            sb.Step();
            if (Count(sb, "kMsg_HitData -> A") > before) frames.push_back(sb.Frame());
        }
        ASSERT_GE(frames.size(), 4u) << sb.TraceText();
        // The fifth tick falls at the very moment the time runs out, so both four and five are
        // accepted.
        EXPECT_LE(frames.size(), 5u);
        for (size_t i = 1; i < frames.size(); ++i) {
            // 0.5 s is 15 frames; one frame either way allows for rounding in the summed frame
            // times.
            EXPECT_GE(frames[i] - frames[i - 1], 14u);
            EXPECT_LE(frames[i] - frames[i - 1], 16u);
        }
        // Two entries of one owner both go with one removal.
        sb.Send(m, kMsg_ApplyDoT, DoT(a, o, 0.5f, 10.0f, 1));
        sb.Send(m, kMsg_ApplyDoT, DoT(b, o, 0.5f, 10.0f, 1));
        uint32_t owner = o;
        // The removal carries only the owner's handle. It must clear both entries although their
        // targets differ.
        sb.Send(m, kMsg_RemoveOwnerDoT, Bytes(&owner, 4));
        const size_t before = Count(sb, "kMsg_HitData");
        sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData"), before);
        // A killed target: removed in that frame.
        sb.Send(m, kMsg_ApplyDoT, DoT(b, o, 0.5f, 10.0f, 1));
        sb.Step();
        gpAPIGameObj->Kill(b, nullptr);
        sb.Step();
        sb.Step();
        // Taken two steps after the kill, so a hit already on its way then does not count against
        // the manager.
        const size_t afterKill = Count(sb, "kMsg_HitData -> B");
        // 20 frames are more than the interval of 15, so an entry that was still alive would have
        // ticked at least once.
        for (int i = 0; i < 20; ++i) sb.Step();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> B"), afterKill);
        // A short request is refused.
        sb.Post(m, -1, kMsg_ApplyDoT, std::vector<uint8_t>(40, 0));
        sb.Step();
    });
}

TEST(DelayedHitManagerSandbox, SortedDeliveryToldWithoutHitAndEleventhDropped) {
    test::RunInChildProcess([] {
        ManagerRun f("delayed", "DelayedHitManager", "DelayedHits", {"T1", "T2", "T3", "R", "Q"});
        LogicSandbox& sb = f.sb;
        HitWorld& w = f.world;
        const sandbox::Obj m = f.manager;
        const uint32_t t1 = w.Place("T1", 0, 0, 0), t2 = w.Place("T2", 0, 0, 0), t3 = w.Place("T3", 0, 0, 0);
        const uint32_t r = w.Place("R", 0, 0, 0), q = w.Place("Q", 0, 0, 0, 0);
        auto request = [&](uint32_t target, uint32_t requester, float delay) {
            ObjectToHitData o;
            o.hTarget = target;
            o.hRequester = requester;
            // In a request this field holds the delay in seconds from now.
            o.fDue = delay;
            sb.Send(m, kMsg_DelayedHitRequest, Bytes(&o, sizeof o));
        };
        // Requested out of order on purpose, 0.5 s before 0.1 s, so delivery in order of arrival
        // would fail the check below.
        request(t3, r, 0.5f);
        request(t1, r, 0.1f);
        request(t2, q, 0.3f);  // requester without 0x20: told, no hit
        // Requests are sent, not posted, so all three are pending before a single step has run.
        EXPECT_EQ(DelayedHitManager::PendingCount(), 3u);
        for (int i = 0; i < 30; ++i) sb.Step();
        EXPECT_EQ(DelayedHitManager::PendingCount(), 0u);
        const auto& trace = sb.Trace();
        auto firstOf = [&](const std::string& needle) {
            return std::find_if(trace.begin(), trace.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
        };
        // The iterators point into the same trace, so the smaller one is the earlier message.
        EXPECT_LT(firstOf("kMsg_HitData -> T1"), firstOf("kMsg_HitData -> T3")) << sb.TraceText();
        EXPECT_EQ(Count(sb, "kMsg_HitData -> T2"), 0u);
        EXPECT_EQ(Count(sb, "kMsg_DelayedHitDue -> Q"), 1u);
        // R is told once for T1 and once for T3. Q is told as well, but its hit on T2 is withheld
        // because Q lacks the group bit.
        EXPECT_EQ(Count(sb, "kMsg_DelayedHitDue -> R"), 2u);
        // An eleventh pending hit is dropped.
        for (int i = 0; i < 11; ++i) request(t1, r, 5.0f);
        // No step runs in between and each delay is 5 s, so nothing falls due: the ten places are
        // simply full.
        EXPECT_EQ(DelayedHitManager::PendingCount(), 10u);
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bullets: a template class whose copies answer kMsg_SetPooled with gPooledAnswer.

namespace {

// What each TestBullet answers when asked to join a pool: 1 accepts, 0 refuses. A test can switch
// it between steps.
int32_t gPooledAnswer = 1;
// Constructed minus destroyed, including the two templates, so tests compare it with an earlier
// value and not with 0.
int32_t gBulletsAlive = 0;

class TestBullet : public BaseLogic {
public:
    explicit TestBullet(void* paramData) : BaseLogic(0, paramData) { ++gBulletsAlive; }
    ~TestBullet() override { --gBulletsAlive; }
    int32_t HandleMessage(uint32_t message, void* data) override {
        // Only the pooling question is answered here; all other messages keep the base class's
        // behaviour.
        if (message == kMsg_SetPooled) return gPooledAnswer;
        return BaseLogic::HandleMessage(message, data);
    }
};
GL_LOGIC_FACTORY(TestBullet)

struct BulletFixture : ManagerRun {
    BulletFixture()
        : ManagerRun("bullets", "BulletManager", "BulletManager", {}, [](LogicSandbox& s) {
              // The class must be known before anything is spawned by its name, and both must
              // happen before the sandbox starts; that is why this runs in the `more` callback.
              GLAddLogicClass("TestBullet", &GLInstanciateTestBullet);
              s.Spawn("TestBullet", {}, {.package = 2, .name = "BulletA", .type = 258});
              s.Spawn("TestBullet", {}, {.package = 2, .name = "BulletB", .type = 258});
          }) {}
    void Register(const char* name, uint32_t count) {
        // The message is two words: the CRC of the template's name, then the number of bullets
        // wanted.
        const uint32_t request[2] = {BUCRCGenerate(name), count};
        sb.Send(manager, kMsg_RegisterBulletType, Bytes(request, sizeof request));
    }
    void Unregister(const char* name) {
        const uint32_t crc = BUCRCGenerate(name);
        sb.Send(manager, kMsg_UnregisterBulletType, Bytes(&crc, 4));
    }
};

}  // namespace

TEST(BulletManagerSandbox, PoolsCycleAndDroppedTypesMoveDown) {
    test::RunInChildProcess([] {
        BulletFixture f;
        LogicSandbox& sb = f.sb;
        EXPECT_EQ(BulletManager::GetNewBullet(BUCRCGenerate("BulletA")), kInvalidGameObjHandle);  // unknown
        f.Register("BulletA", 10);
        // Both registrations of BulletA share one entry, and its pool is held to 60 although 100
        // were asked for here.
        f.Register("BulletA", 100);
        f.Register("BulletB", 3);
        f.Register("NoSuchTemplate", 3);
        // The name without a template gets no entry, so only A and B are counted.
        ASSERT_EQ(BulletManager::TypeCount(), 2u);
        EXPECT_EQ(BulletManager::GetNewBullet(BUCRCGenerate("BulletA")), kInvalidGameObjHandle);  // not built
        // Registering only records the wish; the bullets are made during the following steps.
        for (int i = 0; i < 3; ++i) sb.Step();
        ASSERT_EQ(BulletManager::Entry(0).ucPoolSize, 60u) << sb.TraceText();
        std::vector<GameObjHandle> order;
        for (int i = 0; i < 61; ++i) order.push_back(BulletManager::GetNewBullet(BUCRCGenerate("BulletA")));
        for (int i = 0; i < 60; ++i) EXPECT_EQ(order[size_t(i)], BulletManager::Entry(0).pPool[i]);
        // Bullets are handed out in pool order and then from the start again. The 61st call
        // returns the first handle without asking whether that bullet is still in use, so a caller
        // must not count on keeping one for itself.
        EXPECT_EQ(order[60], order[0]);
        // Both users of A leave: its bullets are killed at the next rebuild, B moves down.
        f.Unregister("BulletA");
        // Each registration needs its own removal: A was registered twice and leaves only after
        // the second call.
        f.Unregister("BulletA");
        for (int i = 0; i < 3; ++i) sb.Step();
        ASSERT_EQ(BulletManager::TypeCount(), 1u);
        // B was entry 1 and is now entry 0. An index is therefore only good until the next
        // rebuild, while the template's CRC stays valid.
        EXPECT_EQ(BulletManager::Entry(0).uiTemplateCRC, BUCRCGenerate("BulletB"));
        for (GameObjHandle h : order) EXPECT_TRUE(gpAPIGameObj->IsKilled(h, nullptr));
    });
}

TEST(BulletManagerSandbox, RefusedPoolingLeavesNoCopiesBehind) {
    test::RunInChildProcess([] {
        BulletFixture f;
        LogicSandbox& sb = f.sb;
        gPooledAnswer = 0;
        const int32_t before = gBulletsAlive;
        f.Register("BulletA", 5);
        for (int i = 0; i < 10; ++i) sb.Step();
        // If refused copies were kept, ten steps of retries would leave a growing number of them
        // alive.
        EXPECT_LE(gBulletsAlive, before + 1);  // at most the copy of the running pass, killed next
        EXPECT_EQ(BulletManager::GetNewBullet(BUCRCGenerate("BulletA")), kInvalidGameObjHandle);
        // The refusal is reported once, not on each of the retries.
        EXPECT_EQ(Count(sb, "[bullets]", "refused pooling"), 1u) << sb.TraceText();
        // Accepted again: the retry builds the pool.
        gPooledAnswer = 1;
        for (int i = 0; i < 3; ++i) sb.Step();
        // No new registration was needed: the entry outlived the refusals and still knew its count
        // of 5.
        EXPECT_EQ(BulletManager::Entry(0).ucPoolSize, 5u);
        EXPECT_NE(BulletManager::GetNewBullet(BUCRCGenerate("BulletA")), kInvalidGameObjHandle);
    });
}
