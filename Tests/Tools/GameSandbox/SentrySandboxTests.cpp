// Lasers, flame throwers and the sentry stands in the logic sandbox: an unseen laser never hurts,
// skipped updates test one update in four from a random phase, the beam changes length only when
// the hero steps in or out, the turn to red lasts the time asked (its end at once for no time);
// the flame's box and start delay and its hit interval; the tracking stand's blindness, shield
// and hit points, a tracking stand called out by an action never popping in by distance, and
// its warm-up and shortest firing time running on when the hero hides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TrackingStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/FlameThrower.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Laser.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sentrytest {

using sandbox::Call;
using sandbox::Value;

constexpr uint32_t kHitCRC = 0x11AA22BBu;
constexpr uint32_t k3d = 258;

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part, uint32_t from = 0) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) == std::string::npos || uint32_t(std::atoi(l.c_str() + 1)) < from) continue;
        ++n;
    }
    return n;
}

std::vector<int> Frames(const sandbox::LogicSandbox& sb, const std::string& part) {
    std::vector<int> frames;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos && !l.empty() && l[0] == 'F') frames.push_back(std::atoi(l.c_str() + 1));
    }
    return frames;
}

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    std::vector<uint8_t> v(n);
    std::memcpy(v.data(), p, n);
    return v;
}

// A sandbox with a controlled, hittable hero standing at `heroPos`, and a hit definition of
// damage 3 (block type of hit definitions).
struct Rig {
    explicit Rig(const std::string& dir) : sb(dir) {
        tools::ParamBlockBuilder hit(12 + 40, Laser::kHitDefinitionType);
        hit.U32(12, 2);
        hit.U32(16, 1);
        hit.F32(20, 1.0f);
        hit.U32(28, 3);
        sb.World().SetBinary(kHitCRC, hit.Bytes());
    }
    // The hero is spawned after the class under test (the trace follows the first object).
    bool Start() {
        hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero", .type = k3d});
        if (!sb.Start()) return false;
        const uint32_t h = sb.Handle(hero);
        PlayerData::RegisterHero(h, 0);
        PlayerData::SetHeroAimBone(0, 255);
        UniverseManager::smuiControlledUniverse = 0;
        gpAPIGameObj->AddGroupMask(h, nullptr, HitHelperBase::kHittableGroup);
        Place(0.0f, 0.0f, 5.0f);
        return true;
    }
    void Place(float x, float y, float z) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(x, y, z);
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &at, &pos);
    }
    // A run-time copy of a weapon template (only copies run a weapon).
    uint32_t Copy(sandbox::Obj templ) { return gpAPIGameObj->Copy(sb.Handle(templ), nullptr, nullptr, 0); }
    void SendTo(uint32_t to, uint32_t message, const void* data = nullptr) {
        gpAPILogic->SendMessage(to, nullptr, message, const_cast<void*>(data));
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step();
    }
    sandbox::LogicSandbox sb;
    sandbox::Obj hero;
};

std::vector<uint8_t> LaserBlock(int32_t skip, uint32_t hitCRC) {
    tools::ParamBlockBuilder b(LaserParams::kSize);
    b.F32(BaseCannon::kOffAttackDuration, 60.0f);
    b.F32(BaseCannon::kOffWaitDuration, 0.0f);
    b.U32(LaserParams::kOffHitDefinition, hitCRC);
    b.U32(LaserParams::kOffMuzzleBone, 0xFFFFFFFFu);
    b.U32(LaserParams::kOffBeamBone, 0xFFFFFFFFu);
    b.U32(LaserParams::kOffSkipFrames, uint32_t(skip));
    b.F32(LaserParams::kOffExtraLength, 0.0f);
    b.U32(LaserParams::kOffFastUpdate, 0);
    return b.Bytes();
}

}  // namespace sentrytest

using sentrytest::Call;
using sentrytest::Value;

// A laser copy on the hero-only test, the hero standing in its beam on the updates `inBeam`
// names: seen or not, skipping 0 or 3 updates. Off screen nothing is tested and nothing hurt; skip
// 3 tests on one update in four starting at the drawn phase (Rand 5: two skipped first); the
// length changes only when the hero steps in or out.
TEST(SentrySandbox, LaserTestsSpreadAndHarmlessUnseen) {
    struct Case {
        const char* name;
        bool visible;
        int32_t skip;
        std::vector<int> tests;     // updates (from 0) on which the beam is tested
        size_t hits;                // hits posted to the hero
        size_t lengths;             // length lines (the attack start's included)
    };
    const Case cases[] = {
        {"off screen", false, 0, {}, 0, 1},
        {"every update", true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1, 3},
        {"skip 3", true, 3, {2, 6, 10}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sentrylaser");
            sentrytest::Rig rig(dir.Path());
            const sandbox::Obj laser = rig.sb.Spawn("Laser", sentrytest::LaserBlock(c.skip, sentrytest::kHitCRC),
                                                    {.name = "Beam", .type = sentrytest::k3d});
            rig.sb.AnswerValue("APIUtil.Rand", Value::Int(5));
            rig.sb.AnswerValue("API3dObj.IsVisibleInCam", Value::Int(c.visible ? 1 : 0));
            // The hero stands in the beam on updates 3 to 7 of each pass.
            int update = -1;
            std::vector<int> tested;
            rig.sb.Answer("APIPhysic.RayIntersectVsGameObject", [&](const Call& call) -> std::optional<Value> {
                tested.push_back(update);
                auto* out = const_cast<PSRayIntersectionVsGOOut*>(static_cast<const PSRayIntersectionVsGOOut*>(call.values[3].p));
                const bool in = update >= 3 && update <= 7;
                out->ucResult = in ? 2 : 0;
                out->fFraction = 0.25f;
                return Value::Int(in ? 2 : 0);
            });
            ASSERT_TRUE(rig.Start());
            const uint32_t copy = rig.Copy(laser);
            // Updated every frame whatever the distance steps say.
            gpAPILogic->SetUpdateFrequency(copy, nullptr, UpdateFrequencyParams{});
            rig.SendTo(copy, kMsg_WeaponStart);
            const uint32_t start = rig.sb.Frame();
            for (update = 0; update < 12; ++update) rig.sb.Step();
            EXPECT_EQ(tested, c.tests) << rig.sb.TraceText();
            EXPECT_EQ(sentrytest::Count(rig.sb, "hit Hero dmg 3", start), c.hits) << rig.sb.TraceText();
            EXPECT_EQ(sentrytest::Count(rig.sb, "length "), c.lengths) << rig.sb.TraceText();
        });
    }
}

// kMsg_LaserTurnRed scales set A's second animation to end in the time asked whatever its own
// duration; no time left (or less than 0.001 s) shows its end at once instead of dividing by it.
TEST(SentrySandbox, LaserTurnRedLastsTheTimeAsked) {
    struct Case {
        const char* name;
        float seconds;
        const char* expect;  // the call that makes it last
    };
    const Case cases[] = {
        {"two seconds", 2.0f, "MaterialAnimSetSpeedScale 0x"},
        {"no time left", 0.0f, "MaterialAnimSetTime"},
        {"overdue", -0.4f, "MaterialAnimSetTime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sentryred");
            sentrytest::Rig rig(dir.Path());
            // The geometry's visual block names set A (first, second, material).
            tools::ParamBlockBuilder visual(LaserVisualData::kSize, LaserVisualData::kBlockType);
            for (uint32_t off = 0x0C; off < LaserVisualData::kSize; off += 4) visual.U32(off, 0xFFFFFFFFu);
            visual.U16(LaserVisualData::kOffHitFX, 0);
            visual.U32(LaserVisualData::kOffSetA, 0xA1u);
            visual.U32(LaserVisualData::kOffSetA + 4, 0xA2u);
            visual.U32(LaserVisualData::kOffSetA + 8, 0xA3u);
            const uint32_t geometry = rig.sb.World().SetBinary(0x77777777u, visual.Bytes());
            rig.sb.AnswerValue("API3dObj.GeometryGet", Value::Int(geometry));
            rig.sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(1));
            rig.sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(4));
            rig.sb.AnswerValue("API3dObj.MaterialAnimGetDuration", Value::Float(3.0));
            const sandbox::Obj laser = rig.sb.Spawn("Laser", sentrytest::LaserBlock(0, sentrytest::kHitCRC),
                                                    {.name = "Beam", .type = sentrytest::k3d});
            ASSERT_TRUE(rig.Start());
            const uint32_t copy = rig.Copy(laser);
            float seconds = c.seconds;
            rig.SendTo(copy, kMsg_LaserTurnRed, &seconds);
            const std::vector<Call> scale = rig.sb.Calls("API3dObj.MaterialAnimSetSpeedScale");
            const std::vector<Call> time = rig.sb.Calls("API3dObj.MaterialAnimSetTime");
            if (c.seconds > 0.001f) {
                ASSERT_EQ(scale.size(), 1u) << rig.sb.TraceText();
                EXPECT_NEAR(scale[0].values[3].f, 1.5, 1e-5);
                EXPECT_TRUE(time.empty());
            } else {
                EXPECT_TRUE(scale.empty()) << rig.sb.TraceText();
                ASSERT_EQ(time.size(), 1u) << rig.sb.TraceText();
                EXPECT_NEAR(time[0].values[3].f, 3.0, 1e-5);
            }
            // A turn without a float is refused.
            const uint8_t shortPayload[2] = {1, 2};
            gpAPILogic->PostMessage(copy, nullptr, kMsg_LaserTurnRed, shortPayload, 2, EngineStates_e(0));
            rig.sb.Step();
            EXPECT_EQ(rig.sb.Calls("API3dObj.MaterialAnimPlay").size(), 1u) << rig.sb.TraceText();
        });
    }
}

// The flame hits an aim point inside its box (2 ahead, half extents 0.5 / 0.5 / 4.0): 5.9 ahead
// and 0.4 aside hits, 6.1 ahead or 0.6 aside does not; never in the first 0.3 s of an attack; and
// once answered, not again before its hit interval + 0.05 s.
TEST(SentrySandbox, FlameBoxDelayAndInterval) {
    struct Case {
        const char* name;
        float x, z;
        bool hits;
    };
    const Case cases[] = {
        {"inside, near the far end and side", 0.4f, 5.9f, true},
        {"beyond the far end", 0.0f, 6.1f, false},
        {"beside", 0.6f, 3.0f, false},
        {"behind the nozzle", 0.0f, -2.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sentryflame");
            sentrytest::Rig rig(dir.Path());
            tools::ParamBlockBuilder b(FlameThrowerParams::kSize);
            b.F32(BaseCannon::kOffAttackDuration, 60.0f);
            b.F32(BaseCannon::kOffWaitDuration, 0.0f);
            b.U32(FlameThrowerParams::kOffHitDefinition, sentrytest::kHitCRC);
            b.U32(FlameThrowerParams::kOffFlameFX, 0xFFFFFFFFu);
            b.F32(FlameThrowerParams::kOffHitInterval, 0.5f);
            const sandbox::Obj flame = rig.sb.Spawn("FlameThrower", b.Bytes(), {.name = "Beam", .type = sentrytest::k3d});
            ASSERT_TRUE(rig.Start());
            rig.Place(c.x, 0.0f, c.z);
            const uint32_t copy = rig.Copy(flame);
            rig.SendTo(copy, kMsg_WeaponStart);
            rig.sb.Step();
            const uint32_t attack = rig.sb.Frame();
            rig.Steps(12);
            const std::vector<int> hits = sentrytest::Frames(rig.sb, "hit Hero dmg 3");
            if (!c.hits) {
                EXPECT_TRUE(hits.empty()) << rig.sb.TraceText();
                return;
            }
            ASSERT_EQ(hits.size(), 1u) << rig.sb.TraceText();
            EXPECT_GE(hits[0] - int(attack), 9) << rig.sb.TraceText();
            HitDataResult taken;
            taken.ucCode = HitDataResult::kCode_Taken;
            rig.SendTo(copy, kMsg_HitResult, &taken);
            const int answered = int(rig.sb.Frame());
            rig.Steps(24);
            const std::vector<int> again = sentrytest::Frames(rig.sb, "hit Hero dmg 3");
            ASSERT_EQ(again.size(), 2u) << rig.sb.TraceText();
            EXPECT_NEAR(again[1] - answered, 17, 1) << rig.sb.TraceText();
        });
    }
}

namespace sentrytest {

// A range-activated tracking stand (no weapons), its tracking data with 5 hit points and 2.5 s
// of longest blindness, no shield after reset unless `shield`.
struct TrackingRig : Rig {
    TrackingRig(const std::string& dir, bool shield, float shortestFiring = 0.0f) : Rig(dir) {
        tools::ParamBlockBuilder standData(0x1C, TrackingStand::kStandDataType);
        standData.F32(TrackingStand::kOffWarmUpTime, 1.5f);
        standData.U32(BaseStand::kOffIdleAnim, 0xFFFFFFFFu);
        sb.World().SetBinary(0x5D5D5D5Du, standData.Bytes());
        tools::ParamBlockBuilder data(TrackingStand::kDataSize, TrackingStand::kDataType);
        for (uint32_t off = 0x0C; off < TrackingStand::kDataSize; off += 4) data.U32(off, 0xFFFFFFFFu);
        data.U32(TrackingStand::kDataHitPoints, 5);
        data.F32(TrackingStand::kDataMaxBlind, 2.5f);
        data.U32(TrackingStand::kDataStandData, 0x5D5D5D5Du);
        data.F32(TrackingStand::kDataPopRange, 12.0f);
        data.F32(TrackingStand::kDataActivationRange, 9.0f);
        data.U32(TrackingStand::kDataShieldAtReset, shield ? 1 : 0);
        for (uint32_t off : {TrackingStand::kDataTopPitchSpeed, TrackingStand::kDataTopYawSpeed, TrackingStand::kDataStartPitchSpeed,
                             TrackingStand::kDataStartYawSpeed, TrackingStand::kDataPitchAccel, TrackingStand::kDataYawAccel}) {
            data.F32(off, 0.0f);
        }
        data.F32(TrackingStand::kDataShortestFiring, shortestFiring);
        sb.World().SetBinary(0x7D7D7D7Du, data.Bytes());
        tools::ParamBlockBuilder p(TrackingStand::kParamsSize);
        for (uint32_t off = 0x14; off < TrackingStand::kParamsSize; off += 4) p.U32(off, 0xFFFFFFFFu);
        p.U32(TrackingStand::kOffTrackingData, 0x7D7D7D7Du);
        p.U32(TrackingStand::kOffActivationMode, 1);
        stand = sb.Spawn("TrackingStand", p.Bytes(), {.name = "Sentry", .type = k3d});
        // Only the blind-out animation exists (and never ends by itself): the others end at once.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.size() >= 2 && c.values[0].i == 23 && uint32_t(c.values[1].i) == 0x95A2B36Eu) return Value::Int(77);
            return std::nullopt;
        });
    }
    void Hit(uint32_t type, int32_t damage, uint32_t tag) {
        HitData h;
        h.uiType = type;
        h.iDamage = damage;
        h.uiTagValue = tag;
        h.hAttacker = sb.Handle(hero);
        h.afOrigin[2] = 1.0f;
        sb.Send(stand, kMsg_HitData, Bytes(&h, sizeof h));
    }
    sandbox::Obj stand;
};

}  // namespace sentrytest

// The tracking stand comes out when the hero is near: a web shot blinds it 1 s (2 s for a strong
// one at tag 76); a shot while the blindness ends starts it again (WebBlindIn once more); 5
// damage on 5 points leaves 0 and the next 1 explodes it; shielded, no hit hurts or blinds.
TEST(SentrySandbox, TrackingStandBlindnessShieldAndHitPoints) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sentrytrack");
        sentrytest::TrackingRig rig(dir.Path(), false);
        ASSERT_TRUE(rig.Start());
        rig.Steps(4);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry state Off -> PopOut"), 1u) << rig.sb.TraceText();
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry state PopOut -> WaitingForActivation"), 1u) << rig.sb.TraceText();
        rig.Hit(13, 0, 80);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry blind 2.00"), 1u) << rig.sb.TraceText();
        rig.Steps(3);
        rig.Hit(13, 0, 10);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry blind 2.50"), 1u) << "capped at the longest blindness\n" << rig.sb.TraceText();
        // Blind in ends at once (no animation), the loop runs 2.5 s, then blind out.
        rig.Steps(90);
        EXPECT_EQ(sentrytest::Count(rig.sb, "-> WebBlindOut"), 1u) << rig.sb.TraceText();
        rig.Hit(13, 0, 10);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry blind 1.00"), 1u) << rig.sb.TraceText();
        EXPECT_EQ(sentrytest::Count(rig.sb, "-> WebBlindIn"), 2u) << rig.sb.TraceText();
        rig.Steps(60);
        EXPECT_EQ(sentrytest::Count(rig.sb, "-> WebBlindOut"), 2u) << rig.sb.TraceText();
        rig.Hit(2, 5, 0);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry damage 5 left 0"), 1u) << rig.sb.TraceText();
        rig.Hit(2, 1, 0);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry explode"), 1u) << rig.sb.TraceText();
        rig.Steps(2);
        EXPECT_EQ(sentrytest::Count(rig.sb, "-> Dead"), 1u) << rig.sb.TraceText();
    });
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sentryshield");
        sentrytest::TrackingRig rig(dir.Path(), true);
        ASSERT_TRUE(rig.Start());
        rig.Steps(4);
        rig.Hit(2, 9, 0);
        rig.Hit(13, 0, 80);
        rig.Steps(2);
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry damage"), 0u) << rig.sb.TraceText();
        EXPECT_EQ(sentrytest::Count(rig.sb, "Sentry blind"), 0u) << rig.sb.TraceText();
        EXPECT_EQ(sentrytest::Count(rig.sb, "-> WebBlindIn"), 0u) << rig.sb.TraceText();
    });
}

// A range-activated tracking stand pops back in once the hero leaves its pop range, unless
// kAction_StandActive has called it out: then it never pops in by distance again.
TEST(SentrySandbox, TrackingStandCalledOutStaysOut) {
    for (const bool called : {false, true}) {
        SCOPED_TRACE(called ? "called out" : "by range");
        test::RunInChildProcess([called] {
            testsupport::TestTempDir dir("sentrycalled");
            sentrytest::TrackingRig rig(dir.Path(), false);
            ASSERT_TRUE(rig.Start());
            rig.Steps(4);
            ASSERT_EQ(sentrytest::Count(rig.sb, "Sentry state PopOut -> WaitingForActivation"), 1u) << rig.sb.TraceText();
            std::vector<uint8_t> record(12, 0);
            if (called) {
                const uint32_t id = kAction_StandActive;
                std::memcpy(record.data() + 4, &id, 4);
                DoActionData d{0xFFFFFFFFu, record.data()};
                rig.sb.Send(rig.stand, kMsg_DoAction, sentrytest::Bytes(&d, sizeof d));
            }
            rig.Place(0.0f, 0.0f, 30.0f);
            rig.Steps(4);
            EXPECT_EQ(sentrytest::Count(rig.sb, "-> PopIn"), called ? 0u : 1u) << rig.sb.TraceText();
        });
    }
}

// The stand warms up 1.5 s once the hero is in range and in sight (his aim bone answered 1 m
// above his feet). Hiding behind a wall during the warm-up does not cut it short: it runs to its
// end and the stand goes back to waiting. Hiding during the first 2 s of firing (the shortest
// firing time) does not stop the fire either: the hero is lost only once they are over.
TEST(SentrySandbox, TrackingStandWarmUpAndShortestFiringRunOnWhenTheHeroHides) {
    struct Case {
        const char* name;
        int hideAfterWarm;  // frames after PreActive at which the wall goes up
        bool fires;
    };
    const Case cases[] = {{"hidden during the warm-up", 10, false}, {"hidden once firing", 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sentrywarm");
            sentrytest::TrackingRig rig(dir.Path(), false, 2.0f);
            rig.sb.Answer("API3dObj.BoneGetWorldPos", [](const Call& call) -> std::optional<Value> {
                if (call.values.size() < 7 || call.values[6].p == nullptr) return std::nullopt;
                *static_cast<BUVector3*>(const_cast<void*>(call.values[6].p)) = BUVector3(0.0f, 1.0f, 5.0f);
                return Value::Int(0);
            });
            ASSERT_TRUE(rig.Start());
            PlayerData::SetHeroAimBone(0, 1);
            int warm = -1;
            for (int i = 0; i < 200 && warm < 0; ++i) {
                rig.sb.Step();
                const std::vector<int> f = sentrytest::Frames(rig.sb, "Sentry state WaitingForActivation -> PreActive");
                if (!f.empty()) warm = f[0];
            }
            ASSERT_GE(warm, 0) << rig.sb.TraceText();
            rig.Steps(c.hideAfterWarm);
            const float lo[3] = {-1.0f, 0.0f, 2.0f}, hi[3] = {1.0f, 3.0f, 2.5f};
            rig.sb.World().AddWall(lo, hi);
            rig.Steps(150);
            const std::vector<int> back = sentrytest::Frames(rig.sb, "Sentry state PreActive -> WaitingForActivation");
            const std::vector<int> active = sentrytest::Frames(rig.sb, "Sentry state PreActive -> Active");
            const std::vector<int> lost = sentrytest::Frames(rig.sb, "Sentry state Active -> LostHero");
            if (!c.fires) {
                ASSERT_EQ(back.size(), 1u) << rig.sb.TraceText();
                EXPECT_NEAR(back[0] - warm, 45, 2) << "the warm-up ran to its end";
                EXPECT_TRUE(active.empty());
                return;
            }
            ASSERT_EQ(active.size(), 1u) << rig.sb.TraceText();
            EXPECT_NEAR(active[0] - warm, 45, 2);
            ASSERT_EQ(lost.size(), 1u) << rig.sb.TraceText();
            EXPECT_GE(lost[0] - active[0], 59) << "fired on for the shortest firing time";
            EXPECT_LE(lost[0] - active[0], 60 + 16) << "lost at the next sight test after it";
        });
    }
}
