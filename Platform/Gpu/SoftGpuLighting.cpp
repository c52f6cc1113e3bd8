// The fragment lighting unit: per fragment, the lights' diffuse and specular terms from the
// interpolated normal quaternion and view vector, with the lookup tables (distribution,
// reflection, Fresnel, spot and distance attenuation) the table configuration provides.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Gpu/SoftGpu.h"

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
// The vector path relies on GCC and Clang features (per-function target attributes,
// __builtin_cpu_supports), so it is compiled for x86-64 under those compilers alone. The macro
// settles what is built; GroupInVectors still decides at run time whether it is used.
#define VK_LIGHTING_AVX2 1
#else
#define VK_LIGHTING_AVX2 0
#endif

namespace platform {

namespace {

// These are word indices into the register array given to GpuLightingSetup. Each light has a block
// of 16 words from kRegLightBase, so slot 3 starts at 0x140 + 48 = 0x170, and slot 7 ends at
// 0x1BF, just below kRegAmbient.
constexpr uint16_t kRegLightBase = 0x140, kRegLightEnable = 0x08F, kRegAmbient = 0x1C0, kRegLightCount = 0x1C2;
constexpr uint16_t kRegLightConfig0 = 0x1C3, kRegLightConfig1 = 0x1C4, kRegLutAbs = 0x1D0, kRegLutInput = 0x1D1;
constexpr uint16_t kRegLutScale = 0x1D2, kRegLightPermutation = 0x1D9;

// Table slots in register order: D0, D1, SP, FR, RB, RG, RR.
enum { kD0, kD1, kSP, kFR, kRB, kRG, kRR };
// Row of GpuLightingTables for each slot. The SP entry, 8, is the first of eight rows, one per
// light slot (8 to 15), and the distance tables follow in rows 16 to 23; lookups of those add the
// light's slot themselves.
constexpr unsigned kTableId[7] = {0, 1, 8, 3, 4, 5, 6};
// Tables each configuration provides (bit k: slot k above); distance tables always.
constexpr uint8_t kConfigTables[8] = {
    1 << kD0 | 1 << kSP | 1 << kRR,
    1 << kSP | 1 << kFR | 1 << kRR,
    1 << kD0 | 1 << kD1 | 1 << kRR,
    1 << kD0 | 1 << kD1 | 1 << kFR,
    1 << kD0 | 1 << kD1 | 1 << kSP | 1 << kRB | 1 << kRG | 1 << kRR,
    1 << kD0 | 1 << kSP | 1 << kFR | 1 << kRB | 1 << kRG | 1 << kRR,
    1 << kD0 | 1 << kD1 | 1 << kSP | 1 << kFR | 1 << kRR,
    0x7F,
};
// Disable bits of register 0x1C4 per table slot (SP per light, elsewhere).
constexpr int kDisableBit[7] = {16, 17, -1, 19, 22, 21, 20};

// Decodes a 16-bit float with 5 exponent and 10 mantissa bits. The mask lets callers pass a whole
// register whose upper half holds another value. Example: 0xC000 has e = 16 and m = 0, giving
// -2.0.
float Half(uint32_t h) {
    h &= 0xFFFF;
    const uint32_t e = (h >> 10) & 0x1F, m = h & 0x3FF;
    // A zero exponent gives zero whatever the mantissa, so denormals are flushed. Exponent 31 is
    // scaled like the others, so the result is always finite.
    const float v = e == 0 ? 0.0f : std::ldexp(1.0f + float(m) / 1024.0f, int(e) - 15);
    return (h >> 15) ? -v : v;
}

// Decodes a 20-bit float: sign in bit 19, 7 exponent bits, 12 mantissa bits. Example: 0xBF800 has
// e = 63 and m = 2048, giving -(1 + 0.5) = -1.5.
float Float20(uint32_t f) {
    f &= 0xFFFFF;
    const uint32_t e = (f >> 12) & 0x7F, m = f & 0xFFF;
    // Unlike Half, only an exponent and mantissa that are both zero give zero; a zero exponent
    // with a mantissa is scaled as a normal number.
    const float v = e == 0 && m == 0 ? 0.0f : std::ldexp(1.0f + float(m) / 4096.0f, int(e) - 63);
    return (f >> 19) ? -v : v;
}

// Signed 13-bit fixed point with 11 fraction bits. The left shift moves bit 12 into the sign bit
// and drops what lies above it, and the right shift extends the sign: 0x1800 becomes -2048, so
// -1.0. The range is -2 to just under 2.
float Fixed13(uint32_t v) { return float(int32_t(v << 19) >> 19) / 2048.0f; }

// The components start at bits 20, 10 and 0, but only the low 8 bits of each 10-bit step are read,
// so 255 in a field is full intensity, 1.0.
void Colour(uint32_t v, float* c) {
    c[0] = float((v >> 20) & 0xFF) / 255.0f, c[1] = float((v >> 10) & 0xFF) / 255.0f, c[2] = float(v & 0xFF) / 255.0f;
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise(float* v) {
    const float ll = Dot(v, v);
    // A zero vector is left as it is, which avoids dividing by zero; later dot products with it
    // are then simply zero.
    if (ll > 0.0f) {
        const float r = 1.0f / std::sqrt(ll);
        v[0] *= r, v[1] *= r, v[2] *= r;
    }
}

// Decodes a table's output multiplier. The mask lets the caller pass a shifted register without
// isolating the field; codes 0, 4 and 5 leave the output unscaled.
float Scale(uint32_t code) {
    switch (code & 7) {
    case 1: return 2.0f;
    case 2: return 4.0f;
    case 3: return 8.0f;
    case 6: return 0.25f;
    case 7: return 0.5f;
    default: return 1.0f;
    }
}

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp
// comes first so that the cast cannot overflow a byte.
uint8_t LightByte(float f) { return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

// v rotated by the unit quaternion q.
void Rotate(const float* q, const float* v, float* out) {
    // Computes c1 = q.xyz x v + w * v, then v + 2 * (q.xyz x c1), which needs no matrix but is
    // right only for a unit q. Example: q = (0, 0, 0.707, 0.707) and v = (1, 0, 0) give c1 =
    // (0.707, 0.707, 0) and the result (0, 1, 0), a quarter turn about z.
    const float c1[3] = {q[1] * v[2] - q[2] * v[1] + q[3] * v[0], q[2] * v[0] - q[0] * v[2] + q[3] * v[1],
                         q[0] * v[1] - q[1] * v[0] + q[3] * v[2]};
    out[0] = v[0] + 2.0f * (q[1] * c1[2] - q[2] * c1[1]);
    out[1] = v[1] + 2.0f * (q[2] * c1[0] - q[0] * c1[2]);
    out[2] = v[2] + 2.0f * (q[0] * c1[1] - q[1] * c1[0]);
}

}  // namespace

// Zeroed tables make a lookup before any Store return 0 rather than an undefined value.
GpuLightingTables::GpuLightingTables() {
    std::memset(value, 0, sizeof value);
    std::memset(delta, 0, sizeof delta);
}

// Unpacks one entry: bits 0 to 11 are the value, bits 12 to 22 the size of the step to the next
// entry, bit 23 the step's sign. Example: 0xC00800 gives value 2048 / 4096 = 0.5 and delta -1024 /
// 2048 = -0.5. A table or index out of range is ignored.
void GpuLightingTables::Store(unsigned table, unsigned index, uint32_t entry) {
    if (table >= 24 || index >= 256) return;
    value[table][index] = float(entry & 0xFFF) / 4096.0f;
    const float d = float((entry >> 12) & 0x7FF) / 2048.0f;
    delta[table][index] = (entry >> 23) & 1 ? -d : d;
}

// Decodes the registers once so that shading does no bit work per fragment. Later register writes
// need a new setup, but the tables are held by pointer: they must outlive this object, and a later
// Store into them shows in its results.
GpuLightingSetup::GpuLightingSetup(const uint32_t* regs, const GpuLightingTables& tables) : mTables(&tables) {
    mEnabled = (regs[kRegLightEnable] & 1) != 0;
    // With lighting off nothing further is decoded, so the Shade functions, which do not test
    // mEnabled themselves, have no meaningful lights to work from.
    if (!mEnabled) return;
    Colour(regs[kRegAmbient], mAmbient);
    // A count register of 0 still lights with one light.
    mCount = (regs[kRegLightCount] & 7) + 1;
    const uint32_t c0 = regs[kRegLightConfig0], c1 = regs[kRegLightConfig1];
    const uint8_t provided = kConfigTables[(c0 >> 4) & 7];
    for (unsigned k = 0; k < 7; ++k) {
        // Each table slot has a 4-bit group in the input, scale and absolute registers, which is
        // why k is multiplied by 4 in all three.
        mInputs[k] = (regs[kRegLutInput] >> (4 * k)) & 7;
        mScales[k] = Scale(regs[kRegLutScale] >> (4 * k));
        // The register bit is inverted: a clear bit means the unsigned form. It is bit 1 of the
        // slot's group, so slot 2 reads bit 9.
        mAbs[k] = !((regs[kRegLutAbs] >> (1 + 4 * k)) & 1);
        // A table is used when the configuration provides it and its disable bit is clear. SP has
        // no common bit here (-1), because its disable bits are per light and are tested when the
        // lights are decoded.
        mUse[k] = ((provided >> k) & 1) && (kDisableBit[k] < 0 || !((c1 >> kDisableBit[k]) & 1));
    }
    // Two independent flags: bit 0 sends the Fresnel result to the primary alpha, bit 1 to the
    // secondary alpha.
    mFresnel = (c0 >> 2) & 3;
    for (unsigned k = 0; k < 7; ++k) {
        // Inputs 0 and 1 are the two dot products with the half vector. SP counts even when it is
        // not in use, which can cost some extra work but never leaves a lookup without its input.
        if ((mUse[k] || (k == kSP)) && mInputs[k] <= 1) mNeedsHalf = true;
    }
    mClampHighlights = (c0 >> 27) & 1;
    mBumpUnit = (c0 >> 22) & 3, mBumpMode = (c0 >> 28) & 3;
    // A set bit turns the rebuilding of the bump normal's z off, hence the negation.
    mRenormalise = !((c0 >> 30) & 1);
    for (unsigned i = 0; i < mCount; ++i) {
        Light& l = mLights[i];
        // The i-th light shaded may come from any register slot. Its registers, its disable bits
        // and its spot and distance tables all go by this slot, not by i. Example: a permutation
        // of 0x20 makes light 1 use slot 2, whose registers start at 0x160.
        l.slot = (regs[kRegLightPermutation] >> (4 * i)) & 7;
        const uint16_t base = uint16_t(kRegLightBase + 16 * l.slot);
        Colour(regs[base + 0], l.specular0);
        Colour(regs[base + 1], l.specular1);
        Colour(regs[base + 2], l.diffuse);
        Colour(regs[base + 3], l.ambient);
        // One word packs x in its low half and y in its high half; z has the next word.
        l.pos[0] = Half(regs[base + 4]), l.pos[1] = Half(regs[base + 4] >> 16), l.pos[2] = Half(regs[base + 5]);
        l.spotDir[0] = Fixed13(regs[base + 6]), l.spotDir[1] = Fixed13(regs[base + 6] >> 16);
        l.spotDir[2] = Fixed13(regs[base + 7]);
        const uint32_t config = regs[base + 9];
        l.directional = config & 1, l.twoSided = (config >> 1) & 1;
        l.geo0 = (config >> 2) & 1, l.geo1 = (config >> 3) & 1;
        l.attnBias = Float20(regs[base + 10]), l.attnScale = Float20(regs[base + 11]);
        // The spot term needs both the configuration's SP table and this light's clear disable
        // bit. Distance attenuation below depends on its own bit alone. For slot 2 the bits are 10
        // and 26.
        l.spot = mUse[kSP] && !((c1 >> (8 + l.slot)) & 1);
        l.distance = !((c1 >> (24 + l.slot)) & 1);
    }
}

// One table lookup: the input selected for the table, made absolute (or clamped at zero) or
// kept signed, indexes the table and the entry's delta interpolates towards the next.
float GpuLightingSetup::Lookup(unsigned table, unsigned k, float n_h, float v_h, float n_v, float l_n,
                               float sp) const {
    float x;
    // The selector numbers match the order of the inputs array built in ShadeGroup and
    // ShadeGroupAvx2; the three must stay in step. Selectors 5 to 7 read as zero.
    switch (mInputs[k]) {
    case 0: x = n_h; break;
    case 1: x = v_h; break;
    case 2: x = n_v; break;
    case 3: x = l_n; break;
    case 4: x = sp; break;
    default: x = 0.0f; break;
    }
    unsigned index;
    float frac;
    if (mAbs[k]) {
        x = std::max(x, 0.0f);
        // Unsigned form: 0 to 1 covers the 256 entries. Example: x = 0.3 gives 76.8, so entry 76
        // and frac 0.8. At x = 1 the index stays 255 and frac becomes 1, which reaches the end of
        // the last step instead of reading past the table.
        const float f = std::clamp(std::floor(x * 256.0f), 0.0f, 255.0f);
        index = unsigned(f), frac = x * 256.0f - f;
    } else {
        x = std::clamp(x, -1.0f, 1.0f);
        const float f = std::clamp(std::floor(x * 128.0f), -128.0f, 127.0f);
        // Signed form: entries 0 to 127 hold inputs from 0 up, and 128 to 255 hold the negative
        // ones, through two's complement wrapping. Example: x = -0.5 gives -64, which masks to
        // 192; x = -1 gives entry 128.
        index = unsigned(int(f)) & 0xFF, frac = x * 128.0f - f;
    }
    return mScales[k] * (mTables->value[table][index] + mTables->delta[table][index] * frac);
}

// Shades one fragment: builds the normal and view direction, sums the lights' terms in floats,
// then writes two RGBA byte colours. The view vector may have any length, and a null bump means an
// unperturbed normal. ShadeGroup and ShadeGroupAvx2 repeat these steps, so a change here has to be
// made there too.
void GpuLightingSetup::Shade(const float* quat, const float* view, const uint8_t* bump, uint8_t* primary,
                             uint8_t* secondary) const {
    float q[4] = {quat[0], quat[1], quat[2], quat[3]};
    // Interpolation between vertices does not keep a quaternion at unit length, and Rotate needs
    // one. A zero quaternion falls back to the identity, leaving the surface normal as it is.
    const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (ql > 0.0f) {
        for (float& c : q) c /= ql;
    } else {
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
    }
    float surface[3] = {0.0f, 0.0f, 1.0f};
    if (bump) {
        // Maps bytes 0 to 255 onto -1 to 1.
        for (unsigned k = 0; k < 3; ++k) surface[k] = float(bump[k]) * (2.0f / 255.0f) - 1.0f;
        if (mRenormalise) {
            // z is derived from x and y, replacing the texel's own. The maximum covers x and y too
            // long for a unit vector: bytes 255 and 255 leave 1 - 1 - 1 = -1, which becomes z = 0
            // rather than a NaN.
            surface[2] = std::sqrt(std::max(0.0f, 1.0f - surface[0] * surface[0] - surface[1] * surface[1]));
        }
    }
    float n[3];
    // Rotation keeps length and n is not normalised afterwards, so a bump normal that is not of
    // unit length scales the dot products below.
    Rotate(q, surface, n);
    float v[3] = {view[0], view[1], view[2]};
    Normalise(v);
    float diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
    float primaryAlpha = 1.0f, secondaryAlpha = 1.0f;
    for (unsigned i = 0; i < mCount; ++i) {
        const Light& lt = mLights[i];
        float l[3] = {lt.pos[0], lt.pos[1], lt.pos[2]};
        // Adds the raw view vector, not the normalised v, because the light position and the
        // distance are in its units. A directional light's position already serves as its
        // direction.
        if (!lt.directional) l[0] += view[0], l[1] += view[1], l[2] += view[2];
        // Must come before Normalise, after which the length would be 1.
        const float distance = std::sqrt(Dot(l, l));
        Normalise(l);
        float h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
        float hh = 0.0f, n_h = 0.0f, v_h = 0.0f;
        if (mNeedsHalf || lt.geo0 || lt.geo1) {  // the half vector only when a table or factor reads it
            // The squared length is kept from before the normalisation because the geometric
            // factor divides by it.
            hh = Dot(h, h);
            Normalise(h);
            n_h = Dot(n, h), v_h = Dot(v, h);
        }
        const float l_n = Dot(l, n), n_v = Dot(n, v);
        const float sp = Dot(l, lt.spotDir);
        float atten = 1.0f;
        if (lt.distance) {
            // The scaled and biased distance becomes a table position from 0 to 1. Example: scale
            // 0.125, bias 0 and distance 4 give 0.5, so entry 128 with frac 0.
            const float x = std::clamp(lt.attnScale * distance + lt.attnBias, 0.0f, 1.0f);
            const float f = std::min(std::floor(x * 256.0f), 255.0f);
            const unsigned idx = unsigned(f);
            atten = mTables->value[16 + lt.slot][idx] + mTables->delta[16 + lt.slot][idx] * (x * 256.0f - f);
        }
        // The spot term is folded into atten, so it dims the diffuse, ambient and specular parts
        // of this light alike.
        if (lt.spot) atten *= Lookup(8 + lt.slot, kSP, n_h, v_h, n_v, l_n, sp);
        // A two-sided light also lights surfaces facing away from it; otherwise those get no
        // diffuse term.
        const float dot = lt.twoSided ? std::fabs(l_n) : std::max(l_n, 0.0f);
        const float d0 = mUse[kD0] ? Lookup(kTableId[kD0], kD0, n_h, v_h, n_v, l_n, sp) : 1.0f;
        const float d1 = mUse[kD1] ? Lookup(kTableId[kD1], kD1, n_h, v_h, n_v, l_n, sp) : 1.0f;
        float refl[3];
        refl[0] = mUse[kRR] ? Lookup(kTableId[kRR], kRR, n_h, v_h, n_v, l_n, sp) : 1.0f;
        // Without their own tables green and blue repeat the red reflection, so refl[0] has to be
        // set first.
        refl[1] = mUse[kRG] ? Lookup(kTableId[kRG], kRG, n_h, v_h, n_v, l_n, sp) : refl[0];
        refl[2] = mUse[kRB] ? Lookup(kTableId[kRB], kRB, n_h, v_h, n_v, l_n, sp) : refl[0];
        // Example: with l, v and n all equal, h has length 2, hh is 4 and the factor is 1 / 4.
        // When l and v are opposite hh is 0, and the factor is 0 instead of a division by zero.
        const float geo = hh > 0.0f ? l_n / hh : 0.0f;
        // With highlight clamping on, a surface edge-on to or facing away from the light gets no
        // specular, even if its tables give some.
        const float clamp = mClampHighlights && l_n <= 0.0f ? 0.0f : 1.0f;
        for (unsigned k = 0; k < 3; ++k) {
            const float s0 = d0 * lt.specular0[k] * (lt.geo0 ? geo : 1.0f);
            const float s1 = d1 * refl[k] * lt.specular1[k] * (lt.geo1 ? geo : 1.0f);
            // The light's own ambient part is attenuated but does not depend on the angle; the
            // global ambient is added once, after the loop.
            diffuse[k] += (lt.diffuse[k] * dot + lt.ambient[k]) * atten;
            specular[k] += (s0 + s1) * clamp * atten;
        }
        if (mFresnel && mUse[kFR]) {
            const float fr = Lookup(kTableId[kFR], kFR, n_h, v_h, n_v, l_n, sp);
            // Assigned rather than accumulated, so with several lights the last one shaded decides
            // the alpha.
            if (mFresnel & 1) primaryAlpha = fr;
            if (mFresnel & 2) secondaryAlpha = fr;
        }
    }
    for (unsigned k = 0; k < 3; ++k) {
        // Clamping happens only here, after summing: two lights of 0.7 add up to 1.4 and saturate
        // to 255.
        primary[k] = LightByte(diffuse[k] + mAmbient[k]);
        secondary[k] = LightByte(specular[k]);
    }
    primary[3] = LightByte(primaryAlpha), secondary[3] = LightByte(secondaryAlpha);
}

void GpuLightingSetup::LookupGroup(unsigned table, unsigned k, const float* const* inputs, float* out) const {
    static constexpr float kZero[kLanes] = {};
    // The array handed in must be ordered by selector number: n_h, v_h, n_v, l_n, sp. Selectors
    // above 4 would run past it and read zeros instead.
    const float* const in = mInputs[k] <= 4 ? inputs[mInputs[k]] : kZero;
    unsigned index[kLanes];
    float frac[kLanes];
    if (mAbs[k]) {
        for (unsigned j = 0; j < kLanes; ++j) {
            const float x = std::max(in[j], 0.0f);
            const float f = std::clamp(std::floor(x * 256.0f), 0.0f, 255.0f);
            index[j] = unsigned(f), frac[j] = x * 256.0f - f;
        }
    } else {
        for (unsigned j = 0; j < kLanes; ++j) {
            const float x = std::clamp(in[j], -1.0f, 1.0f);
            const float f = std::clamp(std::floor(x * 128.0f), -128.0f, 127.0f);
            index[j] = unsigned(int(f)) & 0xFF, frac[j] = x * 128.0f - f;
        }
    }
    const float* const value = mTables->value[table];
    const float* const delta = mTables->delta[table];
    for (unsigned j = 0; j < kLanes; ++j) out[j] = mScales[k] * (value[index[j]] + delta[index[j]] * frac[j]);
}

bool GpuLightingSetup::GroupInVectors() {
#if VK_LIGHTING_AVX2
    // The static is initialised on the first call, so the processor is queried once.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// Shade's steps with each value in eight lanes (the lights' own values shared).
void GpuLightingSetup::ShadeGroup(const float (*quat)[kLanes], const float (*view)[kLanes], const uint8_t (*bump)[4],
                                  uint8_t (*primary)[4], uint8_t (*secondary)[4]) const {
#if VK_LIGHTING_AVX2
    // Returns early when the processor has AVX2; otherwise, and in builds without the vector path,
    // the portable loops below do the work.
    if (GroupInVectors()) {
        ShadeGroupAvx2(quat, view, bump, primary, secondary);
        return;
    }
#endif
    constexpr unsigned L = kLanes;
    // Floats are stored component first, lane second (q[c][j]), so the inner loops run over
    // adjacent lanes. The byte arrays bump, primary and secondary are the other way round, one
    // pixel after another.
    float q[4][L];
    for (unsigned j = 0; j < L; ++j) {
        const float ql = std::sqrt(quat[0][j] * quat[0][j] + quat[1][j] * quat[1][j] + quat[2][j] * quat[2][j] +
                                   quat[3][j] * quat[3][j]);
        const bool unit = ql > 0.0f;
        for (unsigned c = 0; c < 4; ++c) q[c][j] = unit ? quat[c][j] / ql : (c == 3 ? 1.0f : 0.0f);
    }
    float surface[3][L];
    for (unsigned j = 0; j < L; ++j) surface[0][j] = 0.0f, surface[1][j] = 0.0f, surface[2][j] = 1.0f;
    if (bump) {
        for (unsigned k = 0; k < 3; ++k) {
            for (unsigned j = 0; j < L; ++j) surface[k][j] = float(bump[j][k]) * (2.0f / 255.0f) - 1.0f;
        }
        if (mRenormalise) {
            for (unsigned j = 0; j < L; ++j) {
                surface[2][j] = std::sqrt(
                    std::max(0.0f, 1.0f - surface[0][j] * surface[0][j] - surface[1][j] * surface[1][j]));
            }
        }
    }
    float n[3][L], v[3][L];
    for (unsigned j = 0; j < L; ++j) {  // Rotate
        const float qj[4] = {q[0][j], q[1][j], q[2][j], q[3][j]}, sj[3] = {surface[0][j], surface[1][j], surface[2][j]};
        float nj[3];
        Rotate(qj, sj, nj);
        n[0][j] = nj[0], n[1][j] = nj[1], n[2][j] = nj[2];
    }
    auto normalise = [](float (*x)[L]) {
        for (unsigned j = 0; j < L; ++j) {
            const float ll = x[0][j] * x[0][j] + x[1][j] * x[1][j] + x[2][j] * x[2][j];
            if (ll > 0.0f) {
                const float r = 1.0f / std::sqrt(ll);
                x[0][j] *= r, x[1][j] *= r, x[2][j] *= r;
            }
        }
    };
    auto dot = [](const float (*a)[L], const float (*b)[L], float* out) {
        for (unsigned j = 0; j < L; ++j) out[j] = a[0][j] * b[0][j] + a[1][j] * b[1][j] + a[2][j] * b[2][j];
    };
    // The copy is needed because normalise works in place, while the loop below adds the original
    // view to the light positions.
    for (unsigned c = 0; c < 3; ++c) std::memcpy(v[c], view[c], sizeof v[c]);
    normalise(v);
    float diffuse[3][L] = {}, specular[3][L] = {};
    float primaryAlpha[L], secondaryAlpha[L];
    for (unsigned j = 0; j < L; ++j) primaryAlpha[j] = 1.0f, secondaryAlpha[j] = 1.0f;
    for (unsigned i = 0; i < mCount; ++i) {
        const Light& lt = mLights[i];
        float l[3][L];
        for (unsigned c = 0; c < 3; ++c) {
            for (unsigned j = 0; j < L; ++j) l[c][j] = lt.directional ? lt.pos[c] : lt.pos[c] + view[c][j];
        }
        float distance[L];
        dot(l, l, distance);
        for (unsigned j = 0; j < L; ++j) distance[j] = std::sqrt(distance[j]);
        normalise(l);
        // Zeros stand in when the half vector is skipped; in that case no enabled table or factor
        // depends on them.
        float hh[L] = {}, n_h[L] = {}, v_h[L] = {};
        if (mNeedsHalf || lt.geo0 || lt.geo1) {
            float h[3][L];
            for (unsigned c = 0; c < 3; ++c) {
                for (unsigned j = 0; j < L; ++j) h[c][j] = l[c][j] + v[c][j];
            }
            dot(h, h, hh);
            normalise(h);
            dot(n, h, n_h), dot(v, h, v_h);
        }
        float l_n[L], n_v[L], sp[L];
        dot(l, n, l_n), dot(n, v, n_v);
        for (unsigned j = 0; j < L; ++j) sp[j] = l[0][j] * lt.spotDir[0] + l[1][j] * lt.spotDir[1] + l[2][j] * lt.spotDir[2];
        const float* const inputs[5] = {n_h, v_h, n_v, l_n, sp};
        float atten[L];
        for (unsigned j = 0; j < L; ++j) atten[j] = 1.0f;
        if (lt.distance) {
            const float* const value = mTables->value[16 + lt.slot];
            const float* const delta = mTables->delta[16 + lt.slot];
            for (unsigned j = 0; j < L; ++j) {
                const float x = std::clamp(lt.attnScale * distance[j] + lt.attnBias, 0.0f, 1.0f);
                const float f = std::min(std::floor(x * 256.0f), 255.0f);
                const unsigned idx = unsigned(f);
                atten[j] = value[idx] + delta[idx] * (x * 256.0f - f);
            }
        }
        if (lt.spot) {
            float s[L];
            LookupGroup(8 + lt.slot, kSP, inputs, s);
            for (unsigned j = 0; j < L; ++j) atten[j] *= s[j];
        }
        float d0[L], d1[L], refl[3][L];
        // Fills one table's results for the lanes, or, when the table is not in use, copies
        // `otherwise`, with null standing for 1.
        auto table = [&](unsigned k, float* out, const float* otherwise) {
            if (mUse[k]) {
                LookupGroup(kTableId[k], k, inputs, out);
            } else {
                for (unsigned j = 0; j < L; ++j) out[j] = otherwise ? otherwise[j] : 1.0f;
            }
        };
        table(kD0, d0, nullptr), table(kD1, d1, nullptr);
        // Red comes first because green and blue may copy it.
        table(kRR, refl[0], nullptr), table(kRG, refl[1], refl[0]), table(kRB, refl[2], refl[0]);
        for (unsigned j = 0; j < L; ++j) {
            const float dotj = lt.twoSided ? std::fabs(l_n[j]) : std::max(l_n[j], 0.0f);
            const float geo = hh[j] > 0.0f ? l_n[j] / hh[j] : 0.0f;
            const float clamp = mClampHighlights && l_n[j] <= 0.0f ? 0.0f : 1.0f;
            for (unsigned k = 0; k < 3; ++k) {
                const float s0 = d0[j] * lt.specular0[k] * (lt.geo0 ? geo : 1.0f);
                const float s1 = d1[j] * refl[k][j] * lt.specular1[k] * (lt.geo1 ? geo : 1.0f);
                diffuse[k][j] += (lt.diffuse[k] * dotj + lt.ambient[k]) * atten[j];
                specular[k][j] += (s0 + s1) * clamp * atten[j];
            }
        }
        if (mFresnel && mUse[kFR]) {
            float fr[L];
            LookupGroup(kTableId[kFR], kFR, inputs, fr);
            // Copies all lanes at once, replacing what an earlier light left, as in Shade.
            if (mFresnel & 1) std::memcpy(primaryAlpha, fr, sizeof fr);
            if (mFresnel & 2) std::memcpy(secondaryAlpha, fr, sizeof fr);
        }
    }
    for (unsigned j = 0; j < L; ++j) {
        for (unsigned k = 0; k < 3; ++k) {
            primary[j][k] = LightByte(diffuse[k][j] + mAmbient[k]);
            secondary[j][k] = LightByte(specular[k][j]);
        }
        primary[j][3] = LightByte(primaryAlpha[j]), secondary[j][3] = LightByte(secondaryAlpha[j]);
    }
}

#if VK_LIGHTING_AVX2
namespace {

// The scalar helpers' operations per lane. std::clamp(x, lo, hi) and std::max(x, 0) keep a NaN
// x as they do (the vector minimum and maximum return their second operand when unordered).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Clamp8(__m256 x, __m256 lo, __m256 hi) {
    return _mm256_min_ps(hi, _mm256_max_ps(lo, x));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Dot8(const __m256* a, const __m256* b) {
    // The products are added in the same order as in Dot. Float addition is not associative, so
    // another grouping could round differently from the scalar path.
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a[0], b[0]), _mm256_mul_ps(a[1], b[1])), _mm256_mul_ps(a[2], b[2]));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void Normalise8(__m256* x) {
    const __m256 ll = Dot8(x, x);
    // A lane of length zero gets an infinite r here and then a NaN product; the blend below
    // discards it and keeps the original x.
    const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(ll));
    const __m256 positive = _mm256_cmp_ps(ll, _mm256_setzero_ps(), _CMP_GT_OQ);
    for (unsigned c = 0; c < 3; ++c) x[c] = _mm256_blendv_ps(x[c], _mm256_mul_ps(x[c], r), positive);
}
// Table entry index (0..255, NaN giving 0 as the scalar conversion does) interpolated by frac.
// The entries are loaded one by one: on the processors this runs on, eight scalar loads cost
// less than the gather instruction.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Entry8(const float* value, const float* delta, __m256 f,
                                                                  __m256 frac) {
    alignas(32) int32_t i[8];
    // The mask wraps negative indices from the signed form, -64 becoming 192, and keeps the eight
    // table reads below within 256 entries.
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), _mm256_and_si256(_mm256_cvttps_epi32(f), _mm256_set1_epi32(0xFF)));
    const __m256 v = _mm256_setr_ps(value[i[0]], value[i[1]], value[i[2]], value[i[3]], value[i[4]], value[i[5]],
                                    value[i[6]], value[i[7]]);
    const __m256 d = _mm256_setr_ps(delta[i[0]], delta[i[1]], delta[i[2]], delta[i[3]], delta[i[4]], delta[i[5]],
                                    delta[i[6]], delta[i[7]]);
    return _mm256_add_ps(v, _mm256_mul_ps(d, frac));
}
// A table lookup in lanes (LookupGroup's steps): input `in`, made absolute or kept signed,
// times the table's scale.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Lookup8(__m256 in, bool absolute, float scale,
                                                                   const float* value, const float* delta) {
    const __m256 zero = _mm256_setzero_ps();
    __m256 f, frac;
    if (absolute) {
        const __m256 x256 = _mm256_mul_ps(_mm256_max_ps(zero, in), _mm256_set1_ps(256.0f));
        f = Clamp8(_mm256_floor_ps(x256), zero, _mm256_set1_ps(255.0f));
        frac = _mm256_sub_ps(x256, f);
    } else {
        const __m256 x128 = _mm256_mul_ps(Clamp8(in, _mm256_set1_ps(-1.0f), _mm256_set1_ps(1.0f)), _mm256_set1_ps(128.0f));
        f = Clamp8(_mm256_floor_ps(x128), _mm256_set1_ps(-128.0f), _mm256_set1_ps(127.0f));
        frac = _mm256_sub_ps(x128, f);
    }
    return _mm256_mul_ps(_mm256_set1_ps(scale), Entry8(value, delta, f, frac));
}
// LightByte per lane, the bytes in the low byte of each lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LightByte8(__m256 f) {
    const __m256 c = Clamp8(f, _mm256_setzero_ps(), _mm256_set1_ps(1.0f));
    // The conversion truncates, so the added 0.5 rounds as in LightByte.
    return _mm256_and_si256(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f))),
                            _mm256_set1_epi32(0xFF));
}

}  // namespace

// Call only after GroupInVectors has returned true, since a processor without AVX2 cannot run
// these instructions. Settings shared by the lanes stay ordinary branches, while conditions that
// differ between fragments become compare and blend.
[[gnu::target("avx2")]] void GpuLightingSetup::ShadeGroupAvx2(const float (*quat)[kLanes], const float (*view)[kLanes],
                                                              const uint8_t (*bump)[4], uint8_t (*primary)[4],
                                                              uint8_t (*secondary)[4]) const {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    __m256 qa[4];
    for (unsigned c = 0; c < 4; ++c) qa[c] = _mm256_loadu_ps(quat[c]);
    const __m256 ql = _mm256_sqrt_ps(_mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(qa[0], qa[0]), _mm256_mul_ps(qa[1], qa[1])), _mm256_mul_ps(qa[2], qa[2])),
        _mm256_mul_ps(qa[3], qa[3])));
    const __m256 unit = _mm256_cmp_ps(ql, zero, _CMP_GT_OQ);
    __m256 q[4];
    // The division runs in all lanes, even where ql is 0; the blend then replaces those lanes with
    // the identity quaternion's components.
    for (unsigned c = 0; c < 4; ++c) q[c] = _mm256_blendv_ps(c == 3 ? one : zero, _mm256_div_ps(qa[c], ql), unit);
    __m256 surface[3] = {zero, zero, one};
    if (bump) {
        // Loads eight 4-byte texels at once, so 32 bytes must be readable. Lane j holds bump[j],
        // and as x86 is little-endian its byte k sits at bit 8 * k. The fourth byte is never
        // extracted.
        const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bump));
        for (unsigned k = 0; k < 3; ++k) {
            const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, int(8 * k)), _mm256_set1_epi32(0xFF)));
            surface[k] = _mm256_sub_ps(_mm256_mul_ps(b, _mm256_set1_ps(2.0f / 255.0f)), one);
        }
        if (mRenormalise) {
            const __m256 rest = _mm256_sub_ps(_mm256_sub_ps(one, _mm256_mul_ps(surface[0], surface[0])),
                                              _mm256_mul_ps(surface[1], surface[1]));
            surface[2] = _mm256_sqrt_ps(_mm256_max_ps(rest, zero));  // std::max(0, rest): 0 for NaN and -0
        }
    }
    // Rotate
    const __m256 c1[3] = {
        _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(q[1], surface[2]), _mm256_mul_ps(q[2], surface[1])), _mm256_mul_ps(q[3], surface[0])),
        _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(q[2], surface[0]), _mm256_mul_ps(q[0], surface[2])), _mm256_mul_ps(q[3], surface[1])),
        _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(q[0], surface[1]), _mm256_mul_ps(q[1], surface[0])), _mm256_mul_ps(q[3], surface[2]))};
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 n[3] = {
        _mm256_add_ps(surface[0], _mm256_mul_ps(two, _mm256_sub_ps(_mm256_mul_ps(q[1], c1[2]), _mm256_mul_ps(q[2], c1[1])))),
        _mm256_add_ps(surface[1], _mm256_mul_ps(two, _mm256_sub_ps(_mm256_mul_ps(q[2], c1[0]), _mm256_mul_ps(q[0], c1[2])))),
        _mm256_add_ps(surface[2], _mm256_mul_ps(two, _mm256_sub_ps(_mm256_mul_ps(q[0], c1[1]), _mm256_mul_ps(q[1], c1[0]))))};
    // The unnormalised view is kept apart because Normalise8 overwrites v and point lights need
    // the original.
    const __m256 viewRaw[3] = {_mm256_loadu_ps(view[0]), _mm256_loadu_ps(view[1]), _mm256_loadu_ps(view[2])};
    __m256 v[3] = {viewRaw[0], viewRaw[1], viewRaw[2]};
    Normalise8(v);
    __m256 diffuse[3] = {zero, zero, zero}, specular[3] = {zero, zero, zero};
    __m256 primaryAlpha = one, secondaryAlpha = one;
    for (unsigned i = 0; i < mCount; ++i) {
        const Light& lt = mLights[i];
        __m256 l[3];
        for (unsigned c = 0; c < 3; ++c) {
            const __m256 p = _mm256_set1_ps(lt.pos[c]);
            l[c] = lt.directional ? p : _mm256_add_ps(p, viewRaw[c]);
        }
        const __m256 distance = _mm256_sqrt_ps(Dot8(l, l));
        Normalise8(l);
        __m256 hh = zero, n_h = zero, v_h = zero;
        if (mNeedsHalf || lt.geo0 || lt.geo1) {
            __m256 h[3] = {_mm256_add_ps(l[0], v[0]), _mm256_add_ps(l[1], v[1]), _mm256_add_ps(l[2], v[2])};
            hh = Dot8(h, h);
            Normalise8(h);
            n_h = Dot8(n, h), v_h = Dot8(v, h);
        }
        const __m256 l_n = Dot8(l, n), n_v = Dot8(n, v);
        const __m256 spotDir[3] = {_mm256_set1_ps(lt.spotDir[0]), _mm256_set1_ps(lt.spotDir[1]), _mm256_set1_ps(lt.spotDir[2])};
        const __m256 sp = Dot8(l, spotDir);
        const __m256 inputs[5] = {n_h, v_h, n_v, l_n, sp};
        // Table k (slot `table`) in lanes.
#define VK_LOOKUP8(table, k)                                                                                          \
    Lookup8(mInputs[k] <= 4 ? inputs[mInputs[k]] : zero, mAbs[k], mScales[k], mTables->value[table],               \
            mTables->delta[table])
        __m256 atten = one;
        if (lt.distance) {
            const __m256 x = Clamp8(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(lt.attnScale), distance), _mm256_set1_ps(lt.attnBias)),
                                    zero, one);
            const __m256 x256 = _mm256_mul_ps(x, _mm256_set1_ps(256.0f));
            // No lower bound is needed since x is already at least 0. The cap at 255 makes x = 1
            // use the last entry with a fraction of 1.
            const __m256 f = _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_floor_ps(x256));
            atten = Entry8(mTables->value[16 + lt.slot], mTables->delta[16 + lt.slot], f, _mm256_sub_ps(x256, f));
        }
        if (lt.spot) atten = _mm256_mul_ps(atten, VK_LOOKUP8(8 + lt.slot, kSP));
        const __m256 d0 = mUse[kD0] ? VK_LOOKUP8(kTableId[kD0], kD0) : one;
        const __m256 d1 = mUse[kD1] ? VK_LOOKUP8(kTableId[kD1], kD1) : one;
        __m256 refl[3];
        refl[0] = mUse[kRR] ? VK_LOOKUP8(kTableId[kRR], kRR) : one;
        refl[1] = mUse[kRG] ? VK_LOOKUP8(kTableId[kRG], kRG) : refl[0];
        refl[2] = mUse[kRB] ? VK_LOOKUP8(kTableId[kRB], kRB) : refl[0];
        // Clearing the sign bit gives the absolute value.
        const __m256 dotj = lt.twoSided ? _mm256_and_ps(l_n, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)))
                                        : _mm256_max_ps(zero, l_n);
        // The quotient is computed for all lanes and kept only where hh is positive, so a zero hh
        // yields 0.
        const __m256 geo = _mm256_blendv_ps(zero, _mm256_div_ps(l_n, hh), _mm256_cmp_ps(hh, zero, _CMP_GT_OQ));
        // The ordered comparison is false for a NaN l_n, which keeps the factor at 1 just as the
        // scalar test does.
        const __m256 clamp = mClampHighlights ? _mm256_blendv_ps(one, zero, _mm256_cmp_ps(l_n, zero, _CMP_LE_OQ)) : one;
        for (unsigned k = 0; k < 3; ++k) {
            __m256 s0 = _mm256_mul_ps(d0, _mm256_set1_ps(lt.specular0[k]));
            if (lt.geo0) s0 = _mm256_mul_ps(s0, geo);
            __m256 s1 = _mm256_mul_ps(_mm256_mul_ps(d1, refl[k]), _mm256_set1_ps(lt.specular1[k]));
            if (lt.geo1) s1 = _mm256_mul_ps(s1, geo);
            const __m256 lit = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(lt.diffuse[k]), dotj), _mm256_set1_ps(lt.ambient[k]));
            diffuse[k] = _mm256_add_ps(diffuse[k], _mm256_mul_ps(lit, atten));
            specular[k] = _mm256_add_ps(specular[k], _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(s0, s1), clamp), atten));
        }
        if (mFresnel && mUse[kFR]) {
            const __m256 fr = VK_LOOKUP8(kTableId[kFR], kFR);
            if (mFresnel & 1) primaryAlpha = fr;
            if (mFresnel & 2) secondaryAlpha = fr;
        }
#undef VK_LOOKUP8
    }
    // Alpha goes to the top byte of each 32-bit lane and the colours to the three below, which on
    // little-endian x86 gives the byte order r, g, b, a. Example: red 128 and alpha 255 make
    // 0xFF000080.
    __m256i p = _mm256_slli_epi32(LightByte8(primaryAlpha), 24), s = _mm256_slli_epi32(LightByte8(secondaryAlpha), 24);
    for (unsigned k = 0; k < 3; ++k) {
        p = _mm256_or_si256(p, _mm256_slli_epi32(LightByte8(_mm256_add_ps(diffuse[k], _mm256_set1_ps(mAmbient[k]))), int(8 * k)));
        s = _mm256_or_si256(s, _mm256_slli_epi32(LightByte8(specular[k]), int(8 * k)));
    }
    // Writes eight whole pixels, 32 bytes to each output. The unaligned store is used because byte
    // arrays carry no alignment guarantee.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(primary), p);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(secondary), s);
}
#endif

}  // namespace platform
