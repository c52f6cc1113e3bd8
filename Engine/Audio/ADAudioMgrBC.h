// Portable part of the audio manager.
#pragma once

#include <cstdint>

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

    // The streamed strings' timed sub-strings (subtitles of streamed sounds): their number and
    // the start and end of one. No streamed string table is read yet: 0 and false.
    uint32_t GetStreamingSubStringCount(uint32_t index) const;
    bool GetStreamingSubStringTimes(uint32_t index, uint32_t sub, float& start, float& end) const;
};
