/*
 * Lets the player pick, start or delete a save slot. Activation opens the menu bar, and the bar's
 * opened message leads to Active, where the selector is filled from the save data and input is
 * taken. A move changes muiSelected at once, while the details follow when the panels' fade
 * reaches zero. Choosing a slot or going back stores a pending call and enters Closing; the bar's
 * closed message then runs that call, while the fade separately takes the screen to Inactive.
 * Deleting goes through a confirmation window and, if possible, a save before Active is entered
 * again.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDSavegameSelect.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/FrontScreen/Control/FrontScreenControl.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kSlotsTextureType = 4;
constexpr uint32_t kSlotsPercentUnits = 5;
constexpr uint32_t kSlotsLevelCount = frontlevels::kLevelCount;
constexpr uint32_t kSlotsMoveInput = 7, kSlotsSelectInput = 9, kSlotsBackInput = 10, kSlotsDeleteInput = 20;
// Turns seconds of fade into the panels' 0 to 1 animation time: 0.15 s gives 0.5 and 0.3 s gives
// 1.0. It has to stay the reciprocal of kFadeTime, or the panels would stop short of the end or
// run past it.
constexpr float kSlotsFadeScale = 3.3333333f;
constexpr float kSlotsSelectorMoveTime = 0.4f;
constexpr float kSlotsMenuBarOpenTime = 0.3f;

ResourceHandle SelectTexture(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSlotsTextureType, crc) : 0xFFFFFFFFu;
}

}  // namespace

HUDSavegameSelect::HUDSavegameSelect(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhTitle(0xFFFFFFFFu),
      mhMenuBar(kInvalidGameObjHandle),
      mhStartScreen(kInvalidGameObjHandle),
      muiSelected(0),
      muiDeleteWindow(HUDWindowManager::kNoWindow),
      mpPendingCall(nullptr),
      mfFade(0.0f),
      mucFade(0),
      mbInputRegistered(false) {
    // Opening has no update function because it waits for the menu bar's message. Confirming and
    // Saving get no functions at all; the window result and the save messages move the screen on
    // from them.
    SetStateFn(kState_Opening, nullptr, StateFn(&HUDSavegameSelect::EnterOpening), nullptr);
    SetStateFn(kState_Active, UpdateFn(&HUDSavegameSelect::UpdateActive), StateFn(&HUDSavegameSelect::EnterActive),
               StateFn(&HUDSavegameSelect::ExitActive));
    SetStateFn(kState_Closing, UpdateFn(&HUDSavegameSelect::UpdateClosing), StateFn(&HUDSavegameSelect::EnterClosing),
               StateFn(&HUDSavegameSelect::ExitClosing));
    SetStateFn(kState_Inactive, nullptr, StateFn(&HUDSavegameSelect::EnterInactive), nullptr);
}

HUDSavegameSelect::~HUDSavegameSelect() {
    if (mbInputRegistered) InputEventHelper::Unregister();
}

void HUDSavegameSelect::Init() {
    BaseLogic::Init();
    mLevels = frontlevels::LoadLevelTable();
    mhTitle = HUD::FindString(kuiHUDSavegameSelectStringCRCs[0]);
    // Either lookup can fail at this point if the object is not loaded yet. EnterOpening repeats
    // the ones that did.
    mhMenuBar = frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC);
    mhStartScreen = frontmenu::Find(frontmenu::kPlainType, kStartScreenCRC);
    mContentWindow.Init(kContentWindow);
    for (uint32_t i = 0; i < 3; ++i) {
        maPanels[i].Init(kPanelCRCs[i]);
        maPanels[i].AnimSetTiming(kFadeTime, 0.0f);
        maPanels[i].AnimSetAlpha(0.0f, 1.0f);
        maPanels[i].AnimSetTime(1.0f);
    }
    SetNextState(kState_Inactive);
}

// Works out the completion each time from the slot and the game's current totals: the hidden
// collectibles of all sessions added together, and the number of challenges. Sessions with 3, 0
// and 5 collectibles give a total of 8.
uint32_t HUDSavegameSelect::SlotCompletion(const SaveGameSlot& slot) {
    SaveCompletionTables tables;
    for (const GameSessionInfo& session : GameManager::smSessions)
        tables.uiHiddenCollectibleTotal += uint32_t(session.hiddenCollectibles.size());
    tables.uiChallengeCount = ChallengeManager::smuiChallengeCount;
    return slot.CalculateSavegameCompletion(tables);
}

// Finds the level table row that illustrates the slot's saved checkpoint. The result may be
// negative when no row fits, so callers must test it before using it as an index.
int32_t HUDSavegameSelect::SlotPicture(const SaveGameSlot& slot) const {
    const uint32_t checkpoint = slot.mData.mGame.uiContinueIndex;
    return frontlevels::FindPictureElement(mLevels, GameManager::GetCheckpointSession(int32_t(checkpoint)), checkpoint);
}

// Switches the object itself off. kMsg_Activate therefore has to switch it on again before it asks
// for Opening.
void HUDSavegameSelect::EnterInactive(uint32_t) { frontmenu::ActivateSelf(false); }

void HUDSavegameSelect::EnterOpening(uint32_t) {
    // Placed in a package loaded after this one, the bar and the title are looked up again.
    if (mhMenuBar == kInvalidGameObjHandle) mhMenuBar = frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC);
    if (mhStartScreen == kInvalidGameObjHandle) mhStartScreen = frontmenu::Find(frontmenu::kPlainType, kStartScreenCRC);
    // The bar is used with a single entry, the screen's title. Naming this object as listener is
    // what brings back the opened and closed messages that drive the state changes.
    HUDGlobalsMenuData bar;
    bar.iCount = 1;
    bar.iHighlight = 0;
    bar.ahLabels[0] = mhTitle;
    bar.hListener = frontmenu::Self();
    bar.fOpenDuration = kSlotsMenuBarOpenTime;
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsOpen, &bar);
}

// Chooses which panels UpdateFade will animate. A used slot adds panels A and C; an empty one
// takes them out, so they keep the animation time they have. Panel B is added by the callers for
// both kinds of slot.
void HUDSavegameSelect::SetPanelBitsFor(const SaveGameSlot& slot) {
    if (slot.uiEmpty == 0)
        mucFade |= kFadePanelA | kFadePanelC;
    else
        mucFade &= uint8_t(~(kFadePanelA | kFadePanelC));
}

// Entered from Opening and also after a confirmation or a save, so the labels and icons are
// rebuilt from the slots each time. A slot that was just deleted shows up as empty with 0 percent.
void HUDSavegameSelect::EnterActive(uint32_t previous) {
    if (previous == kState_Opening) VK_LOG("frontend", "F%u slots open %u", frontmenu::Frame(), muiSelected);
    mucFade = uint8_t((mucFade & ~kFadeOutBits) | kFadePanelB);
    // Together with mfFade = 0 below, this starts the panels from the beginning of their
    // animation. Without both, they would jump when UpdateFade first sets their time.
    for (AnimatedHUD& panel : maPanels) panel.AnimSetTime(0.0f);
    mContent = HUDGenericSelectorData();
    mContent.iCount = int32_t(kSlotCount);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const SaveGameSlot& slot = SaveGameManager::smSaveGameData.aSlots[i];
        HUDGenericSelectorItem& item = mContent.aItems[i];
        // Completion is not computed for an empty slot, as clearing a slot here sets only uiEmpty
        // and old data may remain behind it.
        const uint32_t percent = slot.uiEmpty != 0 ? 0 : SlotCompletion(slot);
        item.bHasLabel = 1;
        if (gpAPIString != nullptr)
            gpAPIString->FormatWString(item.awLabel, kSlotsPercentUnits, HUD::FindString(kPercentStringCRC), percent);
        if (slot.uiEmpty != 0) {
            item.hTexture = SelectTexture(kEmptyIconCRC);
        } else {
            // With no matching level the item keeps the default texture handle from the fresh
            // HUDGenericSelectorData.
            const int32_t picture = SlotPicture(slot);
            if (picture >= 0) item.hTexture = SelectTexture(mLevels[size_t(picture)].uiIconCRC);
        }
        VK_LOG("frontend", "F%u slot %u %s %u%%", frontmenu::Frame(), i, slot.uiEmpty != 0 ? "empty" : "used", percent);
        if (i == muiSelected) {
            UpdateDetails(slot);
            SetPanelBitsFor(slot);
        }
    }
    mContent.iSelected = int32_t(muiSelected);
    mContent.hListener = frontmenu::Self();
    mfFade = 0.0f;
    HUDGenericSelector::SetPanelContent(mContentWindow.GetHandle());
    HUDGenericSelector::Activate(&mContent);
    mContentWindow.SetVisible(true);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
}

void HUDSavegameSelect::UpdateActive(float dt) {
    // A result of 0 means that the panels have fully faded out, which is the moment to exchange
    // the details unseen. The exact comparison works because UpdateFade clamps to 0.0. Several
    // quick moves load only the details of the slot selected when the fade gets there.
    if (UpdateFade(dt) != 0.0f) return;
    const SaveGameSlot& slot = SaveGameManager::smSaveGameData.aSlots[muiSelected];
    mucFade = uint8_t((mucFade & ~kFadeOutBits) | kFadePanelB);
    UpdateDetails(slot);
    SetPanelBitsFor(slot);
}

void HUDSavegameSelect::ExitActive(uint32_t) {
    mContentWindow.SetVisible(false);
    HUDGenericSelector::Close();
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

// Moves the shared fade clock down while a fade-out bit is set and up otherwise, then applies it
// to the panels whose bits are set. Clamping matters at low frame rates: 0.05 s left with a dt of
// 0.1 would give -0.05, and UpdateActive and UpdateClosing would miss the zero they wait for.
float HUDSavegameSelect::UpdateFade(float dt) {
    mfFade += (mucFade & kFadeOutBits) != 0 ? -dt : dt;
    if (mfFade < 0.0f) mfFade = 0.0f;
    if (mfFade > kFadeTime) mfFade = kFadeTime;
    const float t = mfFade * kSlotsFadeScale;
    const uint8_t bits[3] = {kFadePanelA, kFadePanelB, kFadePanelC};
    for (uint32_t i = 0; i < 3; ++i) {
        if ((mucFade & bits[i]) != 0) maPanels[i].AnimSetTime(t);
    }
    return t;
}

// Fills the detail windows and sets the button prompts to suit the slot. For an empty slot the
// date, time, play time, level and challenge texts are left as they were; only the picture, name
// and percentage windows change.
void HUDSavegameSelect::UpdateDetails(const SaveGameSlot& slot) {
    const HUD percent(kPercentWindow), picture(kPictureWindow), name(kNameWindow);
    uint32_t mask = kPromptEmpty;
    if (slot.uiEmpty != 0) {
        percent.SetVisible(false);
        picture.SetTexture(SelectTexture(kEmptyPictureCRC));
        name.SetText(HUD::FindString(kEmptyNameCRC));
    } else {
        HUD(kDateWindow).SetFormattedDate(slot.mDate.uiDay, slot.mDate.uiMonth, slot.mDate.uiYear);
        HUD(kTimeWindow).SetFormattedTime(slot.mDate.uiHour, slot.mDate.uiMinute);
        HUD(kPlayTimeWindow).SetText(HUD::FindString(kPlayTimeStringCRC), slot.mPlayTime.uiHours, slot.mPlayTime.uiMinutes);
        HUD(kLevelsWindow).SetText(HUD::FindString(kLevelsStringCRC), slot.mData.mGame.GetLevelsCompletedCount(), kSlotsLevelCount);
        HUD(kChallengesWindow)
            .SetText(HUD::FindString(kChallengesStringCRC), slot.mData.mChallenge.GetCompletedChallengesCount(),
                     ChallengeManager::smuiChallengeCount);
        const int32_t element = SlotPicture(slot);
        if (element >= 0) {
            picture.SetTexture(SelectTexture(mLevels[size_t(element)].uiPictureCRC));
            name.SetText(HUD::FindString(mLevels[size_t(element)].uiNameCRC));
        } else {
            // No level pictures this slot: the previous slot's picture and name would stay.
            picture.ClearTexture();
            name.ClearText();
        }
        percent.SetVisible(true);
        percent.SetText(HUD::FindString(kPercentStringCRC), SlotCompletion(slot));
        mask = kPromptUsed;
    }
    frontmenu::SetButtons(mask);
}

void HUDSavegameSelect::HandleInputEvent(InputEvent* event) {
    SaveGameSlot* slots = SaveGameManager::smSaveGameData.aSlots;
    switch (event->uiLogicInput) {
        case kSlotsMoveInput: {
            const bool down = event->fValue > 0.0f;
            uint32_t next = muiSelected;
            if (down && next + 1 < kSlotCount) ++next;
            if (!down && next > 0) --next;
            // At either end of the list nothing changes, so no arrow, sound or fade is triggered.
            if (next == muiSelected) return;
            muiSelected = next;
            frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kArrowsCRC),
                            down ? GameMessages::kMsg_HUDRightArrowPressed : GameMessages::kMsg_HUDLeftArrowPressed);
            HUDGenericSelector::SetSelectedIndex(int32_t(muiSelected), true, kSlotsSelectorMoveTime);
            frontmenu::PlayCue(down ? frontmenu::kCueForward : frontmenu::kCueBack);
            mucFade = uint8_t((mucFade & ~kFadeOutBits) | 0x03 | (slots[muiSelected].uiEmpty != 0 ? 0x04 : 0x00));
            return;
        }
        case kSlotsSelectInput: {
            SaveGameManager::smuiCurrentSaveSlot = muiSelected;
            // The old value is read before the next line marks the slot as used, since it decides
            // between starting a new game and loading the saved one.
            const bool empty = slots[muiSelected].uiEmpty != 0;
            slots[muiSelected].uiEmpty = 0;
            VK_LOG("frontend", "F%u slot %u chosen", frontmenu::Frame(), muiSelected);
            if (empty) {
                mpPendingCall = &HUDSavegameSelect::StartNewGame;
            } else {
                // smuiCurrentSaveSlot has been set above, before the save manager is told to apply
                // a slot. The main menu is opened later, once the bar has closed.
                frontmenu::Send(SaveGameManagerLink::smhSaveManager, GameMessages::kMsg_SaveGameApplySlot);
                mpPendingCall = &HUDSavegameSelect::GoToFrontscreen;
            }
            frontmenu::PlayCue(frontmenu::kCueConfirm);
            event->ucPassOn = 0;
            SetNextState(kState_Closing);
            return;
        }
        case kSlotsBackInput:
            frontmenu::PlayCue(frontmenu::kCueCancel);
            mpPendingCall = &HUDSavegameSelect::GoToStartScreen;
            event->ucPassOn = 0;
            SetNextState(kState_Closing);
            return;
        case kSlotsDeleteInput:
            event->ucPassOn = 0;
            // There is nothing to delete in an empty slot, so the event is consumed without
            // opening the window.
            if (slots[muiSelected].uiEmpty != 0) return;
            mDelete.Initialize(true);
            mDelete.mahTitles[0] = HUD::FindString(kDeleteCaptionCRC);
            mDelete.mhText = HUD::FindString(kDeleteTextCRC);
            mDelete.mucFlags &= uint8_t(~BaseWindowComponent::kFlag_PauseWindow);
            muiDeleteWindow = HUDWindowManager::AddComponent(&mDelete);
            // Leaving Active closes the selector and unregisters input, and HandleMessage ignores
            // input events in any other state, so the selection cannot move while the question is
            // open.
            SetNextState(kState_Confirming);
            return;
        default:
            return;
    }
}

void HUDSavegameSelect::HandleDeleteConfirmationResult(const BaseWindowComponentResult& result) {
    muiDeleteWindow = HUDWindowManager::kNoWindow;
    // Only the value 1 confirms the deletion; any other result returns to the list with the slot
    // untouched.
    if (result.ucValue != 1) {
        SetNextState(kState_Active);
        return;
    }
    SaveGameManager::smuiCurrentSaveSlot = muiSelected;
    SaveGameSlot& slot = SaveGameManager::smSaveGameData.aSlots[muiSelected];
    slot.uiEmpty = 1;
    frontmenu::Send(SaveGameManagerLink::smhSaveManager, GameMessages::kMsg_SaveGameNewGame);
    VK_LOG("frontend", "F%u slot %u deleted", frontmenu::Frame(), muiSelected);
    // UpdateDetails also sets the prompts for an empty slot, so the SetButtons(0) below must come
    // after it to keep the prompts off during the save.
    UpdateDetails(slot);
    if (frontmenu::CanSave()) {
        frontmenu::SetButtons(0);
        frontmenu::RequestSave();
        SetNextState(kState_Saving);
    } else {
        // Without a possible save the deletion has been made in memory only, and the list comes
        // back at once.
        SetNextState(kState_Active);
    }
}

// The panels fade from wherever they are: if the fade in had reached only 0.1 s, the way out also
// takes 0.1 s.
void HUDSavegameSelect::EnterClosing(uint32_t) {
    frontmenu::SetButtons(0);
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsRequestClose);
    mucFade |= kFadeOutBits;
}

void HUDSavegameSelect::UpdateClosing(float dt) {
    // Ends the display part alone. The pending call hangs on the bar's closed message, so the two
    // may finish in either order.
    if (UpdateFade(dt) == 0.0f) SetNextState(kState_Inactive);
}

void HUDSavegameSelect::ExitClosing(uint32_t) {}

// Empties the member before calling, so a second closed message finds nothing to run and a call
// stored by the action itself survives.
void HUDSavegameSelect::RunPendingCall() {
    if (mpPendingCall == nullptr) return;
    const PendingCall call = mpPendingCall;
    mpPendingCall = nullptr;
    (this->*call)();
}

void HUDSavegameSelect::StartNewGame() {
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, FrontScreenControl::kObjectCRC),
                    GameMessages::kMsg_FrontStartNewGame);
}

void HUDSavegameSelect::GoToFrontscreen() {
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMainMenuCRC), GameMessages::kMsg_Activate);
}

void HUDSavegameSelect::GoToStartScreen() {
    // The start screen is activated before it is asked to show its title, so that it is switched
    // on when the second message comes.
    frontmenu::Send(mhStartScreen, GameMessages::kMsg_Activate);
    frontmenu::Send(mhStartScreen, GameMessages::kMsg_StartScreenShowTitle);
}

int32_t HUDSavegameSelect::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_InputEvent:
            // Checks the next state, so once a choice has requested Closing or Confirming, further
            // input before the switch is dropped and cannot replace the pending call.
            if (data != nullptr && GetNextState() == kState_Active) HandleInputEvent(static_cast<InputEvent*>(data));
            return 1;
        case GameMessages::kMsg_WindowResult: {
            if (data == nullptr) return 1;
            BaseWindowComponentResult result;
            std::memcpy(&result, data, sizeof result);
            // Results of other windows are ignored. The kNoWindow test covers the time when no
            // confirmation is open, so a result carrying that value cannot delete a slot.
            if (result.uiWindowId == muiDeleteWindow && muiDeleteWindow != HUDWindowManager::kNoWindow)
                HandleDeleteConfirmationResult(result);
            return 1;
        }
        case GameMessages::kMsg_SaveGameSaved:
            SetNextState(kState_Active);
            return 1;
        case GameMessages::kMsg_SaveGameDoneWithoutAutoSave:
            // The save ended without autosave, so the shared setting is turned off before the list
            // returns as after a normal save.
            SaveGameManagerLink::smbAutoSave = false;
            SetNextState(kState_Active);
            return 1;
        case GameMessages::kMsg_HUDGlobalsOpened:
            SetNextState(kState_Active);
            return 1;
        case GameMessages::kMsg_HUDGlobalsClosed:
            RunPendingCall();
            return 1;
        case GameMessages::kMsg_Activate:
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Opening);
            return 1;
        case GameMessages::kMsg_Deactivate:
            // Goes straight to Inactive without Closing, so no pending call is set and the menu
            // bar is not asked to close from here.
            SetNextState(kState_Inactive);
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDSavegameSelect)
