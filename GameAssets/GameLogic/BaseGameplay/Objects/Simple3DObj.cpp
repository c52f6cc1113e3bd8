// Simple3DObj: a plain prop put back where it was placed.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"

#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PropContactHit.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a prop that returns to its placed position, plays its effects and sound, can change its
// opacity over time and can hurt the hero on contact. Init stores the placement, then ArmRespawn
// resets at once, starts the delay timer or waits for a zone. These paths meet in Reset, which
// restores the position, restarts sound and effects and chooses Idle or Fade. Timers, zone entries
// and requests arrive through HandleMessage, and some steps are posted back to the prop itself to
// run later. The parameter block steers the behaviour, and mucFlags carries the contact lock, fade
// progress and delay marker between calls.
GL_LOGIC_FACTORY(Simple3DObj)

namespace {

constexpr uint32_t kS3None = 0xFFFFFFFFu;
constexpr uint32_t kS3GroupId = 16, kS3GroupMask = 0x8004u;
// Type numbers for the CRC lookups: the zone and effect types go to FindGameObjFromCRC, the cue
// and curve types to FindResourceFromCRC.
constexpr uint32_t kS3ZoneType = 262, kS3FxType = 259, kS3CueType = 12, kS3CurveType = 9;
// The messages this class knows by the names of its own Part; the table names them otherwise.
constexpr uint32_t kS3MsgDelayElapsed = kMsg_CameraTimerExpired;  // 0xBA62D7E5
// HandleMessage uses several of these aliases as case labels. A second case under the table's own
// name would have the same value and fail to compile.
constexpr uint32_t kS3MsgLevelRespawn = kMsg_LevelRespawned;      // 0x13E5F310
constexpr uint32_t kS3MsgStartSound = kMsg_EmitterStartSound;     // 0x318C7A29
constexpr uint32_t kS3MsgKillObject = kMsg_StopAndRemove;         // 0x31BCBBDD
constexpr uint32_t kS3MsgRespawnDone = kMsg_Respawned;            // 0xAC9C2961
constexpr uint32_t kS3MsgZoneNotify = kMsg_ZoneEntered;           // 0x38B548AC
constexpr uint32_t kS3MsgGetSurfaceType = kMsg_SwingAnchorTaken;  // 0xCA56E456

// Turns the self constant into the object's own handle, which StartFx and UpdateFade hand to
// helper classes.
GameObjHandle S3Self() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

// A time from the block: not a number or negative counts as 0.
float S3Seconds(const trigger::Block& block, uint32_t offset) {
    const float v = block.F32(offset, 0.0f);
    // The comparison is false for NaN and isfinite rejects infinity, so callers get a finite time
    // of at least 0: -2.5 becomes 0 and 1.5 stays 1.5.
    return v > 0.0f && std::isfinite(v) ? v : 0.0f;
}

// One FX element of the block's array: its object and bone CRCs.
struct S3FxElement {
    // StartFx copies raw block bytes into this record, so the order and the five 4-byte words must
    // match the data; uiFx lies at offset 12 and uiBone at 16.
    uint32_t uiSize, uiType, uiPad, uiFx, uiBone;
};

}  // namespace

Simple3DObj::Simple3DObj(void* paramData)
    : BaseLogic(kStateCount, paramData), mfFadeClock(0.0f), mhSound(kInvalidAudioHandle), mvPlacedUp(0, 0, 0),
      mvPlacedAt(0, 0, 0), mvPlacedPos(0, 0, 0), muiDelayTimer(0), muiSoundTimer(0),
      // -1, not a zeroed member: a plain prop's respawn zone is registered by the prop itself.
      mhZone(kInvalidGameObjHandle), muiFxRequested(0), mucFlags(kFlag_Active) {
    // Idle has no callbacks, so a resting prop does no work of its own until a message or action
    // arrives.
    SetStateFn(kState_Idle, nullptr, nullptr, nullptr);
    SetStateFn(kState_Fade, UpdateFn(&Simple3DObj::UpdateFade), StateFn(&Simple3DObj::EnterFade), nullptr);
    SetStateFn(kState_Inactive, nullptr, StateFn(&Simple3DObj::EnterInactive), nullptr);
    const trigger::Block block(paramData);
    if (block.Present() && block.Size() < kBlockSize) {
        VK_LOG("props", "F%u %s block of %u bytes: the fields beyond it default", fxlogic::Frame(),
               fxlogic::NameOf(kGameObjHandle_Self).sz, block.Size());
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kS3GroupId);
        // With both flags set the mask is 0x8004 | 0x2000 | 0x200000 = 0x20A004; with neither it
        // stays 0x8004.
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr,
                                   kS3GroupMask | (block.Flag(kOffGroup2000) ? 0x2000u : 0u) |
                                       (block.Flag(kOffGroup200000) ? 0x200000u : 0u));
    }
}

// Effects are asked to deactivate by message, while the sound and the two timers are ended
// directly through their handles.
Simple3DObj::~Simple3DObj() {
    StopFx();
    if (mhSound != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhSound, 0);
    if (gpAPIGameObj != nullptr) {
        // An id of 0 means the timer was never created, since both are made on first use.
        if (muiSoundTimer != 0) gpAPIGameObj->TimerKill(muiSoundTimer);
        if (muiDelayTimer != 0) gpAPIGameObj->TimerKill(muiDelayTimer);
    }
}

void Simple3DObj::Init() {
    InitMembers();
    // ArmRespawn returns true only after Reset, which has already chosen the next state. Setting
    // Idle in that case as well would cancel a Fade chosen there.
    if (!ArmRespawn()) SetNextState(kState_Idle);
}

void Simple3DObj::InitMembers() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    BUVector3 side;
    // This has to happen before the first Reset, which writes these vectors back. They start as
    // zero, so an earlier Reset would lose the placement.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetLocalPos(kGameObjHandle_Self, nullptr, &side, &mvPlacedUp, &mvPlacedAt, &mvPlacedPos);
    // Forget clears the slots without sending a deactivate message, unlike StopFx.
    for (FXResultSlot& fx : maFx) fx.Forget();
    mucFlags &= uint8_t(~(kFlag_InactiveAfterFade | kFlag_ContactLock));
}

void Simple3DObj::PostInit() {
    BaseLogic::PostInit();
    InitAutoDeactivate();
}

// Also called after a respawn and on kMsg_PiPEnd, because kMsg_PiPBegin takes the prop out of
// auto-deactivation.
void Simple3DObj::InitAutoDeactivate() {
    const trigger::Block block(GetParamData());
    if (!block.Flag(kOffAutoDeactivate)) return;
    gated::InitAutoDeactivate();
}

// Starts the respawn delay with a newly drawn length. Calling it while the delay is running starts
// the wait over, because the one timer is reused.
void Simple3DObj::StartDelayTimer() {
    if (gpAPIGameObj == nullptr) return;
    const trigger::Block block(GetParamData());
    // kTimer_Delay is the id by which the kMsg_Timer case tells this timer from the sound timer.
    if (muiDelayTimer == 0) muiDelayTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Delay);
    if (muiDelayTimer == 0) return;
    // Drawn with the bounds as given, a minimum above the maximum included.
    gpAPIGameObj->TimerSetInterval(muiDelayTimer,
                                   MathUtil::RandNbrf(S3Seconds(block, kOffRespawnDelayMin), S3Seconds(block, kOffRespawnDelayMax)));
    gpAPIGameObj->TimerReset(muiDelayTimer);
    gpAPIGameObj->TimerStart(muiDelayTimer);
}

// Chooses how the prop respawns. The result is true only if Reset ran here; on false the prop is
// still waiting and the caller has to leave it in a usable state.
bool Simple3DObj::ArmRespawn() {
    const trigger::Block block(GetParamData());
    // A zone that is set but not yet registered comes first: registration is posted, and
    // HandleZoneEntered later decides between an immediate reset and the delay.
    if (block.U32(kOffRespawnZone, kS3None) != kS3None && mhZone == kInvalidGameObjHandle) {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_RegisterZone, nullptr, 0, kPostQueue_Auto);
        return false;
    }
    // Only the minimum decides whether there is a delay; the maximum matters only for the draw in
    // StartDelayTimer.
    if (S3Seconds(block, kOffRespawnDelayMin) <= kNoDelay) {
        Reset();
        return true;
    }
    StartDelayTimer();
    return false;
}

// Puts the prop back into its starting condition. Besides the respawn paths, kMsg_ReloadParams
// calls it directly, without waiting for a delay or a zone.
void Simple3DObj::Reset() {
    const trigger::Block block(GetParamData());
    // HandleZoneEntered clears mhZone, so a reset after the delay registers the zone again for
    // another entry.
    if (block.U32(kOffRespawnZone, kS3None) != kS3None && mhZone == kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_RegisterZone, nullptr, 0, kPostQueue_Auto);
    }
    // The move comes before StartFx, because effects without a bone are placed at the prop's
    // current position.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mvPlacedUp, &mvPlacedAt, &mvPlacedPos);
    const uint32_t cue = block.U32(kOffSoundCue, kS3None);
    // Looking the cue up first avoids starting a timer or posting a message for a sound that does
    // not exist.
    const bool hasCue = cue != kS3None && gpAPIResource != nullptr && gpAPIResource->FindResourceFromCRC(kS3CueType, cue) != kInvalidResourceHandle;
    if (hasCue) {
        if (block.Flag(kOffSoundRepeat)) {
            if (muiSoundTimer == 0 && gpAPIGameObj != nullptr) muiSoundTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Sound);
            if (muiSoundTimer != 0) {
                // A repeating sound is first heard after one drawn interval, not at the reset
                // itself; the kMsg_Timer case draws each later interval.
                gpAPIGameObj->TimerSetInterval(muiSoundTimer, MathUtil::RandNbrf(S3Seconds(block, kOffSoundRepeatMin),
                                                                                S3Seconds(block, kOffSoundRepeatMax)));
                gpAPIGameObj->TimerReset(muiSoundTimer);
                gpAPIGameObj->TimerStart(muiSoundTimer);
            }
        } else if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kS3MsgStartSound, nullptr, 0, kPostQueue_Auto);
        }
    }
    // The old effects must be stopped first, since StartFx writes to the same slots and their
    // handles would be lost.
    StopFx();
    StartFx();
    if (block.Flag(kOffResetUpdateFrequency)) ResetUpdateFrequency();
    if (block.Flag(kOffResetRigidBody)) ResetRigidBodyPhysic();
    // Set here as well as in EnterFade, because a prop that goes to Idle never runs EnterFade.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, block.F32(kOffStartOpacity, 1.0f));
    SetNextState(block.Flag(kOffResetToFade) ? kState_Fade : kState_Idle);
}

// Starts the effects listed in the block, each with the slot of its own list position.
// muiFxRequested counts those whose effect object was found, so skipped entries are not included.
void Simple3DObj::StartFx() {
    const trigger::Block block(GetParamData());
    using Fx = ParamDescBlocks::FXPlayArgs;
    const uint32_t count = block.Count<Fx>(kOffFx);
    muiFxRequested = 0;
    // Slots are indexed by list position, so the count is checked before the first one is written.
    if (count > kMaxFx) {
        VK_LOG("props", "F%u %s %u effects: more than %u start none", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
               count, kMaxFx);
        return;
    }
    const GLArgBlockArray<Fx>* list = block.Array<Fx>(kOffFx);
    if (list == nullptr || gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* element = list->GetElementData(i);
        S3FxElement e{};
        // The whole 20-byte element has to lie inside the block; one that finishes exactly at
        // End() is accepted.
        if (element == nullptr || element + sizeof e > block.End()) continue;
        std::memcpy(&e, element, sizeof e);
        const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kS3FxType, e.uiFx);
        if (fx == kInvalidGameObjHandle) continue;
        ++muiFxRequested;
        // Without a bone the effect gets the world position of this moment; with one it is started
        // as a child of the prop at that bone.
        if (e.uiBone == kS3None) {
            BUVector3 pos(0, 0, 0);
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
            FXUtil::StartFxEventPosInWorldThreadSafe(fx, &pos, nullptr, nullptr, false, true, &maFx[i]);
        } else {
            const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, e.uiBone) : 255u;
            FXUtil::StartFxEventParentAtBoneThreadSafe(S3Self(), nullptr, fx, bone, nullptr, nullptr, nullptr, false, true, &maFx[i]);
        }
    }
}

// Deactivates the effects that are still alive and empties the slots. A second call in a row posts
// nothing, because the handles are already forgotten.
void Simple3DObj::StopFx() {
    for (FXResultSlot& slot : maFx) {
        const GameObjHandle fx = slot.Get();
        // An effect may have been killed since it was started, so its handle is checked before
        // posting to it.
        if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
            gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        slot.Forget();
    }
}

// Plays the configured cue, or does nothing if it cannot be found. mhSound keeps the handle of the
// latest start, which is the one the destructor stops.
void Simple3DObj::StartSound() {
    const trigger::Block block(GetParamData());
    if (gpAPIResource == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kS3CueType, block.U32(kOffSoundCue, kS3None));
    if (cue == kInvalidResourceHandle) return;
    const ResourceHandle curve = gpAPIResource->FindResourceFromCRC(kS3CurveType, block.U32(kOffSoundCurve, kS3None));
    mhSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, curve, false, 255, false, BUVector3(0, 0, 0));
}

void Simple3DObj::ResetUpdateFrequency() {
    UpdateFrequencyParams params;
    if (UpdateFrequencyBySize(params) && gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, params);
}

// Scales the update distances with the bounding sphere, so larger props keep updating often from
// farther away. On false the parameters are untouched and the caller leaves the frequency alone.
bool Simple3DObj::UpdateFrequencyBySize(UpdateFrequencyParams& params) const {
    if (gpAPI3dObj == nullptr) return false;
    BUVector3 centre;
    float r = 0.0f;
    gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &r);
    // A radius of 2 gives visible distances of 120, 160 and 200, and hidden ones of 30, 50 and
    // 100.
    params.mVisible.fNearDistance = 60.0f * r, params.mVisible.fNearDelay = 0.0f;
    params.mVisible.fMiddleDistance = 80.0f * r, params.mVisible.fMiddleDelay = 0.05f;
    params.mVisible.fFarDistance = 100.0f * r, params.mVisible.fFarDelay = 0.1f;
    params.mHidden.fNearDistance = 15.0f * r, params.mHidden.fNearDelay = 0.03f;
    params.mHidden.fMiddleDistance = 25.0f * r, params.mHidden.fMiddleDelay = 0.1f;
    params.mHidden.fFarDistance = 50.0f * r, params.mHidden.fFarDelay = 0.25f;
    return true;
}

// Rebuilds the body's mass, collision flags and physics parameters from the block. Objects without
// physics or without primitives are left as they are.
void Simple3DObj::ResetRigidBodyPhysic() {
    if (gpAPIGameObj == nullptr || gpAPIPhysic == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    if (prims == 0) return;
    const trigger::Block block(GetParamData());
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 2u);
    // Without kOffHasMass the mass is 0 here; kMsg_EnableMass can later apply the block's mass
    // regardless of that flag.
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, block.Flag(kOffHasMass) ? block.F32(kOffEnabledMass, 0.0f) : 0.0f);
    const bool damage = block.Flag(kOffContactDamage);
    SetAllObjColPrimData record;
    record.uiFlagsRemove = 0xFFFFFFFFu;
    record.uiFlagsAdd = damage ? 0x11u : 0x1u;
    // With both options and contact damage the word is 0x1 | 0x200 | 0x4 | 0x20080 = 0x20285; with
    // none of them it is 0x1. A primitive's own word with bit 31 set can still replace it in
    // ApplyToPrims.
    record.uiColObjAdd = 1u | (block.Flag(kOffColFlag200) ? 0x200u : 0u) | (block.Flag(kOffColFlag4) ? 0x4u : 0u) |
                         (damage ? 0x20080u : 0u);
    record.uiColEnvAdd = 0x2000001u;
    prophit::ApplyToPrims(GetParamData(), kOffPrims, record);
    PSPhysicParams params;
    // The current values are read first because they serve as defaults below: a field the block
    // lacks keeps what the body already had.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    // Gravity is taken over as a whole vector; if the block does not hold all 12 bytes, the
    // current one stays.
    if (block.Has(kOffGravity, 12)) params.vGravity = BUVector3(block.F32(kOffGravity), block.F32(kOffGravity + 4), block.F32(kOffGravity + 8));
    // The engine's parameter record holds no mass (offset 88): the body's mass is the one set above.
    params.fLinearSleepSpeed = block.F32(kOffLinearSleep, params.fLinearSleepSpeed);
    params.fAngularSleepSpeed = block.F32(kOffAngularSleep, params.fAngularSleepSpeed);
    params.fRestitution = block.F32(kOffRestitution, params.fRestitution);
    params.fFriction = block.F32(kOffFriction, params.fFriction);
    params.fAngularDamping = block.F32(kOffAngularDamping, params.fAngularDamping);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, static_cast<PSActivationState_e>(1));
}

// Registers the respawn zone and makes the prop its listener. If registration fails, mhZone stays
// invalid and a later kMsg_RegisterZone tries again.
void Simple3DObj::RegisterZone() {
    const trigger::Block block(GetParamData());
    const uint32_t crc = block.U32(kOffRespawnZone, kS3None);
    // Registered once: a second request (a derived class with two zones) finds it done.
    if (crc == kS3None || mhZone != kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kS3ZoneType, crc);
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    // Only universes 0 and 1 have a camera lens looked up; otherwise the zone is registered with
    // the invalid handle.
    const GameObjHandle lens = universe < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(universe)) : kInvalidGameObjHandle;
    mhZone = ZoneManager::RegisterZone(zone, lens, nullptr, false);
    if (mhZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhZone, kGameObjHandle_Self, nullptr, kZoneListenerDistance);
}

void Simple3DObj::HandleZoneEntered(GameObjHandle zone) {
    const trigger::Block block(GetParamData());
    const uint32_t crc = block.U32(kOffRespawnZone, kS3None);
    // The CRC is compared because a notification may concern a zone other than this respawn zone.
    if (crc == kS3None || gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObjCRC(zone, nullptr) != crc) return;
    if (S3Seconds(block, kOffRespawnDelayMin) <= kNoDelay) Reset();
    else StartDelayTimer();
    if (mhZone != kInvalidGameObjHandle) {
        // The listener is taken off while the zone is still registered, then the zone itself is
        // removed, so one registration serves one entry.
        ZoneManager::RemoveZoneListener(mhZone, kGameObjHandle_Self, nullptr);
        ZoneManager::RemoveZone(mhZone);
    }
    // An invalid handle is what lets ArmRespawn, Reset and RegisterZone set the zone up again.
    mhZone = kInvalidGameObjHandle;
}

// Handles both the end of the delay timer and a level respawn; kFlag_DelayRan tells them apart.
// With kOffRemoveOnDelay the prop is taken away in either case.
void Simple3DObj::DelayElapsed() {
    const trigger::Block block(GetParamData());
    if (block.Flag(kOffRemoveOnDelay)) {
        if (gpAPIGameObj == nullptr) return;
        // A prop without a CRC is killed along with its children. One with a CRC is only switched
        // off and left without a state, so it still exists for objects that look it up.
        if (gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == kS3None) {
            gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        } else {
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0u);
            SetNextState(kNoState);
        }
        return;
    }
    // Idle is set first as the fallback. A Reset below may replace it with Fade, while an
    // ArmRespawn that only starts waiting leaves it.
    SetNextState(kState_Idle);
    // The delay timer's own end is the respawn: arming the delay again there would wait for ever.
    if ((mucFlags & kFlag_DelayRan) != 0) {
        // The marker is used up here, so a later level respawn goes through ArmRespawn and gets
        // its delay again.
        mucFlags &= uint8_t(~kFlag_DelayRan);
        Reset();
        return;
    }
    ArmRespawn();
}

void Simple3DObj::EnterFade(uint32_t) {
    mfFadeClock = 0.0f;
    // Without clearing this, a second fade would return at the top of UpdateFade and never start.
    mucFlags &= uint8_t(~kFlag_FadeStarted);
    if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, trigger::Block(GetParamData()).F32(kOffStartOpacity, 1.0f));
    }
}

// Waits out the fade delay, then hands the opacity change to OpacityManager once and leaves the
// state.
void Simple3DObj::UpdateFade(float dt) {
    if ((mucFlags & kFlag_FadeStarted) != 0) return;
    const trigger::Block block(GetParamData());
    const float delay = S3Seconds(block, kOffFadeDelay);
    // With a delay of 0.5 and steps of 0.2 the clock reads 0.2, 0.4, 0.6, and the fade starts in
    // the third update. A delay of 0 starts it in the first, and a negative step adds nothing.
    if (mfFadeClock < delay) mfFadeClock += dt > 0.0f ? dt : 0.0f;
    if (mfFadeClock < delay) return;
    mucFlags |= kFlag_FadeStarted;
    const float from = block.F32(kOffStartOpacity, 1.0f), to = block.F32(kOffEndOpacity, 0.0f);
    VK_LOG("props", "F%u %s fade %.2f -> %.2f", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, double(from), double(to));
    OpacityManager::ChangeObjectOpacity(S3Self(), to, S3Seconds(block, kOffFadeTime), true, false);
    StopFx();
    SetNextState((mucFlags & kFlag_InactiveAfterFade) != 0 ? kState_Inactive : kState_Idle);
}

void Simple3DObj::EnterInactive(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0u);
}

// Turns a collision with the controlled hero into one damage hit. Collisions with other objects
// return before the lock is taken, so they do not use up the hit.
void Simple3DObj::HandleContact(const void* data) {
    const trigger::Block block(GetParamData());
    if (data == nullptr || !block.Flag(kOffContactDamage) || (mucFlags & kFlag_ContactLock) != 0) return;
    PhysicPrimCollision_MsgData contact;
    // The full record is copied, so the sender must supply at least that many bytes.
    std::memcpy(&contact, data, sizeof contact);
    const GameObjHandle hero = trigger::ControlledHero();
    if (hero == kInvalidGameObjHandle || contact.hOther != hero || gpAPILogic == nullptr) return;
    // The lock holds until the message posted below is handled, so several collision messages
    // arriving before then cause a single hit.
    mucFlags |= kFlag_ContactLock;
    HitData hit;
    hit.uiType = 2;
    hit.uiEffect = 1;
    hit.uiWord = 0;
    hit.fForce = 1.0f;
    hit.iDamage = int32_t(block.U32(kOffDamage));
    prophit::PostContactHit(hit, hero, contact.vPoint);
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ClearContactDamageLock, nullptr, 0, EngineStates_e(2));
}

// Switches the effects and the object on or off together. kFlag_Active is not touched here; it
// follows auto-deactivation and kMsg_PiPBegin.
int32_t Simple3DObj::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_Activate:
            StartFx();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
            return 1;
        case kAction_Deactivate:
            StopFx();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0u);
            return 1;
        default: return BaseLogic::HandleAction(data);
    }
}

// Entry point for timers, zone events, physics contacts and requests from other objects. Queries
// write their answer into `data`, and messages not listed go to BaseLogic.
int32_t Simple3DObj::HandleMessage(uint32_t message, void* data) {
    const trigger::Block block(GetParamData());
    switch (message) {
        case kMsg_Timer: {
            Timer_MsgData timer{};
            if (data == nullptr) return 0;
            std::memcpy(&timer, data, sizeof timer);
            if (timer.uiId == kTimer_Sound) {
                StartSound();
                // The timer is armed again for each repeat with a new random interval, so the gaps
                // between sounds vary.
                if (block.Flag(kOffSoundRepeat) && muiSoundTimer != 0 && gpAPIGameObj != nullptr) {
                    gpAPIGameObj->TimerSetInterval(muiSoundTimer, MathUtil::RandNbrf(S3Seconds(block, kOffSoundRepeatMin),
                                                                                    S3Seconds(block, kOffSoundRepeatMax)));
                    gpAPIGameObj->TimerReset(muiSoundTimer);
                    gpAPIGameObj->TimerStart(muiSoundTimer);
                }
                return 0;
            }
            if (timer.uiId == kTimer_Delay) {
                // Set before posting, so that DelayElapsed knows the wait is over and resets
                // instead of starting another delay.
                mucFlags |= kFlag_DelayRan;
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kS3MsgDelayElapsed, nullptr, 0, kPostQueue_Auto);
                return 2;
            }
            return 0;
        }
        case kMsg_PhysicPrimCollision: HandleContact(data); return 1;
        case kMsg_ReloadParams: Reset(); return 0;
        case kMsg_AutoDeactivationChanged: {
            uint8_t on = 0;
            if (data != nullptr) std::memcpy(&on, data, 1);
            // A message without a payload counts as off, because `on` starts at 0.
            mucFlags = uint8_t(on != 0 ? (mucFlags | kFlag_Active) : (mucFlags & ~kFlag_Active));
            return 1;
        }
        case kS3MsgDelayElapsed:
        case kS3MsgLevelRespawn: DelayElapsed(); return 1;
        case kS3MsgRespawnDone: InitAutoDeactivate(); return 1;
        case kMsg_StartFade: {
            // A payload shorter than its record is refused.
            if (data == nullptr) return 0;
            StartFadeData fade;
            std::memcpy(&fade, data, sizeof fade);
            // The values go into the prop's own block because EnterFade and UpdateFade read them
            // from there. They stay after the fade, so later resets use the new start opacity too.
            auto* words = static_cast<uint8_t*>(GetParamData());
            if (words != nullptr) {
                if (block.Has(kOffStartOpacity)) std::memcpy(words + kOffStartOpacity, &fade.fStart, 4);
                if (block.Has(kOffEndOpacity)) std::memcpy(words + kOffEndOpacity, &fade.fEnd, 4);
                if (block.Has(kOffFadeTime)) std::memcpy(words + kOffFadeTime, &fade.fTime, 4);
            }
            mfFadeClock = std::isfinite(fade.fElapsed) && fade.fElapsed > 0.0f ? fade.fElapsed : 0.0f;
            mucFlags = uint8_t(fade.ucDeactivateAfter != 0 ? (mucFlags | kFlag_InactiveAfterFade) : (mucFlags & ~kFlag_InactiveAfterFade));
            // An earlier fade may have ended in Inactive, which switches the object off, so it is
            // switched on before fading again.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
            SetNextState(kState_Fade);
            return 1;
        }
        case kMsg_QueryObjectFlag:
            if (data != nullptr) *static_cast<uint8_t*>(data) = block.Flag(kOffObjectFlag) ? 1 : 0;
            return 1;
        case kS3MsgZoneNotify: {
            if (data == nullptr) return 1;
            ZoneManager::NotifyListenerData notify;
            std::memcpy(&notify, data, sizeof notify);
            HandleZoneEntered(notify.hZone);
            return 1;
        }
        case kS3MsgStartSound: StartSound(); return 1;
        case kS3MsgKillObject:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
            return 1;
        case kMsg_ClearContactDamageLock: mucFlags &= uint8_t(~kFlag_ContactLock); return 1;
        case kMsg_QueryAllowContact:
            // The answer is written only for a prop with contact damage; otherwise the sender's
            // value stays as it was.
            if (data != nullptr && block.Flag(kOffContactDamage)) *static_cast<uint8_t*>(data) = 0;
            return 1;
        case kMsg_EnableMass: {
            uint8_t on = 0;
            if (data != nullptr) std::memcpy(&on, data, 1);
            // Mass 0 is used for off and also when the payload is missing.
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, on != 0 ? block.F32(kOffEnabledMass, 0.0f) : 0.0f);
            return 1;
        }
        case kS3MsgGetSurfaceType:
            if (data != nullptr) {
                const uint32_t surface = block.U32(kOffSurfaceType);
                // Four bytes are written, so the sender must provide room for a full word.
                std::memcpy(data, &surface, 4);
            }
            return 1;
        case kMsg_RegisterZone: RegisterZone(); return 1;
        case kMsg_PiPBegin:
            // Taken out of auto-deactivation so that it is not switched off during PiP;
            // kMsg_PiPEnd puts it back if the block asks for it.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->AutoDeactivationRemoveDeactivableObjects(kGameObjHandle_Self, nullptr);
            // Only a prop that auto-deactivation had switched off is woken and armed again; one
            // already active carries on undisturbed.
            if ((mucFlags & kFlag_Active) == 0) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
                // Idle comes before ArmRespawn, so that a state chosen by Reset is the one that
                // remains.
                SetNextState(kState_Idle);
                ArmRespawn();
                mucFlags |= kFlag_Active;
            }
            return 1;
        case kMsg_PiPEnd: InitAutoDeactivate(); return 1;
        default: return BaseLogic::HandleMessage(message, data);
    }
}
