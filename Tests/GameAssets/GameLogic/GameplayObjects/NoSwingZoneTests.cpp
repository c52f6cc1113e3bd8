// No-swing zones: a zone object enters the web-swing helper's no-swing list and refuses swing
// points inside it; the lists' bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

TEST(NoSwingZone, PointsInsideAreNoSwingPointsWhileTheZoneLives) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("noswing");
        LogicSandbox sb(dir.Path());
        // The zone lists are static, so they are emptied before the zone objects can enter them.
        WebSwingHelper::ClearWebSwingZones();
        const sandbox::Obj zone = sb.Spawn("NoSwingZone", {}, {.package = 3, .name = "NoSwingStart", .type = 262});
        // Spawned without the zone type that the first object has, so it must stay out of the
        // list. The count of 1 further down depends on it.
        const sandbox::Obj plain = sb.Spawn("NoSwingZone", {}, {.name = "NotAZone"});
        // The zone table answers from the zone's 2 m square at the origin.
        sb.Answer("APIZone.IsPointInZone", [&sb, zone](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Values 0 and 2 are the zone's handle and the point. A question about another zone,
            // or one without a point, is answered with outside.
            if (c.values.size() < 3 || c.values[2].p == nullptr || uint32_t(c.values[0].i) != sb.Handle(zone)) {
                return sandbox::Value::Int(0);
            }
            const BUVector3& p = *static_cast<const BUVector3*>(c.values[2].p);
            // A box from -1 to 1 in x and z and from 0 to 2 in y: (0, 1, 0) is inside and (5, 1,
            // 5) is not.
            return sandbox::Value::Int(std::fabs(p.x) <= 1.0f && std::fabs(p.z) <= 1.0f && p.y >= 0.0f && p.y <= 2.0f);
        });
        ASSERT_TRUE(sb.Start());
        EXPECT_TRUE(WebSwingHelper::IsWebSwingPoint(BXVector3(0.0f, 1.0f, 0.0f))) << "not listed before its message";
        // The zone lists itself when its message arrives, which happens in this step and not yet
        // during Start.
        sb.Step();
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(WebSwingHelper::kNoSwingList), 1u) << "only the zone object";
        EXPECT_FALSE(WebSwingHelper::IsWebSwingPoint(BXVector3(0.0f, 1.0f, 0.0f)));
        EXPECT_TRUE(WebSwingHelper::IsWebSwingPoint(BXVector3(5.0f, 1.0f, 5.0f)));
        EXPECT_TRUE(plain.Valid());
        // Unloading the object must take its entry out as well. A handle left in the list would go
        // on refusing points for a zone that is gone.
        ASSERT_TRUE(sb.Unload(zone));
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(WebSwingHelper::kNoSwingList), 0u);
        EXPECT_TRUE(WebSwingHelper::IsWebSwingPoint(BXVector3(0.0f, 1.0f, 0.0f)));
    });
}

TEST(WebSwingZones, RemovalByNameFromOneListOrTheFirstMatchOfEither) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("swingzones");
        LogicSandbox sb(dir.Path());
        WebSwingHelper::ClearWebSwingZones();
        const sandbox::Obj a = sb.SpawnHelper("SwingZoneA");
        const sandbox::Obj b = sb.SpawnHelper("SwingZoneB");
        ASSERT_TRUE(sb.Start());
        // Removal by name compares CRCs, whereas the entries are added by handle.
        const uint32_t crcA = gpAPIGameObj->GetGameObjCRC(sb.Handle(a), nullptr);
        WebSwingHelper::AddWebSwingZoneHandle(sb.Handle(a), 0);
        WebSwingHelper::AddWebSwingZoneHandle(sb.Handle(b), 0);
        WebSwingHelper::AddWebSwingZoneHandle(sb.Handle(a), 1);
        // Now list 0 holds A and B, and list 1 holds A and an invalid entry.
        WebSwingHelper::AddWebSwingZoneHandle(kInvalidGameObjHandle, 1);
        // A list number of 2 means either list. List 0 is searched first and the search ends at
        // the first match, so A has to be removed twice to leave both lists.
        WebSwingHelper::RemoveWebSwingZone(crcA, 2);
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(0), 1u) << "list 0's match goes";
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(1), 2u) << "list 1 untouched: one match only";
        WebSwingHelper::RemoveWebSwingZone(crcA, 2);
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(0), 1u);
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(1), 1u) << "then list 1's";
        // The entry left in list 1 is the invalid one. Asking for the name 0xFFFFFFFF must not
        // match it.
        WebSwingHelper::RemoveWebSwingZone(0xFFFFFFFFu, 1);
        EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(1), 1u) << "an entry of -1 is never removed by name";
    });
}

TEST(WebSwingOwner, RopeDirectionsFromTheOwnersPosition) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir temp("swingowner");
        LogicSandbox sb(temp.Path());
        const sandbox::Obj owner = sb.SpawnHelper("SwingOwner");
        ASSERT_TRUE(sb.Start());
        // Seen from (1, 2, 3) the anchor is 10 straight up. The second one is at an offset of (3,
        // 4, 0), so its distance is 5 and its direction (0.6, 0.8, 0).
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(1.0f, 2.0f, 3.0f);
        gpAPIGameObj->SetPos(sb.Handle(owner), nullptr, &up, &at, &pos);
        WebSwingHelper h;
        h.hOwner = sb.Handle(owner);
        h.vAnchor = BXVector3(1.0f, 12.0f, 3.0f);
        h.vSecondAnchor = BXVector3(4.0f, 6.0f, 3.0f);
        BXVector3 dir;
        EXPECT_FLOAT_EQ(h.GetRopeDirection(dir, false), 10.0f);
        EXPECT_EQ(dir, BXVector3(0.0f, 1.0f, 0.0f));
        EXPECT_FLOAT_EQ(h.GetRopeDirection(dir, true), 5.0f) << "the web point";
        EXPECT_NEAR((dir - BXVector3(0.6f, 0.8f, 0.0f)).Length(), 0.0f, 1e-6f);
        // The step reads the owner's velocity through the physics table (still here).
        h.fRopeLength = 10.0f;
        h.fRopeLengthA = 5.0f, h.fRopeLengthB = 20.0f;
        h.fMaxSpeedA = h.fMaxSpeedB = 50.0f;
        // Starts away from zero, so the check below proves that the step wrote its result.
        BXVector3 out(9.0f, 9.0f, 9.0f);
        ASSERT_TRUE(h.UpdatePendulum(1.0f / 60.0f, &out, 1.0f));
        EXPECT_NEAR(out.Length(), 0.0f, 1e-5f) << "hanging straight down at rest";
        EXPECT_EQ(h.bNearRest, 1);
    });
}

// Works on the static lists alone, with no sandbox or child process, so it has to clear them at
// both ends to leave nothing for other tests in this process.
TEST(WebSwingZones, ListsHold64AndRemoveByMovingTheLast) {
    WebSwingHelper::ClearWebSwingZones();
    // Fills list 0 with the handles 100 to 163, one for each of its 64 places.
    for (uint32_t i = 0; i < WebSwingHelper::kZonesPerList; ++i) EXPECT_TRUE(WebSwingHelper::AddWebSwingZoneHandle(100 + i, 0));
    EXPECT_FALSE(WebSwingHelper::AddWebSwingZoneHandle(999, 0)) << "full";
    EXPECT_FALSE(WebSwingHelper::AddWebSwingZoneHandle(999, 2)) << "no such list";
    EXPECT_TRUE(WebSwingHelper::IsWebSwingPoint(BXVector3(0.0f, 0.0f, 0.0f))) << "list 0 is not consulted";
    EXPECT_TRUE(WebSwingHelper::AddWebSwingZoneHandle(kInvalidGameObjHandle, 1)) << "a zone not found is kept as -1";
    EXPECT_TRUE(WebSwingHelper::IsWebSwingPoint(BXVector3(0.0f, 0.0f, 0.0f))) << "and matches no point";
    // 105 is in the middle of the list, so its removal leaves a gap to be filled. The count must
    // drop to 63 and a second removal must find nothing.
    EXPECT_TRUE(WebSwingHelper::RemoveWebSwingZoneHandle(105));
    EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(0), 63u);
    EXPECT_FALSE(WebSwingHelper::RemoveWebSwingZoneHandle(105));
    WebSwingHelper::ClearWebSwingZones();
    EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(0), 0u);
    EXPECT_EQ(WebSwingHelper::GetWebSwingZoneCount(1), 0u);
}

}  // namespace
