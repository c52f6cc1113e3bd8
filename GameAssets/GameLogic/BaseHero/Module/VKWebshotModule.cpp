/*
 * Carries a web shot from the hero's request to its end. A request plays an animation picked from
 * the context and the hero's state and asks for one of two shot states, whose updates count the
 * time and swap the animation when the hero's situation changes. An animation's end either replays
 * it or requests no state, and running out of time requests no state too. Leaving a shot state for
 * none calls EndWebshot, which informs the ability manager and the hero, fades the upper body out
 * and clears the shot's flags. The context, animations and duration must be set before a request,
 * because the choice of animation and the time limit read them.
 */
#include "GameAssets/GameLogic/BaseHero/Module/VKWebshotModule.h"

#include <algorithm>
#include <cmath>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "Platform/Os/Log.h"

namespace {

// The states in which a shot gives the hero its air time.
constexpr uint32_t kPlayOnce = 24;
const HeroStateSet kWebShotAirBoostStates{8, 9, 11, 13, 25, 26, 31, 33, 35, 36, 39, 41, 44, 47, 68, 70, 71};

}  // namespace

// StandardShot has no enter function because RequestNewShot resets the elapsed time; resetting it
// on entry would give a replayed shot its full time again.
VKWebshotModule::VKWebshotModule() : BaseModule(kStateCount, 1) {
    for (uint32_t& anim : mauiAnims) anim = kNoAnim;
    SetStateFn(kState_StandardShot, UpdateFn(&VKWebshotModule::UpdateStandardShot), nullptr,
               StateFn(&VKWebshotModule::ExitStandardShot));
    SetStateFn(kState_AirTimeShot, UpdateFn(&VKWebshotModule::UpdateAirTimeShot), StateFn(&VKWebshotModule::EnterAirTimeShot),
               StateFn(&VKWebshotModule::ExitAirTimeShot));
}

bool VKWebshotModule::IsAirBoostState(uint32_t heroState) { return kWebShotAirBoostStates.TestBit(heroState); }

// Contexts 2 and 3 override the hero's state, while context 1 uses the state's animation like an
// ordinary shot. Entries 0 and 2 are not chosen here, and a state without a case gets entry 3.
uint32_t VKWebshotModule::AnimIndexFor(uint8_t context, uint32_t heroState, bool swingSide) {
    if (context == kContext_Own) return 10;
    if (context == kContext_AbilityOwn) return 11;
    switch (heroState) {
        case kHeroState_Idle:
            return 1;
        case kHeroState_Run:
            return 4;
        case kHeroState_WebSwingIn:
        case kHeroState_WebSwing:
            return swingSide ? 8 : 7;
        case kHeroState_WebSwingOut:
            return 9;
        case kHeroState_CrawlIdle:
            return 5;
        case kHeroState_CrawlMove:
            return 6;
        default:
            return 3;
    }
}

BXVector3 VKWebshotModule::AirTimeVelocity(const BXVector3& velocity) {
    BXVector3 v = velocity;
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    // Only x and z are scaled, and the test also guarantees a divisor above zero. A velocity of
    // (6, -3, 8) has horizontal speed 10 and scale 0.4, which gives (2.4, -0.5, 3.2) once the fall
    // is capped. Upward speed is left as it is.
    if (horizontal >= kAirMaxHorizontalSpeed) {
        const float scale = kAirMaxHorizontalSpeed / horizontal;
        v.x *= scale;
        v.z *= scale;
    }
    if (v.y < -kAirMaxFallSpeed) v.y = -kAirMaxFallSpeed;
    return v;
}

float VKWebshotModule::SwapStartTime(float current, float shortest, float* blend) {
    // A cue without animations has no length to keep in step with: from its start.
    if (shortest < 0.0f || !(shortest - kSwapMargin >= current)) {
        if (blend != nullptr) *blend = kBlendTime;
        return 0.0f;
    }
    if (blend != nullptr) *blend = std::min(kBlendTime, shortest - current);
    return current;
}

uint32_t VKWebshotModule::ChooseStateBasedWebshotAnim() const {
    const BaseHeroVK* hero = Hero();
    const uint32_t state = hero != nullptr ? hero->GetCurrentState(0) : kState_None;
    const bool side = hero != nullptr && hero->mbWebShotSwingSide;
    return mauiAnims[AnimIndexFor(mucContext, state, side)];
}

void VKWebshotModule::PlayOnLayer(uint32_t anim, float start, float blend) {
    BaseHeroVK* hero = Hero();
    // Without an animation the layer keeps what it was playing.
    if (hero == nullptr || anim == kNoAnim) return;
    AnimTreeHelper tree(0, hero->mhSelf);
    const float speed = hero->GetWebshotAnimSpeedMultiplier();
    // Played once: its end repeats it or ends the shot.
    tree.Play(kAnimLayer, anim, kPlayOnce, blend > 0.0f ? 1 : 0, blend, start, 1.0f, speed, 3);
}

void VKWebshotModule::FadeUpperBody(float weight) {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    AnimTreeHelper tree(0, hero->mhSelf);
    tree.BlenderSetFade(kUpperBodyBlender, weight, kFadeTime, 0);
}

float VKWebshotModule::TimeLimit() const {
    // The cost is read at each call, so a change of cost applies to a running shot. A cost of 2000
    // gives 1 second.
    if (IsAbilityContext()) return float(SpecialAbilityManager::smuiMainAbilityCost[kAbilityCostEntry]) * kSecondsPerCostUnit;
    return mfDuration;
}

void VKWebshotModule::SendAbilityShot(uint32_t message) const {
    if (gpAPILogic == nullptr || SpecialAbilityManager::smhMe == kInvalidGameObjHandle) return;
    uint32_t type = kAbilityCostEntry;
    gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, message, &type);
}

void VKWebshotModule::RequestNewShot() {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    // Restarted for a renewal as well, so the time limit counts from the latest request.
    mfElapsed = 0.0f;
    if (hero->GetPendingState() == kHeroState_None || !hero->mbStrafing) hero->SetWebShotInitialOrientation();
    // A running animation is not cut short: the renewal only sets the repeat flag, and
    // HandleWebshotAnimEnd replays it when the cue ends.
    if (!IsRunning()) {
        PlayWebShotAnim(nullptr);
    } else {
        mbRepeat = true;
    }
    if (IsAbilityContext()) SendAbilityShot(kMsg_StartSpecialAbility);
    // EndWebshot does nothing while this is false, so every accepted request must set it.
    mbActive = true;
    // PlayWebShotAnim only requests a state, so the log prefers the pending one over the current
    // one.
    const uint32_t next = GetNextState(0);
    VK_LOG("combat", "F%u %s webshot request node %u state %u", camlog::Frame(), hero->LogName(), hero->muiWebShotNode,
           next != kState_None ? next : GetCurrentState(0));
}

void VKWebshotModule::PlayWebShotAnim(const AnimCueEnd_MsgData* ended) {
    BaseHeroVK* hero = Hero();
    // Uses up the request to repeat: outside context 1, one or more renewals during an animation
    // give a single replay. Context 1 sets it again each time and so loops until the time limit.
    mbRepeat = mucContext == kContext_Ability;
    const uint32_t anim = ChooseStateBasedWebshotAnim();
    // A different animation after one that just ended blends in; the same one restarts at once.
    const bool blend = ended != nullptr && ended->hResource != anim;
    muiCurrentAnim = anim;
    PlayOnLayer(anim, 0.0f, blend ? kBlendTime : 0.0f);
    FadeUpperBody(kFadeIn);
    const uint32_t state = hero != nullptr ? hero->GetCurrentState(0) : kState_None;
    // Air time is given once per shot. The flag stays set until EndWebshot, so a replay in the air
    // goes on as a standard shot.
    SetNextState(!mbAirTime && IsAirBoostState(state) ? kState_AirTimeShot : kState_StandardShot, 0);
}

void VKWebshotModule::EndWebshot(bool resetCombo) {
    if (!mbActive) return;
    // Cleared before the rest because the state request at the bottom can lead to an exit function
    // that calls this method again; that second call then returns at once.
    mbActive = false;
    BaseHeroVK* hero = Hero();
    if (hero != nullptr && resetCombo) {
        const uint32_t state = hero->GetCurrentState(0);
        // An attack counts whether it is the state itself or a state whose parent is Attack; the
        // combo nodes are then kept so that the fight's chain is not broken.
        const bool fighting = state != kHeroState_None && (state == kHeroState_Attack || hero->ParentOf(state) == kHeroState_Attack);
        if (!fighting) hero->ResetComboNodesData(true);
    }
    // This message and WebShotEnded both depend on the context, so they must come before it is
    // cleared below.
    if (IsAbilityContext()) SendAbilityShot(kMsg_StopSpecialAbility);
    if (hero != nullptr) hero->WebShotEnded(mucContext);
    FadeUpperBody(kFadeOut);
    // The shot's camera, when the hero has one: a record without a camera would clear every
    // camera of its priority and layer.
    if (hero != nullptr && hero->mWebshotCamera.hCamera != kInvalidGameObjHandle) {
        // The universe is checked against the hero count before it is used to look up a camera
        // manager.
        const uint32_t universe = hero->muiUniverse;
        const GameObjHandle manager = universe < PlayerData::kHeroCount ? PlayerData::GetCameraManager(universe) : kInvalidGameObjHandle;
        if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            RegisterCamData record = hero->mWebshotCamera;
            if (TriggerUtil::SendsAtOnce()) {
                gpAPILogic->SendMessage(manager, nullptr, kMsg_UnregisterCamera, &record);
            } else {
                gpAPILogic->PostMessage(manager, nullptr, kMsg_UnregisterCamera, &record, sizeof record, kPostQueue_Auto);
            }
        }
    }
    if (hero != nullptr) hero->mbStrafing = false;
    mbAirTime = false;
    mucContext = kContext_None;
    SetNextState(kState_None, 0);
}

bool VKWebshotModule::HandleWebshotAnimEnd(const AnimCueEnd_MsgData* ended) {
    // Unset entries of the animation table hold kNoAnim, so a cue with that value would match one
    // of them and pass for the shot's own.
    if (!IsRunning() || ended == nullptr || ended->hResource == kNoAnim) return false;
    bool ours = false;
    // The whole table is searched and not just the current animation, since the cue that ended may
    // be one that a swap has replaced.
    for (uint32_t anim : mauiAnims) ours = ours || anim == ended->hResource;
    if (!ours) return false;
    if (mbRepeat) {
        PlayWebShotAnim(ended);
    } else if (mucContext != kContext_AbilityOwn) {
        // Only asks for no state; the exit function of the running shot state does the actual
        // ending. In context 3 the cue is still reported as handled, but the shot waits for its
        // time limit.
        SetNextState(kState_None, 0);
    }
    return true;
}

void VKWebshotModule::Activate() {
    // Handed the layer with no shot: nothing to leave (a request of "none" on a layer without a
    // state would only cost the owner a transition pass).
    if (IsRunning()) SetNextState(kState_None, 0);
}

void VKWebshotModule::Deactivate() {}

int32_t VKWebshotModule::HandleMessageWhenActive(uint32_t message, void* data) {
    if (message == kMsg_AnimCueEnd) return HandleWebshotAnimEnd(static_cast<const AnimCueEnd_MsgData*>(data)) ? 1 : 0;
    return BaseModule::HandleMessageWhenActive(message, data);
}

void VKWebshotModule::UpdateStandardShot(float dt) {
    mfElapsed += dt;
    // Applies to both shot states, since the air-time update ends by calling this one. After the
    // request no animation is swapped in.
    if (mfElapsed > TimeLimit()) {
        SetNextState(kState_None, 0);
        return;
    }
    const uint32_t anim = ChooseStateBasedWebshotAnim();
    if (anim == muiCurrentAnim || anim == kNoAnim) return;
    // The hero changed state: the new animation takes over at the same time position.
    BaseHeroVK* hero = Hero();
    float current = 0.0f;
    if (hero != nullptr) {
        AnimTreeHelper tree(0, hero->mhSelf);
        current = tree.GetTime(kAnimLayer);
    }
    float blend = kBlendTime;
    // The new animation is joined at the old one's time only if its shortest variant is long
    // enough; otherwise it starts over.
    const float start = SwapStartTime(current, AnimUtil::GetShortestDuration(anim), &blend);
    PlayOnLayer(anim, start, blend);
    muiCurrentAnim = anim;
}

void VKWebshotModule::ExitStandardShot(uint32_t next) {
    // Going from one shot state to the other also passes through here and must not end the shot,
    // so only a change to no state counts.
    if (next == kState_None) EndWebshot(true);
}

void VKWebshotModule::EnterAirTimeShot(uint32_t) {
    // Marks the shot's one air time as spent; PlayWebShotAnim checks it before choosing this state
    // again.
    mbAirTime = true;
    mfAirTime = 0.0f;
}

void VKWebshotModule::UpdateAirTimeShot(float dt) {
    BaseHeroVK* hero = Hero();
    if (hero != nullptr && gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(hero->mhSelf, nullptr, v);
        const BXVector3 capped = AirTimeVelocity(BXVector3(v.x, v.y, v.z));
        // Written back on each update, because gravity and other forces change the velocity again
        // in between.
        gpAPIPhysic->SetLinearVelocity(hero->mhSelf, nullptr, BUVector3(capped.x, capped.y, capped.z));
    }
    mfAirTime += dt;
    // The shot's elapsed time, its limit and the animation swap are handled there; mfAirTime is
    // only a measure and ends nothing here.
    UpdateStandardShot(dt);
}

void VKWebshotModule::ExitAirTimeShot(uint32_t next) {
    // A replay may move on to StandardShot, which keeps the shot alive; only a change to no state
    // ends it.
    if (next == kState_None) EndWebshot(true);
}
