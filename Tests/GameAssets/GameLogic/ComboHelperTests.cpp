// The combo engine: the move checks as tables of battle data, input sequences on the logic
// sandbox's inputs (chains, holds, charges, taps), and damaged or oversized movesets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using tools::ComboMoveDesc;

constexpr float kComboDt = 1.0f / 30.0f;

// A combo engine on the sandbox's inputs, its notices posted to an echo object; one frame per
// Frame call, the inputs given as {logic input, value} before the engine is asked. One sandbox
// per process: each rig lives in a child process of its own.
class ComboRig {
public:
    explicit ComboRig(const std::vector<ComboMoveDesc>& moves) : mBlock(tools::WithSizeWord(tools::ComboMovesetBlock(moves))) {
        mOwner = mSb.Spawn("SandboxEcho");
        mSb.Start();
        mSb.World().SetInputMask(1);
        mCombo.Register(mSb.Handle(mOwner), 1);
        mCombo.SetComboDataBlock(mBlock.data(), kComboLayer_Default);
    }
    // Runs a frame: the node the choice moved to, or -1. `twice` asks again after a start.
    int Frame(const std::map<uint32_t, float>& inputs = {}, bool twice = false) {
        mSb.BeginFrame();
        for (const auto& [input, value] : inputs) mSb.World().SetInput(input, value);
        mCombo.CheckComboInput();
        int moved = -1;
        if (mCurrent.pMove != nullptr) {
            NextPossibleMove next;
            mCombo.FillNextPossibleMoves(next, mCurrent.pMove);
            if (next.uiCount == 0) mCurrent = ComboData{}, mCombo.ClearMnemonics(false, false);
        }
        if (mCombo.CheckCombo(mBattle, mCurrent, 0)) {
            moved = int(mCurrent.uiNode);
            if (twice && mCombo.CheckCombo(mBattle, mCurrent, 0)) moved = 1000 + int(mCurrent.uiNode);
        }
        mSb.Step(kComboDt);
        return moved;
    }
    size_t Posts(const std::string& message) const {
        return size_t(std::count_if(mSb.Trace().begin(), mSb.Trace().end(), [&](const std::string& l) {
            return l.find("post q-1 " + message + " ") != std::string::npos;
        }));
    }
    ComboHelper& Combo() { return mCombo; }
    ComboData& Current() { return mCurrent; }
    // The hero's state-flag word the moves' hero conditions read (0: neither on the ground nor
    // in the air).
    void SetHeroFlags(uint32_t flags) { mBattle.uiHeroFlags = flags; }

private:
    sandbox::LogicSandbox mSb;
    sandbox::Obj mOwner;
    std::vector<uint8_t> mBlock;
    ComboHelper mCombo;
    ComboData mCurrent;
    ComboHelperBattleData mBattle;
};

// A combo engine on a moveset without any engine (the checks that read no input).
struct BareCombo {
    explicit BareCombo(const std::vector<ComboMoveDesc>& moves) : block(tools::WithSizeWord(tools::ComboMovesetBlock(moves))) {
        combo.SetComboDataBlock(block.data(), kComboLayer_Default);
    }
    std::vector<uint8_t> block;
    ComboHelper combo;
};

// {frame, logic input, value} events and the frames in which the choice moved.
struct InputEvent {
    uint32_t uiFrame;
    uint32_t uiInput;
    float fValue;
};

std::map<uint32_t, int> RunEvents(ComboRig& rig, const std::vector<InputEvent>& events, uint32_t frames, bool twice = false) {
    std::map<uint32_t, int> moves;
    for (uint32_t f = 1; f <= frames; ++f) {
        std::map<uint32_t, float> inputs;
        for (const InputEvent& e : events) {
            if (e.uiFrame == f) inputs[e.uiInput] = e.fValue;
        }
        const int moved = rig.Frame(inputs, twice);
        if (moved >= 0) moves[f] = moved;
    }
    return moves;
}

TEST(ComboHelper, InputSequencesChooseTheirMoves) {
    struct Case {
        const char* name;
        std::vector<ComboMoveDesc> moves;
        std::vector<InputEvent> events;
        uint32_t frames;
        std::map<uint32_t, int> expected;  // frame -> node (1000 + node: chained in its start frame)
        size_t charges, holds, completions;
        uint32_t heroFlags = 0;
    };
    const ComboMoveDesc root{.uiNode = 0, .next = {1}};
    const Case cases[] = {
        {"presses chain one move a frame, never in a start frame (on the ground)",
         tools::HeroMoves(),
         {{2, 42, 1}, {3, 42, 0}, {4, 42, 1}, {5, 42, 0}, {6, 42, 1}},
         8,
         {{2, 1}, {4, 2}, {6, 3}},
         0, 0, 0, 0x2},
        {"off the ground the same press is the aerial attack",
         tools::HeroMoves(),
         {{2, 42, 1}},
         3,
         {{2, 11}},
         0, 0, 0, 0x4},
        {"a hold without a limit starts on the release, announced once",
         {root, {.uiNode = 1, .uiState = 2, .uiInput1 = 1}},
         {{2, 42, 1}, {12, 42, 0}},
         14,
         {{12, 1}},
         0, 1, 1},
        {"a charged hold: 0.3 s refused (one charge notice), then 0.6 s held passes at 0.5 s",
         {root, {.uiNode = 1, .uiState = 2, .uiInput1 = 2, .fMinHold = 0.5f, .fHoldLimit = 0.5f}},
         {{2, 44, 1}, {11, 44, 0}, {20, 44, 1}, {38, 44, 0}},
         40,
         {{35, 1}},
         2, 0, 1},
        {"a press and a hold on one input: the press wins in the press frame",
         {{.uiNode = 0, .next = {2, 1}}, {.uiNode = 1, .uiState = 1, .uiInput1 = 1}, {.uiNode = 2, .uiState = 2, .uiInput1 = 1}},
         {{2, 42, 1}},
         3,
         {{2, 1}},
         0, 0, 0},
        {"five quick taps start a mash; taps 0.4 s apart never do",
         {{.uiNode = 0, .next = {1}}, {.uiNode = 1, .uiState = 6, .uiInput1 = 4, .iMashRate = 4}},
         {{2, 56, 1}, {3, 56, 0}, {14, 56, 1}, {15, 56, 0}, {26, 56, 1}, {27, 56, 0}, {38, 56, 1}, {39, 56, 0},
          {50, 56, 1}, {51, 56, 0}, {56, 56, 1}, {57, 56, 0}, {62, 56, 1}, {63, 56, 0}, {68, 56, 1}, {69, 56, 0},
          {74, 56, 1}, {75, 56, 0}, {80, 56, 1}, {81, 56, 0}},
         84,
         {{81, 1}},
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            ComboRig rig(c.moves);
            rig.SetHeroFlags(c.heroFlags);
            const std::map<uint32_t, int> got = RunEvents(rig, c.events, c.frames, true);
            std::string shown;
            for (const auto& [frame, node] : got) shown += " F" + std::to_string(frame) + ":" + std::to_string(node);
            EXPECT_EQ(got, c.expected) << c.name << ":" << shown;
            EXPECT_EQ(rig.Posts("kMsg_ComboChargeStarted"), c.charges) << c.name;
            EXPECT_EQ(rig.Posts("kMsg_ComboHoldStarted"), c.holds) << c.name;
            EXPECT_EQ(rig.Posts("kMsg_ComboHoldCompleted"), c.completions) << c.name;
        });
    }
}

TEST(ComboHelper, SpentCodesNoLongerCountAfterAFailedChain) {
    // Node 1 follows only with input 2: a press of input 1 during it is tried once and spent.
    test::RunInChildProcess([] {
    ComboRig rig({{.uiNode = 0, .next = {1}}, {.uiNode = 1, .uiState = 1, .uiInput1 = 1, .next = {2}},
                  {.uiNode = 2, .uiState = 1, .uiInput1 = 2}});
    EXPECT_EQ(rig.Frame({{42, 1}}), 1);
    EXPECT_EQ(rig.Frame({{42, 0}}), -1);
    EXPECT_EQ(rig.Frame({{42, 1}}), -1);
    EXPECT_EQ(rig.Frame({{42, 0}}), -1);
    EXPECT_FALSE(rig.Combo().CheckComboInput()) << "the press was spent by the failed attempt";
    EXPECT_EQ(rig.Frame({{44, 1}}), 2);
    });
}

// The checks of TryComboMove on native moves, the input test skipped (flag 0x4).
TEST(ComboHelper, MoveChecksFollowTheBattleData) {
    struct Case {
        const char* name;
        CombatMoveArgs move;
        ComboHelperBattleData battle;
        uint32_t flags;
        bool accepted;
    };
    auto move = [](auto edit) {
        CombatMoveArgs m;
        m.uiNode = 7;
        edit(m);
        return m;
    };
    const uint32_t skip = ComboHelper::kFlag_SkipInput;
    const Case cases[] = {
        {"no target (100) against a maximum of 99.9", move([](CombatMoveArgs& m) { m.fMaxDistance = 99.9f; }), {}, skip, false},
        {"no target (100) against a maximum of 100", move([](CombatMoveArgs& m) { m.fMaxDistance = 100.0f; }), {}, skip, true},
        {"a minimum above the distance", move([](CombatMoveArgs& m) { m.fMinDistance = 3.0f; }), {.fDistance = 2.0f}, skip, false},
        {"a forbidden list of flag 0 alone forbids always",
         move([](CombatMoveArgs& m) { m.heroForbidden = {.uiBits = 1, .bAny = true, .bHasZero = true}; }), {}, skip, false},
        {"a forbidden flag the hero has", move([](CombatMoveArgs& m) { m.heroForbidden = {.uiBits = 4, .bAny = true}; }),
         {.uiHeroFlags = 4}, skip, false},
        {"a forbidden flag the hero lacks", move([](CombatMoveArgs& m) { m.heroForbidden = {.uiBits = 4, .bAny = true}; }),
         {.uiHeroFlags = 8}, skip, true},
        {"a required flag 0 stands for any", move([](CombatMoveArgs& m) { m.heroRequired = {.uiBits = 1, .bAny = true, .bHasZero = true}; }),
         {}, skip, true},
        {"a required hero flag missing", move([](CombatMoveArgs& m) { m.heroRequired = {.uiBits = 4, .bAny = true}; }), {}, skip, false},
        {"an enemy flag required of a target reporting none",
         move([](CombatMoveArgs& m) { m.enemyRequired = {.uiBits = 2, .bAny = true}; }), {}, skip, false},
        {"the waiver lets a target reporting no flags pass",
         move([](CombatMoveArgs& m) { m.enemyRequired = {.uiBits = 2, .bAny = true}, m.uiEnemyWaiver = 1; }), {}, skip, true},
        {"the waiver does not help a target with other flags",
         move([](CombatMoveArgs& m) { m.enemyRequired = {.uiBits = 2, .bAny = true}, m.uiEnemyWaiver = 1; }),
         {.uiEnemyFlags = 4}, skip, false},
        {"enemy class listed", move([](CombatMoveArgs& m) { m.enemyClasses = {3, 5}; }), {.uiEnemyClass = 5}, skip, true},
        {"enemy class not listed", move([](CombatMoveArgs& m) { m.enemyClasses = {3}; }), {.uiEnemyClass = 5}, skip, false},
        {"direction 5 needs some direction", move([](CombatMoveArgs& m) { m.uiDirectionType = 5; }), {}, skip, false},
        {"height 2 passes a target of height 0", move([](CombatMoveArgs& m) { m.uiHeightType = 2; }), {}, skip, true},
        {"height 4 fails", move([](CombatMoveArgs& m) { m.uiHeightType = 4; }), {}, skip, false},
        {"a locked reward refuses", move([](CombatMoveArgs& m) { m.uiReward = 30; }), {}, skip, false},
        {"flag 0x8 skips the reward lock", move([](CombatMoveArgs& m) { m.uiReward = 30; }), {},
         skip | ComboHelper::kFlag_SkipReward, true},
        {"flag 0x1 wants an interrupt trigger", move([](CombatMoveArgs&) {}), {}, skip | ComboHelper::kFlag_InterruptOnly, false},
        {"flag 0x2 refuses one", move([](CombatMoveArgs& m) { m.uiInterrupt = 1; }), {}, skip | ComboHelper::kFlag_NoInterrupt, false},
        {"without an input record the input test fails", move([](CombatMoveArgs&) {}), {}, 0, false},
    };
    ChallengeManager::smRewardDesc[30].ucFlags = 0;
    BareCombo bare({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboHelperBattleData battle = c.battle;
        ComboData data;
        EXPECT_EQ(bare.combo.TryComboMove(battle, data, &c.move, c.flags), c.accepted);
        EXPECT_EQ(data.uiNode, c.accepted ? 7u : 0u);
    }
}

TEST(ComboHelper, DamagedAndOversizedDataStaysInBounds) {
    // A group slot above 15 is no group: the entry's own node is used.
    {
        BareCombo bare({{.uiNode = 0, .next = {1}, .uiGroupSlot = 16, .uiGroupCRC = 0x12345678u}, {.uiNode = 1}});
        NextPossibleMove next;
        bare.combo.FillNextPossibleMoves(next, bare.combo.GetComboMove(0));
        ASSERT_EQ(next.uiCount, 1u);
        EXPECT_EQ(next.auiNodes[0], 1u);
    }
    // A move node above 120 is ignored like 120.
    test::RunInChildProcess([] {
        ComboRig rig({{.uiNode = 0, .next = {130}}, {.uiNode = 130, .uiState = 1, .uiInput1 = 1}});
        EXPECT_EQ(rig.Combo().GetComboMove(130), nullptr);
        EXPECT_NE(rig.Combo().GetComboMove(0), nullptr);
        EXPECT_EQ(rig.Frame({{42, 1}}), -1);
    });
    // A next list of 130 entries is cut at 120.
    {
        ComboMoveDesc root{.uiNode = 0};
        for (uint32_t i = 0; i < 130; ++i) root.next.push_back(1 + i % 100);
        BareCombo bare({root});
        NextPossibleMove next;
        bare.combo.FillNextPossibleMoves(next, bare.combo.GetComboMove(0));
        EXPECT_EQ(next.uiCount, 120u);
    }
    // A pick with a chance but no objects keeps -1.
    {
        CombatMoveArgs m;
        m.uiNode = 3;
        m.fPickChance = 1.0f;
        ComboData data;
        data.Init(&m);
        EXPECT_EQ(data.hPickedObject, kInvalidGameObjHandle);
    }
    // Every cut of a moveset: nothing read past the block (the sanitizer build watches), and the
    // moves that survive keep valid nodes.
    const std::vector<uint8_t> whole = tools::WithSizeWord(tools::ComboMovesetBlock(tools::TraceMoves()));
    for (size_t n = 4; n <= whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        const uint32_t size = uint32_t(n);
        std::memcpy(cut.data(), &size, 4);
        ComboMoveset set;
        set.Load(cut.data());
        EXPECT_LE(set.Moves().size(), 6u);
        if (n == whole.size()) EXPECT_EQ(set.Moves().size(), 6u);
    }
}

// The hero's moveset read back: the blows' hit definitions (the damage in the flags word), the
// finisher's freeze record, the range and the sequence; every cut of the block reads within it
// (the sanitizer build watches) and a freeze that survives holds finite values.
TEST(ComboHelper, HeroMovesCarryTheirBlowsAndTheFinishersFreeze) {
    const std::vector<uint8_t> whole = tools::WithSizeWord(tools::ComboMovesetBlock(tools::HeroMoves()));
    ComboMoveset set;
    ASSERT_TRUE(set.Load(whole.data()));
    ASSERT_EQ(set.Moves().size(), 11u);
    // The web shot and the charged attack start their own way (the custom start).
    EXPECT_EQ(set.Moves()[4].uiNode, 75u);
    EXPECT_EQ(set.Moves()[4].uiInitKind, 2u);
    EXPECT_EQ(set.Moves()[4].uiInput1, 7u);
    EXPECT_EQ(set.Moves()[5].uiNode, 17u);
    EXPECT_EQ(set.Moves()[5].uiInitKind, 2u);
    EXPECT_EQ(set.Moves()[5].uiInput1, 2u);
    EXPECT_EQ(set.Moves()[6].uiNode, 10u);
    EXPECT_EQ(set.Moves()[6].uiInitKind, 1u);
    EXPECT_EQ(set.Moves()[6].uiInput1, 3u);
    // The ground grab: the custom start on input 6 (X and A together).
    EXPECT_EQ(set.Moves()[7].uiNode, 55u);
    EXPECT_EQ(set.Moves()[7].uiInitKind, 2u);
    EXPECT_EQ(set.Moves()[7].uiInput1, 6u);
    // The launcher needs the ground (bit 1), the eagle kick on the same input is refused there and
    // plays without the fall check.
    EXPECT_EQ(set.Moves()[6].heroRequired.uiBits, 0x2u);
    EXPECT_EQ(set.Moves()[8].uiNode, 12u);
    EXPECT_EQ(set.Moves()[8].uiInitKind, 3u);
    EXPECT_EQ(set.Moves()[8].uiInput1, 3u);
    EXPECT_EQ(set.Moves()[8].heroForbidden.uiBits, 0x2u);
    EXPECT_FALSE(set.Moves()[6].heroForbidden.bAny);
    EXPECT_EQ(set.Moves()[8].ucMoveFlags, 0x2u);
    // The dash through a target: its own start, no input record, the dash looped and an outro.
    EXPECT_EQ(set.Moves()[9].uiNode, 40u);
    EXPECT_EQ(set.Moves()[9].uiInitKind, 2u);
    EXPECT_FALSE(set.Moves()[9].bHasInput);
    EXPECT_EQ(set.Moves()[9].auiSequenceCRC[0], 0xFFFFFFFFu);
    EXPECT_NE(set.Moves()[9].auiSequenceCRC[2], 0xFFFFFFFFu);
    EXPECT_NE(set.Moves()[9].auiSequenceCRC[3], 0xFFFFFFFFu);
    // The aerial attack: the suspended start on input 1 off the ground, lock distance 6, without
    // the fall check; first in the root's list, ahead of the punches on the same input.
    EXPECT_EQ(set.Moves()[10].uiNode, 11u);
    EXPECT_EQ(set.Moves()[10].uiInitKind, 4u);
    EXPECT_EQ(set.Moves()[10].uiInput1, 1u);
    EXPECT_EQ(set.Moves()[10].heroForbidden.uiBits, 0x2u);
    EXPECT_FLOAT_EQ(set.Moves()[10].fOptimalRange, 6.0f);
    EXPECT_EQ(set.Moves()[10].ucMoveFlags, 0x2u);
    // The eagle kick holds a loop through its dive.
    EXPECT_NE(set.Moves()[8].auiSequenceCRC[2], 0xFFFFFFFFu);
    struct Case {
        uint32_t node, type, damage;
        float force;
        bool freeze;
    };
    const Case cases[] = {{1, 2, 10, 1.0f, false}, {2, 2, 10, 1.0f, false}, {3, 5, 20, 4.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const CombatMoveArgs& m = set.Moves()[c.node];
        EXPECT_EQ(m.uiNode, c.node);
        EXPECT_EQ(m.hit.uiType, c.type);
        EXPECT_EQ(m.hit.uiFlags, c.damage);
        EXPECT_FLOAT_EQ(m.hit.fForce, c.force);
        EXPECT_EQ(m.hit.bFreeze, c.freeze);
        EXPECT_FLOAT_EQ(m.fConnectOffset, tools::kHeroPunchConnect);
        EXPECT_FLOAT_EQ(m.fOptimalRange, tools::kHeroPunchReach);
        EXPECT_NE(m.auiSequenceCRC[1], 0xFFFFFFFFu);
    }
    // Stored as hold, scale, blend in, blend out.
    const float* f = set.Moves()[3].hit.afFreezeFields;
    EXPECT_FLOAT_EQ(f[0], 0.1f);
    EXPECT_FLOAT_EQ(f[1], 0.1f);
    EXPECT_FLOAT_EQ(f[2], 0.02f);
    EXPECT_FLOAT_EQ(f[3], 0.05f);
    EXPECT_EQ(set.Moves()[3].uiShakeIndex, 3u);
    for (size_t n = 4; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        const uint32_t size = uint32_t(n);
        std::memcpy(cut.data(), &size, 4);
        ComboMoveset part;
        part.Load(cut.data());
        for (const CombatMoveArgs& m : part.Moves()) {
            if (!m.hit.bFreeze) continue;
            for (const float v : m.hit.afFreezeFields) EXPECT_TRUE(std::isfinite(v));
        }
    }
}

TEST(ComboHelper, OverrideLayersReplaceOnlyTheirNodes) {
    const std::vector<uint8_t> base = tools::WithSizeWord(tools::ComboMovesetBlock(tools::TraceMoves()));
    const std::vector<uint8_t> over = tools::WithSizeWord(tools::ComboMovesetBlock({{.uiNode = 2, .uiState = 1, .uiInput1 = 3}}));
    ComboHelper combo;
    combo.SetComboDataBlock(base.data(), kComboLayer_Default);
    combo.SetComboDataBlock(over.data(), kComboLayer_Override2);
    ASSERT_NE(combo.GetComboMove(2), nullptr);
    EXPECT_EQ(combo.GetComboMove(2)->uiInput1, 3u);
    EXPECT_EQ(combo.GetComboMove(1)->uiInput1, 1u);
    combo.ClearComboDataOverride(kComboLayer_AllOverrides);
    EXPECT_EQ(combo.GetComboMove(2)->uiInput1, 1u);
    EXPECT_FALSE(combo.HasLayer(kComboLayer_Override2));
}

}  // namespace
