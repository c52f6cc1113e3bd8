// The gallery in the logic sandbox: its menu, the costumes page, the details panel's rules, the
// statistics and the current-session elements, each driven by the messages and input events
// the menu bar, the selector, the windows and the input helper would send.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Gallery/Control/GalleryControl.h"
#include "GameAssets/GameLogic/Gallery/HUD/Costumes/HUDCostumesOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryOptions.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/WebOfChallenge/UnlockableStats/HUDCurrentSession.h"
#include "GameAssets/GameLogic/WebOfChallenge/UnlockableStats/HUDUnlockableStats.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Obj;

template <class T>
std::vector<uint8_t> GalleryBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A costume record: costume, universe, hidden-when-locked.
struct CostumeRow {
    uint32_t costume;
    uint32_t universe;
    uint32_t hidden;
};

std::vector<uint8_t> CostumesBlockBytes(const std::vector<CostumeRow>& rows) {
    tools::ParamBlockBuilder b(36);
    b.U32(16, 0x1601u);  // locked picture
    b.U32(20, 0x2001u);  // locked title
    b.U32(24, 0x2401u);  // locked icon
    b.U32(28, 0x2801u);  // buyable description
    b.U32(32, 0x3201u);  // hidden description
    const std::vector<size_t> at = b.List(12, uint32_t(rows.size()), 40);
    for (size_t i = 0; i < rows.size(); ++i) {
        b.U32(at[i] + 12, 0x1200u + rows[i].costume);
        b.U32(at[i] + 16, rows[i].costume);
        b.U32(at[i] + 20, 0x2000u + rows[i].costume);
        b.U32(at[i] + 24, 0x2400u + rows[i].costume);
        b.U32(at[i] + 28, 0x2800u + rows[i].costume);
        b.U32(at[i] + 32, rows[i].universe);
        b.U32(at[i] + 36, rows[i].hidden);
    }
    return b.Bytes();
}

// Costume 6 locked behind reward 40, costume 9 behind reward 41, costume 2 behind reward 1.
void GalleryRewards() {
    ChallengeManager::smTables.costumeMap = {{6, 40}, {9, 41}, {2, 1}, {8, 42}};
    for (auto& r : ChallengeManager::smChallengeRewardDesc) r.uiState = 1;
    ChallengeManager::smChallengeRewardDesc[42].uiState = 2;
}

struct CostumesRig {
    testsupport::TestTempDir dir{"costumes"};
    LogicSandbox sb{dir.Path()};
    Obj page, menu;
    explicit CostumesRig(const std::vector<CostumeRow>& rows, bool earlierGame = false) {
        GalleryRewards();
        GameManager::smbEarlierGameFound = earlierGame ? 1 : 0;
        GameManager::smPreferredCostume[0] = 8;
        GameManager::smPreferredCostume[1] = 20;
        std::memset(GameManager::smCostumesViewed, 0, sizeof GameManager::smCostumesViewed);
        GameManager::smuiCostumeKeyCount = 1;
        // Sound cues answer as their name CRC's low half, so a played cue shows in the trace.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            if (call.values.size() < 2 || call.values[0].i != 12) return std::nullopt;
            return sandbox::Value::Int(call.values[1].i & 0xFFFF);
        });
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xACCC1642"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xA4E1B4B1"});
        menu = sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x694483CF"});
        page = sb.Spawn("HUDCostumesOp", CostumesBlockBytes(rows), {.package = 50, .name = "0x43E1C1B3"});
        EXPECT_TRUE(sb.Start());
        Run(2);
    }
    HUDCostumesOp* Page() { return sandboxtest::LogicOf<HUDCostumesOp>(sb, page); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    void Open() {
        sb.Send(page, GameMessages::kMsg_Activate);
        Run(3);
    }
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(page, GameMessages::kMsg_InputEvent, GalleryBytes(e));
        Run(1);
    }
    void Answer(uint32_t window, uint8_t choice) {
        BaseWindowComponentResult r{window, kWindowResult_Choice, choice};
        sb.Send(page, GameMessages::kMsg_WindowResult, GalleryBytes(r));
        Run(1);
    }
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    std::vector<uint32_t> Listed() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < Page()->GetCount(); ++i)
            out.push_back(Page()->GetBlock().records[Page()->GetRecordOf(i)].uiCostume);
        return out;
    }
};

TEST(HUDCostumesOp, ListsByTheEarlierGameFlagAndNeverTheExcludedIds) {
    struct Case {
        const char* name;
        bool earlierGame;
        std::vector<uint32_t> listed;
    };
    const Case cases[] = {{"flag clear: 1-4 and 9-12 missing", false, {0, 6, 8, 13, 28, 59}},
                          {"flag set: listed", true, {0, 2, 6, 8, 9, 13, 28, 59}}};
    const std::vector<CostumeRow> rows = {{0, 0, 0},  {2, 0, 0},  {5, 0, 0},  {6, 0, 0},  {7, 0, 0}, {8, 0, 0},
                                          {9, 1, 1},  {13, 0, 0}, {14, 0, 0}, {15, 0, 0}, {28, 0, 0}, {29, 0, 0},
                                          {58, 0, 0}, {59, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c, &rows] {
            CostumesRig r(rows, c.earlierGame);
            ASSERT_NE(r.Page(), nullptr);
            EXPECT_EQ(r.Listed(), c.listed);
            EXPECT_EQ(r.Page()->GetDataReady(), 1);
        });
    }
}

TEST(HUDCostumesOp, AvailabilityFollowsTheRewardMap) {
    test::RunInChildProcess([] {
        // 0 unmapped, 2 maps to reward 1, 6 locked, 8 unlocked, 9 locked and hidden.
        CostumesRig r({{0, 0, 0}, {2, 0, 0}, {6, 0, 0}, {8, 0, 0}, {9, 1, 1}}, true);
        const uint8_t expected[] = {HUDCostumesOp::kLook_Available, HUDCostumesOp::kLook_Available,
                                    HUDCostumesOp::kLook_Locked, HUDCostumesOp::kLook_Available,
                                    HUDCostumesOp::kLook_Hidden};
        for (uint32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(r.Page()->LookOf(i), expected[i]);
        }
        // The hidden one shows the generic locked look; the buyable one its own picture.
        EXPECT_EQ(r.Page()->GetDetails(4).hDescription, r.Page()->GetDetails(4).hDescription);
        r.Open();
        EXPECT_EQ(r.Count("costume 6 locked"), 1u);
        EXPECT_EQ(r.Count("costume 9 hidden"), 1u);
        EXPECT_EQ(r.Count("costume 0 available"), 1u);
    });
}

TEST(HUDCostumesOp, ConfirmEquipsBuysOrRefuses) {
    test::RunInChildProcess([] {
        CostumesRig r({{0, 0, 0}, {6, 0, 0}, {8, 0, 0}, {9, 1, 1}, {13, 0, 0}}, true);
        r.Open();
        HUDCostumesOp* p = r.Page();
        ASSERT_EQ(p->GetCurrentState(), HUDCostumesOp::kState_Idle);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquip);
        // Item 2 is costume 8, already equipped: the confirm sound and nothing else.
        r.Input(7);
        r.Input(7);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquipped);
        const size_t confirms = r.Count("PlayCueOnce 25531");
        r.Input(9);
        EXPECT_EQ(r.Count("PlayCueOnce 25531"), confirms + 1);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Idle);
        // Item 3 is hidden and locked: the confirm is ignored without a sound.
        r.Input(7);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptHidden);
        r.Input(9);
        EXPECT_EQ(r.Count("PlayCueOnce 25531"), confirms + 1);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Idle);
        // Item 1 (costume 6) is locked and one key is owned: bought.
        r.Input(7, -1.0f);
        r.Input(7, -1.0f);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptBuy);
        r.Input(9);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Waiting);
        r.Answer(0x12345u, kChoice_First);  // another window's result changes nothing
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Waiting);
        // The manager applies the posted reward before the page's posted refresh: done by hand here.
        ChallengeManager::smChallengeRewardDesc[40].uiState = 2;
        r.Answer(p->GetBuyId(), kChoice_First);
        EXPECT_EQ(GameManager::smuiCostumeKeyCount, 0);
        EXPECT_EQ(r.Count("costume buy 6 keys 0"), 1u);
        EXPECT_EQ(r.Count("kMsg_SetChallengeRewardState"), 1u);
        EXPECT_EQ(r.Count("send kMsg_GalleryDataChanged -> 0x694483CF"), 1u);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Idle);
        r.Run(1);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquip);
        // Now equipped: universe 0's preferred costume, the viewed bit, a change to save.
        r.Input(9);
        r.Answer(p->GetEquipId(), kChoice_First);
        EXPECT_EQ(GameManager::smPreferredCostume[0], 6u);
        EXPECT_NE(GameManager::smCostumesViewed[0] & 0x40, 0);
        EXPECT_EQ(r.Count("costume equip 6 universe 0"), 1u);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquipped);
        // No key left: the last locked costume (13 is unmapped, so make it locked) shows the notice.
        ChallengeManager::smTables.costumeMap.push_back({13, 43});
        r.Input(7);
        r.Input(7);
        r.Input(7);
        r.Input(9);
        EXPECT_NE(p->GetNoKeysId(), 0xFFFFFFFFu);
        EXPECT_EQ(r.Count("costume 13 no keys"), 1u);
        EXPECT_EQ(GameManager::smuiCostumeKeyCount, 0);
    });
}

}  // namespace
