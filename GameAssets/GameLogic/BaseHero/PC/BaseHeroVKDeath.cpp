// The hero's death: the first-person death (FPDeath, 73) with its animations, music, busy flag
// and the look at the killer, the request that ends a life (KillHero) and the Death (74) state.
//
// Log channel "hero": "killed kind <k>" when the hero asks the game manager for its death,
// "death count <n>".
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/HealthManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kDeathPi = 3.14159265f;
// Means "none held" for both the music status and the busy flag.
constexpr uint32_t kDeathNoHandle = 0xFFFFFFFFu;

}  // namespace

void BaseHeroVK::PushDeathMusic() {
    // A status already held is kept, so a Death state that follows another death does not stack a
    // second one.
    if (muiMusicStatus != kDeathNoHandle) return;
    AudioManagerMusicStatusData status;
    status.uiKind = AudioManagerMusicStatusData::kPlay;
    status.fFadeIn = 0.3f;
    status.fFadeOut = 0.3f;
    status.uiMusicCRC = GetHurtTuning().uiDeathMusic;
    status.hOwner = mhSelf;
    muiMusicStatus = AudioManager::AddMusicStatus(status, 8);
}

void BaseHeroVK::TellCombatEnemies() {
    if (gpAPILogic == nullptr) return;
    for (uint32_t i = 0; i < EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies; ++i) {
        // Set anew for each enemy, so a receiver that writes to its message cannot change what the
        // next one gets.
        uint32_t grunt = 6;
        gpAPILogic->SendMessage(EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy, nullptr, kMsg_PlayGrunt, &grunt);
    }
}

// Stores what kind of death was asked for and moves to the Death state. Null gives a default
// request with the default transition parameters.
void BaseHeroVK::KillHero(const KillHeroData* data) {
    if (data != nullptr) {
        // Copied, because EnterDeath and the calls to the game manager read the request later,
        // when the caller's data may be gone.
        mKillRequest = *data;
    } else {
        mKillRequest = KillHeroData();
        mKillRequest.uiTransitionParamsCRC = GameManager::kDefaultDeathParamsCRC;
    }
    // Guards the write below against a state table too short to have a Death entry.
    if (kHeroState_Death < muiStateTableCount) {
        const uint32_t current = GetCurrentState(0);
        // Death takes over the camera slot of the current state if the request asks for that and
        // there is a current state; otherwise it uses slot 21. This is written before the request,
        // so the slot is in place when the state starts.
        mpuiStateCameraSlots[kHeroState_Death] =
            mKillRequest.ucKeepCamera != 0 && current != 0xFFFF ? GetStateCameraSlot(current) : 21;
    }
    RequestState(kHeroState_Death);
}

void BaseHeroVK::EnterFPDeath(uint32_t) {
    // 1. (The death actions join with the hero's action lists.) The checkpoint hears of it.
    mbMainAbilityAllowed = false;
    if (const CheckpointRef* checkpoint = CheckpointUtil::GetCurrentCheckpoint()) {
        if (gpAPILogic != nullptr && checkpoint->hCheckpoint != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(checkpoint->hCheckpoint, nullptr, kMsg_CheckpointHeroDied, nullptr);
        }
    }
    // 2. Music, voices, grunts.
    PushDeathMusic();
    // Voices are cleared before the death grunt is tried, so the clearing cannot cut that grunt
    // off.
    VOManager::ClearAllVOs(true);
    if (gpAPILogic != nullptr && VOManager::smhMyHandle != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(VOManager::smhMyHandle, nullptr, kMsg_VOHeroDied, nullptr);
    }
    TryPlayGrunt(2, 1);
    TellCombatEnemies();
    // 3. Busy, still, no root motion.
    if (muiDeathBusy == kDeathNoHandle) muiDeathBusy = GameStateManager::AddBusyFlag(kBusyFlag_HeroDeath);
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        if (maPhysicModules[0] != 0) {
            PSMoveByAnimationParams params;
            // The parameters are read, changed and written back, so settings other than flag 0x100
            // and the leftover velocity stay as they were.
            gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
            params.uiFlags &= ~0x100u;
            params.vResidualLinear = BUVector3(0.0f, 0.0f, 0.0f);
            gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
        }
    }
    // 4. The death animation.
    mfDeathTimer = GetHurtTuning().fDeathTime;
    // There are two ways in. The usual one starts clip 160 and lets the hero look at the killer; a
    // death that comes out of an animation turns the look and gravity off and goes straight to
    // clip 162.
    if (!mbDeathFromAnim) {
        // Limits of one and two full turns, with speeds to match, leave the look practically free
        // to reach a killer on any side.
        mLookHelper.SetLookZone(2.0f * kDeathPi, 4.0f * kDeathPi);
        mLookHelper.SetLookMaxSpeed(8.0f * kDeathPi, 16.0f * kDeathPi);
        PlayHurtAnim(160, 0, 0.2f);
    } else {
        mbFPDeathLook = false;
        SetGravityY(0.0f);
        if (gpAPIPhysic != nullptr) {
            gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
            // A negative index means the hero has no such primitive, and the cast to unsigned
            // would turn it into a huge one.
            if (maiPrimitives[0] >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[0]), 1);
        }
        PlayHurtAnim(162, 0, 0.8f);
    }
    // 5. Enemies around (group 14, within 20 units) and the linked object hear of it.
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    if (gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = 0x201102;
        query.muiIdentifier = 14;
        query.mvPoint = pos;
        query.mfRadius = 20.0f;
        gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_HeroDiedNearby, nullptr);
        // The linked object may have been killed before the hero, so it is checked before the
        // message goes out.
        if (mahObjects[0] != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mahObjects[0], nullptr)) {
            gpAPILogic->SendMessage(mahObjects[0], nullptr, kMsg_HeroDiedLinked, nullptr);
        }
    }
}

void BaseHeroVK::UpdateFPDeath(float dt) {
    TickHurtAnim(dt);
    // The killer is looked at while it lives; a killed one (or none) is dropped.
    if (mbFPDeathLook && mhKiller != kInvalidGameObjHandle) {
        // Once dropped, the killer is not picked up again here, so the look stops where it was.
        if (!IsAlive(mhKiller) || gpAPIGameObj == nullptr) {
            mhKiller = kInvalidGameObjHandle;
        } else {
            BUVector3 at(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(mhKiller, nullptr, nullptr, nullptr, nullptr, &at);
            UpdateLookAt(at, dt, nullptr);
        }
    }
    // Clip 162 holds the hero in place, so the velocity is cleared on every frame it plays.
    if (muiHurtSlot == 162 && gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    // The timer set in EnterFPDeath runs just while clip 161 plays; time spent in clip 160 does
    // not count against it.
    if (muiHurtSlot == 161) {
        mfDeathTimer -= dt;
        if (mfDeathTimer < 0.0f) {
            // Cleared before the game manager is told, so the next frame does not come in here and
            // ask for the death again.
            muiHurtSlot = 0xFFFFFFFFu;
            mKillRequest.uiKind = 0;
            VK_LOG("hero", "F%u %s killed kind 0", camlog::Frame(), LogName());
            GameManager::KillHero(&mKillRequest);
        }
    }
}

void BaseHeroVK::ExitFPDeath(uint32_t) {
    // Puts the look and the death marks back to their starting values, so the next death begins as
    // a usual one unless told otherwise.
    mbFPDeathLook = true;
    mbDeathFromAnim = false;
    mbDeathPending = false;
    mfHurtAnimLeft = -1.0f;
    // Gives back the busy flag taken in EnterFPDeath. Clearing the handle afterwards lets the next
    // death add a new one and keeps this one from being removed twice.
    if (muiDeathBusy != kDeathNoHandle) GameStateManager::RemoveBusyFlag(muiDeathBusy);
    muiDeathBusy = kDeathNoHandle;
}

// Chains the death clips: 160 leads to 162 or 161, and either of those can end the life. Returns
// non-zero when the ended clip was one of the three.
int32_t BaseHeroVK::HandleFPDeathAnimEnd(void* data) {
    if (data == nullptr) return false;
    const AnimCueEnd_MsgData* end = static_cast<const AnimCueEnd_MsgData*>(data);
    uint32_t slot = 0xFFFFFFFFu;
    // An end can come in two forms: without a resource, where the cue id is the clip's slot, or
    // with one, which is compared with the resources of the three death clips. Anything else
    // leaves the slot unset and is not handled.
    if (end->uiUnused == 1 && end->hResource == 0xFFFFFFFFu) {
        slot = end->uiCueId;
    } else if (end->hResource != 0xFFFFFFFFu) {
        for (uint32_t s : {160u, 161u, 162u}) {
            if (HurtAnimResource(s) == end->hResource) slot = s;
        }
    }
    if (slot == 160) {
        // A result of 0.05 goes on to clip 162 with gravity off, while one of 0.1 or more goes to
        // 161, where the death timer takes over.
        if (UpdateGroundDetection() < 0.1f) {
            if (gpAPIPhysic != nullptr) {
                gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
                if (maiPrimitives[0] >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[0]), 1);
            }
            SetGravityY(0.0f);
            PlayHurtAnim(162, 24, 0.0f);
        } else {
            PlayHurtAnim(161, 1, 0.0f);
            mfHurtAnimLeft = -1.0f;  // the death timer ends it
        }
        return true;
    }
    if (slot == 162) {
        // With this flag the end of clip 162 asks the game manager for the death; without it the
        // message is just taken as handled.
        if ((muiHurtFlags & kHurtFlag_KillOnGroundDeathEnd) != 0) {
            mKillRequest.uiKind = 0;
            VK_LOG("hero", "F%u %s killed kind 0", camlog::Frame(), LogName());
            GameManager::KillHero(&mKillRequest);
        }
        return true;
    }
    // The end of 161 is accepted with nothing done, since UpdateFPDeath's timer decides when that
    // part is over.
    return slot == 161;
}

void BaseHeroVK::EnterDeath(uint32_t previous) {
    // 1. Unless the first-person death did it already.
    if (previous != kHeroState_FPDeath) {
        // PushDeathMusic guards itself against a second call, but the grunt and the enemies'
        // message do not, so the previous state is checked to keep them from happening twice.
        PushDeathMusic();
        TryPlayGrunt(2, 1);
        TellCombatEnemies();
    }
    // 2. Counted; all the health goes.
    ++PlayerData::smuiDeathCount;
    VK_LOG("hero", "F%u %s death count %u", camlog::Frame(), LogName(), PlayerData::smuiDeathCount);
    const GameObjHandle health = PlayerData::GetHealthManager(muiUniverse);
    if (gpAPILogic != nullptr && health != kInvalidGameObjHandle) {
        HealthManager::HealthManagerInflictDamageMsgData all;
        // Takes whatever health is left, so a death that did not come from damage also leaves the
        // health manager empty.
        all.uiDamage = HealthManager::kAllHealth;
        gpAPILogic->SendMessage(health, nullptr, kMsg_InflictDamage, &all);
    }
    mbMainAbilityAllowed = false;
    // 3. A fall death resets the cameras and marks the ground below.
    if (mKillRequest.uiKind == 3) {
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) {
            // The cameras are unregistered first, and then the manager is reset.
            gpAPILogic->SendMessage(manager, nullptr, kMsg_UnregisterAllCameras, nullptr);
            gpAPILogic->SendMessage(manager, nullptr, kMsg_Reset, nullptr);
        }
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        if (gpAPIPhysic != nullptr) {
            PSRayIntersectionIn ray;
            // The ray starts 5 units above the hero and ends 20 below, so ground slightly above
            // the hero's own position is found too.
            ray.vOrigin = pos + BUVector3(0.0f, 5.0f, 0.0f);
            ray.vDelta = BUVector3(0.0f, -25.0f, 0.0f);
            ray.uiFlags = 0x400;
            // The ray passes through the hero's own body on its way down, so that body has to be
            // left out.
            ray.hIgnored = mhSelf;
            PSRayIntersectionOut hit;
            if (gpAPIPhysic->RayIntersect(ray, hit) != 0) {
                VK_LOG("hero", "F%u %s death effect at %.2f %.2f %.2f", camlog::Frame(), LogName(), double(hit.vPoint.x),
                       double(hit.vPoint.y), double(hit.vPoint.z));
            }
        }
    }
    // 4. (The crawl's death animation joins with the crawl.)
}

void BaseHeroVK::ExitDeath(uint32_t) {
    // (The on-death-exit actions join with the hero's action lists.)
    mbDeathPending = false;
    // Replaces the whole set of flags, so the one that ends the life after clip 162 does not carry
    // over into the next life.
    muiHurtFlags = kHurtFlag_AcceptAnyAttacker;
    mhLastAttacker = kInvalidGameObjHandle;
    mhKiller = kInvalidGameObjHandle;
    // Comes last, after the marks and handles of the old life have been cleared.
    InitMove();
}
