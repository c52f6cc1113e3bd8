// The audio manager: sound cues, their queued calls and the audio pass of each frame.
#pragma once

#include "Engine/Audio/ADAudioMgrBC.h"

// Public audio manager. Constructed, initialised, updated and destroyed by the engine manager
// on the main thread. Produces no sound until the audio system exists.
class ADAudioMgr : public ADAudioMgrBC {
public:
    ADAudioMgr();
    ~ADAudioMgr();

    // Prepares audio; false on failure (start-up then ends).
    bool Init();
    // Audio pass of every frame, with the measured frame time times the time scale.
    void Update(float measuredTime);
    // Ends audio at engine termination.
    void Terminate();

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);
};

// Static storage of the audio manager and its published pointer.
extern unsigned char guiAudioMgrBuf[];
extern ADAudioMgr* gpAudioMgrPtr;
