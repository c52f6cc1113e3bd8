// WAV output of the mixer.
#include "Platform/Sound/SoundWav.h"

#include <cerrno>
#include <cstring>

#include "Platform/Fs/HostWrite.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {
// Writes mixed frames to a 16-bit PCM WAV file, whose sizes are known only at the end. Open puts
// down a header for zero frames to reserve its 44 bytes, Write appends samples and counts frames,
// and Close goes back to rewrite the header with the final count. Numbers are stored low byte
// first, as RIFF wants, whatever the host's byte order. Write errors are kept in mbFailed until
// Close reports them.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void MakeHeader(uint8_t h[44], uint32_t channels, uint64_t frames) {
    const uint64_t data64 = frames * channels * 2;
    // Capped so that 36 + data still fits 32 bits. One second of stereo gives 48,000 × 2 × 2 =
    // 192,000 bytes and a RIFF size of 192,036.
    const uint32_t data = data64 > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(data64);
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, uint16_t(channels));
    Put32(h + 24, kSoundOutputRate);
    Put32(h + 28, kSoundOutputRate * channels * 2);
    Put16(h + 32, uint16_t(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, data);
}
}  // namespace

SoundWavWriter::~SoundWavWriter() { Close(); }

bool SoundWavWriter::Open(const std::string& path, uint32_t channels, std::string* error) {
    Close();
    std::string why;
    mpFile = HostFopenForWrite(path.c_str(), &why);
    if (!mpFile) {
        if (error) *error = "cannot create WAV file '" + path + "': " + why;
        return false;
    }
    mPath = path;
    muiChannels = channels;
    muiFrames = 0;
    mbFailed = false;
    uint8_t h[44];
    MakeHeader(h, channels, 0);
    if (std::fwrite(h, 1, sizeof(h), mpFile) != sizeof(h)) {
        if (error) *error = "cannot write WAV file '" + path + "'";
        std::fclose(mpFile);
        mpFile = nullptr;
        return false;
    }
    return true;
}

void SoundWavWriter::Write(const int16_t* samples, uint32_t frames, uint32_t channels) {
    if (!mpFile || mbFailed || channels != muiChannels) return;
    // Room for 160 frames of up to four channels; longer input goes in pieces, 400 frames as 160,
    // 160 and 80.
    uint8_t buf[160 * 4 * 2];
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = frames - done < 160 ? frames - done : 160;
        for (uint32_t i = 0; i < n * channels; ++i) Put16(buf + 2 * i, uint16_t(samples[done * channels + i]));
        // The item size is one frame, so the result compares directly with n.
        if (std::fwrite(buf, 2 * channels, n, mpFile) != n) mbFailed = true;
        done += n;
    }
    muiFrames += frames;
}

bool SoundWavWriter::Close() {
    // With no file open, a repeated call gives the last outcome again.
    if (!mpFile) return !mbFailed;
    uint8_t h[44];
    MakeHeader(h, muiChannels, muiFrames);
    if (std::fseek(mpFile, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof(h), mpFile) != sizeof(h)) mbFailed = true;
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(mpFile) != 0) mbFailed = true;
    mpFile = nullptr;
    VK_LOG("sound", "WAV written: %s, %u channels, %llu samples (%.3f s)%s", mPath.c_str(), muiChannels,
           (unsigned long long)muiFrames, double(muiFrames) / kSoundOutputRate, mbFailed ? ", with write errors" : "");
    return !mbFailed;
}

}  // namespace platform
