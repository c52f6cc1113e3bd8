// libFuzzer target: a stream entry of the streams file from arbitrary bytes. The first 80 bytes
// are the entry's record (little-endian words, positions relative to the rest), the rest is the
// streams file. An accepted entry has its extra header read (switch markers, ADPCM headers) and
// its first blocks of 4 KB per channel planned and decoded as a stream voice would queue them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoice.h"
#include "Platform/Sound/SoundMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < ADStreamRecord::kBytes || size > (4u << 20)) return 0;
    ADStreamRecord r;
    for (uint32_t w = 0; w < 20; ++w) {
        const uint8_t* p = data + w * 4;
        r.auiWords[w] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    const uint8_t* file = data + ADStreamRecord::kBytes;
    const uint64_t fileSize = size - ADStreamRecord::kBytes;
    if (ADCheckStreamEntry(r, fileSize)) return 0;
    // Accepted: everything it names lies inside the file.
    const uint64_t offset = r.GetOffset();
    const uint32_t extra = r.GetExtraHeaderSize();
    if (offset + extra > fileSize) __builtin_trap();
    std::vector<uint32_t> markers;
    ADDspAdpcmHeader headers[2];
    if (extra) {
        if (ADParseStreamExtraHeader(file + offset, extra, r, markers, headers)) return 0;
        if (markers.size() * 4 + 32 > extra) __builtin_trap();
        const uint32_t best = ADFindBestSwitchMarkerPos(markers.data(), uint32_t(markers.size()), r.GetFrameCount(), 0);
        (void)best;
    }
    // The blocks: up to 4,096 bytes of each channel, decoded with the entry's headers.
    const uint32_t channels = r.GetChannelCount() == 2 ? 2 : 1;
    const uint32_t perChannel = r.auiWords[15];
    const uint64_t dataAt = offset + extra + r.GetDataStart();
    uint32_t samples = 0;
    std::vector<int16_t> out(4096 / 8 * 14);
    int16_t hist[2][2] = {{headers[0].iHist1, headers[0].iHist2}, {headers[1].iHist1, headers[1].iHist2}};
    for (uint32_t at = 0, blocks = 0; at < perChannel && blocks < 4; at += 4096, ++blocks) {
        const uint32_t n = perChannel - at < 4096 ? perChannel - at : 4096;
        const uint64_t block = dataAt + uint64_t(at) * channels;
        if (block + uint64_t(n) * channels > fileSize) __builtin_trap();
        uint32_t count = platform::SoundGetSampleLength(n, platform::SoundSampleFormat::kDspAdpcm, 1);
        if (count > r.GetFrameCount() - samples) count = r.GetFrameCount() - samples;
        for (uint32_t c = 0; c < channels; ++c)
            ADDecodeDspAdpcm(file + block + uint64_t(c) * n, n, count, headers[c].aiCoefs, hist[c][0], hist[c][1], out.data());
        samples += count;
    }
    return 0;
}
