// DSP ADPCM: the 96-byte channel header and the decoder of its 8-byte frames (14 samples each).
#pragma once

#include <cstdint>

struct ADDspAdpcmHeader {
    static constexpr uint32_t kBytes = 96;
    uint32_t uiSampleCount = 0;
    uint32_t uiNibbleCount = 0;
    uint32_t uiSampleRate = 0;
    uint16_t uiLoopFlag = 0;
    uint16_t uiFormat = 0;
    uint32_t uiLoopStart = 0;
    uint32_t uiLoopEnd = 0;
    uint32_t uiCurrentAddress = 0;
    int16_t aiCoefs[16] = {};
    uint16_t uiGain = 0;
    uint16_t uiPredScale = 0;
    int16_t iHist1 = 0;
    int16_t iHist2 = 0;
    uint16_t uiLoopPredScale = 0;
    int16_t iLoopHist1 = 0;
    int16_t iLoopHist2 = 0;
    uint16_t auiPad[11] = {};

    // From / to the 96 little-endian bytes.
    void Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

// Decodes `samples` samples from the frames at data (dataSize bytes; a frame is 8 bytes of 14
// samples): prediction ((h1 c1 + h2 c2) >> 11) plus the nibble shifted by the frame's scale,
// clamped to 16 bits. Stops early when the data ends. hist1 and hist2 carry the history.
// Returns the samples written.
uint32_t ADDecodeDspAdpcm(const uint8_t* data, uint32_t dataSize, uint32_t samples, const int16_t coefs[16],
                          int16_t& hist1, int16_t& hist2, int16_t* out);

// Bytes of data for a sample count (whole frames).
// (64-bit: a sample count near 2^32 must not wrap to a small size.)
constexpr uint64_t ADDspAdpcmBytesFor(uint64_t samples) { return (samples + 13) / 14 * 8; }
