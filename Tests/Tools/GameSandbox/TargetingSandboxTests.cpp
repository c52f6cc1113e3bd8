// Targets, cooldowns and the contextual action button in the logic sandbox: the target
// manager's registration and searches called directly on plain objects, the cooldown manager
// driven by its messages, and the contextual action arbitration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/CooldownManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// Plain objects placed along +Z from the origin (the searcher at the origin looking +Z).
struct TargetWorld {
    // Spawns the objects before the start and places them after it, once the handles are used. The
    // statics are reset before the searcher and the group 0 limits are written, because a later
    // reset would wipe them. The result of the start is kept in a field since a fatal assertion
    // cannot be used in a constructor; each test asserts it first.
    explicit TargetWorld(const std::string& dir, const std::vector<BXVector3>& at) : sb(dir) {
        searcher = sb.SpawnHelper("Searcher");
        for (size_t i = 0; i < at.size(); ++i) objects.push_back(sb.SpawnHelper("T" + std::to_string(i)));
        started = sb.Start();
        for (size_t i = 0; i < at.size(); ++i) {
            const BUVector3 p = at[i];
            gpAPIGameObj->SetPos(Handle(i), nullptr, nullptr, nullptr, &p);
        }
        TargetManager::ResetStatics();
        TargetManager::GetGlobalParams().hSearcher = sb.Handle(searcher);
        TargetManagerGroupData* g = TargetManager::GetGroupParams(0);
        g->fMaxDistance = 50.0f;
        // Distance scoring without the ray check. The line of sight cases further down drop the
        // second flag to bring the rays back.
        g->uiScoringFlags = TargetManagerGroupData::kScore_Distance | TargetManagerGroupData::kScore_NoLineOfSight;
    }
    GameObjHandle Handle(size_t i) { return sb.Handle(objects[i]); }
    // Registers object i by its handle, with no offset, so the found target can be compared with
    // Handle(i). The manager keeps the module's pointer, and the module learns its index for that
    // type.
    void Register(TargetingModule* m, size_t i, uint32_t type, uint32_t priority) {
        TargetManager::RegisterPosition(m, PositionHelper(Handle(i), nullptr, Enums::kPositionOffset_World, nullptr), type,
                                        priority);
    }
    LogicSandbox sb;
    sandbox::Obj searcher;
    std::vector<sandbox::Obj> objects;
    bool started = false;
};

// Priority is compared before score. The farther object has priority 5 against 3 and wins,
// although a lower score is the better one and the nearer object would score 9.
TEST(TargetManager, PriorityWinsOverScore) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("targets");
        TargetWorld w(dir.Path(), {{0, 0, 3}, {0, 0, 8}});
        ASSERT_TRUE(w.started);
        TargetingModule a, b;
        w.Register(&a, 0, 0, 3);
        w.Register(&b, 1, 0, 5);
        FindTargetParams q;
        q.uiPriorityType = 0;
        TargetInfo* best = TargetManager::FindTargets(&q, 1);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best->mPosHelper.GetObjHandle(), w.Handle(1));
        // The distance score is the squared distance: 8 * 8 = 64.
        EXPECT_FLOAT_EQ(best->fScore, 64.0f);
        EXPECT_EQ(TargetManager::GetLastFoundTarget(0), best);
        // Pausing answers the last result without searching, even after the other gains priority.
        TargetManager::Pause(true, 0);
        // Priority 6 now beats the other's 5, but the paused search must not notice until it is
        // resumed.
        a.SetPriority(0, 6);
        EXPECT_EQ(TargetManager::FindTargets(&q, 1), best);
        TargetManager::Pause(false, 0);
        // A fresh query, so nothing the earlier search left in the first one can affect the
        // result.
        FindTargetParams again;
        again.uiPriorityType = 0;
        EXPECT_EQ(TargetManager::FindTargets(&again, 1)->mPosHelper.GetObjHandle(), w.Handle(0));
        // Types above 4 are refused; a later query of another type in one call is skipped.
        FindTargetParams bad;
        bad.uiPriorityType = 5;
        EXPECT_EQ(TargetManager::FindTargets(&bad, 1), nullptr);
        FindTargetParams two[2];
        two[0].uiPriorityType = 0;
        two[1].uiPriorityType = 1;
        TargetManager::FindTargets(two, 2);
        EXPECT_EQ(two[1].pCurrentTarget, nullptr);
    });
}

// Covers the limit of 128 entries per type, the merging of equal positions, and the refusal of a
// type or an index out of range.
TEST(TargetManager, RegistrationBoundsAndEqualPositions) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("targets");
        TargetWorld w(dir.Path(), {{0, 0, 3}});
        ASSERT_TRUE(w.started);
        for (uint32_t i = 0; i < 129; ++i) {
            PositionHelper p;
            // Each point gets its own x, because equal positions would be merged and the limit
            // never reached. These entries have no module, which registration accepts.
            p.Init(BXVector3(float(i), 0.0f, 1.0f));
            TargetManager::RegisterPosition(nullptr, p, 2, 3);
        }
        EXPECT_EQ(TargetManager::GetTargetCount(2), 128u) << "the 129th is ignored";
        TargetingModule m;
        w.Register(&m, 0, 3, 3);
        w.Register(&m, 0, 3, 3);
        EXPECT_EQ(TargetManager::GetTargetCount(3), 1u) << "an equal position is kept once";
        TargetManager::RegisterPosition(&m, PositionHelper(), 5, 3);
        // Type 5 is out of range, so the module keeps -1, its value for "not registered".
        EXPECT_EQ(m.GetIndex(5), -1);
        // A stale index is refused.
        TargetManager::Unregister(3, 7);
        EXPECT_EQ(TargetManager::GetTargetCount(3), 1u);
    });
}

// Removal fills the gap with the last entry instead of shifting the rest, so order is not kept and
// a module's index can change when another one leaves. Here entry 2 moves to 0, while entry 1
// stays where it is.
TEST(TargetManager, UnregisteringEntryZeroMovesTheLast) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("targets");
        TargetWorld w(dir.Path(), {{0, 0, 3}, {0, 0, 4}, {0, 0, 5}});
        ASSERT_TRUE(w.started);
        TargetingModule m0, m1, m2;
        w.Register(&m0, 0, 0, 3);
        w.Register(&m1, 1, 0, 3);
        w.Register(&m2, 2, 0, 3);
        ASSERT_EQ(m2.GetIndex(0), 2);
        m0.UnregisterTarget(0);
        EXPECT_EQ(m0.GetIndex(0), -1);
        EXPECT_EQ(m2.GetIndex(0), 0) << "the moved entry's module word follows it";
        EXPECT_EQ(TargetManager::GetTarget(0, 0)->mPosHelper.GetObjHandle(), w.Handle(2));
        EXPECT_EQ(TargetManager::GetTargetCount(0), 2u);
    });
}

// The squared distances are 36 ahead, 72 to the side and 16 behind. With no cone the object behind
// therefore wins, and each restriction has to exclude it before the one ahead can be chosen.
TEST(TargetManager, ConeCylinderInputAndLineOfSight) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("targets");
        // Ahead, 45 degrees to the right, behind.
        TargetWorld w(dir.Path(), {{0, 0, 6}, {6, 0, 6}, {0, 0, -4}});
        ASSERT_TRUE(w.started);
        TargetingModule m[3];
        for (size_t i = 0; i < 3; ++i) w.Register(&m[i], i, 0, 3);
        TargetManagerGroupData* g = TargetManager::GetGroupParams(0);
        struct Case {
            const char* name;
            float cone;
            uint32_t extra;
            float radius;
            int best;  // -1 none
        };
        // A cone of 0 means no cone at all, while a cylinder of radius 0 finds nothing, not even
        // the object exactly on its axis.
        const Case cases[] = {
            {"no cone: the nearest", 0.0f, 0, 0.0f, 2},
            {"a 30 degree cone: ahead only", 0.5236f, 0, 0.0f, 0},
            {"a 60 degree cone: ahead nearer than the side", 1.0472f, 0, 0.0f, 0},
            {"a cylinder of 1 m: ahead", 0.0f, TargetManagerGroupData::kScore_Cylinder, 1.0f, 0},
            {"a cylinder of 0.5 m round nothing", 0.0f, TargetManagerGroupData::kScore_Cylinder, 0.0f, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            g->fConeAngle = c.cone;
            g->fCylinderRadius = c.radius;
            FindTargetParams q;
            q.uiPriorityType = 0;
            // The query's own flags are added to the group's for this search, so the cylinder does
            // not carry over to the next row.
            q.uiExtraScoringFlags = c.extra;
            const TargetInfo* t = TargetManager::FindTargets(&q, 1);
            if (c.best < 0) {
                EXPECT_EQ(t, nullptr);
            } else {
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->mPosHelper.GetObjHandle(), w.Handle(size_t(c.best)));
            }
        }
        // The input 60 degrees off the target ahead: 500 + 0.2 x 500 on top of nothing else.
        g->fConeAngle = 0.0f;
        // Without the distance flag the score comes from the input alignment alone, which makes
        // the 600 below exact.
        g->uiScoringFlags = TargetManagerGroupData::kScore_NoLineOfSight;
        FindTargetParams q;
        q.uiPriorityType = 0;
        q.uiFlags = FindTargetParams::kFlag_InputAlignment;
        // A unit vector of about (0.866, 0, 0.5). Its cosine is 0.5 with the target ahead and
        // about 0.966 with the one to the side. The 0.2 in the sum above is 0.7 - 0.5, the part
        // missing up to the penalty limit.
        q.vInputDir = BXVector3(std::sin(1.0471976f), 0.0f, std::cos(1.0471976f));
        const TargetInfo* t = TargetManager::FindTargets(&q, 1);
        ASSERT_NE(t, nullptr);
        // The side target is 15 degrees off the input (a > 0.7: no penalty); behind is skipped.
        EXPECT_EQ(t->mPosHelper.GetObjHandle(), w.Handle(1));
        // The search leaves a score in every entry it rated, so a losing target can be read by its
        // index.
        EXPECT_NEAR(TargetManager::GetTarget(0, 0)->fScore, 600.0f, 0.01f);
        // Line of sight: the level blocks, another object blocks, the target itself is clear.
        g->uiScoringFlags = TargetManagerGroupData::kScore_Distance;
        struct Ray {
            const char* name;
            int kind;
            bool self;
            bool found;
        };
        // The second value is what the ray query returns: 0 for no hit, 1 for the level, 2 for an
        // object. Only for an object does the handle matter, and a hit on the target itself must
        // not count as blocking.
        for (const Ray r : {Ray{"clear", 0, false, true}, Ray{"the level", 1, false, false},
                            Ray{"another object", 2, false, false}, Ray{"the target", 2, true, true}}) {
            SCOPED_TRACE(r.name);
            const GameObjHandle target = w.Handle(2);
            // The answer outlives this statement, so it captures the row and the handle by value.
            w.sb.Answer("APIPhysic.RayIntersect", [r, target](const sandbox::Call& c) -> std::optional<Value> {
                auto* out = const_cast<PSRayIntersectionOut*>(static_cast<const PSRayIntersectionOut*>(c.values[1].p));
                // Any handle other than the target's will do here.
                out->hObject = r.self ? target : 0x12345u;
                return Value::Int(r.kind);
            });
            // Leaves only the object behind, which is still eligible without a cone. Otherwise
            // another target could be found and hide a blocked one. From the second row on both
            // modules are already unregistered, and the repeated call changes nothing.
            for (size_t i = 0; i < 2; ++i) m[i].UnregisterTarget(0);
            FindTargetParams ray;
            ray.uiPriorityType = 0;
            EXPECT_EQ(TargetManager::FindTargets(&ray, 1) != nullptr, r.found);
        }
    });
}

// Type 4 gets seven targets in a row along +Z, from 2 to 8 m away, and an eighth to the right at
// (4, 0, 1). There are thus more candidates than the cap of five, and one that stands out when the
// input points to +X.
TEST(TargetManager, MatchInputStrongWeakAndCapped) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("targets");
        std::vector<BXVector3> at;
        for (int i = 0; i < 7; ++i) at.push_back(BXVector3(0.0f, 0.0f, 2.0f + float(i)));
        at.push_back(BXVector3(4.0f, 0.0f, 1.0f));  // to the right, weakly along +Z
        TargetWorld w(dir.Path(), at);
        ASSERT_TRUE(w.started);
        // Sized once and never grown, because registration keeps pointers to the elements and a
        // reallocation would leave them dangling.
        std::vector<TargetingModule> m(at.size());
        for (size_t i = 0; i < at.size(); ++i) w.Register(&m[i], i, 4, 3);
        TargetInfo* results[8] = {};
        // Without input: strong by priority and nearness, at most five.
        TargetInfo* first = TargetManager::FindTargetToMatchInput(4, BXVector3(), kInvalidGameObjHandle, 100.0f, nullptr, 0,
                                                                  1, 8, results);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(results[5], nullptr) << "n is capped at 5";
        for (int i = 0; i < 5; ++i) EXPECT_NE(results[i], nullptr) << i;
        // No results array: one result.
        EXPECT_NE(TargetManager::FindTargetToMatchInput(4, BXVector3(), kInvalidGameObjHandle, 100.0f, nullptr, 0, 1, 3,
                                                        nullptr),
                  nullptr);
        // Input to the right: the right-hand target only weakly matches +X... it is the only one
        // with a > 0; the rest are at a = 0 and are weak but not ahead of it.
        TargetInfo* right[2] = {};
        // The eighth target has a cosine of 4 / sqrt(17), about 0.97, with the input; the row
        // along +Z has 0.
        const TargetInfo* r = TargetManager::FindTargetToMatchInput(4, BXVector3(1.0f, 0.0f, 0.0f), kInvalidGameObjHandle,
                                                                    100.0f, nullptr, 0, 1, 2, right);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mPosHelper.GetObjHandle(), w.Handle(7));
        // Out of range: nothing, and no placeholder leaks out.
        TargetInfo* none[2] = {};
        // The nearest target is 2 m away, so a range of 0.5 leaves no candidate, and the results
        // array must stay empty as well.
        EXPECT_EQ(TargetManager::FindTargetToMatchInput(4, BXVector3(), kInvalidGameObjHandle, 0.5f, nullptr, 0, 1, 2, none),
                  nullptr);
        EXPECT_EQ(none[0], nullptr);
        // A type out of range gives null, the same answer as a search that finds nothing.
        EXPECT_EQ(TargetManager::FindTargetToMatchInput(7, BXVector3(), kInvalidGameObjHandle, 100.0f, nullptr, 0, 1, 2, none),
                  nullptr);
    });
}

// Packs an add request into raw bytes, the form in which the sandbox sends a message payload.
std::vector<uint8_t> CdAdd(uint32_t tag, float duration, uint32_t flags = 0) {
    AddCooldownData d;
    d.uiTag = tag;
    d.fDuration = duration;
    d.uiFlags = flags;
    std::vector<uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
}

// A payload of one word. Its meaning depends on the message: removing takes a tag, completing
// takes a slot index.
std::vector<uint8_t> CdWord(uint32_t v) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

// There are four slots, kept without gaps: freeing one moves the last used slot into it. The slot
// contents are checked directly, because a percentage of 1 is the answer both for a cooldown that
// has just started and for a tag that is not there.
TEST(CooldownManager, SlotsCancelPercentAndCompletions) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("cooldowns");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj mgr = sb.Spawn("CooldownManager");
        ASSERT_TRUE(sb.Start());
        ASSERT_TRUE(sb.Step());
        // Tags 1 to 5 last 2 to 6 seconds. The first four fill slots 0 to 3 and the fifth finds no
        // room.
        for (uint32_t tag = 1; tag <= 5; ++tag) sb.Send(mgr, kMsg_AddCooldown, CdAdd(tag, 1.0f + float(tag)));
        EXPECT_EQ(CooldownManager::smCooldownData[3].uiTag, 4u);
        EXPECT_FLOAT_EQ(CooldownManager::GetCooldownPercent(5), 1.0f) << "the fifth was dropped";
        EXPECT_FLOAT_EQ(CooldownManager::GetCooldownPercent(99), 1.0f) << "an unknown tag";
        EXPECT_FLOAT_EQ(CooldownManager::GetCooldownPercent(4), 1.0f) << "tag 4 answers 1";
        EXPECT_FLOAT_EQ(CooldownManager::GetCooldownPercent(2), 1.0f) << "just started";
        // Cancelling frees room: the last slot moves into the freed one.
        sb.Send(mgr, kMsg_RemoveCooldown, CdWord(2));
        // Tag 2 was in slot 1. Tag 4 moves there from slot 3, so the tags are now 1, 4, 3 and an
        // empty slot, which tag 6 takes next.
        EXPECT_EQ(CooldownManager::smCooldownData[1].uiTag, 4u);
        EXPECT_EQ(CooldownManager::smCooldownData[3].uiTag, 0u);
        sb.Send(mgr, kMsg_AddCooldown, CdAdd(6, 0.0f));
        EXPECT_EQ(CooldownManager::smCooldownData[3].uiTag, 6u);
        EXPECT_FLOAT_EQ(CooldownManager::GetCooldownPercent(6), 0.0f) << "no duration: 0, not a division by 0";
        // Two completions for one frame (slots 0 and 3 ended) while slot 1 runs: the second
        // names a slot the first one's freeing refilled or emptied, and is ignored.
        CooldownManager::smCooldownData[0].fRemaining = 0.0f;
        CooldownManager::smCooldownData[3].fRemaining = 0.0f;
        // The slots hold tags 1, 4, 3, 6. Completing slot 0 removes tag 1 and moves tag 6 into it,
        // so the message for slot 3 finds it empty. The second message for slot 0 then removes tag
        // 6, which has also ended, and tag 3 moves in from slot 2.
        sb.Send(mgr, kMsg_CooldownCompleted, CdWord(0));
        sb.Send(mgr, kMsg_CooldownCompleted, CdWord(3));
        sb.Send(mgr, kMsg_CooldownCompleted, CdWord(0));
        EXPECT_EQ(CooldownManager::smCooldownData[0].uiTag, 3u) << "tag 3 moved into slot 0 and still runs";
        EXPECT_EQ(CooldownManager::smCooldownData[1].uiTag, 4u);
        // A completion is honoured only for a slot whose time has run out, so the cooldown that
        // moved in must still have time left.
        EXPECT_GT(CooldownManager::smCooldownData[0].fRemaining, 0.0f);
        // An index beyond the four slots must be ignored and leave the table as it was.
        sb.Send(mgr, kMsg_CooldownCompleted, CdWord(9));
        EXPECT_EQ(CooldownManager::smCooldownData[1].uiTag, 4u);
    });
}

// Follows two owners through the arbitration: object a holds type 2 and object b holds type 0. The
// lower number has priority, each type has one owner, and a playing action blocks an ordinary
// unregistration.
TEST(ContextualActionManager, LowestTypeWinsPlaysAndHandsBack) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("contextual");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj sw = sb.Spawn("SandboxEcho", {}, {}), key = sb.SpawnHelper("Key");
        ASSERT_TRUE(sb.Start());
        // Ownership is static state, so it is cleared before the first check, which expects that
        // nothing is owned.
        ContextualActionManager::ResetStatics();
        const GameObjHandle a = sb.Handle(sw), b = sb.Handle(key);
        EXPECT_FALSE(ContextualActionManager::TryDoAction()) << "nothing owned";
        EXPECT_TRUE(ContextualActionManager::RegisterAction(2, a));
        EXPECT_TRUE(ContextualActionManager::RegisterAction(0, b));
        EXPECT_FALSE(ContextualActionManager::RegisterAction(0, a)) << "one owner per type";
        EXPECT_FALSE(ContextualActionManager::RegisterAction(5, a)) << "types above 4";
        EXPECT_EQ(ContextualActionManager::GetHighestPriorityAction(), 0u);
        // Starts type 0, the lowest one owned; type 2 stays registered and waits.
        EXPECT_TRUE(ContextualActionManager::TryDoAction());
        EXPECT_TRUE(ContextualActionManager::IsPlaying(0));
        EXPECT_FALSE(ContextualActionManager::UnregisterAction(0, false, b)) << "refused while it plays";
        EXPECT_EQ(ContextualActionManager::GetOwner(0), b);
        EXPECT_FALSE(ContextualActionManager::ActionDone(0, a)) << "only the owner";
        // Finishing also gives up the ownership: type 0 is free afterwards and type 2 becomes the
        // next choice, with no separate unregistration.
        EXPECT_TRUE(ContextualActionManager::ActionDone(0, b));
        EXPECT_EQ(ContextualActionManager::GetHighestPriorityAction(), 2u);
        EXPECT_FALSE(ContextualActionManager::UnregisterAction(2, false, b)) << "only the owner gives it up";
        EXPECT_TRUE(ContextualActionManager::TryDoAction());
        // The second argument forces the removal. It ends the playing state together with the
        // ownership, but the caller still has to be the owner.
        EXPECT_TRUE(ContextualActionManager::UnregisterAction(2, true, a)) << "forced while it plays";
        EXPECT_FALSE(ContextualActionManager::IsPlaying(2));
        // With both types given up, the query returns the "none" value rather than a type number.
        EXPECT_EQ(ContextualActionManager::GetHighestPriorityAction(), uint32_t(Enums::kContextualAction_None));
    });
}

}  // namespace
