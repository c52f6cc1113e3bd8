/*
 * Drives a level picker from two indexes, a group and an entry, plus the first entry currently in
 * view. Axis input goes through StepEntry or StepGroup, which change the indexes and then refresh
 * the captions, row visibility, arrows and highlight. Select goes to LoadLevel, which checks the
 * choice, writes the level, checkpoint and challenge globals, grants rewards and only then
 * reloads. The input mask taken on entering the active state is shared by three release paths, and
 * its id is reset whenever the object lives on, so that it is released once.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDDebugLevelSelection.h"

#include <cmath>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kDebugPlayerMask = 2;
constexpr uint32_t kDebugMoveX = 7, kDebugMoveY = 8, kDebugSelect = 9;
constexpr uint32_t kDebugInputMask = 2, kDebugInputPriority = 3;
constexpr uint32_t kDebugNoMask = 0;
constexpr uint32_t kDebugFrontPackage = 3;
constexpr uint32_t kDebugNoPackage = 0xFFFFFFFFu;
// 51/255 is an alpha of 0.2, used for the rows that are not selected.
constexpr float kDebugDimmed = 51.0f / 255.0f;
constexpr float kDebugBlinkTime = 0.5f;
constexpr uint32_t kDebugRowPriority = 10;

}  // namespace

HUDDebugLevelSelection::HUDDebugLevelSelection(void* paramData)
    : BaseLogic(kStateCount, paramData), muiGroup(0), muiEntry(0), muiFirstRow(0), mfRepeat(kRepeatTime),
      muiInputMask(kDebugNoMask) {
    SetStateFn(kState_Active, UpdateFn(&HUDDebugLevelSelection::UpdateActive),
               StateFn(&HUDDebugLevelSelection::EnterActive), StateFn(&HUDDebugLevelSelection::ExitActive));
}

HUDDebugLevelSelection::~HUDDebugLevelSelection() {
    // Covers destruction while the screen is still active. ExitActive and LoadLevel reset the id
    // after releasing it, so a mask they released is not removed again here.
    if (muiInputMask != kDebugNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
}

void HUDDebugLevelSelection::Init() {
    BaseLogic::Init();
    mGroups = frontlevels::LoadDebugGroups();
    for (uint32_t i = 0; i < 4; ++i) maRoots[i].Init(kRootWindows[i]);
    for (uint32_t i = 0; i < kRowCount; ++i) {
        // Rows are children of the second root, so they are created only when that window was
        // found. Tops are 0.12 apart with a height of 0.1: row 0 starts at 0.15 and row 5 at 0.75,
        // ending at 0.85.
        if (maRoots[1].IsValid())
            maRows[i].Create(kHUDWnd_Text, maRoots[1], kDebugRowPriority);
        if (maRows[i].IsValid()) maRows[i].SetSizeAndPos(BURect(0.1f, 0.15f + 0.12f * float(i), 0.8f, 0.1f));
    }
    mUp.Init(kArrowUp);
    mDown.Init(kArrowDown);
    if (maRoots[2].IsValid()) {
        mBlink.Init(kRootWindows[2]);
        mBlink.AnimSetTiming(kDebugBlinkTime, 0.0f);
        mBlink.AnimSetAlpha(0.2f, 1.0f);
        mBlink.SetFlags(AnimatedHUD::kFlag_ThereAndBack | AnimatedHUD::kFlag_Restart);
    }
}

void HUDDebugLevelSelection::EnterActive(uint32_t) {
    for (const HUD& root : maRoots) root.SetVisible(true);
    if (muiInputMask == kDebugNoMask)
        muiInputMask = GameStateManager::smInputMask.AddMask(kDebugInputMask, kDebugInputPriority);
    // Each activation starts again at the first entry of the first group; the indexes must be
    // reset before the refresh below reads them.
    muiGroup = 0;
    muiEntry = 0;
    muiFirstRow = 0;
    // A full timer makes the first push past the dead zone step at once instead of after the
    // repeat delay.
    mfRepeat = kRepeatTime;
    UpdateSelectedLevelGroup();
}

void HUDDebugLevelSelection::ExitActive(uint32_t) {
    maRoots[0].SetVisible(false);
    if (muiInputMask != kDebugNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kDebugNoMask;
}

void HUDDebugLevelSelection::StepEntry(bool next) {
    if (muiGroup >= mGroups.size()) return;
    const uint32_t count = uint32_t(mGroups[muiGroup].entries.size());
    if (count == 0) return;
    // Adding count before subtracting 1 keeps the unsigned index from going below zero. With 8
    // entries, stepping back from 0 gives (0 + 7) % 8 = 7.
    muiEntry = next ? (muiEntry + 1) % count : (muiEntry + count - 1) % count;
    // Scrolls by the least amount that keeps the entry in view. With 8 entries, a wrap from 0 to 7
    // moves the first row to 7 + 1 - 6 = 2, showing entries 2 to 7; stepping on to 0 moves it back
    // to 0.
    if (muiEntry < muiFirstRow) muiFirstRow = muiEntry;
    if (muiEntry >= muiFirstRow + kRowCount) muiFirstRow = muiEntry + 1 - kRowCount;
    frontmenu::PlayCue(next ? frontmenu::kCueBack : frontmenu::kCueForward);
    UpdateLevelsShown();
}

void HUDDebugLevelSelection::StepGroup(bool next) {
    const uint32_t count = uint32_t(mGroups.size());
    if (count == 0) return;
    muiGroup = next ? (muiGroup + 1) % count : (muiGroup + count - 1) % count;
    // Groups can differ in length, so the old entry and scroll position may not exist in the new
    // group.
    muiEntry = 0;
    muiFirstRow = 0;
    UpdateSelectedLevelGroup();
}

void HUDDebugLevelSelection::UpdateActive(float dt) {
    mBlink.AnimUpdate(dt);
    const float y = InputManager::GetInput(kDebugPlayerMask, kDebugMoveY);
    const float x = InputManager::GetInput(kDebugPlayerMask, kDebugMoveX);
    const bool yActive = std::fabs(y) > kDeadZone, xActive = std::fabs(x) > kDeadZone;
    if (!yActive && !xActive) {
        mfRepeat = kRepeatTime;
    } else {
        // While an axis is held, a step is made each time 0.2 seconds have built up; the timer
        // restarts from zero, so a long frame still gives one step. Vertical movement wins when
        // both axes are past the dead zone.
        mfRepeat += dt;
        if (mfRepeat >= kRepeatTime) {
            mfRepeat = 0.0f;
            if (yActive)
                StepEntry(y > 0.0f);
            else
                StepGroup(x > 0.0f);
        }
    }
    // Checked after the axes, so a step made in this frame is the entry that gets loaded.
    // LoadLevel's result is ignored: after a refusal the screen simply stays active.
    if (InputManager::GetInputDown(kDebugPlayerMask, kDebugSelect)) {
        frontmenu::PlayCue(frontmenu::kCueConfirm);
        LoadLevel();
    }
}

void HUDDebugLevelSelection::UpdateSelectedLevelGroup() {
    if (muiGroup < mGroups.size()) {
        const FrontDebugGroup& group = mGroups[muiGroup];
        maRoots[3].SetText(HUD::FindString(group.uiNameCRC));
    }
    UpdateLevelsShown();
}

void HUDDebugLevelSelection::UpdateLevelsShown() {
    // Without a valid group the count is 0, which hides all rows and the down arrow rather than
    // indexing the list.
    const std::vector<FrontDebugEntry>* entries = muiGroup < mGroups.size() ? &mGroups[muiGroup].entries : nullptr;
    const uint32_t count = entries != nullptr ? uint32_t(entries->size()) : 0;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        const uint32_t entry = muiFirstRow + row;
        const HUD& window = maRows[row];
        window.SetVisible(entry < count);
        if (entry < count) window.SetText(HUD::FindString((*entries)[entry].uiNameCRC));
    }
    mUp.SetVisible(muiFirstRow > 0);
    // With 8 entries and first row 2, 2 + 6 < 8 is false and the arrow is hidden; at first row 1
    // one entry remains below and it shows.
    mDown.SetVisible(muiFirstRow + kRowCount < count);
    UpdateSelectedHud();
}

void HUDDebugLevelSelection::UpdateSelectedHud() {
    for (uint32_t row = 0; row < kRowCount; ++row)
        maRows[row].SetAlpha(muiFirstRow + row == muiEntry ? 1.0f : kDebugDimmed, true);
}

bool HUDDebugLevelSelection::LoadLevel() {
    // All refusals come before the first global is written, so a refused entry leaves the game
    // state and the input mask untouched.
    if (muiGroup >= mGroups.size() || muiEntry >= mGroups[muiGroup].entries.size()) return false;
    const FrontDebugGroup& group = mGroups[muiGroup];
    const FrontDebugEntry& entry = group.entries[muiEntry];
    if (entry.uiPackage == kDebugNoPackage) return false;
    if (entry.uiSection >= kFirstRefusedSection) {
        VK_LOG("frontend", "F%u debug level refused: section %u", frontmenu::Frame(), entry.uiSection);
        return false;
    }
    VK_LOG("frontend", "F%u debug level package %u section %u index %u", frontmenu::Frame(), entry.uiPackage,
           entry.uiSection, entry.uiIndex);
    SaveGameManagerLink::smbAutoSave = false;
    GameManager::SetCheckpointSectionIndex(0, -1);
    CheckpointUtil::Reset();
    GameManager::smuiCurrentLevel = group.uiLevelId;
    // Level 5 becomes the current level but does not replace the remembered last level, the same
    // exception HUDGameScreen makes.
    if (group.uiLevelId != 5) GameManager::smLastLevelInfo.uiLevel = group.uiLevelId;
    GameManager::SetCheckpointSectionIndex(int32_t(entry.uiSection), int32_t(entry.uiIndex));
    GameManager::smuiCurrentChallenge = entry.uiChallenge;
    GameManager::smiChallengeMode = entry.uiChallenge != 0 ? 1 : 0;
    // Released before the reload, with the id reset so that ExitActive and the destructor find
    // nothing left to remove.
    if (muiInputMask != kDebugNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kDebugNoMask;
    if (group.uiLevelId == 5 || group.uiLevelId == 7) ChallengeManager::AllRewards();
    if (group.uiLevelId >= 1 && group.uiLevelId <= 3) {
        // Indexed by level id, so slot 0 is only a filler: level 1 unlocks preset 0, level 2
        // preset 2 and level 3 preset 3.
        const uint32_t presets[4] = {0, 0, 2, 3};
        ChallengeManager::UnlockPreset(presets[group.uiLevelId]);
    }
    // The thresholds add up, so a later checkpoint owns what earlier ones grant. Index 4 gives
    // rewards 34 and 62, index 6 adds 36, index 10 adds 74 and 75, and index 14 adds 65.
    if (entry.uiIndex > 1) ChallengeManager::SetRewarded(34, true);
    if (entry.uiIndex >= 6) ChallengeManager::SetRewarded(36, true);
    if (entry.uiIndex >= 4) ChallengeManager::SetRewarded(62, true);
    if (entry.uiIndex > 13) ChallengeManager::SetRewarded(65, true);
    if (entry.uiIndex > 9) {
        ChallengeManager::SetRewarded(74, true);
        ChallengeManager::SetRewarded(75, true);
        frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kSenseButtonObject), kMsgShowSenseButton);
    }
    LevelManager::KillLevel(kDebugFrontPackage);
    GameStateManagerVK3380::ReloadLevel(entry.uiPackage, false);
    // 0xFFFF is no registered state, so the active state is left without another one taking over;
    // the deactivate message uses the same value.
    SetNextState(0xFFFF);
    return true;
}

int32_t HUDDebugLevelSelection::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Active);
            return 1;
        case GameMessages::kMsg_Deactivate:
            frontmenu::ActivateSelf(false);
            SetNextState(0xFFFF);
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDDebugLevelSelection)
