// DSP ADPCM header and decoder.
#include "Engine/Audio/ADAdpcm.h"

namespace {
// Converts the channel header between its little-endian bytes and its fields, and decodes ADPCM
// frames to 16-bit samples. The helpers work byte by byte, so neither the host's byte order nor
// the pointer's alignment matters. Read and Write spell out the same offsets, so a change to one
// needs the same change in the other. The decoder keeps no state of its own: the caller's two
// history values carry it from call to call.
uint32_t R32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t R16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void W32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void W16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
}  // namespace

// Checks nothing: p must have all 96 bytes readable, as the last pad entry ends there (74 + 2 * 10
// + 2 = 96).
void ADDspAdpcmHeader::Read(const uint8_t* p) {
    uiSampleCount = R32(p);
    uiNibbleCount = R32(p + 4);
    uiSampleRate = R32(p + 8);
    uiLoopFlag = R16(p + 12);
    uiFormat = R16(p + 14);
    uiLoopStart = R32(p + 16);
    uiLoopEnd = R32(p + 20);
    uiCurrentAddress = R32(p + 24);
    for (int i = 0; i < 16; ++i) aiCoefs[i] = int16_t(R16(p + 28 + 2 * i));
    uiGain = R16(p + 60);
    uiPredScale = R16(p + 62);
    iHist1 = int16_t(R16(p + 64));
    iHist2 = int16_t(R16(p + 66));
    uiLoopPredScale = R16(p + 68);
    iLoopHist1 = int16_t(R16(p + 70));
    iLoopHist2 = int16_t(R16(p + 72));
    for (int i = 0; i < 11; ++i) auiPad[i] = R16(p + 74 + 2 * i);
}

void ADDspAdpcmHeader::Write(uint8_t* p) const {
    W32(p, uiSampleCount);
    W32(p + 4, uiNibbleCount);
    W32(p + 8, uiSampleRate);
    W16(p + 12, uiLoopFlag);
    W16(p + 14, uiFormat);
    W32(p + 16, uiLoopStart);
    W32(p + 20, uiLoopEnd);
    W32(p + 24, uiCurrentAddress);
    for (int i = 0; i < 16; ++i) W16(p + 28 + 2 * i, uint16_t(aiCoefs[i]));
    W16(p + 60, uiGain);
    W16(p + 62, uiPredScale);
    W16(p + 64, uint16_t(iHist1));
    W16(p + 66, uint16_t(iHist2));
    W16(p + 68, uiLoopPredScale);
    W16(p + 70, uint16_t(iLoopHist1));
    W16(p + 72, uint16_t(iLoopHist2));
    for (int i = 0; i < 11; ++i) W16(p + 74 + 2 * i, auiPad[i]);
}

uint32_t ADDecodeDspAdpcm(const uint8_t* data, uint32_t dataSize, uint32_t samples, const int16_t coefs[16],
                          int16_t& hist1, int16_t& hist2, int16_t* out) {
    uint32_t done = 0;
    int32_t h1 = hist1, h2 = hist2;
    // An incomplete last frame is left out: 20 bytes give two frames, at most 28 samples.
    for (uint32_t frame = 0; done < samples && frame * 8 + 8 <= dataSize; ++frame) {
        const uint8_t* f = data + frame * 8;
        // The top bit is masked off so that the pair stays inside the 16 coefficients. A first
        // byte of 0x35 selects coefs[6] and coefs[7] with a shift of 5.
        const int32_t index = (f[0] >> 4) & 7;
        const int32_t shift = f[0] & 0xF;
        const int32_t c1 = coefs[index * 2], c2 = coefs[index * 2 + 1];
        for (uint32_t i = 0; i < 14 && done < samples; ++i) {
            const uint8_t byte = f[1 + i / 2];
            int32_t nibble = (i & 1) ? (byte & 0xF) : (byte >> 4);
            // Sign extension of 4 bits: 0xE becomes -2, which a shift of 3 turns into -16. The
            // high nibble of a byte comes first.
            if (nibble >= 8) nibble -= 16;
            // (64-bit products: two extreme histories and coefficients overflow 32 bits.)
            int32_t s = int32_t((int64_t(h1) * c1 + int64_t(h2) * c2) >> 11) + nibble * (1 << shift);
            s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
            out[done++] = int16_t(s);
            // The clamped sample enters the history, as the next prediction builds on the output;
            // it also makes the casts back to int16_t lossless.
            h2 = h1;
            h1 = s;
        }
    }
    // The next call can continue from here only at a frame start, so split calls need sample
    // counts in multiples of 14.
    hist1 = int16_t(h1);
    hist2 = int16_t(h2);
    return done;
}
