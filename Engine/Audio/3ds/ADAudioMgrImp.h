// Platform part of the audio manager: the sound library's start-up and output mode, and the
// stream on "L:/Streams.dat" that the parsing thread reads.
#pragma once

#include "Engine/Audio/ADAudioMgrBC.h"
#include "Engine/Streaming/STIOStream.h"

class ADAudioMgrImp : public ADAudioMgrBC {
public:
    ADAudioMgrImp();
    ~ADAudioMgrImp() override;

    // Starts the sound library and the voice manager, sets the master volume to 1 and the
    // output mode from the console setting (0 mono 1, 2 surround 4, else stereo 2). 1 on
    // success, 0 when the sound library did not start.
    int Init();
    void Update(float) {}

protected:
    int ParseStreamsDat() override;
    void OnStreamsParsed() override;

    STIOStream mStream;
};
