/*
 * Runs the level selection as a small state machine. Init builds one selector item per row of the
 * level table; an activation message stores the caller and starts the intro, which fills icons,
 * pictures and names from the completed-level masks and picks the starting row. In Idle, input
 * moves muiSelected while the info and collectibles panels fade out, change content and fade back
 * in. Select and Back both close the selector and leave a pending call, which runs when the
 * selector reports that its outro is done. mLevels, mItems and mData run in parallel, so one index
 * means the same level in all three.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDLevelSelect.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDGameScreen.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kLevelsTextureType = 4;
constexpr uint32_t kLevelsTextStyleType = 25;
constexpr uint32_t kLevelsMoveInput = 7, kLevelsSelectInput = 9, kLevelsBackInput = 10, kLevelsDifficultyInput = 20;
constexpr uint32_t kLevelsInputMask = 2, kLevelsInputPriority = 7;
constexpr uint32_t kLevelsNoMask = 0;
constexpr uint32_t kLevelsLastLevelUnchanged = 5;
constexpr uint32_t kLevelsDifficultyNameUnits = 64;
constexpr float kLevelsSelectorMoveTime = 0.4f;
constexpr float kLevelsMainFadeTime = 0.3f;
// A panel change is one fade out plus one fade in, 0.2 + 0.2 = 0.4 s, which matches
// kLevelsSelectorMoveTime, so the panels and the selector settle at about the same moment.
constexpr float kLevelsPanelFadeTime = 0.2f;
constexpr uint32_t kLevelsNone = 0xFFFFFFFFu;

ResourceHandle LevelResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : kLevelsNone;
}

bool LevelsAnimDone(const AnimatedHUD& window) { return window.AnimGetTime() >= 1.0f; }

// Reads a 32-bit value from a parameter block whose first four bytes hold its size. A null block,
// or one too short for the value, gives the fallback: offset 12 needs a size of at least 16,
// offset 16 at least 20. The copies through memcpy make no demand on the block's alignment.
uint32_t LevelsParamU32(const void* block, uint32_t offset, uint32_t fallback) {
    if (block == nullptr) return fallback;
    uint32_t size = 0;
    std::memcpy(&size, block, 4);
    if (size < offset + 4) return fallback;
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 4);
    return v;
}

}  // namespace

HUDLevelSelect::HUDLevelSelect(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhCaller(kInvalidGameObjHandle),
      mhSelector(kInvalidGameObjHandle),
      muiSelected(0),
      muiPrevious(kLevelsNone),
      muiMode(2),
      muiCompletedDifficulty(kNotCompleted),
      muiDifficultyWindow(HUDWindowManager::kNoWindow),
      muiCollected(0),
      muiCollectibleCount(0),
      mucFlags(0),
      muiInputMask(kLevelsNoMask),
      mbInputRegistered(false),
      mpPendingCall(nullptr),
      muiLockedPicture(0),
      muiLockedIcon(0) {
    // kState_None gets no functions, so the screen does nothing there until kMsg_Activate. Saving
    // has no update function either; it is left through the save messages in HandleMessage, or at
    // once by EnterSaving when no save is possible.
    SetStateFn(kState_Intro, UpdateFn(&HUDLevelSelect::UpdateIntro), StateFn(&HUDLevelSelect::EnterIntro), nullptr);
    SetStateFn(kState_Idle, UpdateFn(&HUDLevelSelect::UpdateIdle), StateFn(&HUDLevelSelect::EnterIdle),
               StateFn(&HUDLevelSelect::ExitIdle));
    SetStateFn(kState_Saving, nullptr, StateFn(&HUDLevelSelect::EnterSaving), nullptr);
    SetStateFn(kState_Outro, UpdateFn(&HUDLevelSelect::UpdateOutro), StateFn(&HUDLevelSelect::EnterOutro),
               StateFn(&HUDLevelSelect::ExitOutro));
}

HUDLevelSelect::~HUDLevelSelect() {
    // Destruction can come while Idle is still running, before ExitIdle has given these back. The
    // flag and the mask value record what is still held, so neither is released twice.
    if (mbInputRegistered) InputEventHelper::Unregister();
    if (muiInputMask != kLevelsNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
}

void HUDLevelSelect::Init() {
    BaseLogic::Init();
    muiLockedPicture = LevelsParamU32(GetParamData(), 12, 0);
    muiLockedIcon = LevelsParamU32(GetParamData(), 16, 0);
    mLevels = frontlevels::LoadLevelTable();
    // EnterIntro writes mContent.aItems[i] for each row without a bounds check, so the table is
    // cut to the selector's capacity here. The two vectors sized below depend on the cut having
    // been made first.
    if (mLevels.size() > size_t(HUDGenericSelectorData::kMaxItems)) mLevels.resize(HUDGenericSelectorData::kMaxItems);
    mItems.resize(mLevels.size());
    mData.assign(mLevels.size(), HUDLevelSelectData());
    for (Item& item : mItems) {
        item.mFrame.CreateCopy(kItemTemplate);
        // The icon copy needs the frame copy as its parent, so it is skipped when the frame could
        // not be created.
        if (item.mFrame.IsValid()) item.mIcon.CreateCopyInParent(kIconTemplate, item.mFrame);
    }
    mhSelector = frontmenu::Find(frontmenu::kAnyType, kSelectorCRC);
    mMainWindow.Init(kMainWindow);
    mMainWindow.AnimSetTiming(kLevelsMainFadeTime, 0.0f);
    mMainWindow.AnimSetAlpha(0.3f, 1.0f);
    for (AnimatedHUD* panel : {&mInfoPanel, &mCollectiblesPanel}) {
        panel->Init(panel == &mInfoPanel ? kInfoPanel : kCollectiblesPanel);
        panel->AnimSetTiming(kLevelsPanelFadeTime, 0.0f);
        panel->AnimSetAlpha(0.0f, 1.0f);
    }
    mPicture.Init(kPictureWindow);
    mName.Init(kNameWindow);
    mCompleted.Init(kCompletedWindow);
    for (uint32_t i = 0; i < 3; ++i) maMedals[i].Init(kMedalWindows[i]);
    mDifficultyWindow.Init(kDifficultyWindow);
    for (uint32_t i = 0; i < kCollectibleCount; ++i) maCollectibles[i].Init(kCollectibleWindows[i]);
    muiCollectibleCount = 0;
}

// Tests the difficulty 0 mask for the level's own bit or its predecessor's. With uiLevelIndex 3
// and a mask of 0x04, bit 3 is clear but bit 2 is set, so the level is open; index 4 with the same
// mask stays locked. The range tests come before the shifts because shifting a 32-bit value by 32
// or more is undefined.
bool HUDLevelSelect::IsPlayable(uint32_t item) const {
    if (item == 0) return true;
    if (item >= mLevels.size()) return false;
    const uint32_t index = mLevels[item].uiLevelIndex;
    const uint32_t mask = GameManager::smCompletedLevels[0];
    if (index < 32 && (mask & (1u << index)) != 0) return true;
    return index >= 1 && index - 1 < 32 && (mask & (1u << (index - 1))) != 0;
}

// Looks through the masks from the hardest difficulty down, so the first hit is the highest. A
// level with its bit in masks 0 and 1 but not in 2 gives 1. An index of 32 or more has no bit and
// counts as not completed.
uint32_t HUDLevelSelect::CompletedDifficulty(uint32_t levelIndex) {
    if (levelIndex >= 32) return kNotCompleted;
    const uint32_t b = 1u << levelIndex;
    if (GameManager::smCompletedLevels[2] & b) return 2;
    if (GameManager::smCompletedLevels[1] & b) return 1;
    if (GameManager::smCompletedLevels[0] & b) return 0;
    return kNotCompleted;
}

// Restarts the window's animation forwards and makes it visible. A caller that wants the window
// hidden must do so afterwards, as RefreshVelkarVisibility does for an empty collectibles panel.
void HUDLevelSelect::FadeIn(AnimatedHUD& window) {
    window.ClearFlags(AnimatedHUD::kFlag_Reversed);
    window.AnimReset();
    if (window.IsValid()) window.SetVisible(true);
}

// Plays the same animation backwards from its start. The window stays visible at the end; hiding
// it or fading it in again is left to the state functions.
void HUDLevelSelect::FadeOut(AnimatedHUD& window) {
    window.SetFlags(AnimatedHUD::kFlag_Reversed);
    window.AnimReset();
}

// Rebuilds the selector content on each opening, because levels may have been completed since the
// last one. Locked rows get the shared locked icon, picture and name in place of their own.
void HUDLevelSelect::EnterIntro(uint32_t) {
    const uint32_t lastLevel = GameManager::GetLastLevelInfo().uiLevel;
    muiMode = 2;
    mContent = HUDGenericSelectorData();
    mContent.iCount = int32_t(mLevels.size());
    muiSelected = 0;
    bool found = false;
    for (uint32_t i = 0; i < mLevels.size(); ++i) {
        Item& item = mItems[i];
        item.mFrame.SetVisible(false);
        item.mIcon.ClearTexture();
        item.mIcon.SetVisible(true);
        const bool playable = IsPlayable(i);
        const FrontLevelInfo& level = mLevels[i];
        const uint32_t icon = playable ? level.uiIconCRC : muiLockedIcon;
        item.mIcon.SetTexture(LevelResource(kLevelsTextureType, icon));
        mContent.aItems[i].hTexture = LevelResource(kLevelsTextureType, icon);
        mData[i].uiPicture = playable ? level.uiPictureCRC : muiLockedPicture;
        mData[i].uiName = playable ? level.uiNameCRC : kLockedNameCRC;
        // The first row with the last level's id becomes the selection and later duplicates are
        // ignored. With no match the selection stays at row 0.
        if (level.uiLevelId == lastLevel && !found) {
            muiSelected = i;
            found = true;
        }
    }
    muiPrevious = kLevelsNone;
    mContent.iSelected = int32_t(muiSelected);
    mContent.hListener = frontmenu::Self();
    VK_LOG("frontend", "F%u levels open %u", frontmenu::Frame(), muiSelected);
    // Both panels start as fading in, but their animations are advanced by UpdateIdle alone, so
    // they appear after the main window's intro has finished.
    mucFlags = kFlag_InfoShown | kFlag_InfoFading | kFlag_CollectiblesFading;
    FadeIn(mMainWindow);
    FadeIn(mCollectiblesPanel);
    // The order matters here: UpdateWantedDifficulty computes the completed difficulty and the
    // collectibles that the next two calls display. RefreshVelkarVisibility must also follow the
    // FadeIn of its panel, which would otherwise show a panel with nothing in it.
    UpdateWantedDifficulty();
    RefreshVelkarVisibility();
    SetCurrentInfo();
    HUDGenericSelector::Activate(&mContent);
}

void HUDLevelSelect::UpdateIntro(float dt) {
    mMainWindow.AnimUpdate(dt);
    if (LevelsAnimDone(mMainWindow)) SetNextState(kState_Idle);
}

// Idle is entered again after Saving, so the prompts are refreshed and the input mask and
// registration taken anew. The guards keep the screen from holding either of them twice.
void HUDLevelSelect::EnterIdle(uint32_t) {
    UpdateButtonHelper();
    if (muiInputMask == kLevelsNoMask) muiInputMask = GameStateManager::smInputMask.AddMask(kLevelsInputMask, kLevelsInputPriority);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    GameManager::ClearLastLevelInfo(kLevelsLastLevelUnchanged);
}

// Drives the two panel fades independently. When the info panel has faded out, kFlag_InfoShown is
// clear, so SetCurrentInfo swaps the content and starts the fade in; when that ends, the flag is
// set and the fading flag is dropped.
void HUDLevelSelect::UpdateIdle(float dt) {
    if (mucFlags & kFlag_InfoFading) {
        mInfoPanel.AnimUpdate(dt);
        if (LevelsAnimDone(mInfoPanel)) {
            if (mucFlags & kFlag_InfoShown)
                mucFlags &= uint8_t(~kFlag_InfoFading);
            else
                SetCurrentInfo();
        }
    }
    if (mucFlags & kFlag_CollectiblesFading) {
        mCollectiblesPanel.AnimUpdate(dt);
        if (LevelsAnimDone(mCollectiblesPanel)) {
            // The reversed flag tells the end of a fade out from the end of a fade in. The found
            // and not found textures are changed at the turn, while the panel is at alpha 0, so
            // the player does not see them switch.
            if (mCollectiblesPanel.GetFlags() & AnimatedHUD::kFlag_Reversed) {
                FadeIn(mCollectiblesPanel);
                RefreshVelkarVisibility();
            } else {
                mucFlags &= uint8_t(~kFlag_CollectiblesFading);
            }
        }
    }
}

// Runs on the way to Saving as well as to Outro, so input is given up in both cases. Resetting the
// mask value and the flag lets EnterIdle acquire them again and keeps the destructor from
// releasing them a second time.
void HUDLevelSelect::ExitIdle(uint32_t) {
    if (muiInputMask != kLevelsNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kLevelsNoMask;
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    // Only the items the table made: a shorter table has fewer than the game's 17.
    for (Item& item : mItems) {
        item.mFrame.SetVisible(false);
        item.mIcon.SetVisible(false);
    }
}

void HUDLevelSelect::SetCurrentInfo() {
    if (muiSelected < mData.size()) {
        mPicture.SetTexture(LevelResource(kLevelsTextureType, mData[muiSelected].uiPicture));
        mName.SetText(HUD::FindString(mData[muiSelected].uiName));
    }
    FadeIn(mInfoPanel);
    mucFlags |= kFlag_InfoShown;
    // The completed difficulty indexes two tables of four entries, the last one for a level never
    // completed. Clamping to 3 keeps the index inside them.
    const uint32_t done = muiCompletedDifficulty <= kNotCompleted ? muiCompletedDifficulty : kNotCompleted;
    mCompleted.SetText(HUD::FindString(kCompletedStrings[done]));
    mCompleted.SetTextStyle(LevelResource(kLevelsTextStyleType, kCompletedStyles[done]));
    uint32_t medals = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        // A medal is won for each difficulty up to the completed one: a value of 1 wins medals 0
        // and 1 and leaves medal 2 empty. The <= 2 test is needed because 3, never completed,
        // would otherwise pass all three comparisons.
        const bool won = muiCompletedDifficulty <= 2 && muiCompletedDifficulty >= i;
        maMedals[i].SetTexture(LevelResource(kLevelsTextureType, won ? kMedalTextures[i] : kNoMedalTexture));
        medals += won ? 1u : 0u;
    }
    VK_LOG("frontend", "F%u level %u %s medals %u", frontmenu::Frame(), muiSelected,
           IsPlayable(muiSelected) ? "playable" : "locked", medals);
}

// Bit i of muiCollected belongs to window i. With a count of 4 and flags 0x05, windows 0 and 2
// show as found, 1 and 3 as not found, and 4 to 9 are hidden. A count of 0 hides the whole panel.
void HUDLevelSelect::RefreshVelkarVisibility() {
    for (uint32_t i = 0; i < kCollectibleCount; ++i) {
        const HUD& window = maCollectibles[i];
        if (i >= muiCollectibleCount) {
            window.SetVisible(false);
            continue;
        }
        window.SetVisible(true);
        const bool found = (muiCollected & (1u << i)) != 0;
        window.SetTexture(LevelResource(kLevelsTextureType, found ? kFoundTexture : kNotFoundTexture));
    }
    mCollectiblesPanel.SetVisible(muiCollectibleCount > 0);
}

void HUDLevelSelect::UpdateWantedDifficulty() {
    muiCompletedDifficulty =
        muiSelected < mLevels.size() ? CompletedDifficulty(mLevels[muiSelected].uiLevelIndex) : kNotCompleted;
    // The collectibles of the level's session (none without a session record), at most ten.
    muiCollected = 0;
    muiCollectibleCount = 0;
    if (muiSelected >= mLevels.size()) return;
    const uint32_t index = mLevels[muiSelected].uiLevelIndex;
    for (const GameSessionInfo& session : GameManager::smSessions) {
        if (session.iSession != int32_t(index)) continue;
        const size_t count = session.hiddenCollectibles.size();
        muiCollectibleCount = count < kCollectibleCount ? uint32_t(count) : kCollectibleCount;
        // A level index outside the flag array leaves muiCollected at 0, so its collectibles are
        // shown as not found instead of reading past the end.
        if (index < sizeof GameManager::smSessionVelkarCollectedFlags / sizeof GameManager::smSessionVelkarCollectedFlags[0])
            muiCollected = GameManager::smSessionVelkarCollectedFlags[index];
        break;
    }
}

// Expects muiSelected and muiPrevious to be set already, since comparing them gives the arrow's
// direction. The visible content is left alone here: the old level's details fade out first, and
// UpdateIdle puts in the new ones. A further move during a fade simply restarts the fade out.
void HUDLevelSelect::UpdateSelection() {
    frontmenu::Send(mhSelector, muiSelected < muiPrevious ? GameMessages::kMsg_HUDLeftArrowPressed
                                                          : GameMessages::kMsg_HUDRightArrowPressed);
    FadeOut(mInfoPanel);
    FadeOut(mCollectiblesPanel);
    mucFlags = uint8_t((mucFlags | kFlag_InfoFading | kFlag_CollectiblesFading) & ~kFlag_InfoShown);
    UpdateWantedDifficulty();
    HUDGenericSelector::SetSelectedIndex(int32_t(muiSelected), true, kLevelsSelectorMoveTime);
    UpdateButtonHelper();
}

void HUDLevelSelect::UpdateButtonHelper() {
    const uint32_t difficulty = GameManager::smuiGameplayDifficulty;
    char16_t name[kLevelsDifficultyNameUnits] = {};
    if (difficulty < 3 && gpAPIString != nullptr)
        gpAPIString->FormatWString(name, kLevelsDifficultyNameUnits, HUD::FindString(kDifficultyNameCRCs[difficulty]));
    mDifficultyWindow.SetVisible(true);
    HUDWndHandle window = mDifficultyWindow.GetHandle();
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kDifficultyShowCRC), GameMessages::kMsg_Activate, &window);
    HUD(kDifficultyTextWindow).SetText(HUD::FindString(kDifficultyTextCRC), name);
    bool playable = true;
    // A level with uiLevelIndex 0 has no predecessor and gets the playable prompt without a look
    // at the mask.
    if (muiSelected < mLevels.size() && mLevels[muiSelected].uiLevelIndex != 0) {
        const uint32_t index = mLevels[muiSelected].uiLevelIndex;
        const uint32_t mask = GameManager::smCompletedLevels[0];
        playable = (index < 32 && (mask & (1u << index)) != 0) || (index - 1 < 32 && (mask & (1u << (index - 1))) != 0);
    }
    frontmenu::SetButtons(playable ? kPromptPlayable : kPromptLocked);
}

void HUDLevelSelect::CloseSelector() {
    frontmenu::SetButtons(0);
    HUDGenericSelector::Close();
    mDifficultyWindow.SetVisible(false);
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kDifficultyShowCRC), GameMessages::kMsg_Deactivate);
}

void HUDLevelSelect::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
        case kLevelsMoveInput: {
            const bool down = event->fValue > 0.0f;
            const uint32_t old = muiSelected;
            // Selection stops at both ends without wrapping. Writing the test as muiSelected + 1 <
            // size also holds for an empty table, where size - 1 would wrap to a huge number.
            if (down && muiSelected + 1 < mLevels.size()) ++muiSelected;
            if (!down && muiSelected > 0) --muiSelected;
            if (muiSelected == old) return;
            frontmenu::PlayCue(down ? frontmenu::kCueForward : frontmenu::kCueBack);
            muiPrevious = old;
            UpdateSelection();
            return;
        }
        case kLevelsSelectInput:
            if (!IsPlayable(muiSelected)) return;
            event->ucPassOn = 0;
            frontmenu::PlayCue(frontmenu::kCueConfirm);
            PrepareToStartLevel();
            return;
        case kLevelsBackInput:
            event->ucPassOn = 0;
            CloseSelector();
            frontmenu::PlayCue(frontmenu::kCueCancel);
            mpPendingCall = &HUDLevelSelect::Back;
            SetNextState(kState_Outro);
            return;
        case kLevelsDifficultyInput:
            frontmenu::PlayCue(frontmenu::kCueConfirm);
            mDifficulty.Initialize(true);
            // The returned id is kept so that HandleMessage can tell this window's result from
            // others. The state stays Idle meanwhile; the selector and the difficulty display are
            // hidden and come back with the result.
            muiDifficultyWindow = HUDWindowManager::AddComponent(&mDifficulty);
            frontmenu::Send(mhSelector, GameMessages::kMsg_HUDGenericSelectorHide);
            mDifficultyWindow.SetVisible(false);
            return;
        default:
            return;
    }
}

// Copies the current data over before the save is requested, so that the save includes the changed
// difficulty. The copy is made even when saving is impossible, in which case the state returns to
// Idle directly.
void HUDLevelSelect::EnterSaving(uint32_t) {
    SaveDataManager::TransferCurrentDataToPermanentData(false);
    if (!frontmenu::CanSave()) {
        SetNextState(kState_Idle);
        return;
    }
    frontmenu::RequestSave();
}

void HUDLevelSelect::PrepareToStartLevel() {
    CloseSelector();
    mpPendingCall = &HUDLevelSelect::StartLevel;
    SetNextState(kState_Outro);
}

void HUDLevelSelect::EnterOutro(uint32_t) { FadeOut(mMainWindow); }

// Only advances the fade and does not end the state. Outro lasts until the selector's outro
// message runs the pending StartLevel or Back, both of which set kState_None.
void HUDLevelSelect::UpdateOutro(float dt) { mMainWindow.AnimUpdate(dt); }

void HUDLevelSelect::ExitOutro(uint32_t) { mMainWindow.SetVisible(false); }

// Resets the checkpoint, the session's lowest difficulty and the rating stats before the transfer,
// so the permanent data gets the values for a fresh start and not those of the previous run.
void HUDLevelSelect::StartLevel() {
    GameManager::SetCheckpointSectionIndex(0, -1);
    CheckpointUtil::Reset();
    GameManager::smiLowestDifficultyInSession = int32_t(GameManager::smuiGameplayDifficulty);
    PlayerData::ResetLevelRatingStats(0);
    SaveDataManager::TransferCurrentDataToPermanentData(true);
    if (muiSelected < mLevels.size()) {
        const FrontLevelInfo& level = mLevels[muiSelected];
        StartLevelDetails details{level.uiLevelId, level.uiLevelIndex, level.uiStartSection, level.uiStartIndex};
        // details is a local variable, so the pointer is good only until this block ends; a
        // receiver that needs the values later must copy them.
        frontmenu::Send(mhCaller, GameMessages::kMsg_StartLevel, &details);
    }
    SetNextState(kState_None);
}

void HUDLevelSelect::Back() {
    SetNextState(kState_None);
    frontmenu::Send(mhCaller, GameMessages::kMsg_SubScreenClosed);
}

int32_t HUDLevelSelect::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_WindowResult: {
            if (data == nullptr) return 1;
            BaseWindowComponentResult result;
            std::memcpy(&result, data, sizeof result);
            if (result.uiWindowId != muiDifficultyWindow || muiDifficultyWindow == HUDWindowManager::kNoWindow) return 1;
            UpdateButtonHelper();
            muiDifficultyWindow = HUDWindowManager::kNoWindow;
            if (result.ucValue == 0) SetNextState(kState_Saving);
            frontmenu::Send(mhSelector, GameMessages::kMsg_HUDGenericSelectorShow);
            mDifficultyWindow.SetVisible(true);
            return 1;
        }
        case GameMessages::kMsg_InputEvent:
            // Testing the next state, not just the current one, drops input once a change has been
            // requested. After Select has asked for Outro, a Back arriving before the switch
            // cannot replace the pending call.
            if (data != nullptr && GetNextState() == kState_Idle) HandleInputEvent(static_cast<InputEvent*>(data));
            return 1;
        case GameMessages::kMsg_SaveGameDoneWithoutAutoSave:
            SaveGameManagerLink::smbAutoSave = false;
            SetNextState(kState_Idle);
            return 1;
        case GameMessages::kMsg_SaveGameSaved:
            SetNextState(kState_Idle);
            return 1;
        case GameMessages::kMsg_HUDGenericSelectorOutroDone: {
            for (Item& item : mItems) item.mIcon.ClearParent();
            if (mpPendingCall != nullptr) {
                // The member is cleared before the call, so a repeated outro message does not run
                // the action twice, and a new pending call set during the action is not wiped out.
                const PendingCall call = mpPendingCall;
                mpPendingCall = nullptr;
                (this->*call)();
            }
            return 1;
        }
        case GameMessages::kMsg_Activate:
            // Cleared first so that an activation without a payload does not leave the previous
            // caller's handle in place.
            mhCaller = kInvalidGameObjHandle;
            if (data != nullptr) std::memcpy(&mhCaller, data, sizeof mhCaller);
            SetNextState(kState_Intro);
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDLevelSelect)
