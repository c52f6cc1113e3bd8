// Placed sound objects.
#include "GameAssets/GameLogic/Common/Objects/SoundObjects.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"
#include "GameAssets/GameLogic/Common/Objects/SoundObjectUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs placed sounds from parameter blocks: one plays a cue on zones, actions or a random repeat,
// two drive a cue variable from speed or distance, one changes a shared listener distance, and one
// attaches itself to objects named by animation events. Messages steer them, and the two variable
// drivers also run an update while in state 0. A cue handle is kept from PlayOn until the cue is
// stopped or its end is reported. Zone users register a zone, then a listener, and remove them in
// the reverse order.
float CommonFXUtil::msfDistanceListener = 1000.0f;

namespace {

constexpr uint32_t kSoundNone = soundobj::kNone;
constexpr uint32_t kSoundMsgTimerEnd = 5;
constexpr uint32_t kSoundMsgCueEnd = 12;
constexpr uint32_t kSoundMsgAnimEvent = 6;
constexpr uint8_t kSoundSpawned = 2;

// Copies the action id from byte 4 of the action record. A missing record gives 0.
uint32_t SoundActionOf(const DoActionData* data) {
    uint32_t action = 0;
    if (data != nullptr && data->pAction != nullptr) std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    return action;
}

void LogSoundLine(const char* what, ResourceHandle cue, uint32_t cueCRC) {
    (void)cue;
    platform::Log("gameaudio", "F%u sound %s %s (%s)", soundobj::Frame(), LogNames::Of(cueCRC).sz, what,
                  soundobj::NameOf(kGameObjHandle_Self).sz);
}

// Falls back to the origin for an invalid handle, so distances to a missing object are measured
// from there.
BXVector3 SoundPosOf(GameObjHandle object) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (object != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Simple3DSound::Simple3DSound(void* paramData)
    : BaseLogic(0, paramData),
      mhCue(kInvalidAudioHandle),
      mhCueRes(kInvalidResourceHandle),
      muiTimer(kNoTimer),
      mahLinks{kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle},
      muiLinks(0),
      mhZone(kInvalidGameObjHandle),
      mhWatched(kInvalidGameObjHandle),
      muiFlags(0) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x48000u);
    mhCueRes = soundobj::FindResource(soundobj::kCueType, camparams::Reader(paramData).U32(kOffCue, kSoundNone));
    // An object whose cue is not found has nothing to play and removes itself. PlayCue and Restart
    // still test the resource, as messages may reach them before the object is gone.
    if (mhCueRes == kInvalidResourceHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

Simple3DSound::~Simple3DSound() {
    soundobj::Stop(mhCue, 0);
    if (mhZone != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhZone, nullptr)) {
        ZoneManager::RemoveZoneListener(mhZone, kGameObjHandle_Self, nullptr);
        ZoneManager::RemoveZone(mhZone);
    }
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
}

void Simple3DSound::Init() {
    BaseLogic::Init();
    const uint32_t watched = camparams::Reader(GetParamData()).U32(kOffWatched, kSoundNone);
    // Without a watched object the handle stays invalid, and RegisterZone takes the controlled
    // object instead.
    if (watched != kSoundNone && gpAPIGameObj != nullptr) mhWatched = gpAPIGameObj->FindGameObjFromCRC(soundobj::kAnyType, watched);
}

// Decides what starts the sound, and the first match wins: a master object, a zone, autoplay, then
// the repeat timer. It also runs again on every kMsg_Activate, so it has to cope with a timer that
// already exists.
void Simple3DSound::PostInit() {
    BaseLogic::PostInit();
    const camparams::Reader params(GetParamData());
    // One repeat timer for the object's life: running PostInit again (activation) keeps it.
    if (params.U32(kOffRepeat, 0) != 0 && muiTimer == kNoTimer && gpAPIGameObj != nullptr) {
        const uint32_t timer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
        // A timer id of 0 means that none was created, so muiTimer keeps kNoTimer and ArmRepeat
        // does nothing.
        if (timer != 0) muiTimer = timer;
    }
    if (gpAPIGameObj == nullptr) return;
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        const uint32_t master = params.U32(kOffMaster, kSoundNone);
        if (master != kSoundNone) {
            // The master stores this handle and uses it from its own context, where the relative
            // self handle would name the master. A sound with a master does not start itself here;
            // it waits for the master's kMsg_SoundRestart.
            GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
            const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(soundobj::kAnyType, master);
            if (h != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, kMsg_SoundLink, &self);
        } else if (params.U32(kOffZone, kSoundNone) != kSoundNone) {
            // An active zoned sound leaves before the deactivation distance is set below. Its zone
            // is registered later, on kMsg_Respawned or kMsg_SectionReady, and entering it starts
            // the cue.
            return;
        } else if (params.U32(kOffAutoplay, 0) != 0) {
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SoundPlay, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
        } else if (params.U32(kOffRepeat, 0) != 0) {
            // With repeat but no autoplay, the first play comes only after one random pause.
            ArmRepeat();
        }
    }
    GODeactivableDistances distances;
    // The object may be deactivated from the distance at which its cue falls silent.
    distances.fDeactivation = gpAPIAudio != nullptr ? gpAPIAudio->GetSilentDistance(mhCueRes) : 0.0f;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

void Simple3DSound::ArmRepeat() {
    if (muiTimer == kNoTimer || gpAPIGameObj == nullptr) return;
    const camparams::Reader params(GetParamData());
    const float maxPause = params.F32(kOffRepeatMax, 0.0f), minPause = params.F32(kOffRepeatMin, 0.0f);
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    // Maps a random number of 0 to the shortest pause and 32767 to the longest. With 2 and 6
    // seconds, 0 gives 2, 32767 gives 6 and 16384 gives about 4.
    const float pause = minPause + float(r) * (1.0f / 32767.0f) * (maxPause - minPause);
    gpAPIGameObj->TimerSetInterval(muiTimer, pause);
    gpAPIGameObj->TimerReset(muiTimer);
    gpAPIGameObj->TimerStart(muiTimer);
}

// The cue's silent distance from audio listener 0; an unknown distance (0 or less, or no
// curve) or no listener is never beyond.
bool Simple3DSound::BeyondSilentDistance() const {
    if (gpAPIAudio == nullptr || gpAPIGameObj == nullptr) return false;
    const float silent = gpAPIAudio->GetSilentDistance(mhCueRes);
    // The negated comparison also catches NaN, which then counts as an unknown distance.
    if (!(silent > 0.0f) || silent >= 1.0e30f) return false;
    const GameObjHandle listener = gpAPIAudio->GetListener(0);
    if (listener == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(listener, nullptr)) return false;
    return (SoundPosOf(listener) - SoundPosOf(kGameObjHandle_Self)).Length() > silent;
}

void Simple3DSound::RegisterZone() {
    const uint32_t zone = camparams::Reader(GetParamData()).U32(kOffZone, kSoundNone);
    // Both kMsg_Respawned and kMsg_SectionReady lead here, so a recorded zone makes the second
    // call do nothing.
    if (zone == kSoundNone || mhZone != kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const GameObjHandle watched = mhWatched != kInvalidGameObjHandle ? mhWatched : PlayerData::GetObjControlled();
    mhZone = ZoneManager::RegisterZone(gpAPIGameObj->FindGameObjFromCRC(soundobj::kZoneType, zone), watched, nullptr, true);
    if (mhZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhZone, kGameObjHandle_Self, nullptr, 0.1f);
}

void Simple3DSound::SendToLinks(uint32_t message, void* data) {
    if (gpAPILogic == nullptr) return;
    // The links are called one after another before this returns, so callers may pass a pointer to
    // a local variable.
    for (uint32_t i = 0; i < muiLinks; ++i) gpAPILogic->SendMessage(mahLinks[i], nullptr, message, data);
}

void Simple3DSound::PlayCue() {
    // A held cue handle means the sound is still playing, so a repeated play request changes
    // nothing. The handle has to be cleared by a stop or a cue end before this starts the cue
    // again.
    if (mhCueRes == kInvalidResourceHandle || mhCue != kInvalidAudioHandle) return;
    mhCue = soundobj::PlayOn(kGameObjHandle_Self, mhCueRes, kInvalidResourceHandle, soundobj::kFlags3D, kGameObjHandle_Self);
    LogSoundLine("play", mhCueRes, camparams::Reader(GetParamData()).U32(kOffCue, kSoundNone));
    // Linked sounds are restarted at the same moment, which keeps them in step with this one.
    SendToLinks(kMsg_SoundRestart, nullptr);
}

void Simple3DSound::StopCue() {
    // The timer is stopped first, or a pending repeat would start the cue again after the stop.
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
    if (mhCue != kInvalidAudioHandle) LogSoundLine("stop", mhCueRes, camparams::Reader(GetParamData()).U32(kOffCue, kSoundNone));
    soundobj::Stop(mhCue, 3);
    muiFlags |= kFlagSelfStopped;
    // A linked Simple3DSound answers this with StopAll and goes inactive, while this object stays
    // active itself.
    SendToLinks(kMsg_Deactivate, nullptr);
}

// Differs from StopCue in that the object is also made inactive and the caller chooses the flags.
// Leaving a zone adds kFlagNoRepeat, which keeps the cue end that follows from arming the timer
// again; a plain deactivation does not add it.
void Simple3DSound::StopAll(uint32_t flags) {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
    soundobj::Stop(mhCue, 3);
    muiFlags |= flags;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    SendToLinks(kMsg_Deactivate, nullptr);
}

void Simple3DSound::Restart() {
    // This has to be read before Stop, which clears the handle.
    const bool playing = mhCue != kInvalidAudioHandle;
    soundobj::Stop(mhCue, 0);
    // Only a cue that was still playing sends a cue end that is ours to ignore.
    if (playing) muiFlags |= kFlagSelfStopped;
    if (mhCueRes == kInvalidResourceHandle) return;
    mhCue = soundobj::PlayOn(kGameObjHandle_Self, mhCueRes, kInvalidResourceHandle, soundobj::kFlags3D, kGameObjHandle_Self);
    LogSoundLine("restart", mhCueRes, camparams::Reader(GetParamData()).U32(kOffCue, kSoundNone));
    SendToLinks(kMsg_SoundRestart, nullptr);
}

int32_t Simple3DSound::HandleMessage(uint32_t message, void* data) {
    const camparams::Reader params(GetParamData());
    switch (message) {
    case kMsg_SoundPlay:
        PlayCue();
        return 1;
    case kMsg_SoundRestart:
        Restart();
        return 1;
    case kSoundMsgTimerEnd: {
        // Starts at 1 so that a timer message without data is ignored, as only user value 0 leads
        // to a repeat.
        uint32_t user = 1;
        if (data != nullptr) std::memcpy(&user, static_cast<const uint8_t*>(data) + 4, 4);
        if (user != 0) return 2;
        // Out of earshot a repeat would start a cue nobody hears: the timer runs on and the
        // next repeat asks again.
        if (BeyondSilentDistance()) {
            // The flag limits the log to one line for each silent stretch; the next repeat within
            // earshot clears it.
            if ((muiFlags & kFlagSilent) == 0) LogSoundLine("silent", mhCueRes, params.U32(kOffCue, kSoundNone));
            muiFlags |= kFlagSilent;
            return 1;
        }
        muiFlags &= ~kFlagSilent;
        Restart();
        return 2;
    }
    case kSoundMsgCueEnd:
        // After Restart the end of the old cue arrives while mhCue already holds the new one. Say
        // cue A is cut and cue B started: A's end only clears the flag and B stays recorded, then
        // B's own end clears the handle. Without the flag, A's end would lose B, and B could no
        // longer be stopped or paused.
        if ((muiFlags & kFlagSelfStopped) != 0) {
            muiFlags &= ~kFlagSelfStopped;
        } else {
            mhCue = kInvalidAudioHandle;
        }
        // The pause is counted from the end of the cue and drawn anew each time. kFlagNoRepeat,
        // set by a stop action or by stopping on zone exit, holds this back until a play action
        // clears it.
        if (params.U32(kOffRepeat, 0) != 0 && (muiFlags & kFlagNoRepeat) == 0) ArmRepeat();
        return 0;
    case kMsg_ZoneEntered:
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SoundPlay, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
        return 1;
    case kMsg_ZoneExited:
        // Unless the zone is to be kept, the first exit ends the watch, so the zone triggers the
        // sound once.
        if (params.U32(kOffKeepZone, 0) == 0 && mhZone != kInvalidGameObjHandle) {
            // The zone stays recorded, so it is never registered again.
            ZoneManager::RemoveZoneListener(mhZone, kGameObjHandle_Self, nullptr);
            ZoneManager::RemoveZone(mhZone);
        }
        if (params.U32(kOffStopOnExit, 0) != 0) StopAll(kFlagSelfStopped | kFlagNoRepeat);
        return 1;
    case kMsg_Activate:
        // Activation has to come first, because PostInit starts the sound only for an active
        // object.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        PostInit();
        return 1;
    case kMsg_Deactivate:
        StopAll(kFlagSelfStopped);
        return 1;
    case kMsg_Pause: {
        // Missing data counts as resume. The links get this local byte and not the incoming
        // pointer, so they receive a valid value in that case too.
        uint8_t pause = 0;
        if (data != nullptr) std::memcpy(&pause, data, 1);
        if (mhCue != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->PauseHandle(mhCue, pause != 0, 0.1f);
        SendToLinks(kMsg_Pause, &pause);
        return 1;
    }
    case kMsg_SoundLink:
        // Links beyond kMaxLinks are dropped, which keeps the index within mahLinks.
        if (data != nullptr && muiLinks < kMaxLinks) std::memcpy(&mahLinks[muiLinks++], data, sizeof(GameObjHandle));
        return 1;
    case kMsg_Respawned:
        // A zoned sound uses its first respawn to register the zone. Once that is done, later
        // respawns reach the other branch and may play the cue directly.
        if (params.U32(kOffZone, kSoundNone) != kSoundNone && mhZone == kInvalidGameObjHandle) {
            RegisterZone();
        } else if (params.U32(kOffPlayOnRespawn, 0) != 0) {
            PlayCue();
        }
        break;
    case kMsg_SectionReady:
        // Before the spawn is complete nothing is registered here; the kMsg_Respawned case does it
        // then.
        if (GameManager::smuiSpawnStatus == kSoundSpawned) RegisterZone();
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t Simple3DSound::HandleAction(DoActionData* data) {
    switch (SoundActionOf(data)) {
    case kAction_SoundStop:
        // Set before the stop, so that the cue end which follows does not arm the repeat timer.
        muiFlags |= kFlagNoRepeat;
        StopCue();
        return 1;
    case kAction_SoundPlay:
        // The object is activated directly and not through kMsg_Activate, so PostInit does not run
        // and only the PlayCue below starts the sound.
        if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        }
        muiFlags &= ~kFlagNoRepeat;
        PlayCue();
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

// ---------------------------------------------------------------------------------------------

SimpleRPCSpeed::SimpleRPCSpeed(void* paramData)
    : BaseLogic(1, paramData),
      mhCue(kInvalidAudioHandle),
      mhCueRes(kInvalidResourceHandle),
      mhCurve(kInvalidResourceHandle),
      mhTracked(kInvalidGameObjHandle),
      mfRatio(0.0f) {}

SimpleRPCSpeed::~SimpleRPCSpeed() { soundobj::Stop(mhCue, 3); }

void SimpleRPCSpeed::Init() {
    BaseLogic::Init();
    // The state functions have to be in place before PostInit selects state 0.
    SetStateFn(0, UpdateFn(&SimpleRPCSpeed::UpdateActive), StateFn(&SimpleRPCSpeed::EnterActive), StateFn(&SimpleRPCSpeed::ExitActive));
    mhCue = kInvalidAudioHandle;
}

void SimpleRPCSpeed::PostInit() {
    BaseLogic::PostInit();
    const camparams::Reader params(GetParamData());
    mhCueRes = soundobj::FindResource(soundobj::kCueType, params.U32(kOffCue, kSoundNone));
    mhCurve = soundobj::FindResource(soundobj::kCurveType, params.U32(kOffCurve, kSoundNone));
    const uint32_t tracked = params.U32(kOffTracked, kSoundNone);
    if (gpAPIGameObj == nullptr) return;
    if (tracked != kSoundNone) mhTracked = gpAPIGameObj->FindGameObjFromCRC(soundobj::kAnyType, tracked);
    // An inactive object is parked in 0xFFFF, where the cue does not play, until kMsg_Activate
    // selects state 0.
    SetNextState(gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) ? 0u : 0xFFFFu);
}

BXVector3 SimpleRPCSpeed::TrackedPos() const { return SoundPosOf(mhTracked); }

// Clears the position, then makes the object a child of the tracked object, or of one of its bones
// when the parameters name one. Only after that does the cue start, attached to this object so
// that it follows along.
void SimpleRPCSpeed::EnterActive(uint32_t) {
    const camparams::Reader params(GetParamData());
    if (gpAPIGameObj != nullptr) {
        const BUVector3 origin(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &origin);
        if (mhTracked != kInvalidGameObjHandle) {
            const uint32_t bone = params.U32(kOffBone, kSoundNone);
            if (bone != kSoundNone && gpAPI3dObj != nullptr) {
                gpAPI3dObj->AddChild(mhTracked, nullptr, kGameObjHandle_Self, nullptr, gpAPI3dObj->FindBoneIndexFromCRC(mhTracked, nullptr, bone));
            } else {
                gpAPIGameObj->AddChild(mhTracked, nullptr, kGameObjHandle_Self, nullptr);
            }
        }
    }
    mhCue = soundobj::PlayOn(kGameObjHandle_Self, mhCueRes, kInvalidResourceHandle, soundobj::kFlagsAttached, soundobj::AudioManagerOrSelf());
    // Taking the current position as the last one keeps the first update from measuring a jump
    // from a stale point as a huge speed.
    mvLastPos = TrackedPos();
    mfRatio = 0.0f;
}

// Turns the tracked object's speed into a ratio from 0 to 1 that moves towards its target by at
// most the rate per second. With full scale 10, rate 0.5 and a step of 0.1 s, a move of 0.5 is
// speed 5 and target 0.5; a ratio of 0 rises to 0.05, and the cue variable becomes 5.
void SimpleRPCSpeed::UpdateActive(float dt) {
    const camparams::Reader params(GetParamData());
    const BXVector3 pos = TrackedPos();
    // A paused frame (no step) keeps the ratio as it was.
    if (dt > 0.0f) {
        const float speed = (pos - mvLastPos).Length() / dt;
        const float fullScale = params.F32(kOffFullScale, 0.0f);
        const float rate = params.F32(kOffRate, 0.0f);
        // At full scale or above the ratio jumps to 1 without a ramp. A full scale of 0 ends here
        // as well, so the division below never sees it.
        if (speed >= fullScale) {
            mfRatio = 1.0f;
        } else {
            const float target = speed / fullScale;
            // The limits stop the ratio at the target, so it does not swing around it when one
            // step is larger than the gap.
            if (mfRatio < target) mfRatio = std::fmin(mfRatio + rate * dt, target);
            else if (mfRatio > target) mfRatio = std::fmax(mfRatio - rate * dt, target);
        }
    }
    // Updated on paused frames too, so a move made during the pause does not count as speed
    // afterwards.
    mvLastPos = pos;
    if (mhCue != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->SetVariableAtHandle(mhCue, params.U32(kOffVariable, 0), mfRatio * 100.0f);
    // With the tracked object gone there is no speed left to follow, so this object removes itself
    // too.
    if (mhTracked != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(mhTracked, nullptr)) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
}

void SimpleRPCSpeed::ExitActive(uint32_t) { soundobj::Stop(mhCue, 3); }

int32_t SimpleRPCSpeed::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Deactivate) {
        soundobj::Stop(mhCue, 3);
        // Deactivation is final for this object, whereas SimpleRPCDistance only leaves its state.
        // The activation branch therefore serves objects that PostInit parked as inactive.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    } else if (message == kMsg_Activate) {
        SetNextState(0);
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------

SimpleRPCDistance::SimpleRPCDistance(void* paramData) : BaseLogic(1, paramData), mfTimer(0.0f), mfFullScale2(0.0f), mhCue(kInvalidAudioHandle) {}

SimpleRPCDistance::~SimpleRPCDistance() { soundobj::Stop(mhCue, 0); }

void SimpleRPCDistance::Init() {
    BaseLogic::Init();
    SetStateFn(0, UpdateFn(&SimpleRPCDistance::UpdateActive), StateFn(&SimpleRPCDistance::EnterActive),
               StateFn(&SimpleRPCDistance::ExitActive));
    // Starts active at once, without asking whether the object is active as SimpleRPCSpeed does.
    SetNextState(0);
}

void SimpleRPCDistance::EnterActive(uint32_t) {
    const camparams::Reader params(GetParamData());
    const ResourceHandle cue = soundobj::FindResource(soundobj::kCueType, params.U32(kOffCue, kSoundNone));
    const ResourceHandle curve = soundobj::FindResource(soundobj::kCurveType, params.U32(kOffCurve, kSoundNone));
    (void)curve;
    mhCue = soundobj::PlayOn(kGameObjHandle_Self, cue, kInvalidResourceHandle, soundobj::kFlagsAttached, soundobj::AudioManagerOrSelf());
    const float full = params.F32(kOffFullScale, 0.0f);
    // Kept squared so that UpdateActive can compare squared lengths and needs no square root.
    mfFullScale2 = full * full;
}

void SimpleRPCDistance::UpdateActive(float dt) {
    mfTimer += dt;
    // The variable is refreshed at most twice a second. The timer restarts from 0 and drops any
    // excess, so the steps can be slightly longer than half a second.
    if (mfTimer < 0.5f) return;
    mfTimer = 0.0f;
    const float d2 = (SoundPosOf(kGameObjHandle_Self) - SoundPosOf(PlayerData::GetObjControlled())).SquaredLength();
    // The value grows with the square of the distance: at 10 of a full scale of 20 it is 100 / 400
    // = 0.25, sent as 25. A full scale of 0 always gives 1 and is never divided by.
    const float value = d2 < mfFullScale2 ? d2 / mfFullScale2 : 1.0f;
    if (mhCue != kInvalidAudioHandle && gpAPIAudio != nullptr) {
        gpAPIAudio->SetVariableAtHandle(mhCue, camparams::Reader(GetParamData()).U32(kOffVariable, 0), value * 100.0f);
    }
}

void SimpleRPCDistance::ExitActive(uint32_t) { soundobj::Stop(mhCue, 3); }

int32_t SimpleRPCDistance::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Deactivate) {
        // Leaving state 0 runs ExitActive, which stops the cue; a later activation enters the
        // state again and plays it anew.
        SetNextState(0xFFFF);
        return 1;
    }
    if (message == kMsg_Activate) {
        SetNextState(0);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------

FXListenerDistance::FXListenerDistance(void* paramData)
    : BaseLogic(0, paramData), mfDistance(0.0f), muiZoneCRC(kSoundNone), mhZone(kInvalidGameObjHandle), mfSaved(1000.0f) {
    const camparams::Reader params(paramData);
    mfDistance = params.F32(kOffDistance, 0.0f);
    muiZoneCRC = params.U32(kOffZone, kSoundNone);
}

FXListenerDistance::~FXListenerDistance() { Unregister(); }

// The object makes itself inactive here; after PostInit its work is done by the zone and universe
// messages.
void FXListenerDistance::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void FXListenerDistance::Register() {
    if (gpAPIGameObj == nullptr || gpAPIAudio == nullptr) return;
    // The zone watches audio listener 0 and not the controlled object, since the distance set here
    // concerns what is heard.
    mhZone = ZoneManager::RegisterZone(gpAPIGameObj->FindGameObjFromCRC(soundobj::kZoneType, muiZoneCRC), gpAPIAudio->GetListener(0), nullptr, true);
    if (mhZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhZone, kGameObjHandle_Self, nullptr, 0.25f);
}

void FXListenerDistance::Unregister() {
    if (mhZone == kInvalidGameObjHandle) return;
    ZoneManager::RemoveZoneListener(mhZone, kGameObjHandle_Self, nullptr);
    ZoneManager::RemoveZone(mhZone);
    // Clearing the handle makes a second call do nothing, so the destructor may run after any
    // earlier removal.
    mhZone = kInvalidGameObjHandle;
}

void FXListenerDistance::PostInit() {
    BaseLogic::PostInit();
    // Must be read before the value is overwritten below. It is whatever holds at this moment: if
    // an object without a zone has already set 500, a zoned one saves 500 and returns to that on
    // exit, not to 1000.
    mfSaved = CommonFXUtil::msfDistanceListener;
    // Without a zone the distance applies from now on, and no message changes it back.
    if (muiZoneCRC == kSoundNone) {
        CommonFXUtil::msfDistanceListener = mfDistance;
        return;
    }
    Register();
}

int32_t FXListenerDistance::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_ZoneEntered:
        CommonFXUtil::msfDistanceListener = mfDistance;
        break;
    case kMsg_ZoneExited:
        CommonFXUtil::msfDistanceListener = mfSaved;
        break;
    case kMsg_UniverseChanged:
        // The listener may be a different object after the change, so the zone is registered again
        // with the current one and its entry state is reset. Objects without a registered zone are
        // left alone.
        if (mhZone != kInvalidGameObjHandle) {
            Unregister();
            Register();
            if (mhZone != kInvalidGameObjHandle) ZoneManager::ResetZoneEntry(mhZone);
        }
        break;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------

SoundPlacementObj::SoundPlacementObj(void* paramData) : BaseObject(0, paramData, false, 1) {}

void SoundPlacementObj::Init() {
    BaseObject::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x4000u);
}

// Returns true once the event id matches, even if nothing could be posted, so the caller stops
// handling it. No object named means detach. The change of parent is posted and takes place in
// HandleMessage, not in the middle of the animation event.
bool SoundPlacementObj::HandleAnimEvent(uint32_t eventId, uint32_t objectCRC, uint32_t boneCRC) {
    if (eventId != kEventAttach) return false;
    if (gpAPILogic == nullptr) return true;
    if (objectCRC == kSoundNone) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SoundPlacementDetach, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
        return true;
    }
    // The origin bone is the default and means the object itself; a bone index replaces it only
    // when a bone is named.
    AttachData attach{kInvalidGameObjHandle, kOriginBone};
    if (gpAPIGameObj != nullptr) attach.hObject = gpAPIGameObj->FindGameObjFromCRC(soundobj::kAnyType, objectCRC);
    if (boneCRC != kSoundNone && gpAPI3dObj != nullptr) attach.uiBone = gpAPI3dObj->FindBoneIndexFromCRC(attach.hObject, nullptr, boneCRC);
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SoundPlacementAttach, &attach, sizeof attach, EngineStates_e(0xFFFFFFFFu));
    return true;
}

void SoundPlacementObj::DetachSoundPlacementObject(bool resetHierarchy) {
    if (gpAPIGameObj == nullptr) return;
    // The parent has to be left first, so that the position and axes set next are no longer
    // relative to it.
    gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    if (resetHierarchy && gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
}

int32_t SoundPlacementObj::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_SoundPlacementDetach:
        DetachSoundPlacementObject(false);
        break;
    case kSoundMsgAnimEvent: {
        // The engine's event record carries the event's first data word: the object named.
        if (data == nullptr) break;
        AnimEvent_MsgData event;
        std::memcpy(&event, data, sizeof event);
        // An engine event names no bone, so this route attaches to the object's origin. Events
        // with another id go on to BaseObject.
        if (HandleAnimEvent(event.uiEventId, event.uiData, kSoundNone)) return 1;
        break;
    }
    case kMsg_SoundPlacementAttach: {
        if (data == nullptr || gpAPIGameObj == nullptr) break;
        AttachData attach;
        std::memcpy(&attach, data, sizeof attach);
        // When the named object was not found, the request is dropped and the current parent
        // stays.
        if (attach.hObject == kInvalidGameObjHandle) break;
        if (attach.uiBone == kOriginBone) {
            gpAPIGameObj->AddChild(attach.hObject, nullptr, kGameObjHandle_Self, nullptr);
        } else if (gpAPI3dObj != nullptr) {
            gpAPI3dObj->AddChild(attach.hObject, nullptr, kGameObjHandle_Self, nullptr, attach.uiBone);
        }
        break;
    }
    case kMsg_RespawnReset:
        // Only the respawn reset also resets the hierarchy; a detach asked for by an animation
        // leaves it as it is.
        DetachSoundPlacementObject(true);
        break;
    default:
        break;
    }
    return BaseObject::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Simple3DSound)
GL_LOGIC_FACTORY(SimpleRPCSpeed)
GL_LOGIC_FACTORY(SimpleRPCDistance)
GL_LOGIC_FACTORY(FXListenerDistance)
GL_LOGIC_FACTORY(SoundPlacementObj)
