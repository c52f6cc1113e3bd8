// The tentacles in the logic sandbox: the hidden query, the spike's wanted state against its
// pending one (a retract asked during the thrust, an emerge asked during the retreat), the
// slammer's counted slams with a retract asked during the second, the web hits a standing spike
// counts, and an in-loop-out tentacle without its animations. Animation handles are the animations' CRCs; the anticipation timer's
// end is sent as its timer message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SlammerTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SpikeTentacle.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxWorld.h"

namespace tentacletest {

constexpr uint32_t kThrust = 0x623352B6u, kRetract = 0xEBFE0BF9u;
constexpr uint32_t kRise = 0xF2C1A263u, kSlamA = 0x11C73759u, kSlammerRetract = 0x8603CD09u, kHiddenPose = 0x92925329u;

// The shared tuning block without its size word: anticipation 1 s, three hits to beat (or
// `hits`), a hit angle of 1.2 rad.
std::vector<uint8_t> Tuning(uint32_t hits = 3) {
    tools::ParamBlockBuilder b(64);
    b.F32(TentacleDesign::kOffAnticipation, 1.0f);
    b.U32(TentacleDesign::kOffHitsToBeat, hits);
    b.F32(TentacleDesign::kOffHitAngle, 1.2f);
    return b.Bytes();
}

struct Rig {
    sandbox::LogicSandbox sb;
    sandbox::Obj t;
    std::vector<uint32_t> plays;

    Rig(const std::string& dir, const char* cls, const std::vector<uint8_t>& block, uint32_t hits = 3) : sb(dir) {
        sb.World().SetBinary(TentacleDesign::kCRC, Tuning(hits));
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != 23) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i);
        });
        sb.Answer("APIAnimation.AnimCuePlay", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 4 && c.values[3].p != nullptr) {
                AnimCuePlayParams p;
                std::memcpy(&p, c.values[3].p, sizeof p);
                plays.push_back(p.hCueRes);
            }
            return sandbox::Value::Int(1);
        });
        t = sb.Spawn(cls, block, {.package = 2, .name = "Tent"});
    }
    bool Start() {
        if (!sb.Start()) return false;
        sb.Step();
        return true;
    }
    void Action(uint32_t action, std::vector<uint32_t> words = {}) {
        std::vector<uint32_t> record = {0, action, 0};
        record.insert(record.end(), words.begin(), words.end());
        std::vector<uint8_t> bytes(record.size() * 4);
        std::memcpy(bytes.data(), record.data(), bytes.size());
        sb.Note("action");
        sb.Send(t, kMsg_DoAction, ActionPayload(bytes));
        sb.Step();
    }
    // A kMsg_DoAction record pointing at the action bytes (kept alive by the rig).
    std::vector<uint8_t> ActionPayload(const std::vector<uint8_t>& bytes) {
        mAction = bytes;
        DoActionData d{0xFFFFFFFFu, mAction.data()};
        std::vector<uint8_t> v(sizeof d);
        std::memcpy(v.data(), &d, sizeof d);
        return v;
    }
    void Timer(uint32_t id) {
        Timer_MsgData m{0, id, 1.0f};
        std::vector<uint8_t> v(sizeof m);
        std::memcpy(v.data(), &m, sizeof m);
        sb.Send(t, 5, v);
        sb.Step();
    }
    // The end of `anim`; the follow-up the record asks for (-1 none).
    uint32_t End(uint32_t anim) {
        AnimCueEnd_MsgData m;
        m.hResource = anim;
        std::vector<uint8_t> v(sizeof m);
        std::memcpy(v.data(), &m, sizeof m);
        sb.SendQuery(t, kMsg_AnimCueEnd, &v);
        std::memcpy(&m, v.data(), sizeof m);
        sb.Step();
        return m.hReply;
    }
    uint8_t Hidden() {
        std::vector<uint8_t> v = {7};
        sb.SendQuery(t, kMsg_TentacleIsHidden, &v);
        return v[0];
    }
    bool Saw(const std::string& part) const {
        for (const std::string& l : sb.Trace()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<uint8_t> mAction;
};

std::vector<uint8_t> SpikeBlock() {
    tools::ParamBlockBuilder b(76);
    b.U32(SpikeTentacle::kOffStartHidden, 1);
    b.U32(SpikeTentacle::kOffPushOrigin, 0xFFFFFFFFu);
    return b.Bytes();
}

// The hidden query answers 1 only in Hidden (Anticipation is invisible too, but answers 0).
TEST(TentacleSandbox, HiddenOnlyInHidden) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tentaclehidden");
        Rig r(dir.Path(), "SpikeTentacle", SpikeBlock());
        ASSERT_TRUE(r.Start());
        EXPECT_EQ(r.Hidden(), 1) << r.sb.TraceText();
        r.Action(kAction_TentacleEmerge);
        EXPECT_TRUE(r.Saw("Tent state Hidden -> Anticipation")) << r.sb.TraceText();
        EXPECT_EQ(r.Hidden(), 0);
    });
}

// A retract asked during the thrust retracts when the thrust ends; an emerge asked during the
// retreat rises again when it ends.
TEST(TentacleSandbox, WantedStateAgainstThePendingOne) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tentaclewanted");
        Rig r(dir.Path(), "SpikeTentacle", SpikeBlock());
        ASSERT_TRUE(r.Start());
        r.Action(kAction_TentacleEmerge);
        r.Timer(0);
        ASSERT_TRUE(r.Saw("Tent state Anticipation -> Thrust")) << r.sb.TraceText();
        r.Action(kAction_TentacleRetract);
        EXPECT_FALSE(r.Saw("-> Retract")) << "the thrust goes on";
        r.End(kThrust);
        EXPECT_TRUE(r.Saw("Tent state Thrust -> Retract")) << r.sb.TraceText();
        r.Action(kAction_TentacleEmerge);
        r.End(kRetract);
        EXPECT_TRUE(r.Saw("Tent state Retract -> Thrust")) << r.sb.TraceText();
        EXPECT_FALSE(r.Saw("Retract -> Hidden"));
    });
}

// Three slams asked, a retract asked during the second: the second is the last, its end chains
// the retreat, whose end hides the tentacle with a closing puff.
TEST(TentacleSandbox, SlamTimesWithARetractDuringTheSecond) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tentacleslam");
        tools::ParamBlockBuilder b(36);
        Rig r(dir.Path(), "SlammerTentacle", b.Bytes());
        ASSERT_TRUE(r.Start());
        r.Action(kAction_TentacleSlamTimes, {3});
        r.Timer(0);
        ASSERT_TRUE(r.Saw("Tent state Anticipation -> Slam")) << r.sb.TraceText();
        EXPECT_EQ(r.End(kRise), kSlamA);
        EXPECT_EQ(r.End(kSlamA), kSlamA) << "the second slam";
        r.Action(kAction_TentacleRetract);
        EXPECT_EQ(r.End(kSlamA), kSlammerRetract) << "the retract ends it after the second";
        EXPECT_EQ(r.End(kSlammerRetract), 0xFFFFFFFFu);
        EXPECT_TRUE(r.Saw("Tent state Slam -> Hidden")) << r.sb.TraceText();
    });
}

// A web-target spike standing in the way turns toward the hero: its aim record, played at the
// procedural aim node, carries the first animation of each of the four aim resources at pi/4,
// the spike bone as origin and the hero as target.
TEST(TentacleSandbox, StandingWebTargetAimsAtTheHero) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tentacleaim");
        tools::ParamBlockBuilder b(76);
        b.U32(SpikeTentacle::kOffWebTarget, 1);
        b.U32(SpikeTentacle::kOffStartHidden, 1);
        b.U32(SpikeTentacle::kOffPushOrigin, 0xFFFFFFFFu);
        std::vector<AnimCueProcAutoAdd> aims;
        std::vector<uint32_t> nodes;
        Rig r(dir.Path(), "SpikeTentacle", b.Bytes());
        // Each aim resource's first animation is its handle + 1.
        r.sb.Answer("APIAnimation.AnimCueResourceGetAnims", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 3 || c.values[1].i < 1 || c.values[2].p == nullptr) return std::nullopt;
            *static_cast<ResourceHandle*>(const_cast<void*>(c.values[2].p)) = c.values[0].i + 1;
            return sandbox::Value::Int(1);
        });
        r.sb.Answer("APIAnimation.AnimCuePlay", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 4 || c.values[3].p == nullptr || c.values[2].p == nullptr) return std::nullopt;
            AnimCueParams head;
            std::memcpy(&head, c.values[3].p, sizeof head);
            if (head.uiTag != kTag_ProcAutoAdd) return std::nullopt;
            AnimCueProcAutoAdd rec;
            std::memcpy(&rec, c.values[3].p, sizeof rec);
            aims.push_back(rec);
            AnimCueGetParams sel;
            std::memcpy(&sel, c.values[2].p, sizeof sel);
            nodes.push_back(sel.uiId);
            return sandbox::Value::Int(1);
        });
        const sandbox::Obj hero = r.sb.SpawnHelper("Hero");
        ASSERT_TRUE(r.Start());
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(r.sb.Handle(hero), 0);
        r.Action(kAction_TentacleEmerge);
        r.Timer(0);
        r.End(kThrust);
        ASSERT_TRUE(r.Saw("Tent state Thrust -> BlockPath")) << r.sb.TraceText();
        ASSERT_EQ(aims.size(), 1u);
        const AnimCueProcAutoAdd& a = aims[0];
        EXPECT_EQ(nodes[0], 0x10FA13F8u);
        EXPECT_EQ(a.uiSize, 140u);
        EXPECT_EQ(a.uiFlags, 1u);
        EXPECT_EQ(a.hCueRes, 0xFFFFFFFFu) << "no resource of its own";
        const uint32_t aimCRCs[4] = {0x24CE61EEu, 0xCA3B0317u, 0x5FDD1BF0u, 0xFC2BD68Bu};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(a.aAnims[i].hAnim, aimCRCs[i] + 1) << i;
            EXPECT_FLOAT_EQ(a.aAnims[i].fMaxAngle, 0.7853982f) << i;
        }
        EXPECT_EQ(a.mTarget.hObject, r.sb.Handle(hero));
        EXPECT_EQ(a.uiOriginMode, 2u);
    });
}

// Web hits on a standing spike whose spike bone looks along +z and whose aim primitive (size 1)
// sits at (0, 1, 0): a hit counts only when it starts within sqrt(2) of the primitive and does
// not travel along the bone's at axis by more than cos(1.2).
TEST(TentacleSandbox, WebHitsCountFromTheFrontNearTheAimPrimitive) {
    struct Row {
        const char* what;
        BUVector3 origin, direction;
        bool counted;
    };
    const Row rows[] = {
        {"from the front", {0.0f, 1.0f, 0.5f}, {0.0f, 0.0f, -1.0f}, true},
        {"from the side", {0.5f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, true},
        {"from behind", {0.0f, 1.0f, -0.5f}, {0.0f, 0.0f, 1.0f}, false},
        {"slanting from behind", {-0.5f, 1.0f, -0.5f}, {0.5f, 0.0f, 0.8f}, false},
        {"just inside the reach", {1.0f, 1.0f, 0.9f}, {0.0f, 0.0f, -1.0f}, true},
        {"beyond the reach", {0.0f, 1.0f, 1.5f}, {0.0f, 0.0f, -1.0f}, false},
    };
    for (const Row& row : rows) {
        test::RunInChildProcess([&row] {
            testsupport::TestTempDir dir("tentaclewebhit");
            tools::ParamBlockBuilder b(76);
            b.U32(SpikeTentacle::kOffWebTarget, 1);
            b.U32(SpikeTentacle::kOffPushOrigin, 0xFFFFFFFFu);
            Rig r(dir.Path(), "SpikeTentacle", b.Bytes(), 10);
            auto put = [](const sandbox::Call& c, size_t i, const BUVector3& v) {
                if (c.values.size() > i && c.values[i].p != nullptr) {
                    *static_cast<BUVector3*>(const_cast<void*>(c.values[i].p)) = v;
                }
            };
            r.sb.Answer("API3dObj.BoneGetWorldPos", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                put(c, 3, BUVector3(1.0f, 0.0f, 0.0f));
                put(c, 4, BUVector3(0.0f, 1.0f, 0.0f));
                put(c, 5, BUVector3(0.0f, 0.0f, 1.0f));
                put(c, 6, BUVector3(0.0f, 2.0f, 0.0f));
                return sandbox::Value::Int(0);
            });
            r.sb.Answer("APIPhysic.ColPrimFindIndexFromCRC",
                        [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(0); });
            r.sb.Answer("APIPhysic.ColPrimGetDim", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                put(c, 3, BUVector3(1.0f, 1.0f, 1.0f));
                return sandbox::Value::Int(0);
            });
            r.sb.Answer("APIPhysic.ColPrimGetWorldPos", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                put(c, 3, BUVector3(0.0f, 1.0f, 0.0f));
                return sandbox::Value::Int(0);
            });
            const sandbox::Obj hero = r.sb.SpawnHelper("Hero");
            ASSERT_TRUE(r.Start());
            r.sb.Send(r.t, kMsg_RespawnReset);
            r.sb.Step();
            ASSERT_TRUE(r.Saw("-> BlockPath")) << r.sb.TraceText();
            HitData hit;
            hit.uiType = 13;
            hit.hAttacker = r.sb.Handle(hero);
            std::memcpy(hit.afOrigin, &row.origin, sizeof hit.afOrigin);
            std::memcpy(hit.afDirection, &row.direction, sizeof hit.afDirection);
            uint8_t wire[HitData::kWireSize];
            hit.ToBytes(wire);
            r.sb.Send(r.t, kMsg_HitData, std::vector<uint8_t>(wire, wire + sizeof wire));
            r.sb.Step();
            EXPECT_EQ(r.Saw("Tent web hit 9"), row.counted) << row.what << "\n" << r.sb.TraceText();
        });
    }
}

// An in-loop-out tentacle that was never given its animations plays nothing but its hidden pose.
TEST(TentacleSandbox, InLoopOutWithoutAnimationsPlaysNothing) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tentacleloop");
        tools::ParamBlockBuilder b(20);
        Rig r(dir.Path(), "InLoopOutTentacle", b.Bytes());
        ASSERT_TRUE(r.Start());
        r.sb.Send(r.t, kMsg_TentacleEmerge);
        r.sb.Step();
        r.Timer(0);
        ASSERT_TRUE(r.Saw("Tent state Anticipation -> Active")) << r.sb.TraceText();
        for (uint32_t anim : r.plays) EXPECT_EQ(anim, kHiddenPose);
    });
}

}  // namespace tentacletest
