// The collectible HUD elements' shared life cycle.
#include "GameAssets/GameLogic/Common/HUD/HUDCollectibleElement.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace {
// Slides a HUD window in, keeps it up and slides it out again, as a base for elements that add
// their own behaviour through the OnEnter and OnUpdate hooks. The show message moves the state
// from kDisabled through kIn to kActive, or through kOut back to kDisabled. One animation serves
// both directions, with a flag reversing it for the way out. Init must run before the first show,
// because it binds the window, sets up the slide and registers the element.
constexpr uint32_t kCollectibleCurveType = 6;
constexpr uint32_t kCollectibleSoundType = 12;
}  // namespace

HUDCollectibleElement::HUDCollectibleElement(void* paramData, uint32_t elementId, uint32_t baseWindowCRC,
                                             uint32_t showMessage, uint32_t holdMessage)
    : BaseLogic(kStateCount, paramData),
      muiElementId(elementId),
      muiBaseWindowCRC(baseWindowCRC),
      muiShowMessage(showMessage),
      muiHoldMessage(holdMessage) {
    InstallStates(nullptr);
    SetNextState(kDisabled);
    // Together with HudDeltaTime, which reads an unscaled delta, this keeps the slide apart from
    // game time.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
}

HUDCollectibleElement::~HUDCollectibleElement() {
    // The test for element 26 mirrors the one in Init, which never adds that element to this
    // layer; change both together.
    if (muiElementId != 26) HUDManager::RemoveHudFromLayer(muiElementId, kHUDLayer_CutsceneHidden);
    HUDManager::UnsetHUDElementID(muiElementId);
}

void HUDCollectibleElement::Init() {
    BaseLogic::Init();
    mBase.Init(muiBaseWindowCRC);
    // Read before the slide is set up, because the window's own position is where the slide ends.
    // With a position of (0.8, 0.1) the window travels from (1.0, 0.1) to (0.8, 0.1), so only x
    // changes.
    const BUVector2 own = mBase.GetPos();
    const ResourceHandle curve =
        gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCollectibleCurveType, kSlideCurveCRC) : 0xFFFFFFFFu;
    mBase.AnimSetTiming(kSlideTime, 0.0f);
    mBase.AnimSetTranslation(BXVector2(1.0f, own.y), BXVector2(own.x, own.y), curve, AnimatedHUD::kNoCurve);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // The object names itself as receiver, and HandleMessage answers kMsg_HUDAnimStart with the
    // sound.
    mBase.AnimSetNotifications(self, 0);
    mhAnimSound = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCollectibleSoundType, kAnimSoundCueCRC)
                                           : 0xFFFFFFFFu;
    HUDManager::SetHUDElementID(muiElementId, self, kHUDLayer_Collectibles);
    if (muiElementId != 26) HUDManager::AddHudToLayer(muiElementId, kHUDLayer_CutsceneHidden);
    HUDManager::ShowHUDElement(muiElementId, false);
    SetNextState(kDisabled);
}

// The same preUpdate goes to all four states, so it does not depend on which one is current.
void HUDCollectibleElement::InstallStates(BaseObjectUpdateFn preUpdate) {
    SetStateFn(kDisabled, UpdateFn(&HUDCollectibleElement::UpdateDisabled), StateFn(&HUDCollectibleElement::EnterDisabled),
               nullptr, nullptr, preUpdate);
    SetStateFn(kIn, UpdateFn(&HUDCollectibleElement::UpdateIn), StateFn(&HUDCollectibleElement::EnterIn), nullptr,
               nullptr, preUpdate);
    SetStateFn(kActive, UpdateFn(&HUDCollectibleElement::UpdateActive), StateFn(&HUDCollectibleElement::EnterActive),
               nullptr, nullptr, preUpdate);
    SetStateFn(kOut, UpdateFn(&HUDCollectibleElement::UpdateOut), StateFn(&HUDCollectibleElement::EnterOut), nullptr,
               nullptr, preUpdate);
}

// The state updates ignore the float they are passed and use this instead. Without an engine
// interface it gives 0, so a slide stands still.
float HUDCollectibleElement::HudDeltaTime() {
    return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
}

bool HUDCollectibleElement::SoundAllowed() const {
    return mBase.IsVisible() && GameManager::smuiCurrentLevel != kSilentLevel &&
           GameStateManager::GetBusyFlagCount(kBusyFlag_Collectibles) == 0;
}

void HUDCollectibleElement::PlayAnimSound(uint32_t value) {
    // Only a value of 0 plays the sound. A start message without data counts as 0.
    if (value != 0 || mhAnimSound == 0xFFFFFFFFu) return;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, mhAnimSound, 2, 0xFFFFFFFFu, false, 0xFFFFFFFFu, false,
                            BXVector3::sZero);
}

void HUDCollectibleElement::Show(bool show) {
    // Tests the current state, so repeated requests do not restart a slide that is under way. A
    // show during kOut does go to kIn, where EnterIn resets the animation and the slide starts
    // over.
    const uint16_t state = GetCurrentState();
    if (show) {
        if (state != kIn && state != kActive) SetNextState(kIn);
    } else if (state != kOut && state != kDisabled) {
        SetNextState(kOut);
    }
}

int32_t HUDCollectibleElement::HandleMessage(uint32_t message, void* data) {
    uint8_t byte = 0;
    // Null data leaves the byte at 0, which the show message takes as hide and the hold message as
    // release.
    if (data != nullptr) std::memcpy(&byte, data, 1);
    if (message == GameMessages::kMsg_HUDAppear || message == GameMessages::kMsg_HUDForceHide) {
        // Sets the window's visibility directly; the state and any running slide carry on
        // unchanged.
        if (data != nullptr) mBase.SetVisible(byte != 0);
    } else if (message == GameMessages::kMsg_HUDForceFadeIn) {
        mBase.SetVisible(true);
    } else if (message == GameMessages::kMsg_HUDForceFadeOut) {
        mBase.SetVisible(false);
    } else if (message == GameMessages::kMsg_HUDGetBaseWindow) {
        if (data != nullptr) {
            const uint32_t h = mBase.GetHandle();
            std::memcpy(data, &h, sizeof h);
        }
    } else if (message == GameMessages::kMsg_HUDAnimStart) {
        uint32_t value = 0;
        if (data != nullptr) std::memcpy(&value, data, sizeof value);
        if (SoundAllowed()) PlayAnimSound(value);
    } else if (message == muiShowMessage && muiShowMessage != 0) {
        Show(byte != 0);
        if (ShowSetsVisibility()) mBase.SetVisible(byte != 0);
    } else if (message == muiHoldMessage && muiHoldMessage != 0) {
        if (byte != 0) {
            ++miHoldCounter;
        } else if (miHoldCounter > 0) {
            // Holds are counted, so two holds and one release leave 1. The check above keeps a
            // surplus release from taking the count below 0.
            --miHoldCounter;
        }
    }
    return BaseLogic::HandleMessage(message, data);
}

void HUDCollectibleElement::EnterDisabled(uint32_t) {
    HUDManager::ShowHUDElement(muiElementId, false);
    OnEnterDisabled();
}

void HUDCollectibleElement::EnterIn(uint32_t) {
    // Direction and reset come before the element is shown, so it does not appear with the state
    // left by the last slide.
    mBase.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mBase.AnimReset();
    HUDManager::ShowHUDElement(muiElementId, true);
    OnEnterIn();
}

void HUDCollectibleElement::EnterActive(uint32_t) {
    // Set before the hook runs, so OnEnterActive can replace the value.
    mfHoldTimer = kHoldTime;
    OnEnterActive();
}

void HUDCollectibleElement::EnterOut(uint32_t) {
    // The element stays shown here, as hiding it now would cut off the slide; EnterDisabled hides
    // it at the end.
    mBase.SetFlags(AnimatedHUD::kFlag_Reversed);
    mBase.AnimReset();
}

void HUDCollectibleElement::UpdateDisabled(float) { OnUpdateDisabled(HudDeltaTime()); }

void HUDCollectibleElement::UpdateIn(float) {
    mBase.AnimUpdate(HudDeltaTime());
    if (mBase.AnimGetTime() >= 1.0f) SetNextState(kActive);
}

// Does not leave kActive by itself: that takes a hide request or a state change from the hook.
void HUDCollectibleElement::UpdateActive(float) { OnUpdateActive(HudDeltaTime()); }

void HUDCollectibleElement::UpdateOut(float) {
    mBase.AnimUpdate(HudDeltaTime());
    // The reversed slide ends at the same 1.0 as the forward one, so the animation time must count
    // up in both directions.
    if (mBase.AnimGetTime() >= 1.0f) SetNextState(kDisabled);
}
