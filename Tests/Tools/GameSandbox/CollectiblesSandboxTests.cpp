// The collectibles: the key sets and the reward table read on their own, then the pick-up, the
// hidden golden collectible, the totem and the essence orb in the logic sandbox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/Collectible.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/HiddenVelkar.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarEssence.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarTotem.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace collectible_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

constexpr uint32_t k3d = 258;

// Copies the object representation, so T must be trivially copyable. A pointer inside it is copied
// as an address only, and what it points to must outlive the handling of the message.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A whole block (its size word first) from a builder.
std::vector<uint8_t> Whole(const tools::ParamBlockBuilder& b) {
    // The readers tested directly need the size word in front, while Spawn is given the builder's
    // bytes without it. With the word in place, offsets count from the start of the block.
    std::vector<uint8_t> out(4);
    const uint32_t size = uint32_t(b.Size());
    std::memcpy(out.data(), &size, 4);
    const std::vector<uint8_t> rest = b.Bytes();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The payload holds only a pointer to the record, so the record is static and remains valid after
// this function returns. Each call overwrites it, so an action that is still waiting would see the
// next action's words.
void SendAction(LogicSandbox& sb, sandbox::Obj o, uint32_t action) {
    static uint32_t record[4];
    record[0] = 12;
    record[1] = action;
    record[2] = 0;
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    sb.Send(o, kMsg_DoAction, Bytes(data));
}

void PlaceAt(LogicSandbox& sb, sandbox::Obj o, float x, float y, float z) {
    const BUVector3 p(x, y, z);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, nullptr, nullptr, &p);
}

BUVector3 PosOf(LogicSandbox& sb, sandbox::Obj o) {
    // Starts at zero so that the result is defined even if GetPos writes nothing.
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(sb.Handle(o), nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// The hero is registered under the index that is also the controlled universe. With two different
// indices the objects under test would look for a hero that is not there. The tests call it after
// Start.
void UseHero(LogicSandbox& sb, sandbox::Obj hero) {
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(sb.Handle(hero), 0);
    PlayerData::SetHeroCarryBone(0, 255);
}

// ---- sets and tables ----

TEST(CollectibleSets, ProbingWrapsAroundAndAFullSetKeepsItsCount) {
    // 0xFFFFFFFF marks a free slot, so it cannot serve as a key.
    uint32_t slots[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t count = 0;
    struct Row {
        uint32_t key;
        bool inserted;
        uint32_t slot;
        uint32_t count;
    };
    const Row rows[] = {
        {3, true, 3, 1},   // its own slot, the last
        {7, true, 0, 2},   // 7 mod 4 = 3 taken: wraps to 0
        {7, false, 0, 2},  // already there
        {11, true, 1, 3},  // 3, 0 taken: 1
        {2, true, 2, 4},
        {15, false, collectible::kNone, 4},  // full: unrecorded, the count stays
    };
    // The rows share one set and depend on their order. Key 2 takes the last free slot, so key 15
    // starts at 15 mod 4 = 3, finds 3, 0, 1 and 2 taken and ends after one round.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        // The insert returns false both for a key already present and for a full set. Only the
        // find that follows tells them apart: a slot for the first, kNone for the second.
        EXPECT_EQ(collectible::SetInsert(slots, 4, count, r.key), r.inserted);
        EXPECT_EQ(collectible::SetFind(slots, 4, r.key), r.slot);
        EXPECT_EQ(count, r.count);
    }
}

// A reward table with `acts` act entries; act 1 holds records for keys 10 and 20 (20 twice).
std::vector<uint8_t> RewardTable(uint32_t acts, bool cutLastRecord = false) {
    tools::ParamBlockBuilder b(36);
    b.U32(collectible::kOffHealthThreshold, 50);
    b.U32(collectible::kOffCurrencyThreshold, 100);
    // Each act entry takes 16 bytes and holds the list field for its own records. Entries other
    // than act 1 get no records.
    const std::vector<size_t> entries = b.List(collectible::kOffRewardActs, acts, 16);
    // Act 1 exists only from two entries up, and entries[1] would be out of range below that.
    if (acts > 1) {
        const std::vector<size_t> r = b.List(entries[1] + collectible::kOffRewardRecords, 3, 32);
        const uint32_t words[3][5] = {{10, 1, 2, 3, 4}, {20, 5, 6, 7, 8}, {20, 9, 9, 9, 9}};
        for (size_t i = 0; i < 3; ++i) {
            // A record's key is at byte 12 and its four counts follow up to byte 32, the end of
            // the record. Shortening the block by 8 bytes therefore cuts into the last record's
            // counts.
            for (size_t w = 0; w < 5; ++w) b.U32(r[i] + 12 + 4 * w, words[i][w]);
        }
    }
    std::vector<uint8_t> whole = Whole(b);
    if (cutLastRecord) {
        // The block claims to end inside its last record: that record is absent.
        const uint32_t size = uint32_t(whole.size() - 8);
        std::memcpy(whole.data(), &size, 4);
    }
    // With the cut, only the size word shrinks and the vector keeps its full length. A reader that
    // trusted the buffer length instead of the block's own size would still see the last record.
    return whole;
}

TEST(CollectibleRewardTable, FirstMatchingRecordOfTheActAndTheActCountRule) {
    struct Case {
        const char* name;
        uint32_t acts;
        int32_t act;
        uint32_t key;
        bool cut;
        // The two flags are separate answers: found means a record matched, launch means that orbs
        // come out at all. A missing key gives false and true, the default orbs, while a table of
        // two acts gives false for both.
        bool found, launch;
        uint32_t counts[4];
    };
    const Case cases[] = {
        {"key 10", 3, 1, 10, false, true, true, {1, 2, 3, 4}},
        {"key 20: the first record", 3, 1, 20, false, true, true, {5, 6, 7, 8}},
        {"missing key: the default orbs", 3, 1, 30, false, false, true, {0, 0, 0, 0}},
        {"another act holds nothing", 3, 0, 10, false, false, true, {0, 0, 0, 0}},
        {"two act entries: nothing at all", 2, 1, 10, false, false, false, {0, 0, 0, 0}},
        {"no act", 3, -1, 10, false, false, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> table = RewardTable(c.acts, c.cut);
        // Fresh zeros for each row, so a miss cannot show counts left by an earlier row.
        uint32_t counts[4] = {0, 0, 0, 0};
        bool launch = false;
        const bool found = collectible::FindReward(collectible::View(table.data(), uint32_t(table.size())), c.act, c.key, counts, launch);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(launch, c.launch);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(counts[i], c.counts[i]);
    }
}

TEST(CollectibleRewardTable, RecordsAndNestedBlocksPastTheirBlockAreAbsent) {
    // The record that gets cut is the third, the second one with key 20. Keys 10 and 20 can thus
    // still be found through the first two records.
    const std::vector<uint8_t> table = RewardTable(3, true);
    uint32_t counts[4] = {0, 0, 0, 0};
    bool launch = false;
    const collectible::View v(table.data(), uint32_t(table.size()));
    EXPECT_TRUE(collectible::FindReward(v, 1, 10, counts, launch));
    // Key 20's records: the second lies past the block, the first still reads.
    EXPECT_TRUE(collectible::FindReward(v, 1, 20, counts, launch));
    EXPECT_EQ(counts[0], 5u);
    // A nested block claiming more than its parent holds.
    tools::ParamBlockBuilder b(20);
    // The nested block's first word claims 64 bytes although only five words, 20 bytes, are
    // stored.
    const size_t nested = b.Record({64, 0, 0, 7, 8});
    b.SelfOffset(12, nested);
    const std::vector<uint8_t> whole = Whole(b);
    const collectible::View parent(whole.data(), uint32_t(whole.size()));
    EXPECT_FALSE(parent.Nested(12).Valid());
    EXPECT_FALSE(parent.Nested(16).Valid());  // offset 0: none
    // The offset field itself would lie far outside the parent, so it must be refused before
    // anything is read from it.
    EXPECT_FALSE(parent.Nested(4000).Valid());
}

TEST(VelkarEssenceRules, CurrencyImpulseAndTrail) {
    struct Currency {
        uint32_t held;
        int32_t count;
        uint32_t now;
        bool notify;
    };
    // The sum is clamped at zero: 3 - 5 gives 0 and does not wrap around. The rows notify only
    // when the count changed and something is left, so 3 - 2 = 1 notifies, while reaching 0 or
    // adding 0 does not.
    for (const Currency& c : {Currency{3, 5, 8, true}, Currency{3, -5, 0, false}, Currency{3, -3, 0, false},
                              Currency{3, -2, 1, true}, Currency{3, 0, 3, false}}) {
        SCOPED_TRACE(c.count);
        // Preset to true, so the rows expecting false pass only if the function clears it.
        bool notify = true;
        EXPECT_EQ(VelkarEssence::ApplyCurrency(c.held, c.count, notify), c.now);
        EXPECT_EQ(notify, c.notify);
    }
    // The factor falls from 1 at time 0 through 0.5 at 0.675 to 0 at 1.35, and it stays exactly 0
    // beyond that instead of going negative.
    EXPECT_FLOAT_EQ(VelkarEssence::ImpulseFactor(0.0f), 1.0f);
    EXPECT_NEAR(VelkarEssence::ImpulseFactor(0.675f), 0.5f, 1e-6f);
    EXPECT_NEAR(VelkarEssence::ImpulseFactor(1.35f), 0.0f, 1e-6f);
    EXPECT_EQ(VelkarEssence::ImpulseFactor(1.4f), 0.0f);
    // Type 0 is compared with the money threshold and type 1 with the health threshold. Reaching
    // the threshold is enough and adds 2 to the kind: for type 0, 9 gives 0 and 10 gives 2.
    VelkarEssence::smuiMoneyThresholdForBigCollectible = 10;
    VelkarEssence::smuiHealthThresholdForBigCollectible = 0xFFFFFFFFu;
    EXPECT_EQ(VelkarEssence::TrailKind(0, 9), 0u);
    EXPECT_EQ(VelkarEssence::TrailKind(0, 10), 2u);
    // The health threshold is the largest unsigned value, so this pair also shows that the
    // comparison is unsigned. As signed numbers both counts would be negative.
    EXPECT_EQ(VelkarEssence::TrailKind(1, 0xFFFFFFFEu), 1u);
    EXPECT_EQ(VelkarEssence::TrailKind(1, 0xFFFFFFFFu), 3u);
    // An unknown type falls back to kind 0, even with a count far above the money threshold.
    EXPECT_EQ(VelkarEssence::TrailKind(7, 1000), 0u);
    // This test runs in the test program's own process, so thresholds left changed would reach the
    // tests after it.
    VelkarEssence::ResetStatics();
}

// ---- the pick-up ----

TEST(CollectibleSandbox, PickedWithinItsRadiusAfterTheDelayAndEnableRestartsIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("collectible");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(24);
        // Any initial word from 2 up starts the collectible active, so no action is needed before
        // it can be picked.
        b.U32(Collectible::kOffInitialState, 2);
        const sandbox::Obj gem = sb.Spawn("Collectible", b.Bytes(), {.name = "Gem", .type = k3d});
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero", .type = k3d});
        // Gives the collectible a bounding sphere of radius 1.0 by writing through the fourth
        // argument, and skips the write when the caller passed null. It is installed before Start
        // so that it also answers queries made during start-up.
        sb.Answer("API3dObj.GetBSphere", [](const Call& c) -> std::optional<Value> {
            if (c.values[3].p != nullptr) *static_cast<float*>(const_cast<void*>(c.values[3].p)) = 1.0f;
            return Value::Int(0);
        });
        ASSERT_TRUE(sb.Start());
        UseHero(sb, hero);
        const BUVector3 at = PosOf(sb, gem);
        // Three units away is outside the radius of 1, so the delay can run out without a pick-up.
        PlaceAt(sb, hero, at.x + 3.0f, at.y, at.z);
        for (int i = 0; i < 5; ++i) sb.Step();
        Collectible* c = sandboxtest::LogicOf<Collectible>(sb, gem);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->GetRadius(), 1.0f);
        EXPECT_EQ(c->GetCurrentState(0), Collectible::kState_Active);
        EXPECT_LE(c->GetDelay(), 0.0f);
        // Enabled while active: still active, the delay back at 0.1 s.
        SendAction(sb, gem, kAction_CollectibleEnable);
        EXPECT_EQ(c->GetWantedState(), Collectible::kState_Active);
        // Enabling does not change the state here, but it has to restart the delay. Otherwise the
        // hero moved inside the radius below would pick the gem up at once.
        EXPECT_FLOAT_EQ(c->GetDelay(), Collectible::kPickUpDelay);
        // 0.9 is just inside the radius of 1.0, so from here on only the delay holds the pick-up
        // back.
        PlaceAt(sb, hero, at.x + 0.9f, at.y, at.z);
        sb.Step();
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "Gem picked"), 0u) << sb.TraceText();
        // Two steps were shorter than the 0.1 s delay. Three more take it past the end, and the
        // count of 1 shows a single pick-up although the hero stays in range.
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "Gem picked"), 1u) << sb.TraceText();
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(gem), nullptr));
        // A level respawn puts it back as it began.
        sb.Send(gem, kMsg_LevelRespawned);
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(gem), nullptr));
        EXPECT_EQ(c->GetCurrentState(0), Collectible::kState_Active);
    });
}

TEST(CollectibleSandbox, InitialStatesAndHide) {
    for (uint32_t word : {0u, 1u, 7u}) {
        SCOPED_TRACE(word);
        // Word 0 is inactive and word 1 is visible only. Other values, such as 7, count as active
        // and are not rejected.
        EXPECT_EQ(Collectible::InitialState(word), word == 0 ? Collectible::kState_Inactive
                                                   : word == 1 ? Collectible::kState_OnlyVisible
                                                               : Collectible::kState_Active);
    }
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("collectiblehide");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(24);
        b.U32(Collectible::kOffInitialState, 1);
        const sandbox::Obj gem = sb.Spawn("Collectible", b.Bytes(), {.name = "Gem", .type = k3d});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        Collectible* c = sandboxtest::LogicOf<Collectible>(sb, gem);
        EXPECT_EQ(c->GetCurrentState(0), Collectible::kState_OnlyVisible);
        // Hide has to work from the visible-only state too, and it deactivates the game object as
        // well as changing the state.
        SendAction(sb, gem, kAction_CollectibleHide);
        sb.Step();
        EXPECT_EQ(c->GetWantedState(), Collectible::kState_Inactive);
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(gem), nullptr));
    });
}

// ---- the hidden golden collectible ----

struct HiddenRig {
    // The constructor only spawns and sets the manager's tables. The test calls Start itself, so
    // it can still change those tables before the objects initialise, as the test for an already
    // collected one does.
    explicit HiddenRig(const std::string& dir) : sb(dir) {
        // The key set and its count describe one thing and must be reset together; the marker
        // value makes each slot free.
        for (uint32_t& k : GameManager::smVelkarCollected) k = 0xFFFFFFFFu;
        GameManager::smuiVelkarCollectedCount = 0;
        GameSessionInfo s;
        s.iSession = 0;
        // The position in this list becomes the collectible's bit in the session flags. HiddenOne
        // is at index 3, so its bit is 1 << 3 = 8.
        s.hiddenCollectibles = {1, 2, 3, BUCRCGenerate("HiddenOne")};
        GameManager::smSessions = {s};
        sb.Spawn("HiddenVelkar", tools::ParamBlockBuilder(16).Bytes(), {.name = "0x69724254", .type = k3d});
        hidden = sb.Spawn("HiddenVelkar", tools::ParamBlockBuilder(16).Bytes(), {.name = "HiddenOne", .type = k3d});
        hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero", .type = k3d});
    }
    LogicSandbox sb;
    sandbox::Obj hidden, hero;
};

TEST(HiddenVelkarSandbox, CollectionRecordsItsSessionBitOnceAndDeafensItToActivate) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hidden");
        HiddenRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        UseHero(r.sb, r.hero);
        r.sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "InstanciateFrom"), 1u) << r.sb.TraceText();
        // The pick-up message is sent directly, so the test depends on neither the hero's distance
        // nor the pick-up delay.
        r.sb.Send(r.hidden, kMsg_PickablePickedUp, Bytes(0.5f));
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "HiddenOne hidden collected session 0 index 3"), 1u) << r.sb.TraceText();
        // One collection has to update three places that must agree: the count, the key set and
        // the session's bit.
        EXPECT_EQ(GameManager::smuiVelkarCollectedCount, 1u);
        EXPECT_TRUE(GameManager::IsVelkarCollected(BUCRCGenerate("HiddenOne")));
        EXPECT_EQ(GameManager::smSessionVelkarCollectedFlags[0], 1u << 3);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "kMsg_CollectibleFound"), 1u);
        // No reward table: nothing launched.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "no act table of 3 entries"), 1u);
        // Activation after collection does nothing.
        SendAction(r.sb, r.hidden, kAction_Activate);
        r.sb.Step();
        r.sb.Step();
        // The count covers the whole trace, so 1 means that the activation added no second
        // collection.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "hidden collected"), 1u);
        EXPECT_EQ(GameManager::smuiVelkarCollectedCount, 1u);
    });
}

TEST(HiddenVelkarSandbox, ACollectedOneIsKilledAtPostInit) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hiddenkilled");
        HiddenRig r(dir.Path());
        uint32_t count = 0;
        // The insert updates the local count by reference, and the manager's count is then set
        // from it so that set and count agree before Start.
        collectible::SetInsert(GameManager::smVelkarCollected, GameManager::kVelkarSlots, count, BUCRCGenerate("HiddenOne"));
        GameManager::smuiVelkarCollectedCount = count;
        ASSERT_TRUE(r.sb.Start());
        r.sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(r.sb.Handle(r.hidden), nullptr));
    });
}

TEST(HiddenVelkarSandbox, UnknownOrLateIndexRecordsNothing) {
    GameSessionInfo s;
    s.iSession = 2;
    // Twelve keys from 100 to 111, so a key's index is the key minus 100: 109 is index 9, the last
    // one accepted, and 110 is index 10, which is refused although the key is in the list.
    for (uint32_t i = 0; i < 12; ++i) s.hiddenCollectibles.push_back(100 + i);
    GameManager::smSessions = {s};
    for (uint32_t& k : GameManager::smVelkarCollected) k = 0xFFFFFFFFu;
    GameManager::smuiVelkarCollectedCount = 0;
    int32_t session = 0, index = 0;
    EXPECT_TRUE(HiddenVelkar::Record(109, session, index));
    EXPECT_EQ(session, 2);
    EXPECT_EQ(index, 9);
    EXPECT_FALSE(HiddenVelkar::Record(110, session, index));  // index 10
    EXPECT_FALSE(HiddenVelkar::Record(999, session, index));
    // A key found in no session leaves -1 as the session, so the 2 from the earlier calls does not
    // survive.
    EXPECT_EQ(session, -1);
    // Only key 109 was recorded. The two refused calls must leave both the count and the flags
    // untouched.
    EXPECT_EQ(GameManager::smuiVelkarCollectedCount, 1u);
    EXPECT_EQ(GameManager::smSessionVelkarCollectedFlags[2], 1u << 9);
    // This test does not run in a child process, so the session list is cleared to keep it away
    // from later tests.
    GameManager::smSessions.clear();
}

// ---- the totem ----

struct TotemRig {
    explicit TotemRig(const std::string& dir) : sb(dir) {
        // The same kind goes into both blocks and ties them together. The first totem is marked as
        // the template and carries the material and cue fields; TotemA's block sets only the kind.
        const uint32_t kind = BUCRCGenerate("TotemKind");
        tools::ParamBlockBuilder t(60);
        t.U32(VelkarTotem::kOffKind, kind);
        t.U32(VelkarTotem::kOffTemplate, 1);
        t.U32(VelkarTotem::kOffMaterial, 0xFFFFFFFFu);
        t.U32(VelkarTotem::kOffPickUpCue, 0xFFFFFFFFu);
        sb.Spawn("VelkarTotem", t.Bytes(), {.name = "TotemKind", .type = k3d});
        tools::ParamBlockBuilder a(60);
        a.U32(VelkarTotem::kOffKind, kind);
        totem = sb.Spawn("VelkarTotem", a.Bytes(), {.name = "TotemA", .type = k3d});
    }
    // Looks the logic object up at each call, and the tests use it only after Start.
    VelkarTotem* Logic() { return sandboxtest::LogicOf<VelkarTotem>(sb, totem); }
    LogicSandbox sb;
    sandbox::Obj totem;
};

TEST(VelkarTotemSandbox, ResetBeforeACheckpointShowsItAgainAfterItStaysPicked) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("totem");
        TotemRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        r.sb.Step();
        VelkarTotem* t = r.Logic();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetCurrentState(0), VelkarTotem::kState_Idle);
        // The collected emblem is kept under the CRC of the object's own name, not under the kind
        // shared with the template.
        const uint32_t crc = BUCRCGenerate("TotemA");
        r.sb.Send(r.totem, kMsg_PickablePickedUp, Bytes(0.5f));
        r.sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "TotemA totem picked"), 1u) << r.sb.TraceText();
        // The emblem counts as collected right at the pick-up, before a checkpoint has saved it.
        EXPECT_TRUE(PlayerData::IsEmblemCollected(crc));
        EXPECT_EQ(GameManager::smuiVelkarEmblemCollectedCount, 1u);
        // Reset before a checkpoint: back to Idle.
        r.sb.Send(r.totem, kMsg_RespawnReset);
        r.sb.Step();
        EXPECT_EQ(t->GetCurrentState(0), VelkarTotem::kState_Idle);
        EXPECT_TRUE(gpAPIGameObj->IsActive(r.sb.Handle(r.totem), nullptr));
        // Picked again, then a checkpoint: saved; a reset leaves it picked.
        r.sb.Send(r.totem, kMsg_PickablePickedUp, Bytes(0.5f));
        r.sb.Step();
        // The checkpoint makes the pick-up permanent. The same reset that brought the totem back
        // earlier now leaves it in the state that does not respawn.
        r.sb.Send(r.totem, kMsg_CheckpointReachedBroadcast);
        r.sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "TotemA totem saved"), 1u) << r.sb.TraceText();
        r.sb.Send(r.totem, kMsg_RespawnReset);
        r.sb.Step();
        EXPECT_EQ(t->GetWantedState(), VelkarTotem::kState_PickedUpDontRespawn);
        EXPECT_FALSE(gpAPIGameObj->IsActive(r.sb.Handle(r.totem), nullptr));
        uint8_t picked = 0;
        // The answer is written into this single byte. It starts at 0, so the 1 read below has to
        // come from the totem.
        std::vector<uint8_t> payload(1, 0);
        r.sb.SendQuery(r.totem, kMsg_QueryPickedUp, &payload);
        picked = payload[0];
        EXPECT_EQ(picked, 1u);
        // What the next load reads: the emblem is collected, so the totem is skipped.
        EXPECT_TRUE(PlayerData::IsEmblemCollected(crc));
    });
}

TEST(VelkarTotemSandbox, DifficultyTwoHidesAndLeavingItShows) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("totemhard");
        TotemRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        r.sb.Step();
        VelkarTotem* t = r.Logic();
        // The difficulty is set before the message, because the message itself carries no value.
        GameManager::smuiGameplayDifficulty = 2;
        r.sb.Send(r.totem, kMsg_HardestDifficultyOn);
        r.sb.Step();
        // Hiding leaves the totem without a state and its object inactive. It is not treated as
        // picked up, so the lower difficulty can bring it back to Idle.
        EXPECT_EQ(t->GetWantedState(), VelkarTotem::kNoState);
        EXPECT_FALSE(gpAPIGameObj->IsActive(r.sb.Handle(r.totem), nullptr));
        GameManager::smuiGameplayDifficulty = 1;
        r.sb.Send(r.totem, kMsg_HardestDifficultyOff);
        r.sb.Step();
        EXPECT_EQ(t->GetCurrentState(0), VelkarTotem::kState_Idle);
        EXPECT_TRUE(gpAPIGameObj->IsActive(r.sb.Handle(r.totem), nullptr));
    });
}

// ---- the essence orb ----

struct OrbRig {
    // The orb and the hero are only spawned here. A test has to call Start, and the orb gets its
    // type, count and delay later through Properties.
    explicit OrbRig(const std::string& dir) : sb(dir) {
        orb = sb.Spawn("VelkarEssence", tools::ParamBlockBuilder(40).Bytes(), {.name = "Orb", .type = k3d});
        hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero", .type = k3d});
    }
    void Properties(uint32_t type, uint32_t count, float delay) {
        const VelkarEssence::Properties p{type, count, {0.0f, 0.0f, 0.0f}, delay};
        // The values travel as a complete member-call record copied into the payload, the same
        // form that the jitter test cuts short.
        sb.Send(orb, kMsg_MemberCallWithArg, Bytes(VelkarEssence::MakePropertiesCall(p)));
    }
    VelkarEssence* Logic() { return sandboxtest::LogicOf<VelkarEssence>(sb, orb); }
    LogicSandbox sb;
    sandbox::Obj orb, hero;
};

TEST(VelkarEssenceSandbox, SpawnJitterIsDrawnAnewAndShortRecordsAreRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("orbjitter");
        OrbRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        // A fixed random value makes both draws equal. If the second call added its jitter to the
        // first instead of replacing it, the duration could grow past the maximum checked below.
        r.sb.AnswerValue("APIUtil.Rand", Value::Int(32767));
        r.Properties(0, 3, 0.5f);
        r.Properties(0, 3, 0.5f);
        VelkarEssence* o = r.Logic();
        EXPECT_GE(o->GetSpawnDuration(), 0.0f);
        EXPECT_LE(o->GetSpawnDuration(), VelkarEssence::kMaxSpawnJitter + 1e-6f);
        EXPECT_EQ(o->GetCount(), 3u);
        // A posted call whose record is cut short is refused.
        VelkarEssence::PropertiesCall call = VelkarEssence::MakePropertiesCall({1, 9, {0.0f, 0.0f, 0.0f}, 0.0f});
        std::vector<uint8_t> bytes = Bytes(call);
        // The argument holds two words, three floats and a delay, 24 bytes in all. Keeping 20 of
        // them after the first 12 bytes leaves the delay out, so the whole call must be refused
        // and the count of 9 not taken over.
        bytes.resize(12 + 20);
        r.sb.Post(r.orb, -1, kMsg_MemberCallWithArg, bytes);
        // A grant needs two words, type and count. This payload has only the first, so it must
        // grant nothing.
        r.sb.Post(r.orb, -1, kMsg_VelkarEssenceGrant, {1, 0, 0, 0});
        r.sb.Step();
        // Posted messages are handled during the step, so the check comes after it. Still 3 means
        // the count from the last complete call was kept.
        EXPECT_EQ(o->GetCount(), 3u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "granted"), 0u) << r.sb.TraceText();
    });
}

TEST(VelkarEssenceSandbox, AnOrbAtTheHeroArrivesGrantsOncePerMessageAndGoesTwoSecondsLater) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("orbarrive");
        OrbRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        UseHero(r.sb, r.hero);
        const BUVector3 at = PosOf(r.sb, r.orb);
        // Hero and orb share one point, which makes the homing distance zero. Dividing by that
        // distance would give a position that is not finite, and the isfinite check below would
        // catch it.
        PlaceAt(r.sb, r.hero, at.x, at.y, at.z);
        r.sb.AnswerValue("APIUtil.Rand", Value::Int(16383));
        // With no launch velocity, no launch motion carries the orb away from the hero before it
        // homes.
        r.sb.Send(r.orb, VelkarEssenceLauncher::kMsg_SetLaunchVelocity, Bytes(BUVector3(0.0f, 0.0f, 0.0f)));
        PlayerData::smuiVelkarEssenceCount = 10;
        r.Properties(0, 3, 0.0f);
        // Spawning, homing: exactly at its target the orb arrives at once (no division by zero).
        for (int i = 0; i < 20; ++i) r.sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "orb 0 count 3 granted"), 1u) << r.sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "essence 10 -> 13"), 1u);
        EXPECT_EQ(PlayerData::smuiVelkarEssenceCount, 13u);
        const BUVector3 p = PosOf(r.sb, r.orb);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // One grant per message.
        r.sb.Send(r.orb, kMsg_GrantPickUpReward);
        // The message grants another 3, so 13 becomes 16. The orb keeps no mark that it has
        // already paid out, and the sender is responsible for sending the message once.
        EXPECT_EQ(PlayerData::smuiVelkarEssenceCount, 16u);
        // Gone 2.0 s after arriving.
        for (int i = 0; i < 45; ++i) r.sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(r.sb.Handle(r.orb), nullptr));
        // The two loops bracket the 2.0 s: after 45 further steps the orb still exists, and after
        // 75 it has been killed.
        for (int i = 0; i < 30; ++i) r.sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(r.sb.Handle(r.orb), nullptr));
        // Two grants in total, one on arrival and one for the extra message. Going away must not
        // grant again.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "granted"), 2u);
    });
}

TEST(VelkarEssenceSandbox, MinusFiveWithThreeHeldLeavesNothingWithoutANotification) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("orbminus");
        OrbRig r(dir.Path());
        const sandbox::Obj listener = r.sb.Spawn("SandboxEcho", {}, {.name = "Listener"});
        ASSERT_TRUE(r.sb.Start());
        // The echo object takes the challenge manager's place, so each change notification sent to
        // it appears in the trace and can be counted.
        ChallengeManager::shChallengeManagerHandle = r.sb.Handle(listener);
        PlayerData::smuiVelkarEssenceCount = 3;
        struct Row {
            int32_t count;
            uint32_t now;
            uint32_t notifications;
        };
        // The rows work on the same held count in this order: 3 - 5 is clamped to 0, 0 + 2 gives 2
        // and 2 - 1 gives 1. The expected notifications are running totals, since the trace is not
        // cleared between rows.
        for (const Row& row : {Row{-5, 0, 0}, Row{2, 2, 1}, Row{-1, 1, 2}}) {
            SCOPED_TRACE(row.count);
            // The count crosses the message as an unsigned word. -5 becomes 0xFFFFFFFB and has to
            // be read back as signed, or it would add a huge amount.
            const uint32_t grant[2] = {0, uint32_t(row.count)};
            r.sb.Send(r.orb, kMsg_VelkarEssenceGrant, Bytes(grant));
            EXPECT_EQ(PlayerData::smuiVelkarEssenceCount, row.now);
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "kMsg_EssenceCountChanged"), row.notifications) << r.sb.TraceText();
        }
        // Clears the static handle while the sandbox still exists, so it does not go on naming an
        // object that is gone.
        ChallengeManager::shChallengeManagerHandle = kInvalidGameObjHandle;
    });
}

}  // namespace collectible_tests
