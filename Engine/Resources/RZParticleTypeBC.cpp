// The particle type's record reader, frame table, pivot and curve sample table.
#include "Engine/Resources/RZParticleTypeBC.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Copies the bits with memcpy because reading the word through a float pointer would break the
// aliasing rule.
float ReadF32(const uint8_t* p) {
    const uint32_t bits = RZReadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

void ReadFloats(const uint8_t* p, float* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = ReadF32(p + 4 * i);
}

// Fills the empty slots of a frame table: slot 0 from the first frame read when nothing named
// it, every later gap from the last filled slot before it.
void FillFrameGaps(CMParticleAnimFrame* frames, uint32_t count, const CMParticleAnimFrame& first) {
    // Needs a count of at least 1, which ReadRecord ensures. With 5 slots and frames 2 and 4 read
    // in that order, slots 0 and 1 show frame 2, slot 3 repeats frame 2 and slot 4 keeps its own.
    if (frames[0].uiIndex == CMParticleAnimFrame::kEmpty) {
        frames[0] = first;
        frames[0].uiIndex = 0;
    }
    // Must run upwards: each gap copies the slot before it, which is filled by then, so one pass
    // carries a frame across a gap of any length.
    for (uint32_t i = 1; i < count; ++i) {
        if (frames[i].uiIndex == CMParticleAnimFrame::kEmpty) {
            frames[i] = frames[i - 1];
            frames[i].uiIndex = i;
        }
    }
}

}  // namespace

RZParticleTypeBC::RZParticleTypeBC(uint32_t crc) : RZResource(kRes_ParticleType, crc) {}

RZParticleTypeBC::~RZParticleTypeBC() { FreeLoaded(); }

// Clears each pointer after freeing it, so a second call does nothing. mParams keeps its frame
// count, but GetFrameCount reports 0 once mpFrames is null.
void RZParticleTypeBC::FreeLoaded() {
    if (mpTexture) mpTexture->Release();
    mpTexture = nullptr;
    delete[] mpFrames;
    mpFrames = nullptr;
    delete[] mpCurveSamples;
    mpCurveSamples = nullptr;
}

bool RZParticleTypeBC::ReadRecord(const uint8_t* data, uint32_t size, uint16_t version, uint32_t* textureCRC) {
    // Everything is parsed into locals and committed after the last failure point, which is how a
    // false return leaves the members as they were. textureCRC is the exception: it is already
    // written when the frame allocation fails.
    const uint32_t recordSize = version >= 16 ? kRecordSizeV16 : kRecordSize;
    if (data == nullptr || size < recordSize) {
        VK_LOG("resource", "particle type %08X: record of %u bytes, %u needed", GetCRC(), size, recordSize);
        return false;
    }
    GOParticleType p;
    p.uiFlags = RZReadLE32(data + 0x00);
    // The first flag overrides the second in the stored copy, so 0x200040 is kept as 0x40 and
    // later readers of the flags need no test of their own.
    if ((p.uiFlags & kPTFlag_Renderer40) != 0) p.uiFlags &= ~uint32_t(kPTFlag_EmitterFlag800);
    if (textureCRC) *textureCRC = RZReadLE32(data + 0x04);
    p.fLifeMax = ReadF32(data + 0x08);
    p.fLifeMin = ReadF32(data + 0x0C);
    ReadFloats(data + 0x10, p.afKeyTimes, 3);
    p.fSizeMax = ReadF32(data + 0x1C);
    p.fSizeMin = ReadF32(data + 0x20);
    ReadFloats(data + 0x24, p.afSizeCurve, 8);
    ReadFloats(data + 0x44, p.afColourCurve, 16);
    const BUVector3 d(ReadF32(data + 0x84), ReadF32(data + 0x88), ReadF32(data + 0x8C));
    // The general case takes (-d.z, 0, d.x), which is level and at right angles to d but becomes
    // zero when d is vertical. The two vertical directions therefore get fixed axes.
    if (d.y == 1.0f) {
        p.vSecondAxis = BUVector3(1.0f, 0.0f, 0.0f);
        p.vFirstAxis = BUVector3(0.0f, 0.0f, 1.0f);
    } else if (d.y == -1.0f) {
        p.vSecondAxis = BUVector3(1.0f, 0.0f, 0.0f);
        p.vFirstAxis = BUVector3(0.0f, 0.0f, -1.0f);
    } else {
        p.vSecondAxis = BUVector3(-d.z, 0.0f, d.x);
        p.vFirstAxis = p.vSecondAxis ^ d;
    }
    p.uiFrameCount = RZReadLE16(data + 0x90);
    const uint32_t rendererByte = data[0x92];
    p.fFrameRate = ReadF32(data + 0x94);
    p.fCyclesPerLife = ReadF32(data + 0x98);
    ReadFloats(data + 0x9C, p.afScalarCurve, 4);
    p.fVelocityStretch = ReadF32(data + 0xD8);
    // Kept as cosines of the stored angles: an angle of 0 gives 1, and a wider angle up to pi
    // gives a smaller value.
    p.fCosFullVisibility = std::cos(ReadF32(data + 0xDC));
    p.fCosVanishing = std::cos(ReadF32(data + 0xE0));
    // The whole block is replaced below, so this field must be carried over or it would fall back
    // to 0.
    p.uiUntouched = mParams.uiUntouched;
    // Written as a negated test so that a NaN is reported too.
    if (!(p.fLifeMax > 0.0f)) {
        VK_LOG("resource", "particle type %08X: life maximum %g, particles die at once", GetCRC(), double(p.fLifeMax));
    }

    CMParticleAnimFrame* frames = nullptr;
    if (p.uiFrameCount != 0) {
        frames = new (std::nothrow) CMParticleAnimFrame[p.uiFrameCount];
        if (frames == nullptr) {
            VK_LOG("resource", "particle type %08X: no memory for %u frames", GetCRC(), p.uiFrameCount);
            return false;
        }
        uint32_t stored = 0;
        uint32_t at = recordSize;
        // The subtraction cannot wrap, since size was checked against recordSize. With fewer than
        // 4 bytes left, stored stays 0 and the table gets the whole-texture corners.
        if (size - at >= 4) {
            stored = RZReadLE32(data + at);
            at += 4;
        }
        // Whole frames only: 80 bytes after the count hold 2 frames, and the last 8 bytes are
        // ignored.
        const uint32_t fit = (size - at) / CMParticleAnimFrame::kFileSize;
        if (stored > p.uiFrameCount || stored > fit) {
            VK_LOG("resource", "particle type %08X: %u stored frames for a count of %u (%u present), held", GetCRC(),
                   stored, p.uiFrameCount, fit);
            // Both limits apply in turn: 10 stored frames for a count of 8 with 5 present become
            // 8, then 5.
            if (stored > p.uiFrameCount) stored = p.uiFrameCount;
            if (stored > fit) stored = fit;
        }
        CMParticleAnimFrame first;
        bool haveFirst = false;
        for (uint32_t i = 0; i < stored; ++i, at += CMParticleAnimFrame::kFileSize) {
            CMParticleAnimFrame f;
            f.uiIndex = RZReadLE32(data + at);
            ReadFloats(data + at + 4, f.afUV, 8);
            // The count comes from 16 bits, so this also rejects an index equal to kEmpty; a
            // stored frame can't be mistaken for a gap. The loop header still steps over the
            // dropped frame's bytes.
            if (f.uiIndex >= p.uiFrameCount) {
                VK_LOG("resource", "particle type %08X: frame index %u of %u dropped", GetCRC(), f.uiIndex,
                       p.uiFrameCount);
                continue;
            }
            if (!haveFirst) {
                first = f;
                haveFirst = true;
            }
            // When two frames name the same index the later one wins, while first still holds the
            // earliest accepted frame.
            frames[f.uiIndex] = f;
        }
        if (!haveFirst) {
            // Nothing usable: corners of the whole texture in every slot.
            const float corners[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
            std::memcpy(first.afUV, corners, sizeof(corners));
        }
        FillFrameGaps(frames, p.uiFrameCount, first);
    }

    // Nothing below can fail. The old texture reference goes here as well, so the caller has to
    // set the texture again, and the curve table is dropped so that it is rebuilt from the new
    // parameters.
    FreeLoaded();
    mParams = p;
    mpFrames = frames;
    muiRendererByte = rendererByte;
    return true;
}

void RZParticleTypeBC::GetDesc(ParticleTypeDesc* desc) const {
    if (desc == nullptr) return;
    desc->uiFlags = mParams.uiFlags;
    desc->fLifeMin = mParams.fLifeMin;
    desc->fLifeMax = mParams.fLifeMax;
    desc->fSizeMin = mParams.fSizeMin;
    desc->fSizeMax = mParams.fSizeMax;
    desc->fFrameRate = mParams.fFrameRate;
    desc->fCyclesPerLife = mParams.fCyclesPerLife;
    std::memcpy(desc->afKeyTimes, mParams.afKeyTimes, sizeof(desc->afKeyTimes));
    std::memcpy(desc->afSizeCurve, mParams.afSizeCurve, sizeof(desc->afSizeCurve));
    std::memcpy(desc->afColourCurve, mParams.afColourCurve, sizeof(desc->afColourCurve));
    std::memcpy(desc->afScalarCurve, mParams.afScalarCurve, sizeof(desc->afScalarCurve));
}

// Pivot p = 3r + c (row r top to bottom, column c left to right): corners (-c, r), (2 - c, r),
// (2 - c, r - 2), (-c, r - 2), the same 2 x 2 square with the pivot point at the origin.
const float RZParticleTypeBC::sfPivotOffset[9][4][2] = {
    {{0, 0}, {2, 0}, {2, -2}, {0, -2}},   {{-1, 0}, {1, 0}, {1, -2}, {-1, -2}}, {{-2, 0}, {0, 0}, {0, -2}, {-2, -2}},
    {{0, 1}, {2, 1}, {2, -1}, {0, -1}},   {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}, {{-2, 1}, {0, 1}, {0, -1}, {-2, -1}},
    {{0, 2}, {2, 2}, {2, 0}, {0, 0}},     {{-1, 2}, {1, 2}, {1, 0}, {-1, 0}},   {{-2, 2}, {0, 2}, {0, 0}, {-2, 0}},
};

uint32_t RZParticleTypeBC::GetParticlePivot(uint32_t flags) {
    // With 0x8000 the pivot is the middle of an edge and the first matching bit wins: 0x58000
    // gives 1, the top middle. Without it 0x40000 and 0x80000 pick a top or bottom corner, on the
    // right unless 0x10000 is set: 0x50000 gives 0 and 0x40000 gives 2.
    if (flags & 0x8000) {
        if (flags & 0x40000) return 1;
        if (flags & 0x80000) return 7;
        if (flags & 0x10000) return 3;
        if (flags & 0x20000) return 5;
        return 4;
    }
    if (flags & 0x40000) return (flags & 0x10000) ? 0 : 2;
    if (flags & 0x80000) return (flags & 0x10000) ? 6 : 8;
    return 4;
}

uint32_t RZParticleTypeBC::ChooseFrame(float age, float life) const {
    const uint32_t count = GetFrameCount();
    if (count == 0) return 0;
    float f;
    if (mParams.uiFlags & kPTFlag_FramesOverLife) {
        // With 4 frames, 2 cycles and three quarters of the life gone, this is floor(4 * 2 * 0.75)
        // = 6, which wraps to frame 2.
        f = life > 0.0f ? std::floor(float(count) * mParams.fCyclesPerLife * age / life) : 0.0f;
        // Converting a float outside the uint32_t range is undefined, so such values give frame 0;
        // the negated tests catch NaN as well.
        if (!(f >= 0.0f) || !(f < 4294967296.0f)) return 0;
        return uint32_t(f) % count;
    }
    f = std::floor(age * mParams.fFrameRate);
    if (!(f >= 0.0f)) return 0;
    if (mParams.uiFlags & kPTFlag_LoopFrames) return f < 4294967296.0f ? uint32_t(f) % count : 0;
    // Looping wraps and the plain mode stops on the last frame: with 8 frames at rate 10 and age
    // 2, f is 20, giving frame 4 when looping and 7 otherwise. Comparing before the cast keeps the
    // conversion in range.
    return f >= float(count - 1) ? count - 1 : uint32_t(f);
}

const float* RZParticleTypeBC::ComputeParticleCurveSample() {
    // The table reflects the parameters at the first call; changes made through GetParams do not
    // reach it until FreeLoaded drops it. The object owns it, so callers must not keep the pointer
    // beyond that.
    if (mpCurveSamples) return mpCurveSamples;
    float* table = new (std::nothrow) float[2 * kCurveSamples];
    if (table == nullptr) return nullptr;
    const float keys[4] = {0.0f, mParams.afKeyTimes[0], mParams.afKeyTimes[1], mParams.afKeyTimes[2]};
    float radius[4];
    for (uint32_t k = 0; k < 4; ++k) {
        const float x = mParams.afSizeCurve[2 * k], y = mParams.afSizeCurve[2 * k + 1];
        radius[k] = std::sqrt(x * x + y * y);
    }
    for (uint32_t j = 0; j < kCurveSamples; ++j) {
        // Samples lie at j/32, so the last one is at 31/32 and the end of the life itself is not
        // sampled.
        const float a = float(j) / float(kCurveSamples);
        // From the last key time on, the values of key 3 are held.
        float r = radius[3], o = mParams.afColourCurve[15];
        if (a < keys[3]) {
            uint32_t k = 0;
            while (k < 2 && a >= keys[k + 1]) ++k;
            // With keys at 0, 0.25, 0.5 and 1, sample 12 lies at 0.375, in segment 1 with u = 0.5.
            // Keys that coincide would divide by zero, so a tiny span takes its starting key's
            // value.
            const float span = keys[k + 1] - keys[k];
            const float u = span > 1e-6f ? (a - keys[k]) / span : 0.0f;
            r = radius[k] + (radius[k + 1] - radius[k]) * u;
            o = mParams.afColourCurve[4 * k + 3] + (mParams.afColourCurve[4 * (k + 1) + 3] - mParams.afColourCurve[4 * k + 3]) * u;
        }
        table[2 * j] = r;
        table[2 * j + 1] = o;
    }
    mpCurveSamples = table;
    return table;
}
