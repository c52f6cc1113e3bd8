// A playing sound cue as the audio manager, the cue and category resources and the subtitle code
// see it: its handle and resource, its state, the factors that rank it when an instance limit
// must choose, its links in the instance lists and its 3D-update key. The cue's own behaviour
// (tracks, voices, 3D mix) is not here yet: Update only asks for a 3D recomputation when told to.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZResource.h"

// Identifier of a playing or prepared sound cue; -1 none.
using AudioHandle = uint32_t;
constexpr AudioHandle kInvalidAudioHandle = 0xFFFFFFFFu;

// Cue states (bits, so that sets of states can be tested at once).
enum ADCueState_e : uint32_t {
    kCueState_Idle = 1,
    kCueState_WaitingInstance = 2,
    kCueState_FadingIn = 4,
    kCueState_FadingOut = 8,
    kCueState_Preparing = 16,
    kCueState_Prepared = 32,
    kCueState_Playing = 64,
    kCueState_Paused = 128,
    kCueState_EndingChains = 256,
    kCueState_Finished = 512,
    kCueState_VirtualByCueLimit = 1024,
    kCueState_VirtualByCategoryLimit = 2048,
    kCueState_Stopping = 4096
};

class RZAudioSound;

// Main thread.
class ADCue {
public:
    // Cue flag: the cue belongs to a sound track (its owner deletes it).
    static constexpr uint32_t kFlag_SoundTrack = 0x200;

    ADCue() = default;
    explicit ADCue(AudioHandle handle) : mhHandle(handle) {}

    AudioHandle GetHandle() const { return mhHandle; }
    ResourceHandle GetResourceHandle() const { return mhResource; }
    // Loops the cue plays in all for a track argument.
    uint32_t GetTotalLoops(uint32_t track) const { return track < 4 ? mauiLoops[track] : 0; }

    void Set(AudioHandle handle, ResourceHandle resource) {
        mhHandle = handle;
        mhResource = resource;
    }
    void SetTotalLoops(uint32_t track, uint32_t loops) {
        if (track < 4) mauiLoops[track] = loops;
    }

    // The frame step: a cue that wants its 3D mix recomputed adds itself to the manager's list.
    void Update(float dt);
    // Recomputes the 3D mix (counted; the mix itself comes with the 3D placement).
    void Update3DVolume() { ++muiUpdate3DCount; }

    ADCueState_e GetState() const { return meState; }
    void SetState(ADCueState_e s) { meState = s; }
    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t f) { muiFlags = f; }
    // Urgency of a 3D recomputation; smaller is more urgent.
    float Get3DUpdateKey() const { return mf3DKey; }
    void Set3DUpdateKey(float k) { mf3DKey = k; }
    void SetWants3DUpdate(bool w) { mbWants3D = w; }
    uint32_t GetUpdate3DCount() const { return muiUpdate3DCount; }
    // Effective volume for limit choices: API x RPC x 3D x fade (fade 1 while fading in).
    float GetEffectiveVolume() const {
        return mfAPIVolume * mfRPCVolume * mf3DVolume * (meState == kCueState_FadingIn ? 1.0f : mfFadeVolume);
    }
    float GetStartTime() const { return mfStartTime; }
    // Sound priority of the cue's sound (a smaller value ranks lower); 255 without a sound.
    uint32_t GetSoundPriority() const { return muiSoundPriority; }

    float mfAPIVolume = 1.0f;
    float mfRPCVolume = 1.0f;
    float mf3DVolume = 1.0f;
    float mfFadeVolume = 1.0f;
    float mfStartTime = 0.0f;
    uint32_t muiSoundPriority = 255;

    ADCue* mpNextInTable = nullptr;  // chain of the manager's cue table
    // Instance lists of the cue resource and of the category (newest to oldest).
    ADCue* mpCueNewer = nullptr;
    ADCue* mpCueOlder = nullptr;
    ADCue* mpCatNewer = nullptr;
    ADCue* mpCatOlder = nullptr;

private:
    AudioHandle mhHandle = kInvalidAudioHandle;
    ResourceHandle mhResource = kInvalidResourceHandle;
    uint32_t mauiLoops[4] = {};
    ADCueState_e meState = kCueState_Idle;
    uint32_t muiFlags = 0;
    float mf3DKey = 0.0f;
    bool mbWants3D = false;
    uint32_t muiUpdate3DCount = 0;
};
