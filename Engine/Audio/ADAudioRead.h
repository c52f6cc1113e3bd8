// A bounds-checked little-endian reader over one sub-chunk payload read whole, shared by the
// audio resource loaders. A read past the end yields zeros and marks the reader short.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"

// True when every value is a finite number: the volumes, pitches, times and distances of the
// audio resources are refused at load otherwise, since one would reach the mix as a gain that
// silences or saturates everything.
inline bool ADAllFinite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

class ADReader {
public:
    // Largest payload an audio loader reads into memory (64 MB).
    static constexpr uint32_t kMaxPayload = 64u << 20;

    // Reads the open chunk's whole remaining payload (the stream stands at its start).
    bool ReadPayload(const LDChunk& c, BUStream& s) {
        mBytes.clear();
        mPos = 0;
        mShort = false;
        if (c.GetSize() > kMaxPayload) return false;
        mBytes.resize(c.GetSize());
        return mBytes.empty() || (s.Read(mBytes.data(), unsigned(mBytes.size())) == mBytes.size() && !s.Fail());
    }
    void SetBytes(const uint8_t* p, size_t n) {
        mBytes.assign(p, p + n);
        mPos = 0;
        mShort = false;
    }
    uint64_t Left() const { return mBytes.size() - mPos; }
    size_t Pos() const { return mPos; }
    bool IsShort() const { return mShort; }
    uint32_t U32() {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    float F32() {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    uint8_t U8() {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    void Bytes(void* dst, size_t n) {
        if (n > Left()) {
            std::memset(dst, 0, n);
            mPos = mBytes.size();
            mShort = true;
            return;
        }
        if (n) std::memcpy(dst, mBytes.data() + mPos, n);
        mPos += n;
    }
    const uint8_t* Data() const { return mBytes.data(); }

private:
    std::vector<uint8_t> mBytes;
    size_t mPos = 0;
    bool mShort = false;
};
