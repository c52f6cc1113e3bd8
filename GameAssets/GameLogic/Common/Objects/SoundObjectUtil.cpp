// Helpers shared by the placed sound objects.
#include "GameAssets/GameLogic/Common/Objects/SoundObjectUtil.h"

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace soundobj {

// Gives the placed sound objects one way to find, play and stop cues. Each helper checks its
// engine interface first and returns an invalid handle, 0 or a fallback without it, so callers
// need no checks of their own.
ResourceHandle FindResource(uint32_t type, uint32_t crc) {
    if (crc == kNone || gpAPIResource == nullptr) return kInvalidResourceHandle;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

AudioHandle PlayOn(GameObjHandle object, ResourceHandle cue, ResourceHandle curve, uint32_t flags, GameObjHandle notify) {
    if (cue == kInvalidResourceHandle || cue == 0 || gpAPIAudio == nullptr) return kInvalidAudioHandle;
    // The record names objects by their own handles, so its cue outlives the caller's context.
    auto resolve = [](GameObjHandle h) {
        return h == kGameObjHandle_Self && gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(h, nullptr) : h;
    };
    PlayCueExParams p;
    p.hObject = resolve(object);
    p.hCue = cue;
    p.uiBone = 0;
    p.fFurther = 1.0f;
    p.uiFlags = flags;
    p.fVolume = 1.0f;
    p.fPitch = 0.0f;
    p.hNotify = resolve(notify);
    p.hCurve = curve;
    return gpAPIAudio->PlayCueEx(p);
}

GameObjHandle AudioManagerOrSelf() {
    // The relative self handle is enough here, because PlayOn turns it into the object's own
    // handle before the record is filled.
    return FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : kGameObjHandle_Self;
}

// The handle is cleared in the caller's variable even when there is no audio interface, so a
// second call does nothing and a later play is not blocked by an old handle.
void Stop(AudioHandle& cue, uint32_t mode) {
    if (cue != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(cue, mode);
    cue = kInvalidAudioHandle;
}

uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

LogNames::Text NameOf(GameObjHandle object) {
    return LogNames::Of(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(object, nullptr) : kNone);
}

}  // namespace soundobj
