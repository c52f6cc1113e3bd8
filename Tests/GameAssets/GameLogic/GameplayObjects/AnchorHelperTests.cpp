// The hero's anchor search over a scripted node table, camera and rays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GameAssets/GameLogic/BaseHero/Helper/AnchorHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/GameplayObjects/FakeAnchorWorld.h"

namespace {

using anchortest::FakeAnchorWorld;

// Nodes are given handles from 100 up. They share the world's object map with the hero, so a node
// with handle 1 would overwrite his position.
constexpr GameObjHandle kAhHero = 1;

// One set of limits that the expected scores below are worked out from. Changing a value here
// moves the numbers of nearly every search test.
HeroAnchorParams AhParams() {
    HeroAnchorParams p;
    p.fMinHeight = 2.0f;
    p.fMaxHeight = 30.0f;
    // Squared distances: 9 and 625 stand for a band from 3 to 25.
    p.fMinDistSq = 9.0f;
    p.fMaxDistSq = 625.0f;
    p.fWindowX = 0.5f;
    // The window's centre in screen fractions, with y counted from the top, so 0.3 lies above the
    // middle of the screen.
    p.fWindowY = 0.3f;
    p.fHalfWidth = 0.4f;
    p.fHalfHeightAbove = 0.25f;
    p.fHalfHeightBelow = 0.35f;
    p.fWeightAbove = 0.6f;
    p.fWeightBelow = 0.4f;
    p.fDistanceWeight = 0.3f;
    // A plain distance, unlike the squared band above: from 25 to 35 a node can still be found,
    // but with state 2.
    p.fExtendedDist = 35.0f;
    return p;
}

// The screen score as the window's definition gives it, from the camera of FakeAnchorWorld.
float AhScreenScore(const FakeAnchorWorld& w, const HeroAnchorParams& p, const BXVector3& point) {
    // Subtracting the position is enough because the fake camera's axes are the world's. With a
    // turned camera this offset would have to be projected on its axes first.
    const BXVector3 r = point - w.vCamPos;
    // The height of the view at the point's depth. For (0, 8, 10) the depth is 15, so the height
    // is 30 * tan(0.5) = 16.39 and the width 21.85.
    const float height = 2.0f * r.z * std::tan(w.fFov * 0.5f);
    const float width = height * w.fAspect;
    const float sx = r.x / width + 0.5f;
    // World y goes up and screen y goes down, hence the flip. The same point is 6.5 above the
    // camera: 1 - (0.397 + 0.5) = 0.103, which is above the line at 0.3.
    const float sy = 1.0f - (r.y / height + 0.5f);
    // The stick moves the centre by at most half of the half width: a stick of 0.5 gives 0.5 + 0.5
    // * 0.5 * 0.4 = 0.6.
    const float cx = p.fWindowX + 0.5f * w.fStickX * p.fHalfWidth;
    const bool above = sy < p.fWindowY;
    const float half = above ? p.fHalfHeightAbove : p.fHalfHeightBelow;
    const float wt = above ? p.fWeightAbove : p.fWeightBelow;
    // The score is 1 at the centre and has no lower limit. For (0, 8, 10) the horizontal part is 0
    // and the vertical part 0.197 / 0.25 * 0.4 = 0.315, which gives 0.685.
    return 1.0f - (std::fabs(sx - cx) / p.fHalfWidth * wt + std::fabs(p.fWindowY - sy) / half * (1.0f - wt));
}

// One search setup per test. The helper holds a pointer to the world beside it, so a rig must not
// be copied. The node records are static: both the constructor and the destructor clear them, and
// only one rig's nodes can be listed at a time.
struct AhRig {
    FakeAnchorWorld world;
    AnchorHelper helper{&world};
    // The node records point into this array, so it has to live as long as they are listed. A test
    // can add at most 16 nodes.
    ParamDescBlocks::WebZipNodeArgs args[16];
    uint32_t used = 0;

    AhRig() {
        WebZipNode::ClearNodeRecords();
        world.objects[kAhHero] = {BXVector3(0.0f, 0.0f, 0.0f)};
        helper.SetAnchoringParams(kAhHero, AhParams());
    }
    // Runs before the members are destroyed, so no listed record is left pointing at a dead args
    // entry.
    ~AhRig() { WebZipNode::ClearNodeRecords(); }

    // A plain node (or, with size > 72, an extended one with its sphere at the position).
    void AddNode(GameObjHandle h, const BXVector3& pos, float margin = 0.0f, GameObjHandle zone = kInvalidGameObjHandle,
                 uint32_t outside = 0, uint32_t size = 72, uint32_t group = 20) {
        ParamDescBlocks::WebZipNodeArgs& a = args[used++];
        a.uiSize = size;
        a.fAnchorValue1 = margin;
        a.bOutsideZone = outside;
        world.objects[h] = {pos};
        AnchorParams params;
        params.ucKind = 0;
        params.fReachMargin = margin;
        // The node's own handle serves as a marker, so a test can tell whose parameters came back.
        params.uiFirstMode = uint32_t(h);
        world.nodeParams[h] = params;
        MinimalNode n;
        n.hNode = h;
        n.hZone = zone;
        n.pArgs = &a;
        n.uiGroupId = group;
        // The args entry is the same type whatever the size says. The stated size alone marks the
        // node as extended, and the sphere is filled in to match.
        if (size > 72) {
            n.vSphereCenter = pos;
            n.fSphereRadius = 2.0f;
            n.bNoSphere = 0;
        }
        // A failed ASSERT leaves only this method, and the test that called it goes on.
        ASSERT_TRUE(WebZipNode::AddNodeRecord(n));
    }
};

// Both nodes stand at the same place and score exactly the same, so a later node may replace the
// best one only with a strictly better score.
TEST(AnchorSearch, ATieKeepsTheEarlierNode) {
    AhRig r;
    r.AddNode(100, BXVector3(0.0f, 8.0f, 10.0f));
    r.AddNode(101, BXVector3(0.0f, 8.0f, 10.0f));
    GetAnchorData out;
    EXPECT_EQ(r.helper.GetAnchor(out, 1), 1);
    EXPECT_EQ(out.hAnchor, 100u);
    EXPECT_EQ(out.Params.uiFirstMode, 100u) << "the chosen node's own parameters";
    EXPECT_EQ(out.vPoint, BXVector3(0.0f, 8.0f, 10.0f));
}

TEST(AnchorSearch, APointFarAboveTheCentreLineIsNotRejectedVertically) {
    AhRig r;
    // Well above the top of the screen (y < 0), on the window's vertical line.
    const BXVector3 point(0.0f, 28.0f, 6.0f);
    AnchorHelper::AnchorAvailability a;
    // The distance test has to be skipped: 28 * 28 + 6 * 6 = 820 is beyond the limit of 625. The
    // height test is skipped for the sake of the low point further down.
    r.helper.CheckPosRequirements(point, AnchorHelper::kFlag_SkipHeight | AnchorHelper::kFlag_SkipDistance, a);
    EXPECT_EQ(a.ucState, 1);
    // On screen the point is at y = -1.70, which is 2.0 above the line. That costs 2.0 / 0.25 *
    // 0.4 = 3.2, so the score is about -2.2 and the state is still 1.
    EXPECT_LT(a.fScore, 0.0f) << "its distance above only lowers the score";
    EXPECT_FLOAT_EQ(a.fScore, AhScreenScore(r.world, AhParams(), point));
    // The same distance below the line is rejected.
    const BXVector3 below(0.0f, -25.0f, 6.0f);
    r.helper.CheckPosRequirements(below, AnchorHelper::kFlag_SkipHeight | AnchorHelper::kFlag_SkipDistance, a);
    // Here the point is at y = 2.70, so 2.4 / 0.35 is far more than one half height below the
    // line. On this side that rejects it.
    EXPECT_EQ(a.ucState, 0);
    EXPECT_EQ(a.fScore, 0.0f);
}

TEST(AnchorSearch, ReachMarginAndBlockingSurfaces) {
    struct Row {
        const char* name;
        bool hit;
        float before;  // the hit's distance before the anchor
        uint32_t surface;
        bool reachable;
    };
    // Within the margin a hit still counts as reaching the anchor, unless the surface itself
    // blocks. The last row has nearly all bits set but not 0x8000000, so sharing bits with the
    // fence word must not be enough to block.
    const Row rows[] = {
        {"no hit", false, 0.0f, 0, true},
        {"hit 0.4 before, margin 0.5", true, 0.4f, 0, true},
        {"hit 0.6 before, margin 0.5", true, 0.6f, 0, false},
        {"hit 0.1 before on a 0x8000000 surface", true, 0.1f, 0x8000000u, false},
        {"hit 0.1 before on a level's fence", true, 0.1f, AnchorHelper::kFenceSurface, false},
        {"hit 0.4 before on ground that answers the fence word too", true, 0.4f, 0xF7D7FFFFu, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AhRig r;
        const BXVector3 anchor(0.0f, 8.0f, 10.0f);
        r.AddNode(100, anchor, 0.5f);
        // Declared outside the lambda and filled by reference, so that the check at the end can
        // compare the result with the point the ray reported.
        BXVector3 hitPoint;
        r.world.ray = [&](const PSRayIntersectionIn& in, PSRayIntersectionOut& out) -> uint32_t {
            if (!row.hit) return 0;
            const BXVector3 delta(in.vDelta);
            const float length = delta.Length();
            // Turns the distance before the anchor into a fraction of the ray. From (0, 1, 0) to
            // (0, 8, 10) the length is 12.21, so 0.4 before the end is a fraction of 0.967.
            out.fFraction = 1.0f - row.before / length;
            hitPoint = BXVector3(in.vOrigin) + delta * out.fFraction;
            out.vPoint = hitPoint;
            out.uiMask = row.surface;
            return 1;
        };
        GetAnchorData out;
        EXPECT_EQ(r.helper.GetAnchor(out, 1), row.reachable ? 1 : 0);
        ASSERT_FALSE(r.world.rays.empty());
        const PSRayIntersectionIn& ray = r.world.rays.front();
        EXPECT_EQ(BXVector3(ray.vOrigin), BXVector3(0.0f, 1.0f, 0.0f)) << "1 m up the owner's up axis";
        EXPECT_EQ(ray.uiObjMask, 9u);
        EXPECT_EQ(ray.uiEnvMask, 0x0A000009u | AnchorHelper::kFenceSurface) << "the fences too";
        EXPECT_EQ(ray.hIgnored, kAhHero);
        EXPECT_EQ(ray.fRadius, 0.0f);
        if (row.reachable) EXPECT_EQ(out.vPoint, row.hit ? hitPoint : anchor) << "the anchor point is the hit";
    }
}

TEST(AnchorSearch, TheFinalScoreMixesScreenAndDistance) {
    struct Row {
        const char* name;
        BXVector3 point;
        float stick;
    };
    const Row rows[] = {
        {"straight ahead, above the line", BXVector3(0.0f, 8.0f, 10.0f), 0.0f},
        {"to the right, stick half right", BXVector3(2.0f, 6.0f, 12.0f), 0.5f},
        {"left and low, below the line", BXVector3(-3.0f, 3.0f, 8.0f), -0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AhRig r;
        r.world.fStickX = row.stick;
        r.AddNode(100, row.point);
        GetAnchorData out;
        ASSERT_EQ(r.helper.GetAnchor(out, 1), 1);
        const HeroAnchorParams p = AhParams();
        // The hero stands at the origin, so the point's own squared length is his squared distance
        // to it. The camera plays no part in this half of the score.
        const float d2 = row.point.SquaredLength();
        // For the first row d2 is 164, so the distance part is 1 - 155 / 616 = 0.748. The score is
        // 0.685 * 0.7 + 0.748 * 0.3 = 0.704.
        const float want = AhScreenScore(r.world, p, row.point) * (1.0f - p.fDistanceWeight) +
                           (1.0f - (d2 - p.fMinDistSq) / (p.fMaxDistSq - p.fMinDistSq)) * p.fDistanceWeight;
        EXPECT_NEAR(r.helper.GetLastScore(), want, 1e-5f);
    }
}

TEST(AnchorSearch, WithoutRewardNothingIsFoundAndTheRecordIsUntouched) {
    AhRig r;
    r.world.bReward = false;
    r.AddNode(100, BXVector3(0.0f, 8.0f, 10.0f));
    r.AddNode(101, BXVector3(0.0f, 7.0f, 9.0f), 0.0f, kInvalidGameObjHandle, 0, 80);
    GetAnchorData out;
    // Values that no search here could produce, so any write to the record by a failed search
    // shows.
    out.hAnchor = 0xABCDu;
    out.vPoint = BXVector3(1.0f, 2.0f, 3.0f);
    out.Params.fReachMargin = 7.0f;
    EXPECT_EQ(r.helper.GetAnchor(out, 1), 0);
    EXPECT_EQ(out.hAnchor, 0xABCDu);
    EXPECT_EQ(out.vPoint, BXVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(out.Params.fReachMargin, 7.0f);
    // The reward is checked before reachability, so no ray is spent on a search that cannot
    // succeed.
    EXPECT_TRUE(r.world.rays.empty());
    EXPECT_EQ(r.world.refreshes[101], 1) << "extended nodes are still refreshed";
}

TEST(AnchorSearch, AnExtendedNodeIsRefreshedOnceAFrame) {
    AhRig r;
    r.AddNode(101, BXVector3(0.0f, 7.0f, 9.0f), 0.0f, kInvalidGameObjHandle, 0, 80);
    GetAnchorData out;
    EXPECT_EQ(r.helper.GetAnchor(out, 1), 1);
    // The frame count has not moved, so the second search must find the node again without another
    // refresh.
    EXPECT_EQ(r.helper.GetAnchor(out, 1), 1) << "the bone fallback's second search";
    EXPECT_EQ(r.world.refreshes[101], 1);
    r.world.uiFrame += 1;
    r.helper.GetAnchor(out, 1);
    EXPECT_EQ(r.world.refreshes[101], 2);
    // The node the hero hangs from is refreshed too, but never chosen.
    r.world.uiFrame += 1;
    // The world hands this out as the current anchor, which excludes the node from the choice but
    // not from the refresh.
    r.world.hCurrent = 101;
    GetAnchorData none;
    EXPECT_EQ(r.helper.GetAnchor(none, 1), 0);
    EXPECT_EQ(r.world.refreshes[101], 3);
    // A ledge-run copy (group 30, no name) is refreshed but never a candidate.
    AhRig copy;
    // Building the second rig cleared the static node list, so this search sees node 102 and no
    // longer node 101.
    copy.AddNode(102, BXVector3(0.0f, 7.0f, 9.0f), 0.0f, kInvalidGameObjHandle, 0, 100, 30);
    // Has to follow AddNode, which writes a fresh object entry with the default name.
    copy.world.objects[102].uiCRC = 0xFFFFFFFFu;
    EXPECT_EQ(copy.helper.GetAnchor(out, 1), 0);
    EXPECT_EQ(copy.world.refreshes[102], 1);
}

TEST(AnchorSearch, InViewBehindUnreachableAndZones) {
    struct Row {
        const char* name;
        BXVector3 point;
        bool blocked;
        GameObjHandle zone;
        uint32_t outside;
        bool heroInZone;
        uint8_t state;
    };
    // Some rows in numbers: the point off the side is at screen x 1.05, so 0.55 / 0.4 is past the
    // half width. The one beyond the band is at sqrt(144 + 784) = 30.5, between 25 and 35. In the
    // zone rows the node is usable only when the hero's side matches the outside flag.
    const Row rows[] = {
        {"in view", BXVector3(1.0f, 8.0f, 10.0f), false, kInvalidGameObjHandle, 0, false, 1},
        {"behind the camera", BXVector3(0.0f, 8.0f, -8.0f), false, kInvalidGameObjHandle, 0, false, 0},
        {"off the window's side", BXVector3(12.0f, 8.0f, 10.0f), false, kInvalidGameObjHandle, 0, false, 0},
        {"unreachable", BXVector3(0.0f, 8.0f, 10.0f), true, kInvalidGameObjHandle, 0, false, 0},
        {"too low (height band tested)", BXVector3(0.0f, 1.0f, 10.0f), false, kInvalidGameObjHandle, 0, false, 0},
        {"beyond the band, within the extended distance", BXVector3(0.0f, 12.0f, 28.0f), false, kInvalidGameObjHandle, 0,
         false, 2},
        {"zone: hero inside, usable inside", BXVector3(0.0f, 8.0f, 10.0f), false, 500, 0, true, 1},
        {"zone: hero outside, usable inside", BXVector3(0.0f, 8.0f, 10.0f), false, 500, 0, false, 0},
        {"zone: hero inside, usable outside", BXVector3(0.0f, 8.0f, 10.0f), false, 500, 1, true, 0},
        {"zone: hero outside, usable outside", BXVector3(0.0f, 8.0f, 10.0f), false, 500, 1, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AhRig r;
        r.AddNode(100, row.point, 0.0f, row.zone, row.outside);
        // The same answer for every point, so the row alone decides whether the hero counts as
        // inside.
        r.world.inZone = [&](GameObjHandle, const BXVector3&) { return row.heroInZone; };
        r.world.ray = [&](const PSRayIntersectionIn& in, PSRayIntersectionOut& out) -> uint32_t {
            if (!row.blocked) return 0;
            // A hit halfway with a margin of 0 is far too early, so the node is out of reach.
            out.fFraction = 0.5f;
            out.vPoint = BXVector3(in.vOrigin) + BXVector3(in.vDelta) * 0.5f;
            return 1;
        };
        GetAnchorData out;
        // The flags are picked by the row's name: the height band is tested only where the name
        // mentions it. Rewording that row would switch its test off.
        const bool band = std::string(row.name).find("height band") != std::string::npos;
        EXPECT_EQ(r.helper.GetAnchor(out, band ? 0u : 1u), row.state);
    }
}

TEST(AnchorSearch, DegenerateDivisorsGiveStateZeroOrFiniteScores) {
    {
        SCOPED_TRACE("window of no width");
        AhRig r;
        HeroAnchorParams p = AhParams();
        // The point lies exactly on the centre's vertical line, so an unguarded division would be
        // 0 / 0 and give a NaN score.
        p.fHalfWidth = 0.0f;
        r.helper.SetAnchoringParams(kAhHero, p);
        AnchorHelper::AnchorAvailability a;
        r.helper.CheckPosRequirements(BXVector3(0.0f, 8.0f, 10.0f), 1, a);
        EXPECT_EQ(a.ucState, 0);
        EXPECT_EQ(a.fScore, 0.0f);
    }
    {
        SCOPED_TRACE("no height above the centre line");
        AhRig r;
        HeroAnchorParams p = AhParams();
        // The point is above the line at y = 0.103, so this half height is the divisor that gets
        // used.
        p.fHalfHeightAbove = 0.0f;
        r.helper.SetAnchoringParams(kAhHero, p);
        AnchorHelper::AnchorAvailability a;
        r.helper.CheckPosRequirements(BXVector3(0.0f, 8.0f, 10.0f), 1, a);
        EXPECT_EQ(a.ucState, 0);
        EXPECT_EQ(a.fScore, 0.0f);
    }
    {
        SCOPED_TRACE("distance band of no width");
        AhRig r;
        HeroAnchorParams p = AhParams();
        // 164 is 8 * 8 + 10 * 10, the node's exact squared distance. It is inside the band, but
        // the distance part would be 0 / 0.
        p.fMinDistSq = p.fMaxDistSq = 164.0f;
        r.helper.SetAnchoringParams(kAhHero, p);
        r.AddNode(100, BXVector3(0.0f, 8.0f, 10.0f));
        GetAnchorData out;
        EXPECT_EQ(r.helper.GetAnchor(out, 1), 1);
        EXPECT_TRUE(std::isfinite(r.helper.GetLastScore()));
    }
    {
        SCOPED_TRACE("ray of no length");
        AhRig r;
        r.world.ray = [](const PSRayIntersectionIn& in, PSRayIntersectionOut& out) -> uint32_t {
            out.fFraction = 0.0f;
            out.vPoint = in.vOrigin;
            return 1;
        };
        const BXVector3 at(0.0f, 1.0f, 0.0f);
        BXVector3 reached(9.0f, 9.0f, 9.0f);
        // Start and target are the same point. Even with a hit at fraction 0 and no margin this
        // counts as reached, and the reached point is written.
        EXPECT_TRUE(r.helper.IsReachable(kAhHero, at, 0.0f, &reached, &at));
        EXPECT_EQ(reached, at) << "reachable at the start";
    }
}

TEST(AnchorSearch, CheckAnchorStateRechecksTheStoredAnchor) {
    AhRig r;
    GetAnchorData data;
    EXPECT_EQ(r.helper.CheckAnchorState(data, 1), 0) << "no anchor object";
    // No node or object is registered under this handle. The recheck works from the stored point,
    // not from the node list.
    data.hAnchor = 100;
    data.vPoint = BXVector3(0.0f, 8.0f, 10.0f);
    EXPECT_EQ(r.helper.CheckAnchorState(data, 1), 1);
    r.world.ray = [](const PSRayIntersectionIn&, PSRayIntersectionOut& out) -> uint32_t {
        // The ray stops after a fifth of the way, nearly 10 short of the anchor, and the stored
        // data has no margin to make up for it.
        out.fFraction = 0.2f;
        return 1;
    };
    EXPECT_EQ(r.helper.CheckAnchorState(data, 1), 0) << "blocked now";
}

}  // namespace
