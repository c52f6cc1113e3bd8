// The audio manager: sound cues, their queued calls and the audio pass of each frame.
#pragma once

#include "Engine/Audio/3ds/ADAudioMgrImp.h"

// Public audio manager. Constructed, initialised, updated and destroyed by the engine manager
// on the main thread.
class ADAudioMgr : public ADAudioMgrImp {
public:
    ADAudioMgr();
    ~ADAudioMgr() override;

    // Starts the platform layer and the sound-track manager; false on failure (start-up then
    // ends).
    bool Init();
    // Audio pass of every frame, with the measured frame time times the time scale.
    void Update(float dt);
    // Waits for the stream parsing thread, then deletes every cue of the table.
    void Terminate();
    // The cue step: updates every cue, recomputes the 3D mix of at most 25 of them (the
    // smallest keys first), then deletes the finished cues that no sound track owns.
    void UpdateCues(float dt);
    // Places every live cue that follows an object at its owner (or the owner's bone), with the
    // owner body's velocity for Doppler: the first step of UpdateCues. Main thread.
    void PlaceOwnedCues();

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);

    // A cue whose voices could not pause yet asks again next frame.
    void QueuePauseRetry(AudioHandle handle, uint32_t reasons) { mPauseRetries.push_back({handle, reasons}); }

private:
    // The sound-track manager's and the voice manager's frame steps.
    void UpdateSoundTracks(float);
    void UpdateVoices(float dt);

    struct PauseRetry {
        AudioHandle hCue;
        uint32_t uiReasons;
    };
    std::vector<PauseRetry> mPauseRetries;
};

// Static storage of the audio manager and its published pointer.
extern unsigned char guiAudioMgrBuf[];
extern ADAudioMgr* gpAudioMgrPtr;
