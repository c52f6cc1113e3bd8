// A sink writing the mixed frames to a RIFF WAV file (16-bit PCM), incrementally; the header's
// sizes are completed when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform/Sound/SoundMixer.h"

namespace platform {

class SoundWavWriter : public SoundSink {
public:
    ~SoundWavWriter() override;
    // Creates the file with a header for `channels` channels at 48,000 Hz. False with the
    // reason in *error.
    bool Open(const std::string& path, uint32_t channels, std::string* error);
    void Write(const int16_t* samples, uint32_t frames, uint32_t channels) override;
    // Completes the header and closes; false when a write failed.
    bool Close();
    bool IsOpen() const { return mpFile != nullptr; }
    uint64_t GetFramesWritten() const { return muiFrames; }

private:
    std::FILE* mpFile = nullptr;
    uint32_t muiChannels = 2;
    uint64_t muiFrames = 0;
    bool mbFailed = false;
    std::string mPath;
};

}  // namespace platform
