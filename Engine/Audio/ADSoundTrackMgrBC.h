// The sound-track manager: streamed music tracks.
#pragma once

// Constructed after audio by the engine manager and never destroyed by it. Main thread.
class ADSoundTrackMgrBC {
public:
    ADSoundTrackMgrBC();
    ADSoundTrackMgrBC(const ADSoundTrackMgrBC&) = delete;
    ADSoundTrackMgrBC& operator=(const ADSoundTrackMgrBC&) = delete;
};

// Static storage of the sound-track manager and its published pointer.
extern unsigned char guiSoundTrackMgrBuf[];
extern ADSoundTrackMgrBC* gpSoundTrackMgrPtr;
