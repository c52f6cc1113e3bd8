// Portable part of the audio manager.
#pragma once

// Base of the audio manager. Main thread.
class ADAudioMgrBC {
public:
    ADAudioMgrBC() = default;
    ~ADAudioMgrBC() = default;
    ADAudioMgrBC(const ADAudioMgrBC&) = delete;
    ADAudioMgrBC& operator=(const ADAudioMgrBC&) = delete;

    // Called at the start of the main loop: starts reading the audio stream table unless it is
    // already loaded.
    void StartStreamingDataLoading();
};
