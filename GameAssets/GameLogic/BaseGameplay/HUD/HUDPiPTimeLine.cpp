// HUDPiPTimeLine: the two universe labels.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPiPTimeLine.h"

#include <algorithm>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDTimeLine.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace piptimeline {
// Slides in two labels, one for gameplay and one for the picture-in-picture view, then holds them
// and fades them out. The usual path is Disabled, InGameplay, WaitPiP, InPiP, Active, Out and back
// to Disabled. Messages start it, ask for the second label or stop it, and the updates do the
// rest. mbPendingPiP remembers a request that comes before the first slide has ended, and mfTimer
// is set afresh by the states that use it. These names are indexed by state number, so their order
// must match the states.
const char* const kNames[] = {"Disabled", "InGameplay", "WaitPiP", "InPiP", "Active", "Out"};
}  // namespace piptimeline

HUDPiPTimeLine::HUDPiPTimeLine(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mGameplayHome(0.0f, 0.0f, 0.0f, 0.0f),
      mPiPHome(0.0f, 0.0f, 0.0f, 0.0f),
      mhString1(0xFFFFFFFFu),
      mhString2(0xFFFFFFFFu),
      mbPendingPiP(false),
      mfTimer(0.0f) {
    // Disabled and WaitPiP have no update function, so they do not end by themselves; a message
    // has to move them on.
    SetStateFn(kState_Disabled, nullptr, StateFn(&HUDPiPTimeLine::EnterDisabled), nullptr);
    SetStateFn(kState_InGameplay, UpdateFn(&HUDPiPTimeLine::UpdateInGameplay), StateFn(&HUDPiPTimeLine::EnterInGameplay), nullptr);
    SetStateFn(kState_WaitPiP, nullptr, StateFn(&HUDPiPTimeLine::EnterWaitPiP), nullptr);
    SetStateFn(kState_InPiP, UpdateFn(&HUDPiPTimeLine::UpdateInPiP), StateFn(&HUDPiPTimeLine::EnterInPiP), nullptr);
    SetStateFn(kState_Active, UpdateFn(&HUDPiPTimeLine::UpdateActive), StateFn(&HUDPiPTimeLine::EnterActive), nullptr);
    SetStateFn(kState_Out, UpdateFn(&HUDPiPTimeLine::UpdateOut), StateFn(&HUDPiPTimeLine::EnterOut), nullptr);
}

HUDPiPTimeLine::~HUDPiPTimeLine() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDPiPTimeLine::Init() {
    BaseLogic::Init();
    mMain.Init(kMainWindowCRC);
    mGameplay.Init(kGameplaySliderCRC);
    mPiP.Init(kPiPSliderCRC);
    mText1.Init(kText1CRC);
    mText2.Init(kText2CRC);
    mMain.SetVisible(false);
    mhString1 = HUD::FindString(kString1CRC);
    mhString2 = HUD::FindString(kString2CRC);
    // The layout positions are stored before any slide moves the windows, as the slides use them
    // as their targets.
    if (mGameplay.IsValid()) mGameplayHome = mGameplay.GetSizeAndPos();
    if (mPiP.IsValid()) mPiPHome = mPiP.GetSizeAndPos();
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_PiP);
    ShowElement(false);
    SetNextState(kState_Disabled);
}

void HUDPiPTimeLine::Labels(uint32_t controlledUniverse, uint32_t first, uint32_t second, uint32_t* text1, uint32_t* text2) {
    // With universe 1 controlled, text1 gets the first string and text2 the second; any other
    // value swaps them.
    const bool one = controlledUniverse == 1;
    *text1 = one ? first : second;
    *text2 = one ? second : first;
}

void HUDPiPTimeLine::LogState(const char* name) const { VK_LOG("pip", "F%u hud %u %s", trigger::Frame(), kElementId, name); }

void HUDPiPTimeLine::ShowElement(bool shown) {
    HUDManager::ShowHUDElement(kElementId, shown);
    mMain.SetVisible(shown);
}

void HUDPiPTimeLine::EnterDisabled(uint32_t previous) {
    // The very first entry, made from no state, is not logged.
    if (previous != trigger::kNoState) LogState(piptimeline::kNames[kState_Disabled]);
    // Drops a request left over from a run that was stopped or has ended.
    mbPendingPiP = false;
    ShowElement(false);
}

void HUDPiPTimeLine::EnterInGameplay(uint32_t) {
    LogState(piptimeline::kNames[kState_InGameplay]);
    mfTimer = 0.0f;
    ShowElement(true);
    mMain.SetAlpha(1.0f, true);
    uint32_t t1, t2;
    Labels(UniverseManager::smuiControlledUniverse, mhString1, mhString2, &t1, &t2);
    // A string that was not found leaves the label's present text alone.
    if (t1 != 0xFFFFFFFFu) mText1.SetText(t1);
    if (t2 != 0xFFFFFFFFu) mText2.SetText(t2);
    // Starts one width to the left of home: with home x at 0.1 and a width of 0.25 the slide runs
    // from -0.15 to 0.1.
    mGameplay.SetPosX(mGameplayHome.x - mGameplayHome.width);
    mGameplay.SetVisible(true);
    // The second label may still be visible from an earlier run and must stay hidden until InPiP.
    mPiP.SetVisible(false);
}

void HUDPiPTimeLine::UpdateInGameplay(float) {
    if (!HUDTimeLine::SlideStep(mGameplay, &mfTimer, mGameplayHome.x - mGameplayHome.width, mGameplayHome.x, kGameplayDelay, kSlide)) return;
    // A view requested during the slide goes straight to InPiP; otherwise WaitPiP holds the first
    // label in place until the request comes.
    SetNextState(mbPendingPiP ? kState_InPiP : kState_WaitPiP);
}

void HUDPiPTimeLine::EnterWaitPiP(uint32_t) { LogState(piptimeline::kNames[kState_WaitPiP]); }

void HUDPiPTimeLine::EnterInPiP(uint32_t) {
    LogState(piptimeline::kNames[kState_InPiP]);
    mfTimer = 0.0f;
    ShowElement(true);
    mMain.SetAlpha(1.0f, true);
    mPiP.SetPosX(1.0f);
    mPiP.SetVisible(true);
}

void HUDPiPTimeLine::UpdateInPiP(float) {
    if (HUDTimeLine::SlideStep(mPiP, &mfTimer, 1.0f, mPiPHome.x, 0.0f, kSlide)) SetNextState(kState_Active);
}

void HUDPiPTimeLine::EnterActive(uint32_t) {
    LogState(piptimeline::kNames[kState_Active]);
    mMain.SetAlpha(1.0f, true);
    mfTimer = kActiveTime;
}

void HUDPiPTimeLine::UpdateActive(float) {
    // Counts down with HUDTimeLine's delta, not the dt passed to the update.
    mfTimer -= HUDTimeLine::Delta();
    if (mfTimer <= 0.0f) SetNextState(kState_Out);
}

void HUDPiPTimeLine::EnterOut(uint32_t) {
    LogState(piptimeline::kNames[kState_Out]);
    mfTimer = kOutTime;
    mMain.SetAlpha(1.0f, true);
}

void HUDPiPTimeLine::UpdateOut(float) {
    mfTimer -= HUDTimeLine::Delta();
    // Alpha is half the remaining time: 1 second left gives 0.5. The lower bound keeps it at 0
    // when the last step takes the timer below zero.
    mMain.SetAlpha(std::max(mfTimer * 0.5f, 0.0f), true);
    if (mfTimer <= 0.0f) SetNextState(kState_Disabled);
}

int32_t HUDPiPTimeLine::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // Without a logic interface the size is unknown and reads as 0xFFFFFFFF, so a non-null pointer
    // is then taken to hold a byte.
    const bool hasByte = data != nullptr && size != 0;
    switch (message) {
    case kMsg_HUDAppear:
    case kMsg_HUDForceHide:
        if (hasByte) mMain.SetVisible(*static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_PiPTimeLineGameplay:
        // The pending request is cleared here rather than on entering InGameplay, so a view
        // asked for in the same frame as the gameplay slide still follows it.
        if (GetCurrentState() == kState_Disabled && GetNextState() == kState_Disabled) {
            mbPendingPiP = false;
            SetNextState(kState_InGameplay);
        }
        return 1;
    case kMsg_PiPTimeLinePiP:
        if (GetCurrentState() == kState_WaitPiP) {
            SetNextState(kState_InPiP);
        } else {
            // In any state but WaitPiP the request is only noted. UpdateInGameplay acts on it, and
            // entering Disabled discards it.
            mbPendingPiP = true;
        }
        return 1;
    case kMsg_PiPTimeLineStop:
        SetNextState(kState_Disabled);
        return 1;
    default:
        // The shared main window handler gets the first try; what it does not take goes to
        // BaseLogic.
        return HUDTimeLine::HandleMainWindowMessage(mMain, message, data) ? 1 : BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDPiPTimeLine)
