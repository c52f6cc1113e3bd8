// The desktop's audio device (SDL2) as a sink of the mixer: the mixer fills a lock-free ring, the
// device's callback pulls from it; what it lacks is played as silence and counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Sound/SoundMixer.h"

namespace platform {

class SoundSdlSink : public SoundSink {
public:
    ~SoundSdlSink() override;
    // Opens the default device at 48,000 Hz, 16-bit, `channels` channels; false with the reason.
    bool Open(uint32_t channels, std::string* error);
    void Close();
    void Write(const int16_t* samples, uint32_t frames, uint32_t channels) override;
    uint64_t GetUnderruns() const { return muiUnderruns.load(); }
    // Device side: fills `bytes` of output from the ring.
    void Pull(uint8_t* out, int bytes);

private:
    std::vector<int16_t> maRing;  // power-of-two samples
    std::atomic<uint64_t> muiWrite{0}, muiRead{0};
    std::atomic<uint64_t> muiUnderruns{0};
    uint32_t muiChannels = 2;
    uint32_t muiDevice = 0;
};

}  // namespace platform
