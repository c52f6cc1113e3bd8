/*
 * Carries the exchange of messages between a module and the hero it drives. Start picks the hero
 * of the current universe, keeps its handle in mhControlled and sends it the module; Stop and
 * Deactivate later address that same handle. The animation helpers go through the owner instead,
 * which is null until the hero has taken the module over, so they fall back to a neutral result
 * before that.
 */
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlModule.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

VKExternalControlModule::VKExternalControlModule(uint32_t stateCount, uint32_t flags)
    : BaseModule(stateCount, 1), muiModuleFlags(flags) {}

VKExternalControlModule::~VKExternalControlModule() {
    // A module still registered with the hero (active, pending or waiting for its posted
    // release) is released now: the hero's logic must not keep an instance of a freed module.
    if ((!IsActive() && GetOwner() == nullptr) || gpAPILogic == nullptr || mhControlled == kInvalidGameObjHandle) return;
    // The payload is the address of this local pointer, so the receiver must read a module pointer
    // through it, not treat it as the module.
    VKExternalControlModule* self = this;
    // Both messages are sent rather than posted, since a queued one would arrive after the module
    // is gone. The subclass part is already destroyed here, so virtual calls made on the module
    // reach this class's versions, not the overrides.
    gpAPILogic->SendMessage(mhControlled, nullptr, kMsg_StopExternalControl, &self);
    gpAPILogic->SendMessage(mhControlled, nullptr, kMsg_ReleaseExternalControlModule, &self);
}

// Only heroes take modules over (BaseHeroVK::HandleExternalControlModuleMessage registers itself).
BaseHeroVK* VKExternalControlModule::Hero() const { return static_cast<BaseHeroVK*>(mpOwner); }

void VKExternalControlModule::Activate() {
    if (BaseHeroVK* hero = Hero()) hero->TakeOverByModule();
}

void VKExternalControlModule::Deactivate() {
    if (gpAPILogic == nullptr || mhControlled == kInvalidGameObjHandle) return;
    VKExternalControlModule* self = this;
    // Posted, so the release is handled after this call, and the payload size is that of the
    // pointer, not of the module.
    gpAPILogic->PostMessage(mhControlled, nullptr, kMsg_ReleaseExternalControlModule, &self, sizeof self, kPostQueue_Auto);
}

void VKExternalControlModule::Start() {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    GameObjHandle controlled = kInvalidGameObjHandle;
    // An index outside the hero table leaves the handle invalid instead of reading past the array.
    if (universe < PlayerData::kHeroCount) controlled = PlayerData::smPlayerSpecificData[universe].hHero;
    // A killed object counts as none.
    if (controlled != kInvalidGameObjHandle && (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(controlled, nullptr))) {
        controlled = kInvalidGameObjHandle;
    }
    // Stored before the send, because code run by the start message may already need it, as the
    // forced walk's Activate does. An invalid handle is stored too, which turns a later Stop into
    // a log line only.
    mhControlled = controlled;
    VK_LOG("hero", "F%u module %s start", camlog::Frame(), ModuleName());
    if (controlled == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    VKExternalControlModule* self = this;
    gpAPILogic->SendMessage(controlled, nullptr, kMsg_StartExternalControl, &self);
}

void VKExternalControlModule::Stop() {
    VK_LOG("hero", "F%u module %s stop", camlog::Frame(), ModuleName());
    // Uses the hero chosen at Start, even if another universe is controlled by now.
    if (mhControlled == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    VKExternalControlModule* self = this;
    gpAPILogic->SendMessage(mhControlled, nullptr, kMsg_StopExternalControl, &self);
}

void VKExternalControlModule::HandlePSRedirectorPreUpdate(void*) {}
void VKExternalControlModule::HandlePSRedirectorUpdate(void*) {}
void VKExternalControlModule::HandlePSRedirectorPostUpdate(void*) {}
bool VKExternalControlModule::NeedToLandBeforeStart() { return false; }

uint32_t VKExternalControlModule::PlayStateAnim(uint32_t anim, uint32_t cueFlags, uint8_t transition, float time, float start,
                                               float factor, float speed, uint32_t blendMode) {
    BaseHeroVK* hero = Hero();
    return hero != nullptr ? hero->PlayModuleStateAnim(anim, cueFlags, transition, time, start, factor, speed, blendMode)
                           : 0xFFFFFFFFu;
}

float VKExternalControlModule::GetCurrentStateAnimDuration() {
    BaseHeroVK* hero = Hero();
    return hero != nullptr ? hero->GetModuleStateAnimDuration() : 0.0f;
}
