// The demo sound logic: game code that reaches the audio manager through gpAPIAudio only.
#include "GameAssets/Showcase/DemoSoundLogic.h"

#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Starts the level's music and ambiance and keeps four positioned lantern cues going from a single
// update state. Update does nothing until the audio, engine and object tables exist, then waits
// for the music and ambiance cues before it starts anything. Lanterns go through prepare, poll and
// play steps spread over updates, sharing the handle array, the playing flags and one retry frame.
// HandleMessage closes the loop: an end message for unloaded samples clears that lantern's handle
// and schedules another prepare.
GL_LOGIC_FACTORY(DemoSoundLogic)

namespace {
// A missing resource table gives the same invalid handle as an unknown name, so callers need one
// test for both.
ResourceHandle Cue(const char* name) {
    return gpAPIResource ? gpAPIResource->FindResourceFromCRC(kRes_AudioCue, BUCRCGenerate(name)) : kInvalidResourceHandle;
}
uint32_t Frame() { return gpAPIEngine ? gpAPIEngine->GetFrameCount() : 0u; }
}  // namespace

DemoSoundLogic::DemoSoundLogic(void* paramData) : BaseObject(1, paramData, false) {
    SetStateFn(0, UpdateFn(&DemoSoundLogic::Update), nullptr, nullptr);
    SetNextState(0);
}

int32_t DemoSoundLogic::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_CueEnd && message != kMsg_CueStart) return 0;
    if (message == kMsg_CueStart) {
        VK_LOG("audio", "DemoSoundLogic: message 124 at frame %u", Frame());
        return 1;
    }
    CueEnd_MsgData end{};
    // The message is copied into a zeroed local, so a null data pointer logs zeros instead of
    // being read.
    if (data) std::memcpy(&end, data, sizeof end);
    VK_LOG("audio", "DemoSoundLogic: message 12 at frame %u, cue %u reason %u", Frame(), end.hAudio, unsigned(end.uiReason));
    // A lantern whose samples were not loaded yet plays again a little later.
    for (uint32_t i = 0; i < kLanterns; ++i) {
        // Clearing the handle is what lets Update prepare this lantern again, since it skips
        // lanterns that still have one. A failure at frame 300 sets the retry to frame 310; a
        // later failure moves the shared retry frame on. Cues that end for another reason keep
        // their handle and are not restarted.
        if (mauiLanternCues[i] == end.hAudio && end.uiReason == kCueEnd_SamplesNotLoaded) {
            mauiLanternCues[i] = 0;
            muiLanternRetryFrame = Frame() + kLanternRetryFrames;
        }
    }
    return 1;
}

void DemoSoundLogic::Update(float) {
    if (!gpAPIAudio || !gpAPIEngine || !gpAPIGameObj) return;
    if (!mbStarted) {
        const ResourceHandle musicA = Cue("DemoMusicA"), ambiance = Cue("DemoAmbiance");
        // Both cues must be there before mbStarted is set, so music never starts without the
        // ambiance; until then the whole update is retried.
        if (musicA == kInvalidResourceHandle || ambiance == kInvalidResourceHandle) return;  // the sound package loads
        mbStarted = true;
        const GameObjHandle camera = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, BUCRCGenerate("DemoCamera"));
        // A missing camera does not hold up the music, but the listener is not looked for again,
        // because mbStarted is already set.
        if (camera != kInvalidGameObjHandle) gpAPIAudio->SetListener(0, camera, nullptr);
        gpAPIAudio->PlayMusic(musicA, 0, 0.0f, 1.0f, kGameObjHandle_Self, nullptr);
        gpAPIAudio->PlayAmbiance(ambiance, 0.0f, 1.0f, kGameObjHandle_Self, nullptr);
        VK_LOG("audio", "DemoSoundLogic: frame %u: camera listener %s, music DemoMusicA, ambiance DemoAmbiance", Frame(),
               camera != kInvalidGameObjHandle ? "set" : "missing");
        // Makes the lantern block below due in this same update.
        muiLanternRetryFrame = Frame();
    }
    // The lanterns' samples load on demand: each cue is prepared, and played once prepared.
    if (muiLanternRetryFrame && Frame() >= muiLanternRetryFrame) {
        muiLanternRetryFrame = 0;
        const ResourceHandle lantern = Cue("DemoLantern");
        for (uint32_t i = 0; i < kLanterns && lantern != kInvalidResourceHandle; ++i) {
            if (mauiLanternCues[i]) continue;
            char name[16];
            std::snprintf(name, sizeof name, "Lantern%u", i + 1);
            const GameObjHandle o = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, BUCRCGenerate(name));
            if (o == kInvalidGameObjHandle) continue;
            mauiLanternCues[i] = gpAPIAudio->PrepareCue(o, nullptr, lantern, kPlayCue_3D, false, 0, kGameObjHandle_Self, nullptr);
            // Reset with the new handle, or the polling loop below would take a retried lantern as
            // already playing.
            mabLanternPlaying[i] = false;
            VK_LOG("audio", "DemoSoundLogic: frame %u: DemoLantern prepared on %s, cue %u", Frame(), name, mauiLanternCues[i]);
        }
    }
    for (uint32_t i = 0; i < kLanterns; ++i) {
        // Polled on each update until the state reads 2; the playing flag then keeps the cue from
        // being started twice.
        if (!mauiLanternCues[i] || mabLanternPlaying[i] || gpAPIAudio->GetHandleState(mauiLanternCues[i]) != 2) continue;
        gpAPIAudio->PlayPreparedHandle(mauiLanternCues[i]);
        mabLanternPlaying[i] = true;
        VK_LOG("audio", "DemoSoundLogic: frame %u: DemoLantern cue %u plays", Frame(), mauiLanternCues[i]);
    }
    // Reached only after the start above, so if the sound package arrives later than frame 200,
    // DemoMusicA starts and this runs in the same update.
    if (!mbCrossFaded && Frame() >= kCrossFadeFrame) {
        mbCrossFaded = true;
        const ResourceHandle musicB = Cue("DemoMusicB");
        if (musicB != kInvalidResourceHandle) gpAPIAudio->PlayMusic(musicB, 0, 2.0f, 2.0f, kGameObjHandle_Self, nullptr);
        VK_LOG("audio", "DemoSoundLogic: frame %u: music cross-fades to DemoMusicB", Frame());
    }
}
