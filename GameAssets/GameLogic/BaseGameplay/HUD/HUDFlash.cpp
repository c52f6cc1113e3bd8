// The flash HUD.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDFlash.h"

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays one timed flash: fade in, hold, fade out. The start action stores the three times and
// shows the element, GetFadeTime hands the matching time to each transition, and Update counts the
// hold and then asks for the hide. muiDisappearKind is shared between the actions and the respawn
// reset, so each of them sets it before asking HUDManager to show or hide.
HUDFlash::HUDFlash(void* params)
    : BaseHUDElement(params, false), mfFadeIn(0.0f), mfHold(0.0f), mfFadeOut(0.0f), mfTimer(0.0f) {
    muiAppearKind = kKind_Fade;
    trigger::AddGroups(trigger::kGroup_RespawnReset);
}

HUDFlash::~HUDFlash() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDFlash::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Global);
    HUDManager::ShowHUDElement(kElementId, false);
}

void HUDFlash::Appear() {
    // Restarts the hold for this showing; otherwise the time counted last time would end it early.
    mfTimer = 0.0f;
    BaseHUDElement::Appear();
}

float HUDFlash::GetFadeTime() {
    const uint32_t state = GetCurrentState(0);
    // The fade time depends on the transition in progress, which lets the fade in and the fade out
    // differ; any other state gives 0.
    return state == kState_TransitIn ? mfFadeIn : state == kState_TransitOut ? mfFadeOut : 0.0f;
}

void HUDFlash::Update(float dt) {
    mfTimer += dt;
    // A hold of 0 asks for the hide on the first update.
    if (mfTimer >= mfHold) HUDManager::ShowHUDElement(kElementId, false);
}

void HUDFlash::EndDisappear() {
    HUDElementData* record = HUDManager::GetElementData(kElementId);
    if (record != nullptr) record->bShown = 0;
}

int32_t HUDFlash::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RespawnReset) {
        // Has to come before the hide request for the card to go without a fade. The setting stays
        // until a start or stop action puts kKind_Fade back.
        muiDisappearKind = kKind_Instant;
        HUDManager::ShowHUDElement(kElementId, false);
    }
    return BaseHUDElement::HandleMessage(message, data);
}

int32_t HUDFlash::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_HUDFlashStart) {
        float in = 0.0f, hold = 0.0f, out = 0.0f;
        // All three times are read into locals before any is stored, so a short record cannot
        // leave a mix of old and new times.
        if (!a.Float(0, in) || !a.Float(1, hold) || !a.Float(2, out)) {
            VK_LOG("gamehud", "F%u flash refused: record of %u bytes", trigger::Frame(), a.uiSize);
            return 0;
        }
        mfFadeIn = in, mfHold = hold, mfFadeOut = out;
        VK_LOG("gamehud", "F%u flash %.2f %.2f %.2f", trigger::Frame(), double(in), double(hold), double(out));
        muiDisappearKind = kKind_Fade;
        HUDManager::ShowHUDElement(kElementId, true);
        return 1;
    }
    if (a.uiAction == kAction_HUDFlashStop) {
        muiDisappearKind = kKind_Fade;
        HUDManager::ShowHUDElement(kElementId, false);
        return 1;
    }
    return BaseHUDElement::HandleAction(data);
}

GL_LOGIC_FACTORY(HUDFlash)
