// PreparedCue: one held sound, prepared, started and stopped by trigger actions.
#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps at most one sound handle in mhSound and moves it between held, playing and none. Init
// looks up the cue and the emitter, which Prepare and Play then use. Prepare fills mhSound without
// starting the sound, Play starts it or creates it first when nothing was prepared, and Stop
// clears it. The engine's end message and kMsg_Reset also lead to Stop, so the next Prepare or
// Play begins with a new sound.
GL_LOGIC_FACTORY(PreparedCue)

namespace {

constexpr uint32_t kPcNone = 0xFFFFFFFFu;
constexpr uint32_t kPcCueType = 12;
constexpr uint32_t kPcStopMode = 3;
constexpr uint32_t kPcSoundMode = 2;
constexpr uint32_t kPcNoBone = 255;

// The own object's handle (the sound outlives the call's context).
GameObjHandle PcSelf() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

}  // namespace

PreparedCue::PreparedCue(void* paramData)
    : BaseLogic(0, paramData), mhEmitter(kInvalidGameObjHandle), mhCue(kInvalidResourceHandle), mhSound(kInvalidAudioHandle) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

PreparedCue::~PreparedCue() {
    // No line here: the object is going and its name with it.
    if (mhSound != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhSound, kPcStopMode);
}

void PreparedCue::Init() {
    BaseLogic::Init();
    const camparams::Reader block(GetParamData(), "PreparedCue");
    const uint32_t cue = block.U32(kOffCue, kPcNone);
    if (cue != kPcNone && gpAPIResource != nullptr) mhCue = gpAPIResource->FindResourceFromCRC(kPcCueType, cue);
    const uint32_t emitter = block.U32(kOffEmitter, kPcNone);
    // With no emitter in the block the sound comes from this object itself.
    mhEmitter = emitter == kPcNone || gpAPIGameObj == nullptr ? PcSelf() : gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, emitter);
}

void PreparedCue::Prepare() {
    // A sound that is already held or playing is kept, so a second prepare does not load another
    // and lose the first handle.
    if (mhSound != kInvalidAudioHandle || gpAPIAudio == nullptr) return;
    mhSound = gpAPIAudio->PrepareCue(mhEmitter, nullptr, mhCue, kPcSoundMode, false, kPcNoBone, PcSelf(), nullptr);
}

void PreparedCue::Play() {
    if (gpAPIAudio == nullptr) return;
    if (mhSound == kInvalidAudioHandle) {
        PlayCueExParams p;
        p.hObject = mhEmitter;
        p.hCue = mhCue;
        p.uiBone = kPcNoBone;
        p.fVolume = 1.0f;
        p.fPitch = 0.0f;
        p.hNotify = PcSelf();
        mhSound = gpAPIAudio->PlayCueEx(p);
    }
    if (mhSound == kInvalidAudioHandle) return;
    // Both paths end here: a sound made just above and one prepared earlier are started by the
    // same call, and a play while one is already running reuses its handle.
    gpAPIAudio->PlayPreparedHandle(mhSound);
    VK_LOG("props", "F%u %s cue play", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
}

void PreparedCue::Stop() {
    if (mhSound == kInvalidAudioHandle) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhSound, kPcStopMode);
    mhSound = kInvalidAudioHandle;
    VK_LOG("props", "F%u %s cue stop", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
}

int32_t PreparedCue::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_CuePlay: Play(); return 1;
        case kAction_CuePrepare: Prepare(); return 1;
        case kAction_CueStop: Stop(); return 1;
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t PreparedCue::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_SoundEnded && data != nullptr) {
        // Another sound's end is ignored: after a stop and a new play, a late message about the
        // old sound must not clear the new handle.
        uint32_t sound = kPcNone;
        std::memcpy(&sound, static_cast<const uint8_t*>(data) + 4, sizeof sound);
        if (sound == mhSound) Stop();
    } else if (message == kMsg_Reset) {
        Stop();
    }
    return BaseLogic::HandleMessage(message, data);
}
