// Particle emitters driven through their cycle by one timer.
#include "GameAssets/GameLogic/Common/FX/FXEmitter.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs a particle emitter through start delay, emission, wait and dying on a single engine timer.
// Each phase method sets the phase, switches the emitter on or off and arms the timer; when it
// fires, TimerStep looks at the phase and calls the next method, so the cycle goes round through
// Emit and Wait until Die ends it. Messages, actions and zone notices enter the same methods from
// outside. PostInit must have made the timer before delays can run. The two subclasses hook an
// update function onto one phase each: one fades the opacity while dying, the other follows a bone
// while emitting.
constexpr uint32_t kEmitterMsgBlockChanged = 18;
constexpr uint32_t kEmitterMsgRefreshFields = kMsg_EmitterParticlesUpdated;  // 31
// Both messages get the same answer: a copy kills its particles and itself, a placed emitter
// ignores them.
constexpr uint32_t kEmitterMsgKillCopyA = 0x95EBACEBu;
constexpr uint32_t kEmitterMsgKillCopyB = 0xC48EE08Eu;
constexpr uint32_t kEmitterCueType = 12;
constexpr uint32_t kEmitterZoneType = 262;
constexpr uint32_t kEmissionFlagPostUpdate = 0x200;
constexpr uint32_t kEmissionFlagStarted = 0x1000;
constexpr float kEmitterZoneInterval = 0.25f;
constexpr float kEmitterDegToRad = 0.017453292f;
// Both ends of the range are excluded, so the -1 that SetClipDist uses for no distance fails the
// test and changes nothing.
constexpr float kEmitterClipMin = 0.001f;
constexpr float kEmitterClipMax = 10000.0f;
constexpr float kEmitterFadeRatio = 0.9f;
constexpr uint32_t kEmitterRenderAll = 15;

const char* const kEmitterPhaseNames[] = {"initial", "start", "emit", "die", "wait"};

}  // namespace

FXEmitter::FXEmitter(void* paramData)
    : BaseLogic(5, paramData),
      mpBlock(paramData),
      mhCue(kInvalidResourceHandle),
      mhSound(kInvalidAudioHandle),
      muiTimer(kNoTimer),
      muiCycle(1),
      mhReference(kInvalidGameObjHandle),
      mhStartZone(kInvalidGameObjHandle),
      mhStopZone(kInvalidGameObjHandle),
      mucFieldMask(0),
      mucFlags(0),
      muiPhase(kPhase_Initial),
      mbRepeatOverridden(false),
      mRepeat{false, 0.0f, 0.0f, 0} {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x8000u);
    Construct();
}

FXEmitter::~FXEmitter() {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = kNoTimer;
    StopSound(0);
    DropZone(mhStartZone);
}

// Looks up what the block names and returns the cycle to 1. It overwrites the sound and zone
// handles without releasing them, so whoever calls it again must first stop the sound and drop the
// zones, as the block-changed message does. Clearing the rotated flag lets the next Emit draw a
// new random rotation.
void FXEmitter::Construct() {
    const camparams::Reader block(mpBlock);
    mucFlags &= uint8_t(~kFlag_Rotated);
    mhCue = kInvalidResourceHandle;
    const uint32_t cue = block.U32(FXEmitterArgs::kOffCue, fxlogic::kNone);
    if (cue != fxlogic::kNone && gpAPIResource != nullptr) mhCue = gpAPIResource->FindResourceFromCRC(kEmitterCueType, cue);
    mhReference = kInvalidGameObjHandle;
    const uint32_t reference = block.U32(FXEmitterArgs::kOffReference, fxlogic::kNone);
    if (reference != fxlogic::kNone && gpAPIGameObj != nullptr) mhReference = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, reference);
    muiCycle = 1;
    mhSound = kInvalidAudioHandle;
    mhStartZone = kInvalidGameObjHandle;
    mhStopZone = kInvalidGameObjHandle;
}

bool FXEmitter::IsLevelObject() const { return !fxlogic::IsCopy(kGameObjHandle_Self); }

void FXEmitter::Log(const char* what) const {
    VK_LOG("fx", "F%u emitter %s %s (cycle %u)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, what, muiCycle);
}

// TimerStep and the message handlers test muiPhase, while the state number selects the functions
// that the subclasses attach to a phase. Both must change together, so a phase change goes through
// here.
void FXEmitter::SetPhase(uint32_t phase) {
    muiPhase = phase;
    SetNextState(phase);
}

FXEmitter::Repeat FXEmitter::CurrentRepeat() const {
    // An override replaces all four values at once. It stays in force over a block change, because
    // Construct does not clear it.
    if (mbRepeatOverridden) return mRepeat;
    const camparams::Reader block(mpBlock);
    return {block.U32(FXEmitterArgs::kOffRepeat, 0) != 0, fxlogic::Seconds(block, FXEmitterArgs::kOffWaitMin),
            fxlogic::Seconds(block, FXEmitterArgs::kOffWaitMax), block.U32(FXEmitterArgs::kOffMaxCycles, 0)};
}

void FXEmitter::Init() {
    BaseLogic::Init();
    const camparams::Reader block(mpBlock);
    SetPhase(kPhase_Initial);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, block.U32(FXEmitterArgs::kOffGroupKind, 0) == 2 ? 40u : 11u);
    mucFlags &= uint8_t(~kFlag_PauseRequested);
    // A placed emitter with this option runs from Init on with its camera mask at 0. On a first
    // Init this Emit arms nothing, as muiTimer is still unset; PostInit makes the timer and enters
    // the cycle again if the object is active and names no start zone. The early return leaves
    // kFlag_ActiveAtInit as it was.
    if (block.U32(FXEmitterArgs::kOffRunHidden, 0) != 0 && IsLevelObject()) {
        if (gpAPIEmitter != nullptr) gpAPIEmitter->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        Emit();
        return;
    }
    // Remembered for Respawn, which restarts only the placed emitters that were active at this
    // point.
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        mucFlags |= kFlag_ActiveAtInit;
    } else {
        mucFlags &= uint8_t(~kFlag_ActiveAtInit);
    }
}

void FXEmitter::PostInit() {
    BaseLogic::PostInit();
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    // A timer already held is used again, so a repeated call makes no second one. Without a timer
    // the cycle could not move on, so Kill switches a placed emitter off or destroys a copy.
    const uint32_t timer = muiTimer != kNoTimer ? muiTimer : gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    if (timer == 0 || timer == kNoTimer) {
        muiTimer = kNoTimer;
        Kill();
        return;
    }
    muiTimer = timer;
    InitFields();
    if (gpAPIEmitter != nullptr && (gpAPIEmitter->GetFlags(kGameObjHandle_Self, nullptr) & kEmitterFlag_Fixed) == 0) {
        // A factor that is not finite falls back to 1, which leaves the scales as they are. A
        // factor of 2 turns an emission scale of 0.5 into 1.0.
        float scale = block.F32(FXEmitterArgs::kOffEmissionScale, 1.0f);
        if (!std::isfinite(scale)) scale = 1.0f;
        const uint32_t count = gpAPIEmitter->GetEmissionCount(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            EmissionParams params;
            gpAPIEmitter->GetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
            params.fScale *= scale;
            gpAPIEmitter->SetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
        }
    }
    StopSound(0);
    const bool hasStartZone = block.U32(FXEmitterArgs::kOffStartZone, fxlogic::kNone) != fxlogic::kNone;
    // An emitter that names a start zone is not started here even if it is active. For the others,
    // a maximum delay of 0 calls Emit at once instead of going through the timer.
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) && !hasStartZone) {
        if (fxlogic::Seconds(block, FXEmitterArgs::kOffStartDelayMax) > 0.0f) {
            Idle();
        } else {
            Emit();
        }
        // A pause that arrived before the first phase was only noted. It is applied after the
        // start, because Emit switches the emitter on and would undo an earlier pause.
        if ((mucFlags & kFlag_PauseRequested) != 0) {
            Pause(true);
            mucFlags &= uint8_t(~kFlag_PauseRequested);
        }
    }
    // Level objects listen to their zones from the start (the respawn path registers them
    // again after a reset); one whose start zone names no zone stays in phase 0.
    RegisterZones(kZones_DeactivateIfFound);
}

// Registers only zones that have no stored handle yet, so it can run again after a respawn without
// listening twice. The handle kept is the one RegisterZone returns, not the one found by name. The
// mode concerns the start zone alone: kZones_Deactivate switches the emitter off even if the zone
// is not found, kZones_DeactivateIfFound only if it is, and kZones_Keep leaves the activity alone.
void FXEmitter::RegisterZones(ZoneMode_e mode) {
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    const uint32_t stop = block.U32(FXEmitterArgs::kOffStopZone, fxlogic::kNone);
    if (mhStopZone == kInvalidGameObjHandle && stop != fxlogic::kNone) {
        const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kEmitterZoneType, stop);
        if (zone != kInvalidGameObjHandle) {
            mhStopZone = ZoneManager::RegisterZone(zone, PlayerData::GetObjControlled(), nullptr, true);
            if (mhStopZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhStopZone, kGameObjHandle_Self, nullptr, kEmitterZoneInterval);
        }
    }
    const uint32_t start = block.U32(FXEmitterArgs::kOffStartZone, fxlogic::kNone);
    if (mhStartZone == kInvalidGameObjHandle && start != fxlogic::kNone) {
        const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kEmitterZoneType, start);
        if (mode == kZones_Deactivate || (mode == kZones_DeactivateIfFound && zone != kInvalidGameObjHandle)) {
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        }
        if (zone != kInvalidGameObjHandle) {
            mhStartZone = ZoneManager::RegisterZone(zone, PlayerData::GetObjControlled(), nullptr, true);
            if (mhStartZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhStartZone, kGameObjHandle_Self, nullptr, kEmitterZoneInterval);
        }
    }
}

// Takes the handle by reference and leaves it invalid in every case, since RegisterZones reads an
// invalid handle as the sign to register again. A watcher that is already killed is only
// forgotten.
void FXEmitter::DropZone(GameObjHandle& zone) {
    if (zone == kInvalidGameObjHandle) return;
    if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(zone, nullptr)) {
        ZoneManager::RemoveZoneListener(zone, kGameObjHandle_Self, nullptr);
        ZoneManager::RemoveZone(zone);
    }
    zone = kInvalidGameObjHandle;
}

void FXEmitter::ArmTimer(float interval) {
    if (muiTimer == kNoTimer || gpAPIGameObj == nullptr) return;
    // Negative and NaN intervals both fail the comparison and become 0. The reset before the start
    // makes the new interval count from now, not from what the last phase had used up.
    gpAPIGameObj->TimerSetInterval(muiTimer, interval > 0.0f ? interval : 0.0f);
    gpAPIGameObj->TimerReset(muiTimer);
    gpAPIGameObj->TimerStart(muiTimer);
}

void FXEmitter::StopSound(uint32_t mode) {
    if (mhSound == kInvalidAudioHandle) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhSound, mode);
    // Forgetting the handle makes a second call do nothing and lets StartSound store a new one.
    mhSound = kInvalidAudioHandle;
}

// Enters the cycle at the delay phase even when the delay is 0; Emit then comes with the timer
// message and not within this call.
void FXEmitter::Start() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    Idle();
}

void FXEmitter::Idle() {
    const camparams::Reader block(mpBlock);
    SetPhase(kPhase_StartDelay);
    Log("start");
    Pause(true);
    StopSound(3);
    ArmTimer(MathUtil::RandNbrf(fxlogic::Seconds(block, FXEmitterArgs::kOffStartDelayMin),
                                fxlogic::Seconds(block, FXEmitterArgs::kOffStartDelayMax)));
}

void FXEmitter::Emit() {
    const camparams::Reader block(mpBlock);
    SetPhase(kPhase_Emitting);
    Log("emit");
    // The 4 extra bytes cover the list's header word, so a block too short to hold it sends
    // nothing. The actions go out at every emission, not just the first, and the block's bounds
    // are handed along with them.
    if (mpBlock != nullptr && block.Size() >= FXEmitterArgs::kOffActions + 4) {
        const uint8_t* begin = static_cast<const uint8_t*>(mpBlock);
        const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(begin + FXEmitterArgs::kOffActions);
        if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, begin, begin + block.Size());
    }
    Pause(false);
    if (gpAPIGameObj == nullptr) return;
    // Done once per Construct, or each cycle would turn the emitter further. All three axes are
    // read before the first Rotate, so the second and third turn use the original axes and not
    // those already turned.
    if ((mucFlags & kFlag_Rotated) == 0) {
        BUVector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, nullptr);
        const BXVector3 lo = block.Vec(FXEmitterArgs::kOffRotationMin, BXVector3());
        const BXVector3 hi = block.Vec(FXEmitterArgs::kOffRotationMax, BXVector3());
        // The pairs as stored: about Y the z bounds, about Z the y bounds.
        const float ax = MathUtil::RandNbrf(lo.x, hi.x), ay = MathUtil::RandNbrf(lo.z, hi.z), az = MathUtil::RandNbrf(lo.y, hi.y);
        if (std::isfinite(ax) && ax != 0.0f) gpAPIGameObj->Rotate(kGameObjHandle_Self, nullptr, x, ax * kEmitterDegToRad);
        if (std::isfinite(ay) && ay != 0.0f) gpAPIGameObj->Rotate(kGameObjHandle_Self, nullptr, y, ay * kEmitterDegToRad);
        if (std::isfinite(az) && az != 0.0f) gpAPIGameObj->Rotate(kGameObjHandle_Self, nullptr, z, az * kEmitterDegToRad);
        mucFlags |= kFlag_Rotated;
    }
    const BXVector3 offset = block.Vec(FXEmitterArgs::kOffOffset, BXVector3());
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) {
        BXVector3 pos = offset;
        // With a parent the offset is written as it is. Without one it is added to the position
        // saved at activation and not to the current one, so cycles do not add up: saved (10,0,0)
        // and offset (0,2,0) give (10,2,0) each time.
        if (gpAPIGameObj->GetParent(kGameObjHandle_Self, nullptr) == kInvalidGameObjHandle) pos += mvSavedPos;
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    }
    if (block.U32(FXEmitterArgs::kOffPreSimulate, 0) != 0 && gpAPIEmitter != nullptr) {
        // Comes after the rotation and the offset, so that the emitter already stands in its place
        // when it is simulated ahead.
        gpAPIEmitter->SimulateUpdate(kGameObjHandle_Self, nullptr, 1, 1.0f);
    }
    const float emitMax = fxlogic::Seconds(block, FXEmitterArgs::kOffEmitMax);
    // A maximum of 0 means emission without an end: the timer is stopped, and the phase lasts
    // until a message, an action or a zone ends it. A minimum alone has no effect.
    if (emitMax <= 0.0f) {
        if (muiTimer != kNoTimer) gpAPIGameObj->TimerStop(muiTimer);
    } else {
        ArmTimer(MathUtil::RandNbrf(fxlogic::Seconds(block, FXEmitterArgs::kOffEmitMin), emitMax));
    }
    if (mhCue != kInvalidResourceHandle && gpAPILogic != nullptr) {
        // The sound starts when this message is handled and not inside Emit; StartSound makes its
        // own checks at that time.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_EmitterStartSound, nullptr, 0, kPostQueue_Auto);
    }
}

void FXEmitter::Wait() {
    const Repeat repeat = CurrentRepeat();
    if (gpAPIEmitter != nullptr) gpAPIEmitter->AddFlags(kGameObjHandle_Self, nullptr, kEmitterFlag_Off);
    ArmTimer(MathUtil::RandNbrf(repeat.fWaitMin, repeat.fWaitMax));
    if (camparams::Reader(mpBlock).U32(FXEmitterArgs::kOffStopSoundWhenIdle, 0) != 0) StopSound(3);
    SetPhase(kPhase_Waiting);
    // Counted on entering the wait, so muiCycle is already the number of the emission to come, and
    // the log line below shows that new number.
    ++muiCycle;
    Log("wait");
}

// With a die time the end comes later, through TimerStep and Kill. With 0 it comes at once: a
// placed emitter is switched off and a copy is killed. The stop action and the deactivate message
// test for kPhase_Dying first, so that a second stop does not begin the die time again.
void FXEmitter::Die() {
    const camparams::Reader block(mpBlock);
    SetPhase(kPhase_Dying);
    Log("die");
    if (block.U32(FXEmitterArgs::kOffStopSoundWhenIdle, 0) != 0) StopSound(3);
    Pause(true);
    const float dieTime = fxlogic::Seconds(block, FXEmitterArgs::kOffDieTime);
    if (dieTime != 0.0f) {
        ArmTimer(dieTime);
    } else if (IsLevelObject()) {
        Log("off");
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    } else {
        Kill();
    }
}

// A placed emitter is only deactivated and keeps its timer for a later start. A copy gives up its
// timer first and clears the handle, so the destructor does not kill the timer a second time.
void FXEmitter::Kill() {
    Log("off");
    if (gpAPIGameObj == nullptr) return;
    if (IsLevelObject()) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return;
    }
    if (muiTimer != kNoTimer) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = kNoTimer;
    gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
}

// Apart from the optional sound stop this changes only the off flag. Phase and timer are
// untouched, so the cycle of a paused emitter runs on and the next Emit lifts the pause.
void FXEmitter::Pause(bool pause) {
    if (gpAPIEmitter == nullptr) return;
    if (pause) {
        if (camparams::Reader(mpBlock).U32(FXEmitterArgs::kOffStopSoundWhenIdle, 0) != 0) StopSound(3);
        gpAPIEmitter->AddFlags(kGameObjHandle_Self, nullptr, kEmitterFlag_Off);
    } else {
        gpAPIEmitter->RemoveFlags(kGameObjHandle_Self, nullptr, kEmitterFlag_Off);
    }
}

void FXEmitter::TimerStep() {
    const camparams::Reader block(mpBlock);
    switch (muiPhase) {
    case kPhase_StartDelay:
        Emit();
        break;
    case kPhase_Emitting: {
        const Repeat repeat = CurrentRepeat();
        // The order of the tests matters: with a die time of 0 the emitter goes on cycling
        // whatever the repeat values say. Otherwise, with repeat on and a limit of 3, cycles 1 and
        // 2 end in Wait and cycle 3 in Die, so it emits three times. A limit of 0 means no limit.
        if (fxlogic::Seconds(block, FXEmitterArgs::kOffDieTime) == 0.0f) {
            Wait();
        } else if (!repeat.bRepeat) {
            Die();
        } else if (repeat.uiMaxCycles != 0 && muiCycle >= repeat.uiMaxCycles) {
            Die();
        } else {
            Wait();
        }
        break;
    }
    case kPhase_Dying:
        if (fxlogic::Seconds(block, FXEmitterArgs::kOffDieTime) != 0.0f) {
            Kill();
        } else {
            Log("off");
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        }
        break;
    case kPhase_Waiting:
        if (gpAPIEmitter != nullptr) {
            const uint32_t count = gpAPIEmitter->GetEmissionCount(kGameObjHandle_Self, nullptr);
            for (uint32_t i = 0; i < count; ++i) {
                // Each emission is reset and its started bit cleared before the next Emit. The
                // parameters are fetched after Reset, so that writing them back does not bring in
                // values from before it.
                gpAPIEmitter->Reset(kGameObjHandle_Self, nullptr, i);
                EmissionParams params;
                gpAPIEmitter->GetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
                params.uiFlags &= ~kEmissionFlagStarted;
                gpAPIEmitter->SetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
            }
        }
        Emit();
        break;
    default:
        break;
    }
}

void FXEmitter::Respawn() {
    const camparams::Reader block(mpBlock);
    // Copies marked to go on a reset are killed with their particles before any zone is registered
    // for them.
    if (block.U32(FXEmitterArgs::kOffDestroyOnReset, 0) != 0 && !IsLevelObject()) {
        if (gpAPIEmitter != nullptr) gpAPIEmitter->KillParticles(kGameObjHandle_Self, nullptr);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        return;
    }
    // Zones come before the restart: registering may switch the emitter off, and Start then
    // activates it again. In the other order an emitter that was active at Init could end up off.
    RegisterZones(kZones_Deactivate);
    if (!IsLevelObject()) return;
    // A placed emitter returns to the activity noted at Init, restarted or switched off. One that
    // runs hidden and has no such note is left running.
    if ((mucFlags & kFlag_ActiveAtInit) != 0) {
        Start();
    } else if (block.U32(FXEmitterArgs::kOffRunHidden, 0) == 0) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        Pause(true);
    }
}

void FXEmitter::StartSound() {
    if (mhCue == kInvalidResourceHandle || mhCue == 0 || gpAPIAudio == nullptr) return;
    // If the cue's data is not loaded the sound is skipped; the next try comes when another
    // emission posts the message.
    if (gpAPIResource == nullptr || !gpAPIResource->IsDiscardableDataLoaded(mhCue)) return;
    if (IsLevelObject() && camparams::Reader(mpBlock).U32(FXEmitterArgs::kOffRunHidden, 0) != 0) return;
    // A cue already playing is let go first, so that no handle is lost.
    StopSound(0);
    PlayCueExParams p;
    p.uiSize = 0x40;
    p.hObject = kGameObjHandle_Self;
    p.hCue = mhCue;
    p.uiBone = 0;
    p.uiFlags = PlayCueExParams::kFlag_Bone;
    p.fVolume = 1.0f;
    p.fPitch = 1.0f;
    p.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : kGameObjHandle_Self;
    mhSound = gpAPIAudio->PlayCueEx(p);
}

void FXEmitter::SetClipDist(const void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr || gpAPIEmitter == nullptr) return;
    FXSetRefObject r;
    std::memcpy(&r, data, sizeof r);
    // Stays at -1 when no distance is found. Without an object in the payload the value sent with
    // it counts; with one, only a 3D object supplies its own clip distance, and any other type
    // leaves the emissions unchanged.
    float distance = -1.0f;
    if (r.hObject == kInvalidGameObjHandle) {
        distance = r.fClipDistance > kEmitterClipMin ? r.fClipDistance : -1.0f;
    } else {
        const GameObjHandle object = gpAPIGameObj->GetGameObj(r.hObject, nullptr);
        if (object != kInvalidGameObjHandle && gpAPIGameObj->GetType(object, nullptr) == kGOType_3dObj && gpAPI3dObj != nullptr) {
            distance = gpAPI3dObj->GetClipDistance(object, nullptr);
        }
    }
    if (gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) != kGOType_Emitter) return;
    if ((gpAPIEmitter->GetFlags(kGameObjHandle_Self, nullptr) & kEmitterFlag_Fixed) != 0) return;
    if (!(distance > kEmitterClipMin && distance < kEmitterClipMax)) return;
    const uint32_t count = gpAPIEmitter->GetEmissionCount(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        EmissionParams params;
        gpAPIEmitter->GetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
        // Distances are only ever shortened: with 30, an emission reaching 50 is cut to 30 and its
        // fade distance set to 27, while one reaching 20 stays as it is.
        if (!(params.fFarDistance > distance)) continue;
        params.fFarDistance = distance;
        params.fFarFade = distance * kEmitterFadeRatio;
        gpAPIEmitter->SetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
    }
}

void FXEmitter::InitFields() {
    const camparams::Reader block(mpBlock);
    if (block.U32(FXEmitterArgs::kOffFieldsEnabled, 0) != 0) {
        mucFlags |= kFlag_FieldsEnabled;
    } else {
        mucFlags &= uint8_t(~kFlag_FieldsEnabled);
    }
    mucFieldMask = 0;
    // The list's words are read at table + 4 x i (the first one is the table's stride word).
    uint32_t count = 0, table = 0;
    if (uint64_t(FXEmitterArgs::kOffFieldEnables) + 4 <= block.Size()) {
        // The low 16 bits give the table's offset from this word and the high 16 bits the count:
        // 0x00030008 means three words, in a table 8 bytes past the header.
        const uint32_t header = block.U32(FXEmitterArgs::kOffFieldEnables, 0);
        table = uint32_t(FXEmitterArgs::kOffFieldEnables) + (header & 0xFFFFu);
        count = header >> 16;
    }
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        // The mask covers fields 0 to 7: later words are read and have no effect.
        const uint64_t at = uint64_t(table) + 4ull * i;
        // The sum is made in 64 bits and cannot wrap, so a count or offset too large for the block
        // ends the loop here.
        if (at + 4 > block.Size()) break;
        const bool on = block.U32(uint32_t(at), 0) != 0;
        if (i >= kMaxFields || !on) continue;
        // The bit is set before the engine is asked about the field, so the mask follows the block
        // alone. Fields 0 and 2 switched on give a mask of 5.
        mucFieldMask |= uint8_t(1u << i);
        any = true;
        if (gpAPIEmitter == nullptr) continue;
        const int32_t type = gpAPIEmitter->GetFieldType(kGameObjHandle_Self, nullptr, i);
        if (type < int32_t(kEmitterField_Gravity) || type > int32_t(kEmitterField_Vortex)) continue;
        APIEmitterField_Base field;
        if (!gpAPIEmitter->GetFieldParams(kGameObjHandle_Self, nullptr, i, &field)) continue;
        // These are starting values; with a reference object, UpdateFields later sets mode 1 and
        // brings in that object's position.
        field.mData.ucCoordMode = 0;
        field.mData.vPosition = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIEmitter->SetFieldParams(kGameObjHandle_Self, nullptr, i, &field);
    }
    if (any) SetEmissionFlagPostUpdate();
}

void FXEmitter::UpdateFields() {
    // Without a marked field or a reference object nothing is written, and the values from
    // InitFields stay.
    if (mucFieldMask == 0 || gpAPIEmitter == nullptr || gpAPIGameObj == nullptr || mhReference == kInvalidGameObjHandle) return;
    BUVector3 anchor(0.0f, 0.0f, 0.0f);
    // Read once before the loop, so that all marked fields share the same anchor.
    gpAPIGameObj->GetPos(mhReference, nullptr, nullptr, nullptr, nullptr, &anchor);
    for (uint32_t i = 0; i < kMaxFields; ++i) {
        if ((mucFieldMask & (1u << i)) == 0) continue;
        APIEmitterField_Base field;
        if (!gpAPIEmitter->GetFieldParams(kGameObjHandle_Self, nullptr, i, &field)) continue;
        field.mData.ucCoordMode = 1;
        field.mData.vSphereOffset = anchor;
        const int32_t type = gpAPIEmitter->GetFieldType(kGameObjHandle_Self, nullptr, i);
        // Fan and radial fields take the anchor as their position as well; for the other types
        // only the sphere offset follows the reference object.
        if (type == int32_t(kEmitterField_Fan) || type == int32_t(kEmitterField_Radial)) field.mData.vPosition = anchor;
        gpAPIEmitter->SetFieldParams(kGameObjHandle_Self, nullptr, i, &field);
    }
}

void FXEmitter::SetEmissionFlagPostUpdate() {
    // Emitters with the fixed flag are left out, just as PostInit and SetClipDist leave their
    // emission parameters alone.
    if (gpAPIEmitter == nullptr || (gpAPIEmitter->GetFlags(kGameObjHandle_Self, nullptr) & kEmitterFlag_Fixed) != 0) return;
    const uint32_t count = gpAPIEmitter->GetEmissionCount(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        EmissionParams params;
        gpAPIEmitter->GetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
        params.uiFlags |= kEmissionFlagPostUpdate;
        gpAPIEmitter->SetEmissionParams(kGameObjHandle_Self, nullptr, i, params);
    }
}

void FXEmitter::OnZone(uint32_t message, const void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr) return;
    // The zone watcher's notice: the zone, then the watcher (the handle kept here).
    ZoneManager::NotifyListenerData notice;
    std::memcpy(&notice, data, sizeof notice);
    // Either handle of the notice may match. An invalid stored handle matches nothing, so a zone
    // that was dropped brings no further reaction.
    const auto is = [&notice](GameObjHandle watcher) {
        return watcher != kInvalidGameObjHandle && (notice.hWatcher == watcher || notice.hZone == watcher);
    };
    const bool keep = camparams::Reader(mpBlock).U32(FXEmitterArgs::kOffKeepStartZone, 0) != 0;
    if (message == kMsg_ZoneEntered) {
        if (is(mhStartZone)) {
            // An active emitter is only switched on again and keeps its phase; an inactive one
            // begins at the start delay. Without the keep option the zone works once, until
            // RegisterZones adds it again.
            if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
                Pause(false);
            } else {
                Start();
            }
            if (!keep) DropZone(mhStartZone);
        } else if (is(mhStopZone)) {
            // The timer is stopped first, since a pending step could otherwise carry on the cycle
            // of an emitter that has just been switched off.
            if (muiTimer != kNoTimer) gpAPIGameObj->TimerStop(muiTimer);
            Log("off");
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            Pause(true);
            DropZone(mhStopZone);
        }
    } else if (is(mhStartZone) && keep) {
        // Leaving matters only for a start zone that is kept. Before the first phase the pause is
        // just noted, for PostInit to apply.
        if (muiPhase == kPhase_Initial) {
            mucFlags |= kFlag_PauseRequested;
        } else {
            Pause(true);
        }
    }
}

int32_t FXEmitter::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_EmitterStart:
        // An emission already running is not restarted; from any other phase the start delay
        // begins again.
        if (muiPhase != kPhase_Emitting) Start();
        return 1;
    case kAction_EmitterStop:
        if (muiPhase != kPhase_Dying) Die();
        return 1;
    case kAction_EmitterPause:
        if (muiPhase == kPhase_Initial) {
            mucFlags |= kFlag_PauseRequested;
        } else {
            Pause(true);
        }
        // The phase becomes waiting whether the pause was applied or only noted. The timer is not
        // stopped here, so if one is running its next message resets the emissions and emits
        // again.
        SetPhase(kPhase_Waiting);
        return 1;
    case kAction_EmitterResume:
        // Lifts the off flag only; the phase that the pause action set is not put back.
        if (muiPhase != kPhase_Initial) Pause(false);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXEmitter::HandleMessage(uint32_t message, void* data) {
    // Cases that end in break are passed on to the base class as well; those that return are
    // answered here alone.
    switch (message) {
    case kMsg_Timer: {
        // The answer follows the phase the timer ended in: 2 stops it after the die time.
        const bool dying = muiPhase == kPhase_Dying;
        // The phase has to be read before this call. TimerStep may itself enter the dying phase
        // and arm the timer for the die time, and an answer of 2 would then stop that timer.
        TimerStep();
        return dying ? 2 : 0;
    }
    case kEmitterMsgBlockChanged: {
        // The new block pointer comes first, since the steps below read through it. Zones and
        // sound are released before Construct, which overwrites their handles, and the timer is
        // killed so that PostInit makes a new one and starts the cycle if the object is active and
        // names no start zone.
        if (gpAPILogic != nullptr) mpBlock = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
        if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
        muiTimer = kNoTimer;
        if (gpAPIEmitter != nullptr) {
            gpAPIEmitter->KillParticles(kGameObjHandle_Self, nullptr);
            const uint32_t count = gpAPIEmitter->GetEmissionCount(kGameObjHandle_Self, nullptr);
            for (uint32_t i = 0; i < count; ++i) gpAPIEmitter->Reset(kGameObjHandle_Self, nullptr, i);
        }
        DropZone(mhStartZone);
        DropZone(mhStopZone);
        StopSound(0);
        Construct();
        PostInit();
        break;
    }
    case kEmitterMsgRefreshFields:
        UpdateFields();
        return 1;
    case kMsg_LevelRespawned:
        Respawn();
        break;
    case kMsg_Pause: {
        // A null payload counts as 0. Once the cycle has begun, 0 lifts the pause; before that
        // only a pause is noted and 0 does nothing.
        const uint8_t p = data != nullptr ? *static_cast<const uint8_t*>(data) : 0;
        if (muiPhase != kPhase_Initial) {
            Pause(p != 0);
        } else if (p != 0) {
            mucFlags |= kFlag_PauseRequested;
        }
        break;
    }
    case kMsg_Activate:
    case kMsg_FXStart:
        if (gpAPIGameObj != nullptr) {
            BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
            // The placement is saved before Start, because Emit later moves the object and
            // measures its offset from this saved position in every cycle.
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, &pos);
            mvSavedUp = up;
            mvSavedAt = at;
            mvSavedPos = pos;
        }
        Start();
        return 1;
    case kMsg_Deactivate:
        if (muiPhase != kPhase_Dying) Die();
        break;
    case kMsg_FXParentInfo:
        SetClipDist(data);
        return 1;
    case kMsg_EmitterStartSound:
        StartSound();
        return 1;
    case kMsg_EmitterSetRepeat:
        if (data != nullptr) {
            FXEmitterRepeatData r;
            std::memcpy(&r, data, sizeof r);
            // Wait times that are not finite become 0, so a bad payload shortens the wait instead
            // of reaching the timer as NaN or infinity.
            mRepeat = {r.cRepeat != 0, std::isfinite(r.fWaitMin) ? r.fWaitMin : 0.0f,
                       std::isfinite(r.fWaitMax) ? r.fWaitMax : 0.0f, r.uiMaxCycles};
            mbRepeatOverridden = true;
        }
        return 1;
    case kMsg_EmitterEnableFields: {
        const bool on = data != nullptr && (*static_cast<const uint8_t*>(data) & 1) != 0;
        if (on) {
            mucFlags |= kFlag_FieldsEnabled;
        } else {
            mucFlags &= uint8_t(~kFlag_FieldsEnabled);
        }
        if (gpAPIEmitter != nullptr) {
            for (uint32_t i = 0; i < 32; ++i) {
                // All 32 indices are tried, and a type of -1 marks one without a field.
                // mucFieldMask is not changed, so UpdateFields goes on moving the same fields.
                if (gpAPIEmitter->GetFieldType(kGameObjHandle_Self, nullptr, i) != -1) gpAPIEmitter->EnableField(kGameObjHandle_Self, nullptr, i, on);
            }
        }
        return 1;
    }
    case kMsg_EmitterHide:
        if (gpAPIEmitter != nullptr) gpAPIEmitter->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        return 1;
    case kMsg_EmitterShow:
        if (gpAPIEmitter != nullptr) gpAPIEmitter->SetRenderCamMask(kGameObjHandle_Self, nullptr, kEmitterRenderAll);
        return 1;
    case kEmitterMsgKillCopyA:
    case kEmitterMsgKillCopyB:
        if (!IsLevelObject()) {
            if (gpAPIEmitter != nullptr) gpAPIEmitter->KillParticles(kGameObjHandle_Self, nullptr);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        }
        return 1;
    case kMsg_Respawned:
        // Registers again the zones that were dropped after use but, unlike Respawn, leaves the
        // emitter's activity alone.
        RegisterZones(kZones_Keep);
        if (IsLevelObject() && camparams::Reader(mpBlock).U32(FXEmitterArgs::kOffRunHidden, 0) != 0 && gpAPIEmitter != nullptr) {
            gpAPIEmitter->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        }
        return 1;
    case kMsg_ZoneEntered:
    case kMsg_ZoneExited:
        OnZone(message, data);
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------

FXEmitterFadeOut::FXEmitterFadeOut(void* paramData)
    : FXEmitter(paramData), mpOwnBlock(paramData), mfFadeTime(0.0f), mfFadeElapsed(0.0f) {
    // Only the dying phase gets functions here; the rest of the cycle, the end of dying included,
    // stays with the base class timer. The fade therefore runs to its end only if the die time is
    // at least as long as the fade time.
    SetStateFn(kPhase_Dying, UpdateFn(&FXEmitterFadeOut::UpdateDying), StateFn(&FXEmitterFadeOut::EnterDying), nullptr);
}

void FXEmitterFadeOut::EnterDying(uint32_t) {
    const camparams::Reader block(mpOwnBlock);
    // Must go back to 0 at each entry, or a placed emitter dying a second time would begin with
    // its fade already used up.
    mfFadeElapsed = 0.0f;
    mfFadeTime = MathUtil::RandNbrf(fxlogic::Seconds(block, FXEmitterArgs::kOffFadeMin),
                                    fxlogic::Seconds(block, FXEmitterArgs::kOffFadeMax));
}

void FXEmitterFadeOut::UpdateDying(float dt) {
    mfFadeElapsed += dt;
    // Written as a negated comparison so that fade times of 0, below 0 and NaN all return before
    // the division.
    if (!(mfFadeTime > 0.0f) || mfFadeElapsed > mfFadeTime || gpAPIEmitter == nullptr) return;
    // Falls in a straight line: with a fade time of 2, 0.5 elapsed gives 0.75 and 1.5 gives 0.25.
    float a = 1.0f - mfFadeElapsed / mfFadeTime;
    a = a > 0.0f ? a : 0.0f;
    const uint32_t count = gpAPIEmitter->GetEmissionCount(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < count; ++i) gpAPIEmitter->SetEmissionOpacity(kGameObjHandle_Self, nullptr, i, a);
}

int32_t FXEmitterFadeOut::HandleMessage(uint32_t message, void* data) {
    // This class holds its own pointer to the block. It has to be renewed along with the base
    // class's pointer, or the fade limits would still be read through the old one.
    if (message == kEmitterMsgBlockChanged && gpAPILogic != nullptr) mpOwnBlock = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
    return FXEmitter::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------

FXEmitterPositionUpdater::FXEmitterPositionUpdater(void* paramData)
    : FXEmitter(paramData), mpOwnBlock(paramData), mhFollowed(kInvalidGameObjHandle), muiBone(0) {
    // The update belongs to the emitting phase alone, so the emitter is not moved by it during
    // delay, wait or dying. The followed object is looked up here and at a block change, not
    // during updates.
    SetStateFn(kPhase_Emitting, UpdateFn(&FXEmitterPositionUpdater::UpdateEmitting), nullptr, nullptr);
    FindFollowed();
}

void FXEmitterPositionUpdater::FindFollowed() {
    const camparams::Reader block(mpOwnBlock);
    // Cleared first, so that a name that is missing or not found leaves nothing to follow instead
    // of the previous object.
    mhFollowed = kInvalidGameObjHandle;
    muiBone = 0;
    const uint32_t crc = block.U32(FXEmitterArgs::kOffFollowed, fxlogic::kNone);
    if (crc == fxlogic::kNone || gpAPIGameObj == nullptr) return;
    mhFollowed = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crc);
    if (mhFollowed != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        muiBone = gpAPI3dObj->FindBoneIndexFromCRC(mhFollowed, nullptr, block.U32(FXEmitterArgs::kOffFollowedBone, fxlogic::kNone));
    }
}

void FXEmitterPositionUpdater::UpdateEmitting(float) {
    if (mhFollowed == kInvalidGameObjHandle || gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) return;
    BUVector3 side, up, at, pos(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(mhFollowed, nullptr, muiBone, &side, &up, &at, &pos);
    // Only the position is passed on, so the emitter keeps its own orientation while the bone
    // turns. It replaces the position that Emit set from the offset.
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

int32_t FXEmitterPositionUpdater::HandleMessage(uint32_t message, void* data) {
    if (message == kEmitterMsgBlockChanged) {
        if (gpAPILogic != nullptr) mpOwnBlock = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
        // Done before the base class handles the message, because its PostInit may start emitting
        // at once and the update then needs the new target.
        FindFollowed();
    }
    return FXEmitter::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(FXEmitter)
GL_LOGIC_FACTORY(FXEmitterFadeOut)
GL_LOGIC_FACTORY(FXEmitterPositionUpdater)
