// The game ROM's challenge stand-in and menu bar stand-in.
#include "GameAssets/GameLogic/Main/Misc/DemoChallenge.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a timed challenge between two checkpoints and a simple list menu, each driven by one state
// function and by messages. The challenge goes through phases 0, 3, 1 and 2: taken on by an input,
// started at the first checkpoint, finished at the last, its medal falling as time grows. It
// publishes itself in GameManager's static fields and clears them on destruction if they still
// name it. The menu copies its contents from the open message, lays out its rows and tells the
// listener named there when opening or closing has run its time.
GL_LOGIC_FACTORY(DemoChallenge)
GL_LOGIC_FACTORY(DemoMenuBar)

namespace {

constexpr uint32_t kDcPauseControlCRC = 0xD84632E3u;
constexpr uint32_t kDcMedalElement = 39;
constexpr uint32_t kDcChallengeNumber = 1;
constexpr uint32_t kDcStartCheckpoint = 1;  // A
constexpr uint32_t kDcEndCheckpoint = 3;    // C
constexpr uint32_t kDcObjectives = 2;       // B and C
constexpr uint32_t kDcTakeOnInput = 53;     // L: the ability button, free in the arena

// A result of 0 can mean that nothing was sent or that the receiver answered 0.
int32_t DcSend(GameObjHandle to, uint32_t message, void* data) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(to, nullptr, message, data);
}

GameObjHandle DcPauseControl() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kDcPauseControlCRC) : kInvalidGameObjHandle;
}

// Without the HUD interface the result is 0xFFFFFFFF, the value DemoMenuBar::Layout treats as no
// title.
StringHandle DcString(uint32_t crc) { return gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : 0xFFFFFFFFu; }

// The medal panel's time status.
struct DcStatusTime {
    uint8_t ucKind = 0;
    uint32_t uiDone = 0;
    uint32_t uiTotal = 0;
    float fTime = 0.0f;
    float fTarget = 0.0f;
};

}  // namespace

DemoChallenge::DemoChallenge(void* paramData)
    : BaseLogic(1, paramData), mbPauseControlOn(0), mucPhase(0), mfTime(0.0f), muiMedal(0) {
    // State 0 is the only state set; the progress of the challenge is kept in mucPhase and told
    // apart inside Update.
    SetStateFn(0, UpdateFn(&DemoChallenge::Update), nullptr, nullptr);
    SetNextState(0);
}

DemoChallenge::~DemoChallenge() {
    // The pause control is switched off only if Update switched it on.
    if (mbPauseControlOn != 0) DcSend(DcPauseControl(), kMsg_Deactivate, nullptr);
    // The medal panel leaves with the level.
    if (mucPhase == 1 || mucPhase == 2) HUDManager::SendMessageHUD(kDcMedalElement, kMsg_HideChallengeMedal, nullptr);
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                        : kInvalidGameObjHandle;
    // Another challenge may have taken these fields over, so they are cleared only while they hold
    // this object's handle.
    if (GameManager::smhCurrentChallengeControl == self) {
        GameManager::smhCurrentChallengeControl = kInvalidGameObjHandle;
        GameManager::smuiCurrentChallenge = 0;
        GameManager::smbIsCurrentChallengeTracked = 0;
    }
}

uint32_t DemoChallenge::MedalFor(float seconds) {
    // Tested from the hardest medal down with strict limits: 1.4 s earns 3, exactly 1.5 s falls to
    // 2, 2.5 s gives 1 and 3.0 s gives 0. Times are indexed by medal minus 1, so m must not reach
    // 0 inside the loop.
    for (uint32_t m = 3; m >= 1; --m) {
        if (seconds < kMedalTimes[m - 1]) return m;
    }
    return 0;
}

void DemoChallenge::Start() {
    mucPhase = 1;
    mfTime = 0.0f;
    // The run opens with the best medal, as MedalFor(0) would give, so Update sends a change only
    // once a limit has passed.
    muiMedal = 3;
    GameManager::smuiCurrentChallenge = kDcChallengeNumber;
    GameManager::smbIsCurrentChallengeTracked = 1;
    GameManager::smhCurrentChallengeControl =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    VK_LOG("game", "challenge started: A to C (gold %.1f s, silver %.1f s, bronze %.1f s)", kMedalTimes[2],
           kMedalTimes[1], kMedalTimes[0]);
    struct {
        StringHandle hName;
        uint32_t uiType;
    } init{DcString(kNameCRC), 0};
    HUDManager::SendMessageHUD(kDcMedalElement, kMsg_InitChallengeMedal, &init);
    uint32_t medal = muiMedal;
    HUDManager::SendMessageHUD(kDcMedalElement, kMsg_SetChallengeMedal, &medal);
    SendStatus();
}

void DemoChallenge::SendStatus() const {
    DcStatusTime s;
    const uint32_t index = CheckpointUtil::GetCurrentCheckpointIndex();
    // Checkpoints reached since the start, capped at 2: index 1 gives 0, index 2 gives 1, index 3
    // gives 2. 0xFFFFFFFF is excluded first, or the cap would turn it into 2.
    s.uiDone = index != 0xFFFFFFFFu && index > kDcStartCheckpoint ? std::min(index - kDcStartCheckpoint, kDcObjectives) : 0;
    s.uiTotal = kDcObjectives;
    s.fTime = mfTime;
    // The target is the time at which the present medal is lost: 1.5 s for medal 3, 3.0 s for
    // medal 1, and 0 when none is left.
    s.fTarget = muiMedal >= 1 ? kMedalTimes[muiMedal - 1] : 0.0f;
    // The record as the panel reads it: kind byte, then four words.
    uint8_t bytes[17] = {};
    // Packed by hand because DcStatusTime has padding after its first byte: copied whole, uiDone
    // would land at offset 4 instead of 1.
    bytes[0] = s.ucKind;
    std::memcpy(bytes + 1, &s.uiDone, 4);
    std::memcpy(bytes + 5, &s.uiTotal, 4);
    std::memcpy(bytes + 9, &s.fTime, 4);
    std::memcpy(bytes + 13, &s.fTarget, 4);
    HUDManager::SendMessageHUD(kDcMedalElement, kMsg_UpdateChallengeStatus, bytes);
}

void DemoChallenge::Update(float dt) {
    // Tried again on every update until the pause control is found, then sent once.
    if (mbPauseControlOn == 0) {
        const GameObjHandle control = DcPauseControl();
        if (control != kInvalidGameObjHandle) {
            DcSend(control, kMsg_Activate, nullptr);
            mbPauseControlOn = 1;
        }
    }
    const uint32_t index = CheckpointUtil::GetCurrentCheckpointIndex();
    if (mucPhase == 0) {
        // L takes the challenge on: its notification, whose hot key opens the challenge
        // information screen with the three medal times; the time starts at A.
        if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kDcTakeOnInput, 1)) {
            mucPhase = 3;
            // The handle is published already here, before the run; the challenge number and the
            // tracked flag follow in Start.
            GameManager::smhCurrentChallengeControl =
                gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            VK_LOG("game", "challenge taken on: A to C");
            HUDNotificationParams note;
            note.ucType = 2;
            note.uiValue = kDcChallengeNumber;
            HUDManagerVK3380::QueueNotification(&note);
        }
        return;
    }
    if (mucPhase == 3) {
        // If the index is already 1 when the challenge is taken on, the next update starts the
        // run; a later checkpoint does not start it.
        if (index == kDcStartCheckpoint) Start();
        return;
    }
    if (mucPhase != 1) return;
    // Added before the medal and end tests, so the finishing frame counts toward the result.
    mfTime += dt;
    const uint32_t medal = MedalFor(mfTime);
    if (medal != muiMedal) {
        muiMedal = medal;
        VK_LOG("game", "challenge medal %u at %.2f s", medal, mfTime);
        uint32_t m = medal;
        HUDManager::SendMessageHUD(kDcMedalElement, kMsg_SetChallengeMedal, &m);
    }
    // Sent before the end test, so the panel has the final time when success is reported.
    SendStatus();
    if (index == kDcEndCheckpoint) {
        mucPhase = 2;
        VK_LOG("game", "challenge succeeded: %.2f s, medal %u", mfTime, muiMedal);
        // The medal, 100 times the medal, and 0: a run of 1.8 s sends 2, 200, 0. The phase is 2 by
        // now, so this goes out once per run.
        uint32_t success[3] = {muiMedal, 100u * muiMedal, 0};
        HUDManager::SendMessageHUD(kDcMedalElement, kMsg_ChallengeSucceeded, success);
    }
}

void DemoChallenge::FillResult(HUDChallengeInfo& info) const {
    info.hName = DcString(kNameCRC);
    info.hDescription = DcString(kDescriptionCRC);
    info.uiType = 0;
    // 0 while the run is not finished, 1 when finished without a medal, 2 when finished with one.
    info.ucResult = mucPhase == 2 ? (muiMedal > 0 ? 2 : 1) : 0;
    info.uiPreviousMedal = 0;
    info.uiNewMedal = muiMedal;
    // Times become whole hundredths of a second, the cast dropping the rest: 1.5 s gives 150.
    for (uint32_t i = 0; i < 3; ++i) info.auiMedalValues[i] = uint32_t(kMedalTimes[i] * 100.0f);
    info.uiMedalValue0 = 0;
    const uint32_t index = CheckpointUtil::GetCurrentCheckpointIndex();
    info.uiObjectivesDone = index != 0xFFFFFFFFu && index > kDcStartCheckpoint ? std::min(index - kDcStartCheckpoint, kDcObjectives) : 0;
    info.uiObjectivesTotal = kDcObjectives;
    info.uiDisplayValue = uint32_t(mfTime * 100.0f);
}

int32_t DemoChallenge::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_GetChallengeResultInfo && data != nullptr) {
        HUDChallengeInfo info;
        FillResult(info);
        // The receiver's buffer has to hold a full HUDChallengeInfo; copying the bytes asks no
        // alignment of it.
        std::memcpy(data, &info, sizeof info);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---- the menu bar's stand-in ----
DemoMenuBar::DemoMenuBar(void* paramData) : BaseLogic(1, paramData), mucPhase(kHidden), mfTimer(0.0f) {
    SetStateFn(0, UpdateFn(&DemoMenuBar::Update), nullptr, nullptr);
    SetNextState(0);
}

void DemoMenuBar::Init() {
    BaseLogic::Init();
    mPanel.Init(kPanelCRC);
    mTitle.Init(kTitleCRC);
    mHighlight.Init(kHighlightCRC);
    // Rows are found by consecutive ids: entry 3 is 0x5E1E2D23.
    for (uint32_t i = 0; i < HUDGlobalsMenuData::kMaxEntries; ++i) maEntries[i].Init(kFirstEntryCRC + i);
    // The empty pausable mask goes with the unscaled time read in Update: the menu has to open and
    // close during a pause.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mPanel.SetVisible(false);
}

void DemoMenuBar::Notify(uint32_t message) const { DcSend(mData.hListener, message, nullptr); }

// Rebuilds the whole list from mData. Shown entries are stacked without gaps for hidden ones: with
// a count of 3 and only bits 0 and 2 set in the mask, entry 0 sits at 0.2 and entry 2 at 0.29.
void DemoMenuBar::Layout() {
    // Clamped while still signed: a count of -1 cast directly would become huge and show every
    // entry in the mask.
    const uint32_t count = uint32_t(std::clamp<int32_t>(mData.iCount, 0, int32_t(HUDGlobalsMenuData::kMaxEntries)));
    float y = 0.2f;
    constexpr float kRow = 0.09f;
    // Hidden first, so a highlight index that is out of range or belongs to a hidden entry shows
    // no highlight.
    mHighlight.SetVisible(false);
    for (uint32_t i = 0; i < HUDGlobalsMenuData::kMaxEntries; ++i) {
        const bool shown = i < count && (mData.uiVisibleMask & (1u << i)) != 0;
        maEntries[i].SetVisible(shown);
        if (!shown) continue;
        maEntries[i].SetText(mData.ahLabels[i]);
        maEntries[i].SetPosY(y);
        if (int32_t(i) == mData.iHighlight) {
            mHighlight.SetPosY(y);
            mHighlight.SetVisible(true);
        }
        y += kRow;
    }
    if (mData.hTitle != 0xFFFFFFFFu) mTitle.SetText(mData.hTitle);
    else mTitle.ClearText();
}

void DemoMenuBar::Update(float) {
    if (mucPhase != kOpening && mucPhase != kClosing) return;
    // The step is held to 0.1 s, so one long frame cannot complete an opening of 0.2 s or a
    // closing of 0.15 s by itself. Without the engine interface the timer stands still.
    const float dt = gpAPIEngine != nullptr ? std::min(gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited), 0.1f) : 0.0f;
    mfTimer += dt;
    if (mucPhase == kOpening && mfTimer >= kOpenTime) {
        mucPhase = kOpen;
        VK_LOG("gamehud", "menu bar: opened");
        Notify(kMsg_HUDGlobalsOpened);
    } else if (mucPhase == kClosing && mfTimer >= kCloseTime) {
        // Phase and panel change before the listener is told; otherwise a listener that reopens
        // the menu from within the message would have its new phase overwritten.
        mucPhase = kClosed;
        mPanel.SetVisible(false);
        VK_LOG("gamehud", "menu bar: closed");
        Notify(kMsg_HUDGlobalsClosed);
    }
}

int32_t DemoMenuBar::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDGlobalsOpen:
            // An open message without data shows the previous contents again.
            if (data != nullptr) std::memcpy(&mData, data, sizeof mData);
            Layout();
            mPanel.SetVisible(true);
            mucPhase = kOpening;
            mfTimer = 0.0f;
            break;
        case kMsg_HUDGlobalsSetHighlight:
            if (data != nullptr) {
                uint32_t index = 0;
                std::memcpy(&index, data, sizeof index);
                // The cast turns 0xFFFFFFFF into -1, which matches no entry and so removes the
                // highlight.
                mData.iHighlight = int32_t(index);
                Layout();
            }
            break;
        case kMsg_HUDGlobalsRequestClose:
        case kMsg_HUDGlobalsClose:
            // A second request while closing is ignored, so it neither restarts the timer nor
            // leads to a second closed message.
            if (mucPhase == kOpening || mucPhase == kOpen) {
                mucPhase = kClosing;
                mfTimer = 0.0f;
            }
            break;
        case kMsg_Deactivate:
        case kMsg_Reset:
            // Hides at once, and the listener gets no closed message, since Update does nothing in
            // this phase.
            mucPhase = kHidden;
            mPanel.SetVisible(false);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
