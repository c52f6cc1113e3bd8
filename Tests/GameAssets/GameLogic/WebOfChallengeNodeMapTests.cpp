// The challenge node map's rules apart from any object: reading the map resource, placing links,
// the stick's choice and repeat, strand colours, and the hub's decisions (screen closing, camera
// glide, advertise request, details panel).
#include <gtest/gtest.h>

#include <cstring>

#include "GameAssets/GameLogic/WebOfChallenge/Control/WebOfChallengeControl.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeCamera.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeDetailsHUD.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeInstanceManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeMap.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"

namespace {

// Each node tuple reads kind, x, second coordinate, table index: {1, 2, 2, 3} gives node 2 an fX
// of 2 and table index 3. The six nodes never change, so tests vary only the links and can patch
// bytes at fixed offsets.
std::vector<uint8_t> SixNodes(const std::vector<std::pair<uint32_t, uint32_t>>& links) {
    return tools::NodeMapBytes({{1, 0, 0, 1}, {1, 0, 2, 2}, {1, 2, 2, 3}, {2, 2, 0, 7}, {3, 0, -2, 11}, {5, -2, 0, 12}}, links);
}

TEST(WebOfChallengeNodeMap, ReadsNodesAndLinksAndRefusesDamagedMaps) {
    webmap::NodeMapFile map;
    const std::vector<uint8_t> good = SixNodes({{0, 1}, {0, 2}});
    ASSERT_TRUE(webmap::ParseNodeMap(good.data(), good.size(), map));
    // ASSERT stops the test here, since the checks below index into the vector and a shorter one
    // would be read out of bounds.
    ASSERT_EQ(map.nodes.size(), 6u);
    EXPECT_EQ(map.nodes[3].uiKind, 2u);
    EXPECT_FLOAT_EQ(map.nodes[2].fX, 2.0f);
    EXPECT_EQ(map.nodes[5].uiTableIndex, 12u);
    ASSERT_EQ(map.links.size(), 2u);
    EXPECT_EQ(map.links[1].uiB, 2u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortLinks = good;
    // Only the final byte goes, so the link count still promises two links while the second is
    // incomplete.
    shortLinks.pop_back();
    std::vector<uint8_t> manyNodes = good;
    // The count is stored low byte first, so changing byte 0 alone turns 6 into 129; the node data
    // behind it stays that of six nodes.
    manyNodes[0] = 129;
    std::vector<uint8_t> bigLinkCount = good;
    // Four bytes of node count and six 16-byte nodes put the link count at offset 100. Setting its
    // top byte, 103, turns 2 into 0x40000002. With eight-byte links that count times eight wraps
    // to 16 in 32 bits, so a size check in 32-bit arithmetic could let it through.
    bigLinkCount[4 + 16 * 6 + 3] = 0x40;
    const Case cases[] = {{"empty", {}}, {"a link cut short", shortLinks}, {"129 nodes", manyNodes},
                          {"link count past the data", bigLinkCount}, {"count only", {1, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same map is reused on purpose: it still holds the six nodes of the good parse when
        // the first case runs, so a refusal has to clear the output as well as return false.
        EXPECT_FALSE(webmap::ParseNodeMap(c.bytes.data(), c.bytes.size(), map));
        EXPECT_TRUE(map.nodes.empty());
    }
}

TEST(WebOfChallengeNodeMap, TableIndicesPastTheirTablesLeaveTheNodeWithoutOne) {
    // Each kind is tested on both sides of its limit: kind 1 accepts indices up to 69, kind 2 up
    // to 99. Kind 0 with 255 ends up without an index too. A bad index costs the node only its
    // table entry; the parse still succeeds and keeps the node.
    const std::vector<uint8_t> bytes =
        tools::NodeMapBytes({{1, 0, 0, 69}, {1, 0, 0, 70}, {2, 0, 0, 99}, {2, 0, 0, 100}, {0, 0, 0, 255}}, {});
    webmap::NodeMapFile map;
    ASSERT_TRUE(webmap::ParseNodeMap(bytes.data(), bytes.size(), map));
    EXPECT_EQ(map.nodes[0].uiTableIndex, 69u);
    EXPECT_EQ(map.nodes[1].uiTableIndex, webmap::kNoIndex);
    EXPECT_EQ(map.nodes[2].uiTableIndex, 99u);
    EXPECT_EQ(map.nodes[3].uiTableIndex, webmap::kNoIndex);
    EXPECT_EQ(map.nodes[4].uiTableIndex, webmap::kNoIndex);
}

TEST(WebOfChallengeNodeMap, ALinkListedTwiceTakesTwoSlotsAndANinthIsDropped) {
    uint8_t slots[10][webmap::kLinkSlots];
    // memset fills bytes, which works here because a slot is a single uint8_t; a wider slot type
    // would need another fill.
    std::memset(slots, webmap::kNoNode, sizeof slots);
    std::vector<webmap::LinkRecord> links = {{0, 1}, {0, 1}};
    // The two {0, 1} entries plus j = 2 to 8 make nine links for node 0, so {0, 8} finds its eight
    // slots full.
    for (uint32_t j = 2; j < 9; ++j) links.push_back({0, j});  // node 0's ninth link is the last
    links.push_back({3, 4});
    links.push_back({5, 12});  // an end past the nodes
    // The result counts links placed, not links given: of eleven, {0, 8} and {5, 12} fall away,
    // leaving nine.
    EXPECT_EQ(webmap::PlaceLinks(links, 10, slots), 9u);
    const uint8_t node0[8] = {1, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(std::memcmp(slots[0], node0, 8), 0);
    EXPECT_EQ(slots[1][0], 0);
    EXPECT_EQ(slots[1][1], 0);
    EXPECT_EQ(slots[8][0], webmap::kNoNode) << "the dropped link leaves its other end alone";
    // Slot 0 of nodes 3 and 4 already holds node 0 from the earlier links, so the {3, 4} link
    // lands in slot 1 at both ends. Slots fill in list order.
    EXPECT_EQ(slots[3][1], 4);
    EXPECT_EQ(slots[4][1], 3);
}

TEST(WebOfChallengeNodeMap, TheStickPicksTheStraightestNeighbourOnItsSide) {
    struct Case {
        const char* name;
        webmap::Vec2 dir;
        std::vector<webmap::Vec2> to;
        int32_t expected;
    };
    // The expected value is a position in the candidate list, or -1 if none qualifies. Candidates
    // are given relative to a selection at the origin. The limit lies between 45 and 90 degrees
    // off the stick, and a candidate at the origin has no direction to compare.
    const Case cases[] = {
        {"straight up beats 45 degrees", {0, 1}, {{1, 1}, {0, 1}}, 1},
        {"45 degrees passes with the stick up", {0, 1}, {{1, 1}}, 0},
        {"straight right never chosen with the stick up", {0, 1}, {{1, 0}}, -1},
        {"a node below fails the sign test", {0, 1}, {{0, -1}, {-1, -0.1f}}, -1},
        {"the first of equal scores wins", {1, 0}, {{1, 1}, {1, -1}}, 0},
        {"a node on top of the selection scores nothing", {1, 0}, {{0, 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webmap::PickCandidate(c.dir, {0, 0}, c.to.data(), uint32_t(c.to.size())), c.expected);
    }
}

TEST(WebOfChallengeNodeMap, HeldStickMovesAtOnceAfterAThirdThenEveryHundredFifty) {
    webmap::NavRepeat r;
    EXPECT_FALSE(r.Tick(0.1f, 0.2f, 0.0f)) << "rest";
    EXPECT_TRUE(r.Tick(0.0f, 1.0f, 0.0f)) << "0 s";
    r.Moved();
    // The too-early probe runs on a copy, because Tick adds its frame time: 0.29 s spent on r
    // itself would spoil the exact 0.3 s step below.
    webmap::NavRepeat early = r;
    EXPECT_FALSE(early.Tick(0.29f, 1.0f, 0.0f));
    EXPECT_TRUE(r.Tick(0.3f, 1.0f, 0.0f)) << "0.3 s";
    r.Moved();
    early = r;
    EXPECT_FALSE(early.Tick(0.14f, 1.0f, 0.0f));
    EXPECT_TRUE(r.Tick(0.15f, 1.0f, 0.0f)) << "0.45 s";
    r.Moved();
    EXPECT_FALSE(r.Tick(0.0f, 0.1f, 0.0f)) << "released";
    // No time has passed since the last move, so this succeeds only because the release forgot the
    // running wait. The negative y also shows that the push counts in either direction.
    EXPECT_TRUE(r.Tick(0.0f, 0.0f, -1.0f)) << "a new push moves at once";
}

TEST(WebOfChallengeNodeMap, PackageStrandsTakeTheBandOfTheLowerIndex) {
    struct Case {
        uint32_t a, b;
        uint8_t kind;
        int32_t index;
    };
    // The smaller index decides, whichever argument it is: 90 and 81 give band 2 through 81. Band
    // 0 still holds at 38, band 1 starts at 39, and from 82 there is no strand colour.
    const Case cases[] = {{38, 90, webmap::StrandColour::kPackage, 0}, {39, 99, webmap::StrandColour::kPackage, 1},
                          {67, 70, webmap::StrandColour::kPackage, 1}, {90, 81, webmap::StrandColour::kPackage, 2},
                          {82, 99, webmap::StrandColour::kNone, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "-" << c.b);
        const webmap::StrandColour s = webmap::PackageStrandColour(c.a, c.b);
        EXPECT_EQ(s.ucKind, c.kind);
        EXPECT_EQ(s.iIndex, c.index);
    }
    EXPECT_EQ(webmap::FirstAdvertised(4), 1u) << "four marked packages: the last three advertised";
    // With fewer than three marked packages the start stays at 0; a plain unsigned 2 - 3 would
    // wrap to a huge index.
    EXPECT_EQ(webmap::FirstAdvertised(2), 0u);
    EXPECT_FLOAT_EQ(webmap::BaseScaleOfKind(5), 1.5f);
    EXPECT_FLOAT_EQ(webmap::BaseScaleOfKind(4), 1.25f);
    EXPECT_FLOAT_EQ(webmap::BaseScaleOfKind(3), 1.0f);
}

TEST(WebOfChallengeHub, ScreenClosingCodes) {
    struct Case {
        const char* name;
        uint8_t code;
        bool backAsStart, changed;
        uint8_t keptCode;
        bool reopen, save, fadeOut;
    };
    // Only code 255 reacts to the two flags: backAsStart rewrites it to 254, and a change asks for
    // a save in place of the fade. Codes 0 and 1 reopen a screen and neither save nor fade, even
    // with changes pending.
    const Case cases[] = {
        {"back, nothing changed: no save", 255, false, false, 255, false, false, true},
        {"back after a purchase: save first", 255, false, true, 255, false, true, false},
        {"back as start", 255, true, false, 254, false, false, true},
        {"start", 254, false, false, 254, false, false, true},
        {"to the shop", 1, false, true, 1, true, false, false},
        {"back to the map", 0, true, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HubCloseOutcome o = DecideHubClose(c.code, c.backAsStart, c.changed);
        EXPECT_EQ(o.ucCode, c.keptCode);
        EXPECT_EQ(o.bReopen, c.reopen);
        EXPECT_EQ(o.bSave, c.save);
        EXPECT_EQ(o.bFadeOut, c.fadeOut);
    }
}

TEST(WebOfChallengeHub, CameraGlidesAndReportsArrivalOnce) {
    WebOfChallengeCameraMotion m;
    m.vGoalPos = BUVector3(10.8f, 0.0f, 0.0f);
    m.vGoalTarget = BUVector3(0.8f, 0.0f, 0.0f);
    m.fMoveBlend = 0.5f;
    m.fZoomBlend = 0.5f;
    int arrivals = 0;
    bool still = false;
    // Step reports arrival through its return value and rest through still, which ends the loop.
    // The cap of 60 steps keeps a camera that never settles from hanging the test; the check on
    // still then fails instead.
    for (int i = 0; i < 60 && !still; ++i) arrivals += m.Step(still) ? 1 : 0;
    EXPECT_TRUE(still);
    EXPECT_EQ(arrivals, 1);
    // The goal is at 10.8 and the camera rests at about 10.0, so the trail is 0.8 here.
    EXPECT_NEAR(m.vPos.x, 10.0f, 0.05f) << "settles the trail short of the goal";
}

TEST(WebOfChallengeHub, AdvertiseRequestsShorterThanSeventyBytesAreRefused) {
    AdvertiseRequest r;
    r.uiNode = 7;
    r.aLinks[2] = {3, 1};
    r.ucIsChallenge = 0;
    r.ucLast = 1;
    uint8_t bytes[AdvertiseRequest::kSize];
    r.Write(bytes);
    AdvertiseRequest back;
    ASSERT_TRUE(AdvertiseRequest::Read(bytes, 70, back));
    EXPECT_EQ(back.uiNode, 7u);
    EXPECT_EQ(back.aLinks[2].uiIndex, 3u);
    // Link 0 was never set, so 255 is the default marking an empty entry, and it has to survive
    // the round trip.
    EXPECT_EQ(back.aLinks[0].uiIndex, 255u);
    EXPECT_EQ(back.ucLast, 1);
    // The buffer is the one just accepted, so only the stated length can cause the refusal; the
    // null case likewise keeps a valid length of 70.
    EXPECT_FALSE(AdvertiseRequest::Read(bytes, 69, back));
    EXPECT_FALSE(AdvertiseRequest::Read(nullptr, 70, back));
}

TEST(WebOfChallengeHub, DetailsPanelTypeNamesAndMedals) {
    EXPECT_EQ(WebOfChallengeDetailsHUD::TypeNameCRC(0), 0x098FF423u);
    EXPECT_EQ(WebOfChallengeDetailsHUD::TypeNameCRC(5), 0x3D8B2869u);
    EXPECT_EQ(WebOfChallengeDetailsHUD::TypeNameCRC(6), 0u) << "type 6 shows no type text";
    EXPECT_FLOAT_EQ(WebOfChallengeDetailsHUD::MedalAlpha(2, 2), 1.0f);
    // The medal is dimmed to 0.3 once the second argument exceeds the first; equality still gives
    // full alpha.
    EXPECT_FLOAT_EQ(WebOfChallengeDetailsHUD::MedalAlpha(2, 3), 0.3f);
}

TEST(WebOfChallengeHub, NodeLookMaterialsAndKeys) {
    using M = WebOfChallengeNodeInstanceManager;
    EXPECT_EQ(M::ChallengeToMaterial(0, 1), 0x5B61AE2Cu);
    EXPECT_EQ(M::ChallengeToMaterial(1, 2), 0x87A90E03u);
    EXPECT_EQ(M::ChallengeToMaterial(5, 0), 0x212CC878u);
    EXPECT_EQ(M::ChallengeToMaterial(2, 1), 0x9E91F81Bu);
    EXPECT_EQ(M::ChallengeToMaterial(4, 2), 0xD87D5182u);
    // The pair (3, 3) gets the same material as (0, 1), so callers receive a usable hash here and
    // not 0.
    EXPECT_EQ(M::ChallengeToMaterial(3, 3), 0x5B61AE2Cu);
    EXPECT_EQ(M::PackageToMaterial(0, 3), 0xD0444AEDu);
    EXPECT_EQ(M::PackageToMaterial(1, 4), 0x6F3F4E5Fu);
    EXPECT_EQ(M::PackageToMaterial(2, 2), 0xD879BCBFu);
    EXPECT_EQ(M::FamilyOfType(5), 1u);
    EXPECT_EQ(M::FamilyOfType(6), 2u);
    // The key packs 5 into bits 0 to 2, 2 into bits 3 to 5, and the two flags into bits 6 and 7: 5
    // + 16 + 64 + 128 = 213. Either number would spill into its neighbour's bits from 8 upwards.
    EXPECT_EQ(M::Key(true, 5, 2, true), 5 | 2 << 3 | 1 << 6 | 1 << 7);
}

}  // namespace
