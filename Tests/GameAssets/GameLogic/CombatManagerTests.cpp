// The combat manager's rows and slots: the layout, insertion and registration, the nearest-cost
// assignment, the per-band lists, the row records read from the block, combat on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The level's rows: (1.5-3, 8), (3-5, 12), (5-8, 16), (8-12, 16), (12-18, 24).
void SetLevelRows() {
    // Reset builds the layout from the row parameters, so they are written between ClearAll and
    // Reset. A later change to smRowParams takes another Reset, as in the assignment test.
    CombatManager::ClearAll();
    const CombatRowParams rows[5] = {{1.5f, 3.0f, 8}, {3.0f, 5.0f, 12}, {5.0f, 8.0f, 16}, {8.0f, 12.0f, 16}, {12.0f, 18.0f, 24}};
    for (uint32_t i = 0; i < 5; ++i) CombatManager::smRowParams[0][i] = rows[i];
    CombatManager::Reset();
}

std::map<GameObjHandle, BXVector3> gPositions;
// A handle without an entry stands at the origin, which is where handle 0, the target, belongs.
BXVector3 TestPos(GameObjHandle h) {
    const auto it = gPositions.find(h);
    return it != gPositions.end() ? it->second : BXVector3(0.0f, 0.0f, 0.0f);
}
BXVector3 TestVelocity(GameObjHandle) { return BXVector3(0.0f, 0.0f, 0.0f); }
const CombatManager::Services kTestServices{TestPos, TestVelocity};

// Banks of enemies 1, 2, ... at their positions (the target at the origin, handle 0).
struct Banks {
    std::vector<AIKnowledgeBank> banks;
    // The vector gets its full size here because slots keep pointers to the banks, and growing it
    // would move them. Handles start at 1 since 0 is the target's. The services stay set for the
    // life of this object and are withdrawn by the destructor.
    explicit Banks(size_t n) : banks(n) {
        for (size_t i = 0; i < n; ++i) {
            banks[i].mhOwner = GameObjHandle(i + 1);
            banks[i].mpTarget = &CombatManager::smPrimaryCombatTargetInfo;
        }
        CombatManager::smPrimaryCombatTargetInfo.hTarget = 0;
        CombatManager::SetServices(&kTestServices);
    }
    ~Banks() { CombatManager::SetServices(nullptr); }
    AIKnowledgeBank& operator[](size_t i) { return banks[i]; }
};

// A manager's block of one row (1.5-3.0 m) per universe with these slot counts (0: no table),
// music distance 15 m, stop delay 3 s.
std::vector<uint8_t> OneRowBlock(uint32_t slots0, uint32_t slots1) {
    // Inner radius, outer radius and slot count lie 12, 16 and 20 bytes into a row, and the lists
    // of the two universes hang at offsets 12 and 16. The result is the body alone, without a size
    // word in front.
    tools::ParamBlockBuilder block(36);
    const uint32_t counts[2] = {slots0, slots1};
    for (uint32_t u = 0; u < 2; ++u) {
        if (counts[u] == 0) continue;
        const std::vector<size_t> row = block.List(12 + 4 * u, 1, 24);
        block.F32(row[0] + 12, 1.5f);
        block.F32(row[0] + 16, 3.0f);
        block.U32(row[0] + 20, counts[u]);
    }
    block.F32(20, 15.0f);
    block.F32(32, 3.0f);
    return block.Bytes();
}

// Measured in degrees from the x axis towards z, and rounded to whole degrees so that float error
// does not spoil an exact comparison.
int AngleOf(uint32_t row, uint32_t slot) {
    const BXVector3 d = CombatManager::GetSlotLocalPos(uint8_t(row), uint8_t(slot));
    return int(std::lround(std::atan2(d.z, d.x) * 180.0 / 3.14159265358979));
}

}  // namespace

TEST(CombatManager, EightSlotRowAnglesAndSpacing) {
    SetLevelRows();
    // Eight slots are 45 degrees apart, but their numbers alternate between the two sides of slot
    // 0 and end opposite it, so neighbouring indices are not neighbouring places.
    const int want[8] = {0, -45, 45, -90, 90, -135, 135, 180};
    for (uint32_t s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        // 180 and -180 are one direction.
        EXPECT_EQ(std::abs(AngleOf(0, s)) == 180 ? 180 : AngleOf(0, s), want[s]);
    }
    // Half spacing of row 0: 2 pi x 2.25 / 16, squared.
    const float half = 2.0f * 3.14159265f * 2.25f / 16.0f;
    // 2.25 is the middle of 1.5 and 3.0. Its circle is 14.14 long, a slot gets 1.77 of it, half of
    // that is 0.88, and the square, 0.78, is what is stored.
    EXPECT_NEAR(CombatManager::smppCombatRows[0].fSquaredHalfSpacing, half * half, 1e-4f);
    AIKnowledgeBank b;
    b.mucCombatRow = 0;
    float d[6];
    CombatManager::GetRowDistances(&b, d);
    // The radii 1.5 and 3.0 add up to 4.5, so the second and third distances are 2.025 and 2.925,
    // one on either side of the row's centre line at 2.25.
    EXPECT_FLOAT_EQ(d[0], 0.75f);
    EXPECT_FLOAT_EQ(d[1], 4.5f * 0.45f);
    EXPECT_FLOAT_EQ(d[2], 4.5f * 0.65f);
    EXPECT_FLOAT_EQ(d[3], 6.0f);
}

TEST(CombatManager, InsertTakesTheHighestFreeIndexRegistrationTheLowest) {
    SetLevelRows();
    Banks b(3);
    CombatManager::InsertEnemyInRow(&b[0], 0);
    EXPECT_EQ(b[0].mucCombatRow, 0);
    EXPECT_EQ(b[0].mucCombatSlot, 7);
    // Registration reads the row to join from the bank itself, so it has to be set before the
    // call.
    b[1].mucCombatRow = 0;
    CombatManager::InternalRegisterCombatEnemy(&b[1]);
    EXPECT_EQ(b[1].mucCombatSlot, 0);
    // Row 5 (wanted) and beyond: unslotted.
    b[2].mucCombatRow = 5;
    CombatManager::InternalRegisterCombatEnemy(&b[2]);
    EXPECT_EQ(b[2].mucCombatRow, 5);
    EXPECT_EQ(CombatManager::smuiUnslottedCount, 1u);
    // The two registrations are counted, the unslotted one included; inserting b[0] straight into
    // a row did not add to the count.
    EXPECT_EQ(CombatManager::smuiEnemyCount, 2u);
}

TEST(CombatManager, ClosestSlotRows) {
    SetLevelRows();
    Banks b(9);
    BXVector3 out(9.0f, 9.0f, 9.0f);
    const BXVector3 west(-1.0f, 0.0f, 0.0f);
    // West is the direction of slot 7 at 180 degrees, and the position returned is on the row's
    // middle circle, 2.25 from the target. The ninth bank holds no slot, so it asks as an
    // outsider.
    EXPECT_EQ(CombatManager::GetClosestAvailableSlotIdxFromPoint(0, west, &b[8], out, BXVector3(0.0f, 0.0f, 0.0f)), 7u);
    EXPECT_NEAR(out.x, -2.25f, 1e-4f);
    // Every slot held by others: 24, the output untouched.
    for (uint32_t i = 0; i < 8; ++i) CombatManager::InsertEnemyInRow(&b[i], 0);
    out = BXVector3(9.0f, 9.0f, 9.0f);
    // 24 cannot be a slot index here, since the largest row has slots 0 to 23. A caller has to
    // test for it before using the output, which then still holds its old value.
    EXPECT_EQ(CombatManager::GetClosestAvailableSlotIdxFromPoint(0, west, &b[8], out, BXVector3(0.0f, 0.0f, 0.0f)), 24u);
    EXPECT_FLOAT_EQ(out.x, 9.0f);
    // Its own slot counts as available.
    EXPECT_EQ(CombatManager::GetClosestAvailableSlotIdxFromPoint(0, west, &b[0], out, BXVector3(0.0f, 0.0f, 0.0f)), 7u);
    // Beyond every row's outer distance: row 0.
    b[8].mfTargetFlatDistance = 40.0f;
    EXPECT_EQ(CombatManager::GetEnemyRow(&b[8]), 0u);
    b[8].mfTargetFlatDistance = 9.0f;
    EXPECT_EQ(CombatManager::GetEnemyRow(&b[8]), 3u);
}

TEST(CombatManager, AssignmentTakesTheNearestAndKeepsPatternsAndOrders) {
    struct Case {
        const char* name;
        std::vector<float> distances;  // of the candidates, in arrival order (slots of row 1)
        uint32_t pattern;              // a candidate in a pattern (-1 none)
        std::vector<uint32_t> placed;  // candidates that end in row 0
    };
    // With three free slots, distances 9, 4, 7, 3.5 and 6 let in 3.5, 4 and 6, that is candidates
    // 3, 1 and 4. In the last case candidate 3 is again the nearest but stays in its pattern, so
    // 3.6, 4 and 6 move up.
    const Case rows[] = {
        {"five candidates, three slots: the three nearest", {9.0f, 4.0f, 7.0f, 3.5f, 6.0f}, 0xFFFFFFFFu, {1, 3, 4}},
        {"equal distances keep the arrival order", {5.0f, 5.0f, 5.0f, 5.0f, 5.0f}, 0xFFFFFFFFu, {0, 1, 2}},
        {"the one in a pattern stays", {3.6f, 4.0f, 7.0f, 3.5f, 6.0f}, 3, {0, 1, 4}},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        SetLevelRows();
        CombatManager::smRowParams[0][0].uiSlotCount = 3;
        // Needed again because SetLevelRows has already laid row 0 out with 8 slots.
        CombatManager::Reset();
        Banks b(c.distances.size());
        for (uint32_t s = 0; s < 3; ++s) {
            // No update has run yet to place the slots, so their positions are filled in by hand
            // around a target at the origin.
            CombatManager::smppCombatSlots[0][s].vPos = CombatManager::GetSlotPos(0, uint8_t(s), BXVector3(0.0f, 0.0f, 0.0f));
        }
        for (uint32_t i = 0; i < c.distances.size(); ++i) {
            b[i].mucWantedRow = 0;
            gPositions[b[i].mhOwner] = BXVector3(c.distances[i], 0.0f, 0.0f);
            // Slot and bank refer to each other, so both sides are written: the slot's pOwner and
            // the bank's row and slot number.
            CombatManager::smppCombatSlots[1][i].pOwner = &b[i];
            b[i].mucCombatRow = 1, b[i].mucCombatSlot = uint8_t(i);
            if (i == c.pattern) b[i].muiCombatFlags |= CombatManager::kCombat_InPattern;
        }
        CombatManager::UpdateCombatSlots(0);
        std::vector<uint32_t> placed;
        for (uint32_t i = 0; i < c.distances.size(); ++i) {
            if (b[i].mucCombatRow == 0) placed.push_back(i);
        }
        EXPECT_EQ(placed, c.placed);
        if (c.pattern < c.distances.size()) EXPECT_EQ(b[c.pattern].mucCombatRow, 1);
        // Handles repeat from case to case and from test to test, so old positions must not stay
        // behind.
        gPositions.clear();
    }
}

TEST(CombatManager, HoleFillingPassesOverOrderExecutingEnemies) {
    SetLevelRows();
    Banks b(2);
    b[0].mucWantedRow = 0, b[1].mucWantedRow = 0;
    b[0].muiCombatFlags = CombatManager::kCombat_ExecutingOrder;
    CombatManager::smppCombatSlots[1][0].pOwner = &b[0], b[0].mucCombatRow = 1, b[0].mucCombatSlot = 0;
    CombatManager::smppCombatSlots[1][1].pOwner = &b[1], b[1].mucCombatRow = 1, b[1].mucCombatSlot = 1;
    // b[0] comes first in row 1 and also wants row 0, but it is carrying out an order, so the hole
    // at slot 2 goes to b[1]. The slot b[1] leaves must come out empty, or one bank would own two
    // slots.
    CombatManager::InternalFillHoleInCombatRow(0, 2);
    EXPECT_EQ(b[0].mucCombatRow, 1);
    EXPECT_EQ(b[1].mucCombatRow, 0);
    EXPECT_EQ(b[1].mucCombatSlot, 2);
    EXPECT_EQ(CombatManager::smppCombatSlots[1][1].pOwner, nullptr);
}

TEST(CombatManager, EachBandAndClassListHoldsTen) {
    SetLevelRows();
    Banks b(12);
    for (uint32_t i = 0; i < 12; ++i) {
        b[i].meEnemyClass = 3;
        b[i].mfTargetDistance = b[i].mfTargetFlatDistance = 4.0f;  // band 1
        // Row 1 has exactly 12 slots and is filled from the top down, so b[0] ends in slot 11 and
        // b[1] in slot 10.
        CombatManager::InsertEnemyInRow(&b[i], 1);
    }
    // A class outside the table is passed over; the rest are still counted.
    AIKnowledgeBank odd;
    odd.meEnemyClass = 41;
    CombatManager::InsertEnemyInRow(&odd, 2);
    CombatManager::UpdateEnemyCount();
    EXPECT_EQ(CombatManager::smuiEnemyRowClassCount[1][3], 10u);
    // Slots are walked from 0: the two in the highest slots (the first inserted) are left out.
    for (AIKnowledgeBank* listed : CombatManager::smppAvailableEnemiesByClass[1][3]) {
        EXPECT_NE(listed, nullptr);
        EXPECT_NE(listed, &b[0]);
        EXPECT_NE(listed, &b[1]);
    }
    // The class total is not capped by the length of the list: it counts all 12.
    EXPECT_EQ(CombatManager::smuiClassEnemyCount[3], 12u);
}

TEST(CombatManager, AggressorChangeRecordsShorterThanNineBytesAreRefused) {
    uint8_t bytes[12] = {};
    const uint32_t aggressor = 0x1234u, second = 0x5678u;
    std::memcpy(bytes, &aggressor, 4);
    std::memcpy(bytes + 4, &second, 4);
    bytes[8] = 1;
    struct Case {
        uint32_t size;
        bool read;
    };
    // Nine bytes reach just past the freeze flag at offset 8. The buffer is full in all five
    // cases, so a refusal comes from the size argument alone.
    for (const Case& c : {Case{0, false}, Case{4, false}, Case{8, false}, Case{9, true}, Case{12, true}}) {
        SCOPED_TRACE(c.size);
        AggressorChangedData d;
        EXPECT_EQ(AggressorChangedData::FromBytes(bytes, c.size, &d), c.read);
        // After a refusal the record still has the values it was built with: an invalid handle and
        // no freeze.
        EXPECT_EQ(d.hAggressor, c.read ? aggressor : kInvalidGameObjHandle);
        EXPECT_EQ(d.ucFreeze, c.read ? 1 : 0);
    }
    AggressorChangedData d;
    EXPECT_FALSE(AggressorChangedData::FromBytes(nullptr, 12, &d));
}

TEST(CombatManager, RowRecordsFromTheBlock) {
    // The sandbox and the manager's statics live and die in the child process, so nothing set here
    // reaches the tests around it.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("combat-rows-block");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        tools::ParamBlockBuilder block(36);
        const std::vector<size_t> rows = block.List(12, 3, 24);
        const float records[3][2] = {{1.5f, 3.0f}, {5.0f, 4.0f}, {5.0f, 8.0f}};
        const uint32_t counts[3] = {8, 12, 40};
        for (uint32_t i = 0; i < 3; ++i) {
            block.F32(rows[i] + 12, records[i][0]);
            block.F32(rows[i] + 16, records[i][1]);
            block.U32(rows[i] + 20, counts[i]);
        }
        // The block as the object holds it: its size word first.
        std::vector<uint8_t> blob(4);
        const uint32_t size = uint32_t(block.Size());
        std::memcpy(blob.data(), &size, 4);
        const std::vector<uint8_t> body = block.Bytes();
        blob.insert(blob.end(), body.begin(), body.end());
        CombatRowParams out[5];
        CombatManager::ReadRows(blob.data(), 0, out);
        EXPECT_EQ(out[0].uiSlotCount, 8u);
        EXPECT_EQ(out[1].uiSlotCount, 0u);  // inner not below outer: skipped
        // A skipped row leaves a gap and does not move later ones up: row 2 is still read into
        // out[2], with its count cut from 40 to 24.
        EXPECT_EQ(out[2].uiSlotCount, 24u);
        EXPECT_EQ(out[3].uiSlotCount, 0u);  // beyond the array
        EXPECT_NE(sb.TraceText().find("row 1 of universe 0: inner 5.00 not below outer 4.00, skipped"), std::string::npos)
            << sb.TraceText();
    });
}

TEST(CombatManagerSandbox, TheLastLeaverStopsCombatAtOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("combat-last-leaver");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj m = sb.Spawn("CombatManager", {}, {.package = 2, .name = "CombatManager"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        AIKnowledgeBank a, b;
        a.mucWantedRow = b.mucWantedRow = 5;
        // The payload is the address of the bank and not a copy, since sizeof bank is the size of
        // the pointer. The manager works on a and b themselves, which must live until they have
        // left.
        auto payload = [](AIKnowledgeBank* bank) {
            std::vector<uint8_t> p(sizeof bank);
            std::memcpy(p.data(), &bank, sizeof bank);
            return p;
        };
        sb.Send(m, kMsg_CombatEnter, payload(&a));
        sb.Send(m, kMsg_CombatEnter, payload(&b));
        EXPECT_EQ(CombatManager::smuiEnemyCount, 2u);
        CombatManager::StartCombat();
        EXPECT_TRUE(CombatManager::smbCombatStarted);
        sb.Send(m, kMsg_CombatLeave, payload(&a));
        // None qualifies for the music: a leave stops combat at once.
        EXPECT_FALSE(CombatManager::smbCombatStarted);
        // Combat has stopped although b is still registered, so it is started again to see b's
        // leave stop it too.
        CombatManager::StartCombat();
        sb.Send(m, kMsg_CombatLeave, payload(&b));
        EXPECT_FALSE(CombatManager::smbCombatStarted);
        EXPECT_EQ(CombatManager::smuiEnemyCount, 0u);
        EXPECT_NE(sb.TraceText().find("[combat] F"), std::string::npos);
    });
}

TEST(CombatManagerSandbox, UniverseChangeKeepsTheLayoutUntilResetAndAnAggressorFreezes) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("combat-universe");
        sandbox::LogicSandbox sb(dir.Path());
        // Row 0 of universe 0: 8 slots; of universe 1: 4.
        const sandbox::Obj m = sb.Spawn("CombatManager", OneRowBlock(8, 4), {.package = 2, .name = "CombatManager"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        EXPECT_EQ(AngleOf(0, 1), -45);
        // The message has no payload, so the new universe has to be in this static before it is
        // sent.
        UniverseManager::smuiControlledUniverse = 1;
        sb.Send(m, kMsg_UniverseChanged);
        // The row parameters follow the new universe at once, but the slot positions wait for the
        // reset: 8 slots stand 45 degrees apart, 4 slots 90.
        EXPECT_EQ(CombatManager::smppCombatRowInfo[0].uiSlotCount, 4u);
        EXPECT_EQ(AngleOf(0, 1), -45);  // the last reset's layout
        sb.Send(m, kMsg_Reset);
        EXPECT_EQ(AngleOf(0, 1), -90);
        // An aggressor with the freeze flag: the primary target, slotted enemies keep their aim.
        AIKnowledgeBank a;
        CombatManager::InsertEnemyInRow(&a, 0);
        // The layout AggressorChangedData reads: the handle in bytes 0 to 3 and the freeze flag in
        // byte 8.
        std::vector<uint8_t> change(12, 0);
        const uint32_t aggressor = 0x1234;
        std::memcpy(change.data(), &aggressor, 4);
        change[8] = 1;
        EXPECT_EQ(sb.Send(m, kMsg_SetAggressor, change), 1);
        EXPECT_EQ(CombatManager::smPrimaryCombatTargetInfo.hTarget, aggressor);
        EXPECT_EQ(a.mbFreezeTargetPos, 1);
        // a is about to go out of scope while a slot still points to it.
        CombatManager::ClearAll();
    });
}

TEST(CombatManagerSandbox, CombatStopsOnTheCycleAfterTheStopDelay) {
    // With enemies registered but none qualifying for the music, the cycle's music pass stops
    // combat once the music timer reaches the stop delay (3 s): between 3 s and 3 s and one
    // cycle (13 frames) after it last started.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("combat-stop-delay");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj m = sb.Spawn("CombatManager", OneRowBlock(8, 0), {.package = 2, .name = "CombatManager"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        AIKnowledgeBank a;
        a.mhOwner = kInvalidGameObjHandle;
        a.mucWantedRow = 0;
        AIKnowledgeBank* pa = &a;
        std::vector<uint8_t> p(sizeof pa);
        std::memcpy(p.data(), &pa, sizeof pa);
        sb.Send(m, kMsg_CombatEnter, p);
        CombatManager::StartCombat();
        const float dt = 1.0f / 30.0f;
        int stoppedAt = -1;
        // A frame is 1/30 s, so 3 s are 90 frames and one more cycle makes 103. The bound of 150
        // ends the loop if combat does not stop; stoppedAt then stays -1 and the ASSERT fails.
        for (int f = 1; f <= 150 && stoppedAt < 0; ++f) {
            std::vector<uint8_t> t(4);
            std::memcpy(t.data(), &dt, 4);
            sb.Send(m, kMsg_CombatPostUpdate, t);
            if (!CombatManager::smbCombatStarted) stoppedAt = f;
        }
        ASSERT_GT(stoppedAt, 0);
        EXPECT_GE(float(stoppedAt) * dt, 3.0f - 1e-4f);
        EXPECT_LE(stoppedAt, 90 + 13);
        sb.Send(m, kMsg_CombatLeave, p);
        CombatManager::ClearAll();
    });
}

TEST(CombatManager, RetargetingSharesAlternatesCountsTheirUsersAndGivesAFifthThePrimary) {
    SetLevelRows();
    Banks b(7);
    struct Case {
        const char* name;
        size_t bank;
        GameObjHandle target;
        int record;  // -1 the primary, else the alternate holding the target
        uint32_t alternates;
    };
    // The cases build on one another, so their order matters. Object 100 is shared by banks 0 and
    // 1 and takes one record, objects 101 to 103 take three more, and 104 finds none left.
    const Case rows[] = {
        {"none: the primary", 0, kInvalidGameObjHandle, -1, 0},
        {"the primary's own object", 0, 0, -1, 0},
        {"a new object", 0, 100, 100, 1},
        {"the same object shared", 1, 100, 100, 1},
        {"three more objects", 2, 101, 101, 2},
        {"", 3, 102, 102, 3},
        {"", 4, 103, 103, 4},
        {"a fifth object: the primary", 5, 104, -1, 4},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        CombatManager::RetargetEnemy(&b[c.bank], c.target);
        EXPECT_EQ(CombatManager::smuiAlternateCombatTargetInfoCount, c.alternates);
        if (c.record < 0) {
            EXPECT_EQ(b[c.bank].mpTarget, &CombatManager::smPrimaryCombatTargetInfo);
        } else {
            ASSERT_TRUE(CombatManager::IsAlternate(b[c.bank].mpTarget));
            EXPECT_EQ(b[c.bank].mpTarget->hTarget, GameObjHandle(c.record));
        }
    }
    const AITargetRecord* shared = b[0].mpTarget;
    EXPECT_EQ(static_cast<const CombatTargetInfo*>(shared)->iUserCount, 2);
    // Users leave: the record lives until the update finds it without one; the others stay put.
    CombatManager::RetargetEnemy(&b[0], kInvalidGameObjHandle);
    CombatManager::RetargetEnemy(&b[1], kInvalidGameObjHandle);
    EXPECT_EQ(static_cast<const CombatTargetInfo*>(shared)->iUserCount, 0);
    // Banks hold plain pointers to their records, so freeing one must not move the others. The
    // record of object 103 is remembered here to compare after the update.
    const AITargetRecord* kept = b[4].mpTarget;
    CombatManager::UpdateAlternateTargets();
    EXPECT_EQ(CombatManager::smuiAlternateCombatTargetInfoCount, 3u);
    EXPECT_FALSE(CombatManager::IsAlternate(shared));
    EXPECT_EQ(b[4].mpTarget, kept);
    EXPECT_EQ(kept->hTarget, 103u);
    // The freed record serves the next new target.
    CombatManager::RetargetEnemy(&b[6], 105);
    // The address now stands for object 105, so a pointer kept past the update can come to mean
    // another target.
    EXPECT_EQ(b[6].mpTarget, shared);
    EXPECT_EQ(CombatManager::smuiAlternateCombatTargetInfoCount, 4u);
}

TEST(CombatManager, RetargetingMovesABankInCombatOutOfItsSlotAndBack) {
    SetLevelRows();
    Banks b(1);
    b[0].mbInCombat = 1;
    b[0].mucWantedRow = 0;
    b[0].mucCombatRow = 0;
    CombatManager::InternalRegisterCombatEnemy(&b[0]);
    ASSERT_EQ(b[0].mucCombatRow, 0);
    // An enemy that turns to another object gives up its slot, and gets a place in its wanted row,
    // 0, when it turns back to the primary.
    CombatManager::RetargetEnemy(&b[0], 100);
    EXPECT_EQ(b[0].mucCombatRow, CombatManager::kUnslotted);
    CombatManager::RetargetEnemy(&b[0], kInvalidGameObjHandle);
    EXPECT_EQ(b[0].mucCombatRow, 0);
    // Leaving combat releases the alternate.
    CombatManager::RetargetEnemy(&b[0], 100);
    CombatManager::InternalUnregisterCombatEnemy(&b[0]);
    EXPECT_EQ(b[0].mpTarget, &CombatManager::smPrimaryCombatTargetInfo);
    // The leave takes away the last user, but it is the update that frees the record, so the count
    // is checked after it.
    CombatManager::UpdateAlternateTargets();
    EXPECT_EQ(CombatManager::smuiAlternateCombatTargetInfoCount, 0u);
}
