// ButtonTip: the level's button tip that waits for its button.
#include "GameAssets/GameLogic/BaseGameplay/Objects/ButtonTip.h"

#include <algorithm>
#include <cmath>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PromptUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a tip through three states and lets a button press end it. The show action leads to
// Visible, which takes a pause flag and an input mask and puts the text on the HUD. UpdateVisible
// polls the button and moves on to Hidden, or to HoldingButton when the block asks for a hold.
// ExitVisible gives both handles back and, if mbDone marks a press, sends the answer. The block's
// actions leave from ExitVisible after a plain press, or from UpdateHolding after a completed
// hold.
GL_LOGIC_FACTORY(ButtonTip)

namespace {

constexpr uint32_t kTipNone = 0xFFFFFFFFu;
// Input indices are player times inputs per player plus input, so for player 0 the index equals
// the input number.
constexpr uint32_t kTipPlayer = 0;

void TipPlayCue(uint32_t crc) {
    if (gpAPIResource == nullptr || gpAPIAudio == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(ButtonTip::kCueType, crc);
    if (cue != kInvalidResourceHandle) gpAPIAudio->PlayCueOnce(cue);
}

// Both update callbacks ignore their own dt and use this unscaled one, because the tip holds a
// pause flag while it is shown. Without an engine API the timers stand still.
float TipDelta() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

}  // namespace

ButtonTip::ButtonTip(void* paramData)
    : BaseLogic(kStateCount, paramData), mhSelf(kInvalidGameObjHandle), mhText(kTipNone), muiPauseFlag(0),
      muiInputMask(0), mbDone(0), mfShownTime(0.0f), mfHoldTime(0.0f) {
    SetStateFn(kState_Hidden, nullptr, StateFn(&ButtonTip::EnterHidden), nullptr);
    SetStateFn(kState_Visible, UpdateFn(&ButtonTip::UpdateVisible), StateFn(&ButtonTip::EnterVisible),
               StateFn(&ButtonTip::ExitVisible));
    SetStateFn(kState_HoldingButton, UpdateFn(&ButtonTip::UpdateHolding), StateFn(&ButtonTip::EnterHolding), nullptr);
    if (gpAPIGameObj != nullptr) {
        // The tip has to keep updating during the pause it causes itself, so it is taken out of
        // engine scaling and its pausable mask is emptied.
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    LookUpText();
    // Hidden has no callbacks of its own: starting there is starting in no state, and the
    // first showing logs as a change from Hidden.
    SetNextState(kState_Hidden);
}

ButtonTip::~ButtonTip() {
    // A nonzero handle is the sign that the tip is still on the HUD. The test has to come before
    // Release, which zeroes both handles.
    if (muiPauseFlag != 0 || muiInputMask != 0) HUDManagerVK3380::DeactivateHUDButtonTip();
    Release();
}

void ButtonTip::LookUpText() {
    const uint32_t crc = ParamFields(GetParamData(), "ButtonTip").U32(kOffText, kTipNone);
    mhText = crc != kTipNone && gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kTipNone;
}

uint32_t ButtonTip::Type() const { return ParamFields(GetParamData(), "ButtonTip").U32(kOffType, kTipNone); }

// UpdateVisible and ExitVisible both ask this whether a hold is wanted, so they agree on who sends
// the actions. A missing or non-finite value means no hold.
float ButtonTip::HoldDuration() const {
    const float hold = ParamFields(GetParamData(), "ButtonTip").F32(kOffHold, 0.0f);
    return std::isfinite(hold) ? hold : 0.0f;
}

// Types 0 and 1 share input 54; a type above 4 has no input, and such a tip stays up until a hide
// action.
uint32_t ButtonTip::InputOf(uint32_t type) {
    switch (type) {
        case 0:
        case 1: return 54;
        case 2: return 66;
        case 3: return 57;
        case 4: return 49;
        default: return kTipNone;
    }
}

void ButtonTip::LogState(uint32_t previous, uint32_t next) const {
    VK_LOG("prompt", "F%u %s state %u -> %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, previous, next);
}

// Zero means not held, so a second call, such as the destructor's after ExitVisible, gives nothing
// back twice.
void ButtonTip::Release() {
    if (muiPauseFlag != 0) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiInputMask != 0) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiPauseFlag = 0;
    muiInputMask = 0;
}

void ButtonTip::EnterHidden(uint32_t previous) {
    if (previous < kStateCount) LogState(previous, kState_Hidden);
}

void ButtonTip::EnterVisible(uint32_t previous) {
    LogState(previous < kStateCount ? previous : kState_Hidden, kState_Visible);
    // The zero tests keep a handle that is already held from being overwritten, which would leave
    // its flag or mask with no one to remove it.
    if (muiPauseFlag == 0) muiPauseFlag = GameStateManager::AddPauseFlag(kPauseFlag_Overlay);
    if (muiInputMask == 0) muiInputMask = GameStateManager::smInputMask.AddMask(kMask, kMaskPriority);
    mbDone = 0;
    mfShownTime = 0.0f;
    HUDManagerVK3380::ActivateHUDButtonTip(mhText);
    TipPlayCue(kShowCue);
}

void ButtonTip::UpdateVisible(float) {
    const float dt = TipDelta();
    if (std::isfinite(dt)) mfShownTime += dt;
    // With steps of 0.016 s, 31 updates give 0.496 and are still ignored; the 32nd gives 0.512 and
    // reads the button. The count restarts whenever Visible is entered, also after a broken hold.
    if (mfShownTime < kIgnoreTime || gpAPIInput == nullptr) return;
    const uint32_t input = InputOf(Type());
    if (input == kTipNone) return;
    if (!gpAPIInput->IsInputDown(kTipPlayer * InputManager::smuiLogicInputCount + input, gpAPIInput->GetInputMask())) return;
    // Set before the state change because ExitVisible reads it to tell a press from a hide action.
    mbDone = 1;
    SetNextState(HoldDuration() > 0.0f ? kState_HoldingButton : kState_Hidden);
}

void ButtonTip::ExitVisible(uint32_t) {
    TipPlayCue(kHideCue);
    HUDManagerVK3380::DeactivateHUDButtonTip();
    Release();
    // A tip hidden by an action stops here: its handles are returned, but no answer or action is
    // sent.
    if (mbDone == 0) return;
    const uint32_t type = Type();
    prompt::SendAnswer(type);
    VK_LOG("prompt", "F%u %s done type %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, type);
    if (!(HoldDuration() > 0.0f)) prompt::SendActions(GetParamData(), kOffActions);
}

void ButtonTip::EnterHolding(uint32_t previous) {
    LogState(previous, kState_HoldingButton);
    mfHoldTime = 0.0f;
}

void ButtonTip::UpdateHolding(float) {
    const float dt = TipDelta();
    const uint32_t input = InputOf(Type());
    float value = 0.0f;
    if (input != kTipNone && gpAPIInput != nullptr) {
        const InputManager_PlayerData* player = InputManager::smpPlayerData;
        // The stored value is used when the player's input table exists, the input lies inside it,
        // its flag bit is set and no input mask is applied. Otherwise the engine is asked.
        const bool stored = player != nullptr && player[kTipPlayer].logicInputs != nullptr &&
                            input < InputManager::smuiLogicInputCount &&
                            (player[kTipPlayer].logicInputs[input].flags & kStoredValueFlag) != 0 &&
                            gpAPIInput->GetCurrentlyAppliedInputMask() == 0;
        value = stored ? player[kTipPlayer].logicInputs[input].value
                       : gpAPIInput->GetInput(kTipPlayer * InputManager::smuiLogicInputCount + input, gpAPIInput->GetInputMask());
    }
    // A non-finite value becomes 0 and so counts as a release. Negative values count as held: -0.3
    // keeps the hold running.
    value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    if (value == 0.0f) {
        // Letting go early shows the tip again, and EnterVisible takes a new pause flag and mask.
        // The next hold starts from zero.
        SetNextState(kState_Visible);
        return;
    }
    if (std::isfinite(dt)) mfHoldTime += dt;
    if (mfHoldTime >= HoldDuration()) {
        prompt::SendActions(GetParamData(), kOffActions);
        SetNextState(kState_Hidden);
    }
}

int32_t ButtonTip::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_ButtonTipShow:
            SetNextState(kState_Visible);
            return 1;
        case kAction_ButtonTipHide:
            SetNextState(kState_Hidden);
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

int32_t ButtonTip::HandleMessage(uint32_t message, void* data) {
    // The text handle is the one cached parameter; type and hold time are read from the block at
    // each use.
    if (message == kMsg_ReloadParams) LookUpText();
    return BaseLogic::HandleMessage(message, data);
}
