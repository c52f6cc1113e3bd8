/*
 * Runs the hero along a spline while a fight controls him, with a hurt and an end as
 * interruptions. RequestHurt and RequestEnd do not change state themselves: they send a message to
 * the controlled hero, and the state changes when that message comes back through
 * HandleMessageWhenActive. Hurt and end are timed by one shared countdown, which leads back to the
 * strafe or stops the module. The dodge prompt follows the dodge-allowed bit and is withdrawn by
 * either request.
 */
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKSplineStrafeModule.h"

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

// Seven states share three sets of functions, so a dodge moves like the strafe and a hurt variant
// counts down like the hurt.
VKSplineStrafeModule::VKSplineStrafeModule() : VKExternalControlModule(kStateCount) {
    const auto strafe = [this](uint32_t s) {
        SetStateFn(s, UpdateFn(&VKSplineStrafeModule::UpdateStrafe), StateFn(&VKSplineStrafeModule::EnterStrafe),
                   StateFn(&VKSplineStrafeModule::ExitStrafe));
    };
    const auto hurt = [this](uint32_t s) {
        SetStateFn(s, UpdateFn(&VKSplineStrafeModule::UpdateHurt), StateFn(&VKSplineStrafeModule::EnterHurt),
                   StateFn(&VKSplineStrafeModule::ExitHurt));
    };
    strafe(kState_Strafe), strafe(kState_DodgeLeft), strafe(kState_DodgeRight);
    hurt(kState_Hurt), hurt(kState_HurtRecover), hurt(kState_HurtGetUp);
    SetStateFn(kState_End, UpdateFn(&VKSplineStrafeModule::UpdateEnd), StateFn(&VKSplineStrafeModule::EnterEnd),
               StateFn(&VKSplineStrafeModule::ExitEnd));
}

VKSplineStrafeModule::~VKSplineStrafeModule() {
    // The prompt is registered for the controlled hero, so it is taken down here if the dodge was
    // still allowed, or it would outlive the module.
    if (mbDodgeAllowed) HUDManagerVK3380::RemoveContextualAction(kDodgeAction, mhControlled);
}

void VKSplineStrafeModule::InitData(const VKSplineStrafeArgs* args) {
    // Reset first, so null arguments leave no spline, a speed of 0 and no animations from an
    // earlier call.
    mArgs = vkspline::Resolved();
    if (args != nullptr) mArgs.From(*args);
}

void VKSplineStrafeModule::Start() {
    // The base takes the controlled hero (none when killed) and sends him the start message.
    VKExternalControlModule::Start();
}

void VKSplineStrafeModule::AllowDodge(bool allow) {
    // The HUD is touched only when the bit changes, which keeps adds and removes paired: allowing
    // twice adds one prompt, and forbidding twice removes it once.
    const bool was = mbDodgeAllowed;
    mbDodgeAllowed = allow;
    // The dodge prompt belongs to the held hero.
    if (allow && !was) HUDManagerVK3380::AddContextualAction(kNoText, kDodgeAction, mhControlled, kContextualActionHUD_Icon);
    if (!allow && was) HUDManagerVK3380::RemoveContextualAction(kDodgeAction, mhControlled);
}

void VKSplineStrafeModule::RequestHurt() {
    AllowDodge(false);
    const uint32_t next = GetNextState(0);
    // The range test relies on the enum order, where the three hurt states are 3 to 5 without a
    // gap. A second strike while a hurt is already requested sends nothing.
    if (next >= kState_Hurt && next <= kState_HurtGetUp) return;
    SendHero(kMsg_SplineStrafeHurt);
}

void VKSplineStrafeModule::RequestEnd() {
    AllowDodge(false);
    if (GetNextState(0) == kState_End) return;
    SendHero(kMsg_SplineStrafeEnd);
}

void VKSplineStrafeModule::SendHero(uint32_t message) {
    VK_LOG("hero", "F%u module %s %s", camlog::Frame(), ModuleName(), GameMessageName(message));
    if (mhControlled == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The message data is the address of this local pointer, so a receiver reads a pointer to the
    // module pointer, and may do so only while SendMessage runs.
    VKSplineStrafeModule* self = this;
    gpAPILogic->SendMessage(mhControlled, nullptr, message, &self);
}

void VKSplineStrafeModule::Activate() {
    VKExternalControlModule::Activate();
    SetNextState(kState_Strafe, 0);
}

// Answers 1 for the two messages it takes and 0 for others. The change is requested here and not
// in RequestHurt or RequestEnd, so the hero hears of it first.
int32_t VKSplineStrafeModule::HandleMessageWhenActive(uint32_t message, void*) {
    // The hero passes his strafe messages on to the module that holds him.
    if (message == kMsg_SplineStrafeHurt) {
        SetNextState(kState_Hurt, 0);
        return 1;
    }
    if (message == kMsg_SplineStrafeEnd) {
        SetNextState(kState_End, 0);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Strafe (0; the dodges 1 and 2 run as it)

void VKSplineStrafeModule::EnterStrafe(uint32_t) { PlayStateAnim(mArgs.hRunAnim); }

// Only the strafe states call Follow; during the hurt and the end this module neither steers the
// hero nor puts him back on the spline.
void VKSplineStrafeModule::UpdateStrafe(float dt) { vkspline::Follow(Hero(), mhControlled, mArgs, mhOpponent, dt); }

void VKSplineStrafeModule::ExitStrafe(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// Hurt (3; 4 and 5 run as it): the hurt animation, then the strafe again

void VKSplineStrafeModule::EnterHurt(uint32_t) {
    PlayStateAnim(mArgs.hHurtAnim);
    // Read after the animation is started, so the countdown belongs to the hurt. The end
    // overwrites the same field when it is entered.
    mfStateTime = GetCurrentStateAnimDuration();
}

void VKSplineStrafeModule::UpdateHurt(float dt) {
    mfStateTime -= dt;
    // With 0.5 s and steps of 0.2 s the time left goes 0.3, 0.1, -0.1, so the strafe is requested
    // on the third update. A duration of 0 ends the hurt on its first update.
    if (mfStateTime <= 0.0f) SetNextState(kState_Strafe, 0);
}

void VKSplineStrafeModule::ExitHurt(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// End (6): the end animation, then the hero takes his layer back

void VKSplineStrafeModule::EnterEnd(uint32_t) {
    PlayStateAnim(mArgs.hEndAnim);
    mfStateTime = GetCurrentStateAnimDuration();
}

void VKSplineStrafeModule::UpdateEnd(float dt) {
    mfStateTime -= dt;
    // The end does not go to another state: stopping the module is what finishes the strafe.
    if (mfStateTime <= 0.0f) Stop();
}

void VKSplineStrafeModule::ExitEnd(uint32_t) {}
