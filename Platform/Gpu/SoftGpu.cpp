// The software GPU's register state, vertex fetch and rasteriser.
#include "Platform/Gpu/SoftGpu.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpuThreads.h"
#include "Platform/Os/Log.h"

namespace platform {

namespace {

constexpr uint16_t kRegCullFace = 0x040, kRegScissorMode = 0x065, kRegScissorPos = 0x066, kRegScissorDim = 0x067;
constexpr uint16_t kRegViewportWidth = 0x041, kRegViewportHeight = 0x043;
constexpr uint16_t kRegDepthScale = 0x04D, kRegDepthOffset = 0x04E, kRegViewportXY = 0x068;
constexpr uint16_t kRegDepthColorMask = 0x107, kRegColorWrite = 0x113, kRegDepthRead = 0x114;
constexpr uint16_t kRegDepthWrite = 0x115, kRegDepthFormat = 0x116, kRegColorFormat = 0x117;
constexpr uint16_t kRegDepthLoc = 0x11C, kRegColorLoc = 0x11D, kRegFramebufferDim = 0x11E;
constexpr uint16_t kRegAttribBase = 0x200, kRegAttribFormatLow = 0x201, kRegAttribFormatHigh = 0x202;
constexpr uint16_t kRegIndexConfig = 0x227, kRegVertexCount = 0x228, kRegVertexOffset = 0x22A;
constexpr uint16_t kRegDrawArrays = 0x22E, kRegDrawElements = 0x22F;
constexpr uint16_t kRegFixedIndex = 0x232, kRegFixedData0 = 0x233, kRegFixedData2 = 0x235;
constexpr uint16_t kRegPrimitiveConfig = 0x25E, kRegEntryPoint = 0x2BA;
constexpr uint16_t kRegPermLow = 0x2BB, kRegPermHigh = 0x2BC;
constexpr uint16_t kRegFloatIndex = 0x2C0, kRegFloatData0 = 0x2C1, kRegFloatData7 = 0x2C8;
constexpr uint16_t kRegTexUnitConfig = 0x080, kRegColorOperation = 0x100, kRegAlphaTest = 0x104;
constexpr uint16_t kRegDepthMapEnable = 0x06D;
constexpr uint16_t kRegFogMode = 0x0E0, kRegFogColor = 0x0E1, kRegFogLutIndex = 0x0E6;
constexpr uint16_t kRegFogLutData0 = 0x0E8, kRegFogLutData7 = 0x0EF;
constexpr uint16_t kRegStencilTest = 0x105, kRegStencilOp = 0x106;
constexpr uint16_t kRegBlendFunction = 0x101;
constexpr uint16_t kRegLutIndex = 0x1C5, kRegLutData0 = 0x1C8, kRegLutData7 = 0x1CF, kRegBools = 0x2B0;
constexpr uint32_t kEntryStride = 36;

// Four 24-bit floats packed in three words, w first.
void Unpack24(const uint32_t* w, float* out) {
    out[3] = GpuFloat24ToFloat(w[0] >> 8);
    out[2] = GpuFloat24ToFloat(((w[0] & 0xFF) << 16) | (w[1] >> 16));
    out[1] = GpuFloat24ToFloat(((w[1] & 0xFFFF) << 8) | (w[2] >> 24));
    out[0] = GpuFloat24ToFloat(w[2] & 0xFFFFFF);
}

float AsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The share of a fragment's colour kept by the fog table at depth z: entry i covers depths
// i/128 to (i+1)/128, moving from its value by its slope; the last one runs to depth 1, where
// its slope reaches the table's end value.
float FogFactor(const float* value, const float* slope, float z) {
    const float fi = std::clamp(z * 128.0f, 0.0f, 128.0f);
    const unsigned i = std::min(unsigned(fi), 127u);
    return std::clamp(value[i] + slope[i] * (fi - float(i)), 0.0f, 1.0f);
}

bool DepthPasses(uint32_t func, uint32_t z, uint32_t stored) {
    switch (func) {
    case 0: return false;
    case 1: return true;
    case 2: return z == stored;
    case 3: return z != stored;
    case 4: return z < stored;
    case 5: return z <= stored;
    case 6: return z > stored;
    default: return z >= stored;
    }
}

// The new stencil value of an operation; only the write-mask bits change.
uint8_t StencilOp(uint32_t op, uint8_t old, uint8_t ref, uint8_t writeMask) {
    uint8_t v = old;
    switch (op) {
    case 1: v = 0; break;
    case 2: v = ref; break;
    case 3: v = old == 255 ? 255 : uint8_t(old + 1); break;
    case 4: v = old == 0 ? 0 : uint8_t(old - 1); break;
    case 5: v = uint8_t(~old); break;
    case 6: v = uint8_t(old + 1); break;
    case 7: v = uint8_t(old - 1); break;
    default: break;
    }
    return uint8_t((old & ~writeMask) | (v & writeMask));
}

inline uint8_t ToByte(float f) {
    const float v = f * 255.0f + 0.5f;
    return v <= 0.0f ? 0 : (v >= 255.0f ? 255 : uint8_t(int32_t(v)));
}

}  // namespace

float GpuFloat24ToFloat(uint32_t bits) {
    bits &= 0xFFFFFF;
    const uint32_t sign = bits >> 23, exponent = (bits >> 16) & 0x7F, mantissa = bits & 0xFFFF;
    if (exponent == 0 && mantissa == 0) return sign ? -0.0f : 0.0f;
    uint32_t u = sign << 31 | (exponent + 64) << 23 | mantissa << 7;
    if (exponent == 0x7F) u = sign << 31 | 0xFFu << 23 | mantissa << 7;
    return AsFloat(u);
}

GpuSoftExecutor::GpuSoftExecutor() {
    std::memset(mRegs, 0, sizeof mRegs);
    std::memset(mConst, 0, sizeof mConst);
    for (auto& f : mFixed) f[0] = f[1] = f[2] = 0.0f, f[3] = 1.0f;
    for (unsigned i = 0; i < 128; ++i) mFogValue[i] = 1.0f, mFogSlope[i] = 0.0f;
}

void GpuSoftExecutor::UploadFloat(uint32_t word) {
    const bool f32 = mRegs[kRegFloatIndex] >> 31;
    mPending[mPendingCount++] = word;
    if (mPendingCount < (f32 ? 4u : 3u)) return;
    const uint32_t index = mRegs[kRegFloatIndex] & 0xFF;
    if (index < 96) {
        float* c = mConst[index];
        if (f32) {
            for (unsigned k = 0; k < 4; ++k) c[3 - k] = AsFloat(mPending[k]);
        } else {
            Unpack24(mPending, c);
        }
    }
    mRegs[kRegFloatIndex] = (mRegs[kRegFloatIndex] & ~0xFFu) | ((index + 1) & 0xFF);
    mPendingCount = 0;
}

void GpuSoftExecutor::UploadFixed(uint32_t word) {
    mFixedWords[mFixedPending++] = word;
    if (mFixedPending < 3) return;
    mFixedPending = 0;
    const uint32_t index = mRegs[kRegFixedIndex] & 0xF;
    if (index < 12) Unpack24(mFixedWords, mFixed[index]);
}

void GpuSoftExecutor::OnRegWrite(const GpuRegWrite& w) {
    if (w.reg >= kRegCount) return;
    const uint32_t value = GpuApplyRegWrite(mRegs[w.reg], w);
    if (w.reg >= kRegFloatData0 && w.reg <= kRegFloatData7) {
        UploadFloat(value);
        return;
    }
    // Streamed draws read the fog and lighting tables when they are drawn.
    if (mStreamOpen &&
        ((w.reg >= kRegFogLutData0 && w.reg <= kRegFogLutData7) || (w.reg >= kRegLutData0 && w.reg <= kRegLutData7))) {
        FinishStream();
    }
    if (w.reg >= kRegFogLutData0 && w.reg <= kRegFogLutData7) {
        // Entry: 11-bit value (1/2048) in bits 13..23, 13-bit signed slope (1/2048) below.
        const uint32_t index = mRegs[kRegFogLutIndex] & 127;
        const int32_t slope = int32_t(value << 19) >> 19;
        mFogValue[index] = float((value >> 13) & 0x7FF) / 2048.0f;
        mFogSlope[index] = float(slope) / 2048.0f;
        mRegs[kRegFogLutIndex] = (mRegs[kRegFogLutIndex] & ~127u) | ((index + 1) & 127);
        return;
    }
    if (w.reg >= kRegLutData0 && w.reg <= kRegLutData7) {
        UploadLightingTable(value);
        return;
    }
    if (w.reg >= kRegFixedData0 && w.reg <= kRegFixedData2) {
        UploadFixed(value);
        return;
    }
    mRegs[w.reg] = value;
    if (w.reg == kRegFloatIndex) mPendingCount = 0;
    if (w.reg == kRegFixedIndex) mFixedPending = 0;
    if (w.reg == kRegDrawArrays || w.reg == kRegDrawElements) {
        if (Draw(w.reg == kRegDrawElements)) {
            ++mDraws;
        } else {
            ++mFailed;
        }
    }
}

// One entry of the lighting table the index register selects (table in bits 8..12, entry in
// bits 0..7); the index moves on to the next entry.
void GpuSoftExecutor::UploadLightingTable(uint32_t word) {
    const uint32_t index = mRegs[kRegLutIndex];
    mLightTables.Store((index >> 8) & 0x1F, index & 0xFF, word);
    mRegs[kRegLutIndex] = (index & ~0xFFu) | ((index + 1) & 0xFF);
}

// Reads the attributes of one vertex through the attribute loaders into the shader's input
// registers (attribute i goes to the register its permutation nibble names; registers no
// attribute names hold 0, 0, 0, 1).
// What a draw reads, resolved once: its vertices (indexed or not, how many, from which
// offset), the entry point, the primitive mode, the constants and the loaders' reads.
struct GpuDrawInput {
    bool indexed, index16;
    const uint8_t* indices;
    uint32_t count, vertexOffset, mode, bools;
    unsigned entry;
    const float (*constants)[4];
    const float (*inputTemplate)[4];
    const GpuFetchRead* fetch;
    unsigned fetchCount;
};

// Why shading a draw's vertices stopped: a vertex read outside GPU memory, or an entry point
// the software GPU does not run.
struct GpuDrawFailure {
    enum Kind { kNone, kVertexOutside, kEntryPoint } kind = kNone;
    uint32_t index = 0, attribute = 0;

    void Log(unsigned entry) const {
        if (kind == kVertexOutside) VK_LOG("gpu", "vertex %u: attribute %u outside GPU memory", index, attribute);
        if (kind == kEntryPoint) VK_LOG("gpu", "draw: entry point %u is not run by the software GPU", entry);
    }
};

namespace {

// Reads one vertex through the loaders' reads (each remembering the memory area it last fell
// in); false with the attribute when a read lies outside GPU memory.
bool FetchVertex(const GpuDrawInput& in, GpuFetchRead* reads, uint32_t index, float (*v)[4], uint32_t& attribute) {
    std::memcpy(v, in.inputTemplate, 16 * sizeof(float[4]));
    for (unsigned r = 0; r < in.fetchCount; ++r) {
        GpuFetchRead& read = reads[r];
        const uint32_t type = read.type, elems = read.elems;
        const uint32_t physical = read.start + index * read.stride + read.offset;
        const uint64_t end = uint64_t(physical) + read.size * elems;
        const uint8_t* p;
        if (physical >= read.areaStart && physical < read.areaEnd) {
            p = end <= read.areaEnd ? read.areaHost + (physical - read.areaStart) : nullptr;
        } else {
            read.areaHost = GpuGetHostArea(physical, read.areaStart, read.areaEnd);
            p = read.areaHost && end <= read.areaEnd ? read.areaHost + (physical - read.areaStart) : nullptr;
        }
        if (!p) {
            attribute = read.attribute;
            return false;
        }
        if (read.reg >= 16) continue;
        float* const out = v[read.reg];
        if (type == 3) {  // floats as they are (fixed-size copies: no library call)
            for (uint32_t e = 0; e < elems; ++e) std::memcpy(out + e, p + 4 * e, 4);
            continue;
        }
        for (uint32_t e = 0; e < elems; ++e) {
            float f;
            if (type == 0) {
                f = float(int8_t(p[e]));
            } else if (type == 1) {
                f = float(p[e]);
            } else {
                int16_t s;
                std::memcpy(&s, p + 2 * e, 2);
                f = float(s);
            }
            out[e] = f;
        }
    }
    return true;
}

}  // namespace

// The loaders' reads (registers do not change during a draw): each loader's attributes in
// order, each aligned to its element size, padding entries (12 and up) skipping 4-byte words;
// and the input registers before the reads.
void GpuSoftExecutor::PlanFetch() {
    const uint32_t low = mRegs[kRegAttribFormatLow], high = mRegs[kRegAttribFormatHigh];
    const uint32_t base = mRegs[kRegAttribBase] << 3;
    const uint32_t total = std::min((high >> 28) + 1, 12u);
    const uint64_t perm = mRegs[kRegPermLow] | uint64_t(mRegs[kRegPermHigh]) << 32;
    // Each register takes the last attribute naming it: its fixed value or 0, 0, 0, 1, then what
    // the loaders read of it.
    uint32_t owner[16];
    for (unsigned r = 0; r < 16; ++r) {
        mInputTemplate[r][0] = mInputTemplate[r][1] = mInputTemplate[r][2] = 0.0f, mInputTemplate[r][3] = 1.0f;
        owner[r] = 16;
    }
    for (uint32_t a = 0; a < total; ++a) {
        const uint32_t r = (perm >> (4 * a)) & 0xF;
        owner[r] = a;
        if ((high >> (16 + a)) & 1) {
            std::memcpy(mInputTemplate[r], mFixed[a], sizeof mInputTemplate[r]);
        } else {
            mInputTemplate[r][0] = mInputTemplate[r][1] = mInputTemplate[r][2] = 0.0f, mInputTemplate[r][3] = 1.0f;
        }
    }
    mFetchCount = 0;
    for (uint32_t l = 0; l < 12; ++l) {
        const uint32_t offsetReg = mRegs[0x203 + 3 * l], c0 = mRegs[0x204 + 3 * l], c1 = mRegs[0x205 + 3 * l];
        const uint32_t count = c1 >> 28, stride = (c1 >> 16) & 0xFF;
        if (count == 0) continue;
        uint32_t offset = 0;
        const uint32_t start = base + (offsetReg & 0x0FFFFFFF);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t comp = k < 8 ? (c0 >> (4 * k)) & 0xF : (c1 >> (4 * (k - 8))) & 0xF;
            if (comp >= 12) {
                offset += 4 * (comp - 11);
                continue;
            }
            const uint32_t fmt = comp < 8 ? (low >> (4 * comp)) & 0xF : (high >> (4 * (comp - 8))) & 0xF;
            const uint32_t type = fmt & 3, elems = (fmt >> 2) + 1;
            const uint32_t size = type == 3 ? 4 : (type == 2 ? 2 : 1);
            offset = (offset + size - 1) / size * size;
            uint32_t reg = 16;
            if (comp < total && owner[(perm >> (4 * comp)) & 0xF] == comp) reg = (perm >> (4 * comp)) & 0xF;
            mFetch[mFetchCount++] = {start, stride, offset, comp, type, elems, size, reg, 1, 0, nullptr};
            offset += size * elems;
        }
    }
}

void GpuSoftExecutor::SetFlushChecking(bool on) {
    mCheckFlushes = on;
    mFlushChecker.Reset();
}

// Checks the index buffer and, per attribute loader, the vertex range the draw reads.
void GpuSoftExecutor::CheckDrawReads(bool indexed, const uint8_t* indices, bool index16, uint32_t indexAddr,
                                     uint32_t count) {
    if (count == 0) return;
    mFlushChecker.Refresh();
    uint32_t first = mRegs[kRegVertexOffset], last = first + count - 1;
    if (indexed) {
        mFlushChecker.CheckRead(indexAddr, count * (index16 ? 2 : 1), "index buffer");
        first = 0xFFFFFFFFu, last = 0;
        for (uint32_t n = 0; n < count; ++n) {
            uint16_t i16 = indices[n];
            if (index16) std::memcpy(&i16, indices + 2 * n, 2);
            first = std::min<uint32_t>(first, i16), last = std::max<uint32_t>(last, i16);
        }
    }
    const uint32_t base = mRegs[kRegAttribBase] << 3;
    for (uint32_t l = 0; l < 12; ++l) {
        const uint32_t c1 = mRegs[0x205 + 3 * l], stride = (c1 >> 16) & 0xFF;
        if ((c1 >> 28) == 0 || stride == 0) continue;
        const uint32_t start = base + (mRegs[0x203 + 3 * l] & 0x0FFFFFFF) + first * stride;
        mFlushChecker.CheckRead(start, (last - first + 1) * stride, "vertex buffer");
    }
}

namespace {

// The varyings of a vertex in one array: colour 0..3, texture 0 s, t 4..5, texture 1 6..7,
// texture 2 8..9, texture 0 r 10, normal quaternion 11..14, view vector 15..17.
constexpr unsigned kVaryings = 18, kVarTex = 4, kVarTex0R = 10, kVarQuat = 11, kVarView = 15;

void GatherVaryings(const GpuSoftVertex& v, float* o) {
    std::memcpy(o, v.color, 4 * sizeof(float));
    for (unsigned u = 0; u < 3; ++u) o[kVarTex + 2 * u] = v.tex[u][0], o[kVarTex + 2 * u + 1] = v.tex[u][1];
    o[kVarTex0R] = v.tex0w;
    std::memcpy(o + kVarQuat, v.quat, 4 * sizeof(float));
    std::memcpy(o + kVarView, v.view, 3 * sizeof(float));
}

// First and last step k (k = 0 at the row's first pixel) where e + k * step >= 0 for all three
// edges; false when there is none in [0, last].
[[gnu::always_inline]] inline bool RowSpan(const int64_t* e, const int64_t* step, int64_t last, int64_t& from, int64_t& to) {
    from = 0, to = last;
    for (unsigned i = 0; i < 3; ++i) {
        if (step[i] > 0) {
            if (e[i] < 0) from = std::max(from, (-e[i] + step[i] - 1) / step[i]);
        } else if (step[i] < 0) {
            if (e[i] < 0) return false;
            to = std::min(to, e[i] / -step[i]);
        } else if (e[i] < 0) {
            return false;
        }
    }
    return from <= to;
}

// std::llround of a float without the library call: the nearest integer, halves away from
// zero (exact in double).
inline int64_t RoundToInt64(float f) {
    const double d = f;
    if (!(std::fabs(d) < 9.2e18)) return INT64_MIN;  // out of range (and NaN): what llround gives
    const int64_t r = int64_t(std::fabs(d) + 0.5);
    return d < 0.0 ? -r : r;
}

}  // namespace

struct GpuTriangleSetup;
struct GpuRasterState;
namespace {
// A routine drawing rows [yFrom, yTo] of a set-up triangle, compiled for one kind of draw.
using GpuSpanRoutine = void (*)(const GpuTriangleSetup& T, const GpuRasterState& S, int32_t yFrom, int32_t yTo);
GpuSpanRoutine ChooseSpanRoutine(GpuRasterState& S);
// Pixels the routines work out together (a group of a row).
constexpr unsigned kSpanChunk = 8;
// GpuTextureUnit::Sample of a 2D map through its directly read levels (m), compiled for the
// map's format, for a group of pixels: coordinates s[j], t[j] and derivatives d[0..5][j] (as
// Sample takes them, read only when the level of detail matters) per lane, out[j] RGBA. Lanes
// whose bit is clear in `lanes` may be left unwritten.
using GpuMapSampler = void (*)(const GpuTextureUnit::DirectMap& m, const float* s, const float* t,
                               const float (*d)[kSpanChunk], uint8_t (*out)[4], unsigned lanes);
// The sampler for a unit whose levels are read directly (filling m), or null.
GpuMapSampler ChooseMapSampler(const GpuTextureUnit& unit, GpuTextureUnit::DirectMap& m);
}  // namespace

// Everything the registers say about drawing, resolved once per draw: target, viewport,
// tests, blending, fog, texture units, lighting, combiners and the varyings they need.
struct GpuRasterState {
    GpuRasterState(const uint32_t* regs, const GpuLightingTables& tables, const float* fogValueTable,
                   const float* fogSlopeTable)
        : lighting(regs, tables), combiners(regs, lighting.Enabled()), blender(regs), fogValue(fogValueTable),
          fogSlope(fogSlopeTable) {
        const uint32_t dim = regs[kRegFramebufferDim];
        width = int32_t(dim & 0x7FF), height = int32_t(((dim >> 12) & 0x3FF) + 1);
        halfW = GpuFloat24ToFloat(regs[kRegViewportWidth]), halfH = GpuFloat24ToFloat(regs[kRegViewportHeight]);
        vx = float(int16_t(regs[kRegViewportXY] & 0xFFFF)), vy = float(int16_t(regs[kRegViewportXY] >> 16));
        zScale = GpuFloat24ToFloat(regs[kRegDepthScale]), zOffset = GpuFloat24ToFloat(regs[kRegDepthOffset]);
        cull = regs[kRegCullFace] & 3;
        scissor = regs[kRegScissorMode] & 3;
        const uint32_t lt = regs[kRegScissorPos], rb = regs[kRegScissorDim];
        sx0 = int32_t(lt & 0x3FF), sy0 = int32_t((lt >> 16) & 0x3FF);
        sx1 = int32_t(rb & 0x3FF), sy1 = int32_t((rb >> 16) & 0x3FF);
        const uint32_t depthColor = regs[kRegDepthColorMask];
        depthTest = depthColor & 1;
        depthFunc = (depthColor >> 4) & 7, colorMask = (depthColor >> 8) & 0xF;
        depthWrite = ((depthColor >> 12) & 1) && (regs[kRegDepthWrite] & 3);
        depthRead = regs[kRegDepthRead] & 3;
        colorWrite = (regs[kRegColorWrite] & 0xF) && colorMask;
        colorFormat = (regs[kRegColorFormat] >> 16) & 7;
        const uint32_t depthFormat = regs[kRegDepthFormat] & 3;
        depthBytes = depthFormat == 0 ? 2 : (depthFormat == 1 ? 0 : (depthFormat == 2 ? 3 : 4));
        colorBytes = colorFormat == 0 ? 4 : (colorFormat == 1 ? 3 : 2);
        valid = width > 0 && !(width & 7) && !(height & 7);
        if (!valid) return;
        const uint32_t pixels = uint32_t(width * height);
        color = GpuGetHostAddr(regs[kRegColorLoc] << 3, pixels * colorBytes);
        depth = depthBytes ? GpuGetHostAddr(regs[kRegDepthLoc] << 3, pixels * depthBytes) : nullptr;
        if (colorWrite && !color) {
            VK_LOG("gpu", "colour target 0x%08x outside GPU memory", regs[kRegColorLoc] << 3);
            valid = false;
            return;
        }
        depthMax = depthBytes == 2 ? 0xFFFFu : 0xFFFFFFu;
        depthKeep = std::min(depthBytes, 3u);
        const uint32_t alphaReg = regs[kRegAlphaTest];
        alphaTest = alphaReg & 1;
        alphaFunc = (alphaReg >> 4) & 7, alphaRef = (alphaReg >> 8) & 0xFF;
        // Blending with source one, destination zero and addition leaves the colour as it is.
        blend = ((regs[kRegColorOperation] >> 8) & 1) && regs[kRegBlendFunction] != 0x01010000u;
        wBuffer = !(regs[kRegDepthMapEnable] & 1);
        fog = (regs[kRegFogMode] & 7) == 5, fogFlip = (regs[kRegFogMode] >> 16) & 1;
        for (unsigned k = 0; k < 3; ++k) fogColor[k] = uint8_t(regs[kRegFogColor] >> (8 * k));
        const uint32_t stencilReg = regs[kRegStencilTest];
        stencilOps = regs[kRegStencilOp];
        stencilTest = stencilReg & 1;
        stencilFunc = (stencilReg >> 4) & 7;
        stencilWriteMask = uint8_t(stencilReg >> 8), stencilRef = uint8_t(stencilReg >> 16);
        stencilInMask = uint8_t(stencilReg >> 24);
        stencilWrite = regs[kRegDepthWrite] & 1;
        // Only what the combiners (or the bump map) read is interpolated and sampled.
        lit = lighting.Enabled();
        readsPrimary = combiners.ReadsPrimary();
        if (readsPrimary) {
            for (unsigned k = 0; k < 4; ++k) active[count++] = k;
        }
        const int bump = lit ? lighting.BumpUnit() : -1;
        for (unsigned u = 0; u < 3; ++u) {
            if (!((regs[kRegTexUnitConfig] >> u) & 1)) continue;
            if (!combiners.ReadsTexture(u) && bump != int(u)) continue;
            units[u].Setup(regs, u);
            unitOn[u] = units[u].Ready();
            if (!unitOn[u]) continue;
            unitLod[u] = units[u].NeedsDerivatives();
            active[count++] = kVarTex + 2 * u, active[count++] = kVarTex + 2 * u + 1;
            if (u == 0 && (units[0].Cube() || units[0].Projected())) active[count++] = kVarTex0R;
        }
        bumpUnit = lit && lighting.BumpUnit() >= 0 && unitOn[lighting.BumpUnit()] ? lighting.BumpUnit() : -1;
        if (lit) {
            for (unsigned k = kVarQuat; k < kVaryings; ++k) active[count++] = k;
        }
        // Directly readable maps are sampled without Sample's per-call choices.
        for (unsigned u = 0; u < 3; ++u) sampler[u] = unitOn[u] ? ChooseMapSampler(units[u], maps[u]) : nullptr;
        span = ChooseSpanRoutine(*this);
    }

    // Every pixel through the general routine, every texel through GpuTextureUnit::Sample.
    void GeneralOnly() { span = nullptr, sampler[0] = sampler[1] = sampler[2] = nullptr; }

    GpuLightingSetup lighting;
    GpuCombinerSetup combiners;
    GpuBlendSetup blender;
    const float* fogValue;
    const float* fogSlope;
    GpuTextureUnit units[3];
    bool unitOn[3] = {false, false, false}, unitLod[3] = {false, false, false};
    unsigned active[kVaryings], count = 0;
    int32_t width, height, sx0, sy0, sx1, sy1;
    float halfW, halfH, vx, vy, zScale, zOffset;
    uint32_t cull, scissor, depthFunc, colorMask, colorFormat, depthBytes, colorBytes;
    uint32_t depthMax = 0, depthKeep = 0, alphaFunc = 0, alphaRef = 0, stencilOps = 0, stencilFunc = 0;
    uint8_t* color = nullptr;
    uint8_t* depth = nullptr;
    uint8_t fogColor[3] = {0, 0, 0};
    uint8_t stencilWriteMask = 0, stencilRef = 0, stencilInMask = 0;
    int bumpUnit = -1;
    bool valid, depthTest, depthWrite, depthRead, colorWrite, alphaTest = false, blend = false, wBuffer = false;
    bool fog = false, fogFlip = false, stencilTest = false, stencilWrite = false, lit = false, readsPrimary = false;
    GpuTextureUnit::Direct tex0{};  // unit 0 read directly by the span routine
    GpuTextureUnit::DirectMap maps[3]{};  // or every unit's levels
    bool sourceAlphaBoth = false;   // source-alpha blending of the alpha as well
    GpuCombinerSetup::AlphaProduct product{};  // the combiners' shape when the routine uses it
    GpuCombinerSetup::Modulate modulate{};
    GpuTextureUnit::Direct channelTex[2]{};  // the alpha product's two levels
    uint32_t channelByte[2] = {0, 0};        // and the byte of a texel holding each one's channel
    GpuSpanRoutine span = nullptr;  // the draw's compiled routine, or null for the general one
    GpuMapSampler sampler[3] = {};  // the samplers of units read directly (maps[u] their levels)
};

// One triangle ready for drawing: its pixel bounds, the edge functions at the first pixel
// centre of its bounds with their steps, and the planes of its varyings, 1/w and depth.
struct GpuTriangleSetup {
    int32_t x0, x1, y0, y1;
    int64_t rowE[3], stepX[3], stepY[3];
    float P0[kVaryings], PX[kVaryings], PY[kVaryings];
    float B0, BX, BY, Z0, ZX, ZY;
    float affineWn;
    bool affine;
};

namespace {

// The triangles of a draw: three vertices each for lists, one per vertex after the first two
// for strips and fans.
uint32_t DrawTriangleCount(uint32_t count, uint32_t mode) {
    if (mode == 0 || mode == 3) return count / 3;
    return count >= 2 ? count - 2 : 0;
}

// Shades the vertices of triangles [from, to) of a draw and hands each triangle to emit, in
// order; false (with why) when a vertex cannot be read or shaded, after the triangles before
// it were emitted. The share holding the draw's last triangle also reads the vertices no
// triangle uses, as a draw in one piece does. Reads nothing of the executor but `in`, and
// `reads` (the loaders' reads, owned by the caller): shares run on any thread.
template <class Emit>
bool ShadeTriangles(const GpuDrawInput& in, GpuFetchRead* reads, uint32_t from, uint32_t to, GpuDrawFailure& failure,
                    Emit&& emit) {
    const uint32_t mode = in.mode, count = in.count;
    // Vertices are shaded where the triangles read them (no copies): triangles take slots 0, 1,
    // 2; strips the slot of their vertex number modulo 3; fans keep the first vertex in slot 0
    // and alternate slots 1 and 2.
    GpuSoftVertex ring[3];
    unsigned have = 0;
    constexpr uint32_t kVertexCache = 32;
    struct CachedVertex {
        uint32_t index = 0xFFFFFFFFu;  // no index: indices are 16-bit
        GpuSoftVertex vertex;
    };
    CachedVertex cache[kVertexCache];
    auto shade = [&](uint32_t n, GpuSoftVertex& out) {
        uint32_t index = in.vertexOffset + n;
        if (in.indexed) {
            if (in.index16) {
                uint16_t i16;
                std::memcpy(&i16, in.indices + 2 * n, 2);
                index = i16;
            } else {
                index = in.indices[n];
            }
        }
        // Indexed draws reuse the shaded vertex of an index met recently (the registers and
        // the memory read do not change during a draw, so it is the same vertex).
        CachedVertex& slot = cache[index & (kVertexCache - 1)];
        if (in.indexed && slot.index == index) {
            out = slot.vertex;
            return true;
        }
        float v[16][4];
        if (!FetchVertex(in, reads, index, v, failure.attribute)) {
            failure.kind = GpuDrawFailure::kVertexOutside, failure.index = index;
            return false;
        }
        out = GpuSoftVertex();
        if (!GpuSoftRunEntryPoint(in.entry, {v, in.constants, in.bools}, out)) {
            failure.kind = GpuDrawFailure::kEntryPoint;
            return false;
        }
        if (in.indexed) slot.index = index, slot.vertex = out;
        return true;
    };
    const bool list = mode == 0 || mode == 3;
    uint32_t n = list ? 3 * from : (mode == 1 ? from : (from == 0 ? 0 : from + 1));
    const uint32_t end = to == DrawTriangleCount(count, mode) ? count : (list ? 3 * to : to + 2);
    if (mode == 2 && from != 0) {  // a later share of a fan: its first vertex again
        if (!shade(0, ring[0])) return false;
        have = 1;
    }
    for (; n < end; ++n) {
        const unsigned at = list ? have : (mode == 1 ? n % 3 : (n == 0 ? 0 : 1 + (n & 1)));
        GpuSoftVertex& out = ring[at];
        if (!shade(n, out)) return false;
        // Triangles: three vertices each; strips and fans keep two.
        if (list) {
            if (++have == 3) emit(ring[0], ring[1], ring[2]), have = 0;
        } else if (have < 2) {
            ++have;
        } else if (mode == 1) {
            const GpuSoftVertex& first = ring[(n - 2) % 3];
            const GpuSoftVertex& second = ring[(n - 1) % 3];
            if (n & 1) {
                emit(second, first, out);
            } else {
                emit(first, second, out);
            }
        } else {
            emit(ring[0], ring[1 + ((n - 1) & 1)], out);
        }
    }
    return true;
}

GpuSoftVertex Lerp(const GpuSoftVertex& a, const GpuSoftVertex& b, float t) {
    GpuSoftVertex r;
    for (unsigned k = 0; k < 4; ++k) {
        r.pos[k] = a.pos[k] + (b.pos[k] - a.pos[k]) * t;
        r.color[k] = a.color[k] + (b.color[k] - a.color[k]) * t;
    }
    for (unsigned u = 0; u < 3; ++u) {
        for (unsigned k = 0; k < 2; ++k) r.tex[u][k] = a.tex[u][k] + (b.tex[u][k] - a.tex[u][k]) * t;
    }
    r.tex0w = a.tex0w + (b.tex0w - a.tex0w) * t;
    for (unsigned k = 0; k < 4; ++k) r.quat[k] = a.quat[k] + (b.quat[k] - a.quat[k]) * t;
    for (unsigned k = 0; k < 3; ++k) r.view[k] = a.view[k] + (b.view[k] - a.view[k]) * t;
    return r;
}

// Signed distance of a vertex inside clip plane p: z <= 0, z >= -w, w > 0 (x and y are left
// to the scissor on the target's bounds).
float ClipDistance(const GpuSoftVertex& v, unsigned p) {
    constexpr float kMinW = 1e-6f;
    return p == 0 ? -v.pos[2] : (p == 1 ? v.pos[2] + v.pos[3] : v.pos[3] - kMinW);
}

// Clips one triangle to the clip volume and hands what remains to raster as triangles.
template <class Raster>
void ClipTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c, Raster&& raster) {
    bool inside = true;
    for (unsigned p = 0; p < 3 && inside; ++p) {
        inside = ClipDistance(a, p) >= 0.0f && ClipDistance(b, p) >= 0.0f && ClipDistance(c, p) >= 0.0f;
    }
    if (inside) {
        raster(a, b, c);
        return;
    }
    // Cut the polygon by each plane in turn, then draw it as a fan.
    GpuSoftVertex poly[2][9] = {{a, b, c}, {}};
    unsigned n = 3, cur = 0;
    for (unsigned p = 0; p < 3 && n >= 3; ++p) {
        unsigned m = 0;
        for (unsigned i = 0; i < n; ++i) {
            const GpuSoftVertex& u = poly[cur][i];
            const GpuSoftVertex& v = poly[cur][(i + 1) % n];
            const float du = ClipDistance(u, p), dv = ClipDistance(v, p);
            if (du >= 0.0f) poly[cur ^ 1][m++] = u;
            if ((du >= 0.0f) != (dv >= 0.0f)) poly[cur ^ 1][m++] = Lerp(u, v, du / (du - dv));
        }
        n = m, cur ^= 1;
    }
    for (unsigned i = 1; i + 1 < n; ++i) raster(poly[cur][0], poly[cur][i], poly[cur][i + 1]);
}

}  // namespace

bool GpuSoftExecutor::Draw(bool indexed) {
    const uint32_t entryOffset = mRegs[kRegEntryPoint] & 0xFFFF;
    const unsigned entry = entryOffset / kEntryStride;
    const uint32_t count = mRegs[kRegVertexCount];
    const uint32_t mode = (mRegs[kRegPrimitiveConfig] >> 8) & 3;
    const uint32_t indexConfig = mRegs[kRegIndexConfig];
    const bool index16 = indexConfig >> 31;
    const uint32_t indexAddr = (mRegs[kRegAttribBase] << 3) + (indexConfig & 0x0FFFFFFF);
    const uint8_t* indices = indexed ? GpuGetHostAddr(indexAddr, count * (index16 ? 2 : 1)) : nullptr;
    if (indexed && !indices) {
        VK_LOG("gpu", "draw: index buffer outside GPU memory");
        return false;
    }
    if (mCheckFlushes) CheckDrawReads(indexed, indices, index16, indexAddr, count);
    // Registers do not change during a draw: the drawing state is resolved once for all its
    // triangles.
    GpuRasterState state(mRegs, mLightTables, mFogValue, mFogSlope);
    if (!mSpanRoutines) state.GeneralOnly();
    PlanFetch();
    const GpuDrawInput in{indexed, index16,    indices,      count, mRegs[kRegVertexOffset], mode,
                          mRegs[kRegBools] & 0xFFFF, entry, mConst, mInputTemplate, mFetch, mFetchCount};
    // With several threads the draw's triangles are set up in shares, then drawn in bands of
    // rows, each band by one thread taking the triangles in draw order: every pixel sees the
    // same fragments in the same order whatever the thread count.
    const unsigned threads = mThreadCount ? mThreadCount : GpuSoftGpuThreads();
    if (threads > 1 && state.valid) return mInRun ? DrawStreamed(in, state, threads) : DrawShared(in, state, threads);
    if (mStreamOpen) FinishStream();
    GpuDrawFailure failure;
    const bool ok = ShadeTriangles(in, mFetch, 0, DrawTriangleCount(count, mode), failure,
                                   [&](const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c) {
                                       ClipTriangle(a, b, c, [&](const GpuSoftVertex& x, const GpuSoftVertex& y,
                                                                 const GpuSoftVertex& z) {
                                           RasterTriangle(x, y, z, state);
                                       });
                                   });
    failure.Log(entry);
    return ok;
}

void GpuSoftExecutor::DrawTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c) {
    FinishStream();
    GpuRasterState state(mRegs, mLightTables, mFogValue, mFogSlope);
    if (!mSpanRoutines) state.GeneralOnly();
    ClipTriangle(a, b, c, [&](const GpuSoftVertex& x, const GpuSoftVertex& y, const GpuSoftVertex& z) {
        RasterTriangle(x, y, z, state);
    });
}

GpuSoftExecutor::~GpuSoftExecutor() { FinishStream(); }

void GpuSoftExecutor::SetThreads(unsigned n) {
    mThreadCount = std::min(n, 64u);
}

namespace {

// Sets up triangle (a, b, c) for drawing into the target of S; false when it covers no pixel
// (degenerate, culled, outside the target or the scissor).
bool SetupTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c, const GpuRasterState& S,
                   GpuTriangleSetup& T, uint32_t& triangles) {
    if (!S.valid) return false;
    const GpuSoftVertex* vs[3] = {&a, &b, &c};
    const int32_t width = S.width, height = S.height;
    const float halfW = S.halfW, halfH = S.halfH, vx = S.vx, vy = S.vy, zScale = S.zScale, zOffset = S.zOffset;

    // Window positions in 1/16 pixel, depth and 1/w per vertex.
    int64_t X[3], Y[3];
    float Z[3], invW[3];
    for (unsigned i = 0; i < 3; ++i) {
        const float* p = vs[i]->pos;
        invW[i] = p[3] == 1.0f ? 1.0f : 1.0f / p[3];  // no division for 2D drawing's w
        X[i] = RoundToInt64(((p[0] * invW[i] + 1.0f) * halfW + vx) * 16.0f);
        Y[i] = RoundToInt64(((p[1] * invW[i] + 1.0f) * halfH + vy) * 16.0f);
        Z[i] = p[2] * invW[i] * zScale + zOffset;
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    // Culling: 1 keeps clockwise triangles only, 2 counter-clockwise ones only.
    const uint32_t cull = S.cull;
    if ((cull == 1 && area > 0) || (cull == 2 && area < 0)) return false;
    if (area < 0) {  // make the winding counter-clockwise
        std::swap(X[1], X[2]), std::swap(Y[1], Y[2]), std::swap(Z[1], Z[2]), std::swap(invW[1], invW[2]);
        std::swap(vs[1], vs[2]);
        area = -area;
    }
    ++triangles;
    int32_t x0 = int32_t(std::max<int64_t>(0, (std::min({X[0], X[1], X[2]})) >> 4));
    int32_t x1 = int32_t(std::min<int64_t>(width - 1, (std::max({X[0], X[1], X[2]}) + 15) >> 4));
    int32_t y0 = int32_t(std::max<int64_t>(0, (std::min({Y[0], Y[1], Y[2]})) >> 4));
    int32_t y1 = int32_t(std::min<int64_t>(height - 1, (std::max({Y[0], Y[1], Y[2]}) + 15) >> 4));
    if (S.scissor) {  // only pixels inside the rectangle (inclusive corners)
        x0 = std::max(x0, S.sx0), y0 = std::max(y0, S.sy0), x1 = std::min(x1, S.sx1), y1 = std::min(y1, S.sy1);
    }
    if (x0 > x1 || y0 > y1) return false;
    T.x0 = x0, T.x1 = x1, T.y0 = y0, T.y1 = y1;

    const unsigned* const active = S.active;
    const unsigned count = S.count;

    // Edge i runs from vertex i+1 to i+2; a pixel centre on a top or left edge belongs to
    // the triangle, on a bottom or right edge it does not (shared edges are drawn once).
    int64_t bias[3];
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned j = (i + 1) % 3, k = (i + 2) % 3;
        const int64_t dy = Y[k] - Y[j], dx = X[k] - X[j];
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        bias[i] = topLeft ? 0 : -1;
    }
    // Planes over the target: each varying times 1/w, 1/w itself and the depth are linear in
    // the pixel position; value at the first pixel centre and steps across and down.
    int64_t* const rowE = T.rowE;
    int64_t* const stepX = T.stepX;
    int64_t* const stepY = T.stepY;
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned j = (i + 1) % 3, k = (i + 2) % 3;
        stepX[i] = -(Y[k] - Y[j]) * 16, stepY[i] = (X[k] - X[j]) * 16;
        rowE[i] = (X[k] - X[j]) * (int64_t(y0) * 16 + 8 - Y[j]) - (Y[k] - Y[j]) * (int64_t(x0) * 16 + 8 - X[j]) +
                  bias[i];
    }
    const double invArea = 1.0 / double(area);
    double b0[3], bx[3], by[3];
    for (unsigned i = 0; i < 3; ++i) {
        b0[i] = double(rowE[i] - bias[i]) * invArea, bx[i] = double(stepX[i]) * invArea;
        by[i] = double(stepY[i]) * invArea;
    }
    auto plane = [&](const float* v, float& p0, float& px, float& py) {
        p0 = float(b0[0] * v[0] + b0[1] * v[1] + b0[2] * v[2]);
        px = float(bx[0] * v[0] + bx[1] * v[1] + bx[2] * v[2]);
        py = float(by[0] * v[0] + by[1] * v[1] + by[2] * v[2]);
    };
    float vary[3][kVaryings];
    for (unsigned i = 0; i < 3; ++i) GatherVaryings(*vs[i], vary[i]);
    // Varyings nothing reads stay zero: the pixel loop runs over all of them at once (vector
    // code) and their values are never used.
    std::memset(T.P0, 0, sizeof T.P0), std::memset(T.PX, 0, sizeof T.PX), std::memset(T.PY, 0, sizeof T.PY);
    for (unsigned n = 0; n < count; ++n) {
        const unsigned j = active[n];
        const float v[3] = {vary[0][j] * invW[0], vary[1][j] * invW[1], vary[2][j] * invW[2]};
        plane(v, T.P0[j], T.PX[j], T.PY[j]);
    }
    plane(invW, T.B0, T.BX, T.BY);
    plane(Z, T.Z0, T.ZX, T.ZY);
    // The same w at every vertex (2D drawing): no division per pixel.
    T.affine = invW[0] == invW[1] && invW[1] == invW[2];
    T.affineWn = 1.0f / invW[0];
    return true;
}


// Unit u's texels for a group of pixels, lane j at step dx[j] of the row whose values rowV[j]
// points to, 1/w wn[j], through its direct sampler (a 2D map: no r, no division); lanes whose
// bit is clear in `lanes` read the first set lane's coordinates.
[[gnu::always_inline]] inline void SampleLanes(const GpuRasterState& S, const GpuTriangleSetup& T, unsigned u,
                                               const float* const* rowV, const float* dx, const float* wn,
                                               unsigned lanes, uint8_t (*out)[4]) {
    const unsigned si = kVarTex + 2 * u, first = unsigned(__builtin_ctz(lanes));
    const float* const PX = T.PX;
    const float* const PY = T.PY;
    alignas(32) float s[kSpanChunk], t[kSpanChunk], d[6][kSpanChunk] = {};
    for (unsigned j = 0; j < kSpanChunk; ++j) {
        const unsigned l = (lanes >> j) & 1 ? j : first;
        const float* const v = rowV[l];
        const float x = dx[l], w = wn[l];
        s[j] = (v[si] + x * PX[si]) * w, t[j] = (v[si + 1] + x * PX[si + 1]) * w;
        if (S.unitLod[u]) {
            d[0][j] = (PX[si] - s[j] * T.BX) * w, d[1][j] = (PX[si + 1] - t[j] * T.BX) * w;
            d[3][j] = (PY[si] - s[j] * T.BY) * w, d[4][j] = (PY[si + 1] - t[j] * T.BY) * w;
        }
    }
    S.sampler[u](S.maps[u], s, t, d, out, lanes);
}

// SampleLanes for the group of pixels from step k0 of one row (row values rowV).
[[gnu::always_inline]] inline void SampleGroup(const GpuRasterState& S, const GpuTriangleSetup& T, unsigned u,
                                               const float* rowV, int64_t k0, const float* wn, unsigned lanes,
                                               uint8_t (*out)[4]) {
    const float* rows[kSpanChunk];
    alignas(32) float dx[kSpanChunk];
    for (unsigned j = 0; j < kSpanChunk; ++j) rows[j] = rowV, dx[j] = float(k0 + j);
    SampleLanes(S, T, u, rows, dx, wn, lanes, out);
}

// Draws rows [yFrom, yTo] of a set-up triangle.
void DrawRows(const GpuTriangleSetup& T, const GpuRasterState& S, int32_t yFrom, int32_t yTo) {
    yFrom = std::max(yFrom, T.y0), yTo = std::min(yTo, T.y1);
    if (yFrom > yTo) return;
    if (S.span) {
        S.span(T, S, yFrom, yTo);
        return;
    }
    const int32_t width = S.width, height = S.height;
    const int32_t x0 = T.x0, x1 = T.x1, y0 = T.y0;
    const bool depthTest = S.depthTest, depthWrite = S.depthWrite, depthRead = S.depthRead, colorWrite = S.colorWrite;
    const uint32_t depthFunc = S.depthFunc, colorMask = S.colorMask, colorFormat = S.colorFormat;
    const uint32_t depthBytes = S.depthBytes, colorBytes = S.colorBytes, depthMax = S.depthMax, depthKeep = S.depthKeep;
    uint8_t* const color = S.color;
    uint8_t* const depth = S.depth;
    const bool alphaTest = S.alphaTest, blend = S.blend, wBuffer = S.wBuffer, fog = S.fog, fogFlip = S.fogFlip;
    const uint32_t alphaFunc = S.alphaFunc, alphaRef = S.alphaRef;
    const uint8_t* const fogColor = S.fogColor;
    const bool stencilTest = S.stencilTest, stencilWrite = S.stencilWrite;
    const uint32_t stencilFunc = S.stencilFunc, stencilOps = S.stencilOps;
    const uint8_t stencilWriteMask = S.stencilWriteMask, stencilRef = S.stencilRef, stencilInMask = S.stencilInMask;
    const GpuTextureUnit* const units = S.units;
    const bool* const unitOn = S.unitOn;
    const bool* const unitLod = S.unitLod;
    const GpuLightingSetup& lighting = S.lighting;
    const bool lit = S.lit, readsPrimary = S.readsPrimary;
    const int bumpUnit = S.bumpUnit;
    const GpuCombinerSetup& combiners = S.combiners;
    const float* const P0 = T.P0;
    const float* const PX = T.PX;
    const float* const PY = T.PY;
    const float B0 = T.B0, BX = T.BX, BY = T.BY, Z0 = T.Z0, ZX = T.ZX, ZY = T.ZY;
    const bool affine = T.affine;
    const float affineWn = T.affineWn;
    const int64_t* const stepX = T.stepX;
    const int64_t* const stepY = T.stepY;
    // The edge functions at the first row drawn (exact integers, as if stepped down to it).
    int64_t rowE[3];
    for (unsigned i = 0; i < 3; ++i) rowE[i] = T.rowE[i] + int64_t(yFrom - y0) * stepY[i];

    // Stencil and depth tests with their writes; false when the fragment is discarded.
    auto depthStencil = [&](uint8_t* dp, uint32_t zi) __attribute__((always_inline)) {
        uint32_t stored = 0;
        if (dp && depthRead) {
            for (uint32_t k = 0; k < depthKeep; ++k) stored |= uint32_t(dp[k]) << (8 * k);
        }
        // Stencil (D24S8 only): the test, then the operation for its outcome.
        const bool hasStencil = dp && depthBytes == 4 && stencilTest;
        const uint8_t stencil = hasStencil && depthRead ? dp[3] : 0;
        if (hasStencil && !DepthPasses(stencilFunc, stencilRef & stencilInMask, stencil & stencilInMask)) {
            if (stencilWrite) dp[3] = StencilOp(stencilOps & 7, stencil, stencilRef, stencilWriteMask);
            return false;
        }
        const bool depthPass = !depthTest || (dp ? DepthPasses(depthFunc, zi, stored) : depthFunc != 0);
        if (hasStencil && stencilWrite) {
            dp[3] = StencilOp(depthPass ? (stencilOps >> 8) & 7 : (stencilOps >> 4) & 7, stencil, stencilRef,
                              stencilWriteMask);
        }
        if (!depthPass) return false;
        if (dp && depthWrite) {
            for (uint32_t k = 0; k < depthKeep; ++k) dp[k] = uint8_t(zi >> (8 * k));
        }
        return true;
    };
    const bool testsFirst = !alphaTest;  // without the alpha test the colour cannot change the outcome
    const bool groupLit = lit && (bumpUnit < 0 || S.sampler[bumpUnit]);
    // Fewer pixels than this lit pixel by pixel (a group in vectors costs about one pixel's work).
    const int litGroupMin = GpuLightingSetup::GroupInVectors() ? 1 : 3;
    const int64_t lastStep = x1 - x0;
    // A row's span, its varyings, 1/w and depth at its first step, and its stored row.
    struct Row {
        int64_t from, to;
        float v[kVaryings];
        float b, z;
        uint32_t stored;
    };
    auto rowAt = [&](int32_t y, const int64_t* e, Row& row) __attribute__((always_inline)) {
        if (!RowSpan(e, stepX, lastStep, row.from, row.to)) return false;
        const float dy = float(y - y0);
        for (unsigned j = 0; j < kVaryings; ++j) row.v[j] = P0[j] + dy * PY[j];
        row.b = B0 + dy * BY, row.z = Z0 + dy * ZY;
        row.stored = uint32_t(height - 1 - y);  // rows are stored bottom up
        return true;
    };
    Row rows[2];
    // A group of pixels at a time, lane j the pixel at step laneK[j] of rows[laneRow[j]] (the
    // lanes outside their row's span clear in `inside`): their depths and (when the colour
    // cannot change the outcome) tests, then the texels of the directly read units for the
    // pixels left, then each pixel's colour. Each pixel's values come from its own row and
    // step alone, so how pixels are grouped does not change them.
    auto drawGroup = [&](const int64_t* laneK, const unsigned* laneRow, unsigned inside) {
        float wnGroup[kSpanChunk], zGroup[kSpanChunk];
        uint32_t ziGroup[kSpanChunk], atGroup[kSpanChunk];
        alignas(32) float dxGroup[kSpanChunk];
        const float* rowGroup[kSpanChunk];
        unsigned lanes = 0;
        for (unsigned j = 0; j < kSpanChunk; ++j) {
            const Row& row = rows[laneRow[j]];
            const int64_t k = laneK[j];
            const float dx = float(k);
            dxGroup[j] = dx, rowGroup[j] = row.v;
            if (!((inside >> j) & 1)) continue;
            const float wn = affine ? affineWn : 1.0f / (row.b + dx * BX);
            // The depth map: z/w, or (w-buffer) the mapped depth times the interpolated w.
            float z = row.z + dx * ZX;
            if (wBuffer) z *= wn;
            const uint32_t zi = uint32_t(double(std::clamp(z, 0.0f, 1.0f)) * depthMax + 0.5);
            const uint32_t at = GpuTiledPixelIndex(uint32_t(x0 + int32_t(k)), row.stored, uint32_t(width));
            wnGroup[j] = wn, zGroup[j] = z, ziGroup[j] = zi, atGroup[j] = at;
            if (testsFirst && !depthStencil(depth ? depth + at * depthBytes : nullptr, zi)) continue;
            lanes |= 1u << j;
        }
        if (!lanes) return;
        alignas(32) uint8_t texGroup[3][kSpanChunk][4];
        for (unsigned u = 0; u < 3; ++u) {
            if (S.sampler[u]) SampleLanes(S, T, u, rowGroup, dxGroup, wnGroup, lanes, texGroup[u]);
        }
        // The lighting of the group at once (unless its bump map is sampled pixel by pixel).
        alignas(32) uint8_t litGroup[2][kSpanChunk][4];
        const bool litLanes = groupLit && __builtin_popcount(lanes) >= litGroupMin;
        if (litLanes) {
            const unsigned first = unsigned(__builtin_ctz(lanes));
            alignas(32) float lanesV[7][kSpanChunk];  // quaternion, then view vector
            for (unsigned j = 0; j < kSpanChunk; ++j) {
                const unsigned l = (lanes >> j) & 1 ? j : first;
                const float dx = dxGroup[l], wn = wnGroup[l];
                const float* const rowV = rowGroup[l];
                for (unsigned c = 0; c < 7; ++c) lanesV[c][j] = (rowV[kVarQuat + c] + dx * PX[kVarQuat + c]) * wn;
            }
            lighting.ShadeGroup(lanesV, lanesV + 4, bumpUnit >= 0 ? texGroup[bumpUnit] : nullptr, litGroup[0],
                                litGroup[1]);
        }
        // Each pixel's combiner inputs, then the combiners over the group (pixel by pixel
        // for one or two), then each pixel's fog, tests, blending and store.
        GpuCombinerInputs inGroup[kSpanChunk] = {};
        for (unsigned j = 0; j < kSpanChunk; ++j) {
            if (!((lanes >> j) & 1)) continue;
            const float dx = dxGroup[j];
            const float wn = wnGroup[j];
            const float* const rowV = rowGroup[j];
            float V[kVaryings];
            for (unsigned v = 0; v < kVaryings; ++v) V[v] = (rowV[v] + dx * PX[v]) * wn;
            GpuCombinerInputs& in = inGroup[j];
            if (readsPrimary) {
                for (unsigned ch = 0; ch < 4; ++ch) in.primary[ch] = ToByte(V[ch]);
            } else {
                std::memset(in.primary, 0, 4);
            }
            for (unsigned u = 0; u < 3; ++u) {
                if (!unitOn[u]) {
                    std::memset(in.tex[u], 0, 4);
                    continue;
                }
                if (S.sampler[u]) {
                    std::memcpy(in.tex[u], texGroup[u][j], 4);
                    continue;
                }
                const unsigned si = kVarTex + 2 * u;
                float s = V[si], t = V[si + 1], r = u == 0 ? V[kVarTex0R] : 0.0f;
                if (u == 0 && units[0].Projected() && r != 0.0f) s /= r, t /= r;
                if (!unitLod[u]) {
                    units[u].Sample(s, t, r, nullptr, in.tex[u]);
                    continue;
                }
                // Screen derivatives of the perspective-divided coordinates.
                const float bx1 = BX, by1 = BY;
                float d[6] = {(PX[si] - s * bx1) * wn, (PX[si + 1] - t * bx1) * wn, 0.0f,
                              (PY[si] - s * by1) * wn, (PY[si + 1] - t * by1) * wn, 0.0f};
                if (u == 0 && units[0].Cube()) d[2] = (PX[kVarTex0R] - r * bx1) * wn, d[5] = (PY[kVarTex0R] - r * by1) * wn;
                units[u].Sample(s, t, r, d, in.tex[u]);
            }
            if (litLanes) {
                std::memcpy(in.litPrimary, litGroup[0][j], 4), std::memcpy(in.litSecondary, litGroup[1][j], 4);
            } else if (lit) {
                lighting.Shade(V + kVarQuat, V + kVarView, bumpUnit >= 0 ? in.tex[bumpUnit] : nullptr, in.litPrimary,
                               in.litSecondary);
            }
        }
        alignas(32) uint8_t rgbaGroup[kSpanChunk][4];
        if (__builtin_popcount(lanes) > 2) {
            combiners.RunGroup(inGroup, rgbaGroup);
        } else {
            for (unsigned j = 0; j < kSpanChunk; ++j) {
                if ((lanes >> j) & 1) combiners.Run(inGroup[j], rgbaGroup[j]);
            }
        }
        for (unsigned j = 0; j < kSpanChunk; ++j) {
            if (!((lanes >> j) & 1)) continue;
            const float z = zGroup[j];
            const uint32_t zi = ziGroup[j], at = atGroup[j];
            uint8_t* dp = depth ? depth + at * depthBytes : nullptr;
            uint8_t rgba[4];
            std::memcpy(rgba, rgbaGroup[j], 4);
            if (fog) {  // the fog table by depth, blending the colour towards the fog colour
                const float f = FogFactor(S.fogValue, S.fogSlope, fogFlip ? 1.0f - z : z);
                for (unsigned ch = 0; ch < 3; ++ch) {
                    rgba[ch] = uint8_t(float(rgba[ch]) * f + float(fogColor[ch]) * (1.0f - f) + 0.5f);
                }
            }
            if (!testsFirst) {
                if (alphaTest && !DepthPasses(alphaFunc, rgba[3], alphaRef)) continue;
                if (!depthStencil(dp, zi)) continue;
            }
            if (!colorWrite) continue;
            uint8_t* d = color + at * colorBytes;
            if (blend || colorMask != 0xF) {
                uint8_t dst[4];
                if (colorFormat == 0) {
                    dst[0] = d[3], dst[1] = d[2], dst[2] = d[1], dst[3] = d[0];
                } else {
                    GpuDecodePixel(colorFormat, d, dst);
                }
                if (blend) {
                    uint8_t out[4];
                    std::memcpy(out, dst, 4);
                    S.blender.Run(rgba, out);
                    std::memcpy(rgba, out, 4);
                }
                for (unsigned ch = 0; ch < 4; ++ch) {
                    if (!(colorMask & (1u << ch))) rgba[ch] = dst[ch];
                }
            }
            if (colorFormat == 0) {
                d[0] = rgba[3], d[1] = rgba[2], d[2] = rgba[1], d[3] = rgba[0];
            } else {
                GpuEncodePixel(colorFormat, rgba, d);
            }
        }
    };
    // Rows go in pairs from an even row, a group four columns (aligned on the target) of both:
    // a block of the target's tiles, which a small triangle's pixels fill better than a group
    // along one row. A row without a partner goes in groups of eight along it.
    int64_t rowE1[3];
    for (int32_t y = yFrom; y <= yTo;) {
        const bool paired = y < yTo && !(y & 1);
        for (unsigned i = 0; i < 3; ++i) rowE1[i] = rowE[i] + stepY[i];
        const bool on0 = rowAt(y, rowE, rows[0]), on1 = paired && rowAt(y + 1, rowE1, rows[1]);
        int64_t laneK[kSpanChunk];
        unsigned laneRow[kSpanChunk];
        if (on0 && on1) {
            const Row& r0 = rows[0];
            const Row& r1 = rows[1];
            const int64_t first = std::min(r0.from, r1.from), last = std::max(r0.to, r1.to);
            for (int64_t c = first - ((x0 + first) & 3); c <= last; c += 4) {
                unsigned inside = 0;
                for (unsigned j = 0; j < 4; ++j) {
                    const int64_t k = c + j;
                    laneK[j] = laneK[j + 4] = k, laneRow[j] = 0, laneRow[j + 4] = 1;
                    if (k >= r0.from && k <= r0.to) inside |= 1u << j;
                    if (k >= r1.from && k <= r1.to) inside |= 16u << j;
                }
                if (inside) drawGroup(laneK, laneRow, inside);
            }
        } else if (on0 || on1) {
            const unsigned r = on0 ? 0 : 1;
            const Row& row = rows[r];
            for (int64_t k0 = row.from; k0 <= row.to; k0 += kSpanChunk) {
                const unsigned n = unsigned(std::min<int64_t>(kSpanChunk, row.to - k0 + 1));
                for (unsigned j = 0; j < kSpanChunk; ++j) laneK[j] = k0 + j, laneRow[j] = r;
                drawGroup(laneK, laneRow, (1u << n) - 1);
            }
        }
        const int32_t step = paired ? 2 : 1;
        for (unsigned i = 0; i < 3; ++i) rowE[i] += int64_t(step) * stepY[i];
        y += step;
    }
}


// Span routines compiled per kind of draw: RGBA8 colour with every channel written, no
// fragment lighting, fog, alpha or stencil test; the colour from the primary colour, texture
// unit 0 read directly (RGBA8 or RGB8, clamp or power-of-two repeat, one level) or a constant,
// through the combiners' shape; blending none, source alpha or general. They give the general
// routine's pixels exactly (the same arithmetic in the same order), without its per-pixel
// choices.
enum : int { kSpanTexNone, kSpanTexNearest, kSpanTexLinear };
enum : int { kSpanBlendNone, kSpanBlendSourceAlpha, kSpanBlendGeneral };

// Texel (x, stored row) of a directly read level as RGBA.
// Parts of a tiled index: x's (its tile column and Morton bits) and the stored row's (its
// tile row and Morton bits); the texel's index is their sum.
inline uint32_t SpanTileX(uint32_t x) { return (x >> 3) * 64 + ((x & 1) | ((x & 2) << 1) | ((x & 4) << 2)); }
inline uint32_t SpanTileRow(uint32_t row, uint32_t w) {
    return (row >> 3) * (w >> 3) * 64 + (((row & 1) << 1) | ((row & 2) << 2) | ((row & 4) << 3));
}

// Texel i of a directly read level as RGBA.
template <uint32_t Format>
[[gnu::always_inline]] inline void SpanTexelAt(const uint8_t* data, uint32_t i, uint8_t* rgba) {
    if constexpr (Format == 0) {  // RGBA8
        const uint8_t* p = data + 4 * i;
        rgba[0] = p[3], rgba[1] = p[2], rgba[2] = p[1], rgba[3] = p[0];
    } else if constexpr (Format == 1) {  // RGB8
        const uint8_t* p = data + 3 * i;
        rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = 255;
    } else if constexpr (Format == 5) {  // LA8
        const uint8_t* p = data + 2 * i;
        rgba[0] = rgba[1] = rgba[2] = p[1], rgba[3] = p[0];
    } else if constexpr (Format == 7) {  // L8
        rgba[0] = rgba[1] = rgba[2] = data[i], rgba[3] = 255;
    } else {  // A8
        rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = data[i];
    }
}

inline int32_t SpanFloor(float f) {
    const int32_t i = int32_t(f);
    return float(i) > f ? i - 1 : i;
}

inline int32_t SpanWrap(int32_t i, uint32_t size, bool repeat) {
    if (repeat) return i & int32_t(size - 1);
    return std::clamp(i, 0, int32_t(size) - 1);
}

// Two channels of a packed colour in 32-bit lanes of a 64-bit word, for bilinear weights
// applied to both at once (no lane exceeds 24 bits).
inline uint64_t SpanLanes(uint32_t v) { return uint64_t(v & 0xFF) | uint64_t((v >> 16) & 0xFF) << 32; }

template <uint32_t Format, bool Linear>
[[gnu::always_inline]] inline void SpanSample(const GpuTextureUnit::Direct& tx, float s, float t, uint8_t* rgba) {
    const uint32_t w = tx.width, h = tx.height;
    const float u = s * float(w), v = t * float(h);
    if constexpr (!Linear) {
        const int32_t x = SpanWrap(SpanFloor(u), w, tx.repeatS), y = SpanWrap(SpanFloor(v), h, tx.repeatT);
        SpanTexelAt<Format>(tx.data, SpanTileX(uint32_t(x)) + SpanTileRow(h - 1 - uint32_t(y), w), rgba);
    } else {
        const float fu = u - 0.5f, fv = v - 0.5f;
        const int32_t x0 = SpanFloor(fu), y0 = SpanFloor(fv);
        const int32_t ax = int32_t((fu - float(x0)) * 256.0f), ay = int32_t((fv - float(y0)) * 256.0f);
        const uint32_t xa = SpanTileX(uint32_t(SpanWrap(x0, w, tx.repeatS)));
        const uint32_t xb = SpanTileX(uint32_t(SpanWrap(x0 + 1, w, tx.repeatS)));
        const uint32_t r0 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0, h, tx.repeatT)), w);
        const uint32_t r1 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0 + 1, h, tx.repeatT)), w);
        if constexpr (Format == 0) {
            // The four texels as stored words (A, B, G, R from the low byte), weighed two
            // channels at a time: (top * (256 - ay) + bottom * ay + 32768) >> 16 per channel.
            uint32_t c[4];
            std::memcpy(&c[0], tx.data + 4 * (xa + r0), 4), std::memcpy(&c[1], tx.data + 4 * (xb + r0), 4);
            std::memcpy(&c[2], tx.data + 4 * (xa + r1), 4), std::memcpy(&c[3], tx.data + 4 * (xb + r1), 4);
            const uint64_t wx0 = uint64_t(256 - ax), wx1 = uint64_t(ax), wy0 = uint64_t(256 - ay), wy1 = uint64_t(ay);
            constexpr uint64_t kHalf = 32768ull | 32768ull << 32;
            uint32_t out = 0;
            for (unsigned shift = 0; shift < 16; shift += 8) {
                const uint64_t top = SpanLanes(c[0] >> shift) * wx0 + SpanLanes(c[1] >> shift) * wx1;
                const uint64_t bottom = SpanLanes(c[2] >> shift) * wx0 + SpanLanes(c[3] >> shift) * wx1;
                const uint64_t r = ((top * wy0 + bottom * wy1 + kHalf) >> 16) & (0xFFull | 0xFFull << 32);
                out |= uint32_t(r) << shift | uint32_t(r >> 32) << (16 + shift);
            }
            rgba[0] = uint8_t(out >> 24), rgba[1] = uint8_t(out >> 16), rgba[2] = uint8_t(out >> 8), rgba[3] = uint8_t(out);
        } else {
            uint8_t c[4][4];
            SpanTexelAt<Format>(tx.data, xa + r0, c[0]), SpanTexelAt<Format>(tx.data, xb + r0, c[1]);
            SpanTexelAt<Format>(tx.data, xa + r1, c[2]), SpanTexelAt<Format>(tx.data, xb + r1, c[3]);
            for (unsigned k = 0; k < 4; ++k) {
                const int32_t top = int32_t(c[0][k]) * (256 - ax) + int32_t(c[1][k]) * ax;
                const int32_t bottom = int32_t(c[2][k]) * (256 - ax) + int32_t(c[3][k]) * ax;
                rgba[k] = uint8_t((top * (256 - ay) + bottom * ay + 32768) >> 16);
            }
        }
    }
}

// The levels SpanSampleMapOf reads for derivatives d: level l0 with filter linear, blended
// with level l1 by f / 256 when blend.
struct SpanMapPick {
    unsigned l0, l1;
    int32_t f;
    bool linear, blend;
};

// The levels for level of detail lod (log2 of texels per pixel, bias added).
[[gnu::always_inline]] inline SpanMapPick SpanPickAt(const GpuTextureUnit::DirectMap& m, float lod) {
    if (lod <= 0.0f) return {m.minLevel, m.minLevel, 0, m.magLinear, false};
    const float level = std::clamp(lod, float(m.minLevel), float(m.maxLevel));
    if (!m.mipLinear || m.maxLevel == m.minLevel) {
        const unsigned l = std::min(unsigned(level + 0.5f), m.maxLevel);
        return {l, l, 0, m.minLinear, false};
    }
    const unsigned l0 = std::min(unsigned(level), m.maxLevel), l1 = std::min(l0 + 1, m.maxLevel);
    return {l0, l1, int32_t((level - float(l0)) * 256.0f), m.minLinear, true};
}

// log2(x) of a positive normal float within 1e-7: the exponent, and the mantissa (taken to
// [sqrt(1/2), sqrt(2))) through the series of atanh, in double.
inline double SpanLog2Near(uint32_t bits) {
    int32_t e = int32_t(bits >> 23) - 127;
    uint32_t mant = (bits & 0x7FFFFFu) | 0x3F800000u;
    if (mant > 0x3FB504F3u) mant -= 0x00800000u, ++e;  // above sqrt(2): halved
    float mf;
    std::memcpy(&mf, &mant, 4);
    const double y = (double(mf) - 1.0) / (double(mf) + 1.0), y2 = y * y;
    const double series = y * (1.0 + y2 * (1.0 / 3 + y2 * (1.0 / 5 + y2 * (1.0 / 7 + y2 * (1.0 / 9)))));
    return double(e) + series * 2.8853900817779268;  // 2 / ln 2
}

// The levels for derivatives d. The level of detail takes std::log2 of the footprint; the
// levels and weight follow it in steps of 1/256 and less, so the logarithm is first worked out
// near enough to bound it (the library's result lies within its last bit of the true one), and
// the library is called only when the pick differs across the bound.
[[gnu::always_inline]] inline SpanMapPick SpanPickLevels(const GpuTextureUnit::DirectMap& m, const float* d) {
    if (!m.lod) return {m.minLevel, m.minLevel, 0, m.minLinear, false};
    const float w = m.lodWidth, h = m.lodHeight;
    const float rx = std::sqrt(d[0] * w * d[0] * w + d[1] * h * d[1] * h);
    const float ry = std::sqrt(d[3] * w * d[3] * w + d[4] * h * d[4] * h);
    const float rho = std::max(rx, ry);
    if (!(rho > 0.0f)) return SpanPickAt(m, -128.0f + m.lodBias);
    uint32_t bits;
    std::memcpy(&bits, &rho, 4);
    const uint32_t exponent = bits >> 23;  // rho is positive: no sign bit
    if (exponent != 0 && exponent != 0xFF) {
        const double near = SpanLog2Near(bits);
        const SpanMapPick lo = SpanPickAt(m, float(near - 1e-4) + m.lodBias);
        const SpanMapPick hi = SpanPickAt(m, float(near + 1e-4) + m.lodBias);
        if (lo.l0 == hi.l0 && lo.l1 == hi.l1 && lo.f == hi.f && lo.linear == hi.linear && lo.blend == hi.blend) {
            return lo;
        }
    }
    return SpanPickAt(m, std::log2(rho) + m.lodBias);
}

// GpuTextureUnit::Sample of a 2D map whose levels are read directly, for a map of one format:
// its sampling and level of detail (GpuTextureUnit::Lod of a 2D map) compiled in.
template <uint32_t Format>
[[gnu::always_inline]] inline void SpanSampleMapOf(const GpuTextureUnit::DirectMap& m, float s, float t,
                                                   const float* d, uint8_t* rgba) {
    auto at = [&](unsigned level, bool linear, uint8_t* out) __attribute__((always_inline)) {
        if (linear) {
            SpanSample<Format, true>(m.level[level], s, t, out);
        } else {
            SpanSample<Format, false>(m.level[level], s, t, out);
        }
    };
    const SpanMapPick pick = SpanPickLevels(m, d);
    if (!pick.blend) {
        at(pick.l0, pick.linear, rgba);
        return;
    }
    const int32_t f = pick.f;
    uint8_t a[4], b[4];
    at(pick.l0, pick.linear, a);
    at(pick.l1, pick.linear, b);
    for (unsigned k = 0; k < 4; ++k) rgba[k] = uint8_t((int32_t(a[k]) * (256 - f) + int32_t(b[k]) * f + 128) >> 8);
}

inline int SpanDiv255(int x) {
    const int t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// Source-alpha blending of a stored word (alpha, blue, green, red from its low byte) over the
// target's word: colour times alpha plus the target's times one minus alpha, each product
// divided by 255 and the sum held at 255; the alpha blended as well when both is set, else the
// source's.
inline uint32_t SpanBlendSourceAlpha(uint32_t src, uint32_t dst, bool both) {
    const int a = int(src & 0xFF), na = 255 - a;
    uint32_t out = both ? uint32_t(std::min(SpanDiv255(a * a) + SpanDiv255(int(dst & 0xFF) * na), 255)) : uint32_t(a);
    for (unsigned shift = 8; shift < 32; shift += 8) {
        const int s = int((src >> shift) & 0xFF), d = int((dst >> shift) & 0xFF);
        out |= uint32_t(std::min(SpanDiv255(s * a) + SpanDiv255(d * na), 255)) << shift;
    }
    return out;
}

// One channel of a directly read level, the channel byte Bpp-byte texels at offset off:
// SpanSample's value of that channel, without the others.
template <uint32_t Bpp, bool Linear>
[[gnu::always_inline]] inline int SpanSampleByte(const GpuTextureUnit::Direct& tx, uint32_t off, float s, float t) {
    const uint32_t w = tx.width, h = tx.height;
    const uint8_t* const data = tx.data + off;
    const float u = s * float(w), v = t * float(h);
    if constexpr (!Linear) {
        const int32_t x = SpanWrap(SpanFloor(u), w, tx.repeatS), y = SpanWrap(SpanFloor(v), h, tx.repeatT);
        return data[Bpp * (SpanTileX(uint32_t(x)) + SpanTileRow(h - 1 - uint32_t(y), w))];
    } else {
        const float fu = u - 0.5f, fv = v - 0.5f;
        const int32_t x0 = SpanFloor(fu), y0 = SpanFloor(fv);
        const int32_t ax = int32_t((fu - float(x0)) * 256.0f), ay = int32_t((fv - float(y0)) * 256.0f);
        const uint32_t xa = SpanTileX(uint32_t(SpanWrap(x0, w, tx.repeatS)));
        const uint32_t xb = SpanTileX(uint32_t(SpanWrap(x0 + 1, w, tx.repeatS)));
        const uint32_t r0 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0, h, tx.repeatT)), w);
        const uint32_t r1 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0 + 1, h, tx.repeatT)), w);
        const int32_t top = int32_t(data[Bpp * (xa + r0)]) * (256 - ax) + int32_t(data[Bpp * (xb + r0)]) * ax;
        const int32_t bottom = int32_t(data[Bpp * (xa + r1)]) * (256 - ax) + int32_t(data[Bpp * (xb + r1)]) * ax;
        return (top * (256 - ay) + bottom * ay + 32768) >> 16;
    }
}

// Tex: kSpanTexNone, unit 0 alone at one level with the filter compiled in (Format its
// format), or kSpanTexUnits (any of the units read through their direct maps).
// kSpanTexChannels: the two units of the alpha product, one channel each (Format holds
// their texel sizes and the filter: bytes of the first | bytes of the second << 4 | linear << 8).
// kSpanTexMap: unit 0 alone through its direct map, Format its format.
enum : int { kSpanTexUnits = 3, kSpanTexChannels = 4, kSpanTexMap = 5 };
// Shapes beyond the combiners' own: the alpha product (4) and the plain modulation (5).
enum : int { kSpanShapeAlphaProduct = 4, kSpanShapeModulate = 5 };

// Pixels a span routine works out together: 1/w, the depth and its stored value of the
// next kSpanChunk pixels of a row (from step k0), in plain arrays the compiler vectorises;
// the same values the per-pixel expressions give (whole steps below 2^24 are exact floats,
// depths below 2^24 exact in int32).

[[gnu::always_inline]] inline void SpanChunk(float k0, float rowB, float BX, float rowZ, float ZX, bool affine,
                                             float affineWn, bool wBuffer, double depthMax, float* wn, float* z,
                                             int32_t* zi) {
    if (affine) {
        for (unsigned i = 0; i < kSpanChunk; ++i) wn[i] = affineWn;
    } else {
        for (unsigned i = 0; i < kSpanChunk; ++i) wn[i] = 1.0f / (rowB + (k0 + float(i)) * BX);
    }
    for (unsigned i = 0; i < kSpanChunk; ++i) {
        const float zz = rowZ + (k0 + float(i)) * ZX;
        z[i] = wBuffer ? zz * wn[i] : zz;
    }
    for (unsigned i = 0; i < kSpanChunk; ++i) {
        const float c = std::min(std::max(z[i], 0.0f), 1.0f);
        zi[i] = int32_t(double(c) * depthMax + 0.5);
    }
}

// SpanSample<0, true> of a chunk of pixels at once: coordinates, weights and texel indices
// in arrays, the four texels fetched, then the weighted sums per channel.
[[gnu::always_inline]] inline void SpanChunkBilinearRgba8(const GpuTextureUnit::Direct& tx, const float* s,
                                                          const float* t, uint8_t (*out)[4]) {
    const uint32_t w = tx.width, h = tx.height;
    const bool repeatS = tx.repeatS, repeatT = tx.repeatT;
    int32_t index[4][kSpanChunk], ax[kSpanChunk], ay[kSpanChunk];
    for (unsigned j = 0; j < kSpanChunk; ++j) {
        const float fu = s[j] * float(w) - 0.5f, fv = t[j] * float(h) - 0.5f;
        const int32_t x0 = SpanFloor(fu), y0 = SpanFloor(fv);
        ax[j] = int32_t((fu - float(x0)) * 256.0f), ay[j] = int32_t((fv - float(y0)) * 256.0f);
        const uint32_t xa = SpanTileX(uint32_t(SpanWrap(x0, w, repeatS)));
        const uint32_t xb = SpanTileX(uint32_t(SpanWrap(x0 + 1, w, repeatS)));
        const uint32_t r0 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0, h, repeatT)), w);
        const uint32_t r1 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0 + 1, h, repeatT)), w);
        index[0][j] = int32_t(xa + r0), index[1][j] = int32_t(xb + r0);
        index[2][j] = int32_t(xa + r1), index[3][j] = int32_t(xb + r1);
    }
    uint32_t c[4][kSpanChunk];
    for (unsigned q = 0; q < 4; ++q) {
        for (unsigned j = 0; j < kSpanChunk; ++j) std::memcpy(&c[q][j], tx.data + 4 * uint32_t(index[q][j]), 4);
    }
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned shift = 24 - 8 * k;  // stored A, B, G, R from the low byte
        for (unsigned j = 0; j < kSpanChunk; ++j) {
            const int32_t wx1 = ax[j], wx0 = 256 - wx1, wy1 = ay[j], wy0 = 256 - wy1;
            const int32_t top = int32_t((c[0][j] >> shift) & 0xFF) * wx0 + int32_t((c[1][j] >> shift) & 0xFF) * wx1;
            const int32_t bottom = int32_t((c[2][j] >> shift) & 0xFF) * wx0 + int32_t((c[3][j] >> shift) & 0xFF) * wx1;
            out[j][k] = uint8_t((top * wy0 + bottom * wy1 + 32768) >> 16);
        }
    }
}

// SpanChunkBilinearRgba8 giving each pixel's colour as the target stores it (the texels' own
// byte order: A, B, G, R from the low byte).
[[gnu::always_inline]] inline void SpanChunkBilinearWords(const GpuTextureUnit::Direct& tx, const float* s,
                                                          const float* t, uint32_t* out) {
    const uint32_t w = tx.width, h = tx.height;
    const bool repeatS = tx.repeatS, repeatT = tx.repeatT;
    int32_t index[4][kSpanChunk], ax[kSpanChunk], ay[kSpanChunk];
    for (unsigned j = 0; j < kSpanChunk; ++j) {
        const float fu = s[j] * float(w) - 0.5f, fv = t[j] * float(h) - 0.5f;
        const int32_t x0 = SpanFloor(fu), y0 = SpanFloor(fv);
        ax[j] = int32_t((fu - float(x0)) * 256.0f), ay[j] = int32_t((fv - float(y0)) * 256.0f);
        const uint32_t xa = SpanTileX(uint32_t(SpanWrap(x0, w, repeatS)));
        const uint32_t xb = SpanTileX(uint32_t(SpanWrap(x0 + 1, w, repeatS)));
        const uint32_t r0 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0, h, repeatT)), w);
        const uint32_t r1 = SpanTileRow(h - 1 - uint32_t(SpanWrap(y0 + 1, h, repeatT)), w);
        index[0][j] = int32_t(xa + r0), index[1][j] = int32_t(xb + r0);
        index[2][j] = int32_t(xa + r1), index[3][j] = int32_t(xb + r1);
    }
    uint32_t c[4][kSpanChunk];
    for (unsigned q = 0; q < 4; ++q) {
        for (unsigned j = 0; j < kSpanChunk; ++j) std::memcpy(&c[q][j], tx.data + 4 * uint32_t(index[q][j]), 4);
    }
    for (unsigned j = 0; j < kSpanChunk; ++j) out[j] = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        for (unsigned j = 0; j < kSpanChunk; ++j) {
            const int32_t wx1 = ax[j], wx0 = 256 - wx1, wy1 = ay[j], wy0 = 256 - wy1;
            const int32_t top = int32_t((c[0][j] >> shift) & 0xFF) * wx0 + int32_t((c[1][j] >> shift) & 0xFF) * wx1;
            const int32_t bottom = int32_t((c[2][j] >> shift) & 0xFF) * wx0 + int32_t((c[3][j] >> shift) & 0xFF) * wx1;
            out[j] |= uint32_t((top * wy0 + bottom * wy1 + 32768) >> 16) << shift;
        }
    }
}

// (VK_SOFTGPU_NO_AVX2 leaves the vector routines out: the sanitizer build compiles this file
// once instead of twice, and there the plain routines check the same pixels.)
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(VK_SOFTGPU_NO_AVX2)
// SpanChunkBilinearWords in AVX2 vectors: SpanFloor, SpanWrap and the tiled indices in eight
// lanes, the texels gathered, the horizontal weights applied to two channels at once
// (16-bit pairs multiplied and summed) and the vertical ones in 32-bit lanes; the same sums of
// products, so the same bytes. False (nothing written) when a weight leaves 0..255, which only
// coordinates beyond the integer range give: the caller then takes the scalar code.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanFloorAvx2(__m256 f) {
    const __m256i i = _mm256_cvttps_epi32(f);
    const __m256 above = _mm256_cmp_ps(_mm256_cvtepi32_ps(i), f, _CMP_GT_OQ);
    return _mm256_add_epi32(i, _mm256_castps_si256(above));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanWrapAvx2(__m256i i, uint32_t size, bool repeat) {
    const __m256i last = _mm256_set1_epi32(int32_t(size) - 1);
    if (repeat) return _mm256_and_si256(i, last);
    return _mm256_max_epi32(_mm256_min_epi32(i, last), _mm256_setzero_si256());
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanMortonAvx2(__m256i v, int shift) {
    // bits 0, 1, 2 of v moved to bits shift, shift + 2, shift + 4
    const __m256i b0 = _mm256_and_si256(v, _mm256_set1_epi32(1));
    const __m256i b1 = _mm256_and_si256(v, _mm256_set1_epi32(2));
    const __m256i b2 = _mm256_and_si256(v, _mm256_set1_epi32(4));
    const __m256i bits = _mm256_or_si256(b0, _mm256_or_si256(_mm256_slli_epi32(b1, 1), _mm256_slli_epi32(b2, 2)));
    return _mm256_sll_epi32(bits, _mm_cvtsi32_si128(shift));
}

// One channel of two pixels per 32-bit lane pair: top and bottom hold the left and right
// texels' channel as interleaved 16-bit values, wx the pixel's horizontal weights as a pair.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanBilinearPairAvx2(__m256i top2, __m256i bottom2,
                                                                                 __m256i wx, __m256i wy0,
                                                                                 __m256i wy1) {
    const __m256i top = _mm256_madd_epi16(top2, wx), bottom = _mm256_madd_epi16(bottom2, wx);
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(top, wy0), _mm256_mullo_epi32(bottom, wy1));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// The 32-bit words at base[index[lane]] for eight lanes, loaded one by one: on the processors
// this runs on, eight scalar loads cost less than the gather instruction.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanGather8Avx2(const int* base, __m256i index) {
    alignas(32) int32_t i[kSpanChunk];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), index);
    return _mm256_setr_epi32(base[i[0]], base[i[1]], base[i[2]], base[i[3]], base[i[4]], base[i[5]], base[i[6]],
                             base[i[7]]);
}

[[gnu::target("avx2")]] inline bool SpanChunkBilinearWordsAvx2(const GpuTextureUnit::Direct& tx,
                                                                                    const float* s, const float* t,
                                                                                    uint32_t* out) {
    const uint32_t w = tx.width, h = tx.height;
    const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(s), _mm256_set1_ps(float(w))), _mm256_set1_ps(0.5f));
    const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(t), _mm256_set1_ps(float(h))), _mm256_set1_ps(0.5f));
    const __m256i x0 = SpanFloorAvx2(fu), y0 = SpanFloorAvx2(fv);
    const __m256 k256 = _mm256_set1_ps(256.0f);
    const __m256i ax = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0)), k256));
    const __m256i ay = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(fv, _mm256_cvtepi32_ps(y0)), k256));
    if (!_mm256_testz_si256(_mm256_or_si256(ax, ay), _mm256_set1_epi32(~0xFF))) return false;
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i xw0 = SpanWrapAvx2(x0, w, tx.repeatS), xw1 = SpanWrapAvx2(_mm256_add_epi32(x0, one), w, tx.repeatS);
    const __m256i yw0 = SpanWrapAvx2(y0, h, tx.repeatT), yw1 = SpanWrapAvx2(_mm256_add_epi32(y0, one), h, tx.repeatT);
    const __m256i xa = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(xw0, 3), 6), SpanMortonAvx2(xw0, 0));
    const __m256i xb = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(xw1, 3), 6), SpanMortonAvx2(xw1, 0));
    const __m256i lastRow = _mm256_set1_epi32(int32_t(h - 1));
    const __m256i rowStride = _mm256_set1_epi32(int32_t((w >> 3) * 64));
    const __m256i row0 = _mm256_sub_epi32(lastRow, yw0), row1 = _mm256_sub_epi32(lastRow, yw1);
    const __m256i r0 =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(row0, 3), rowStride), SpanMortonAvx2(row0, 1));
    const __m256i r1 =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(row1, 3), rowStride), SpanMortonAvx2(row1, 1));
    const int* const base = reinterpret_cast<const int*>(tx.data);
    const __m256i c0 = SpanGather8Avx2(base, _mm256_add_epi32(xa, r0));
    const __m256i c1 = SpanGather8Avx2(base, _mm256_add_epi32(xb, r0));
    const __m256i c2 = SpanGather8Avx2(base, _mm256_add_epi32(xa, r1));
    const __m256i c3 = SpanGather8Avx2(base, _mm256_add_epi32(xb, r1));
    // Weights per pixel: (256 - ax, ax) as a 16-bit pair, 256 - ay and ay; spread to the
    // lanes of the unpacked channel pairs (two lanes per pixel).
    const __m256i k256i = _mm256_set1_epi32(256);
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(k256i, ax), _mm256_slli_epi32(ax, 16));
    const __m256i wy0 = _mm256_sub_epi32(k256i, ay);
    const __m256i wxLo = _mm256_unpacklo_epi32(wx, wx), wxHi = _mm256_unpackhi_epi32(wx, wx);
    const __m256i wy0Lo = _mm256_unpacklo_epi32(wy0, wy0), wy0Hi = _mm256_unpackhi_epi32(wy0, wy0);
    const __m256i wy1Lo = _mm256_unpacklo_epi32(ay, ay), wy1Hi = _mm256_unpackhi_epi32(ay, ay);
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    __m256i half[2];
    for (int odd = 0; odd < 2; ++odd) {
        const __m256i e0 = _mm256_and_si256(_mm256_srli_epi32(c0, 8 * odd), mask);
        const __m256i e1 = _mm256_and_si256(_mm256_srli_epi32(c1, 8 * odd), mask);
        const __m256i e2 = _mm256_and_si256(_mm256_srli_epi32(c2, 8 * odd), mask);
        const __m256i e3 = _mm256_and_si256(_mm256_srli_epi32(c3, 8 * odd), mask);
        const __m256i lo = SpanBilinearPairAvx2(_mm256_unpacklo_epi16(e0, e1), _mm256_unpacklo_epi16(e2, e3), wxLo,
                                                wy0Lo, wy1Lo);
        const __m256i hi = SpanBilinearPairAvx2(_mm256_unpackhi_epi16(e0, e1), _mm256_unpackhi_epi16(e2, e3), wxHi,
                                                wy0Hi, wy1Hi);
        half[odd] = _mm256_packus_epi32(lo, hi);  // each pixel's two channels as 16-bit halves
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(half[0], _mm256_slli_epi32(half[1], 8)));
    return true;
}

// SpanChunkBilinearRgba8 through the vectors: the words byte-swapped.
[[gnu::target("avx2")]] inline bool SpanChunkBilinearRgba8Avx2(const GpuTextureUnit::Direct& tx,
                                                                                    const float* s, const float* t,
                                                                                    uint8_t (*out)[4]) {
    alignas(32) uint32_t word[kSpanChunk];
    if (!SpanChunkBilinearWordsAvx2(tx, s, t, word)) return false;
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                          4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256i v = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(word)), swap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    return true;
}

// The four texels a bilinear read of eight pixels takes, with a level per lane: each lane's
// size and the offset of its level's texels (in texels from the base); wraps the same for every
// lane. index[0..3] are the top-left, top-right, bottom-left and bottom-right texels, ax and ay
// the weights of the right and bottom ones (0..255). False when a weight leaves 0..255.
struct SpanQuadLanes {
    __m256i index[4], ax, ay;
};
[[gnu::target("avx2"), gnu::always_inline]] inline bool SpanQuadLanesAvx2(const int32_t* width, const int32_t* height,
                                                                           const int32_t* offset, bool repeatS,
                                                                           bool repeatT, const float* s,
                                                                           const float* t, SpanQuadLanes& q) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(width));
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(height));
    const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(s), _mm256_cvtepi32_ps(w)), _mm256_set1_ps(0.5f));
    const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(t), _mm256_cvtepi32_ps(h)), _mm256_set1_ps(0.5f));
    const __m256i x0 = SpanFloorAvx2(fu), y0 = SpanFloorAvx2(fv);
    const __m256 k256 = _mm256_set1_ps(256.0f);
    const __m256i ax = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0)), k256));
    const __m256i ay = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(fv, _mm256_cvtepi32_ps(y0)), k256));
    if (!_mm256_testz_si256(_mm256_or_si256(ax, ay), _mm256_set1_epi32(~0xFF))) return false;
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lastX = _mm256_sub_epi32(w, one), lastY = _mm256_sub_epi32(h, one);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x1 = _mm256_add_epi32(x0, one), y1 = _mm256_add_epi32(y0, one);
    const __m256i xw0 = repeatS ? _mm256_and_si256(x0, lastX) : _mm256_max_epi32(_mm256_min_epi32(x0, lastX), zero);
    const __m256i xw1 = repeatS ? _mm256_and_si256(x1, lastX) : _mm256_max_epi32(_mm256_min_epi32(x1, lastX), zero);
    const __m256i yw0 = repeatT ? _mm256_and_si256(y0, lastY) : _mm256_max_epi32(_mm256_min_epi32(y0, lastY), zero);
    const __m256i yw1 = repeatT ? _mm256_and_si256(y1, lastY) : _mm256_max_epi32(_mm256_min_epi32(y1, lastY), zero);
    const __m256i xa = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(xw0, 3), 6), SpanMortonAvx2(xw0, 0));
    const __m256i xb = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(xw1, 3), 6), SpanMortonAvx2(xw1, 0));
    const __m256i rowStride = _mm256_slli_epi32(_mm256_srli_epi32(w, 3), 6);
    const __m256i row0 = _mm256_sub_epi32(lastY, yw0), row1 = _mm256_sub_epi32(lastY, yw1);
    const __m256i off = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset));
    const __m256i r0 = _mm256_add_epi32(
        off, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(row0, 3), rowStride), SpanMortonAvx2(row0, 1)));
    const __m256i r1 = _mm256_add_epi32(
        off, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(row1, 3), rowStride), SpanMortonAvx2(row1, 1)));
    q.index[0] = _mm256_add_epi32(xa, r0), q.index[1] = _mm256_add_epi32(xb, r0);
    q.index[2] = _mm256_add_epi32(xa, r1), q.index[3] = _mm256_add_epi32(xb, r1);
    q.ax = ax, q.ay = ay;
    return true;
}

// SpanChunkBilinearWordsAvx2 with a level per lane (SpanQuadLanesAvx2's arguments).
[[gnu::target("avx2")]] inline bool SpanChunkBilinearLanesAvx2(const uint8_t* base, const int32_t* width,
                                                               const int32_t* height, const int32_t* offset,
                                                               bool repeatS, bool repeatT, const float* s,
                                                               const float* t, __m256i& words) {
    SpanQuadLanes q;
    if (!SpanQuadLanesAvx2(width, height, offset, repeatS, repeatT, s, t, q)) return false;
    const __m256i ax = q.ax, ay = q.ay;
    const int* const texels = reinterpret_cast<const int*>(base);
    const __m256i c0 = SpanGather8Avx2(texels, q.index[0]);
    const __m256i c1 = SpanGather8Avx2(texels, q.index[1]);
    const __m256i c2 = SpanGather8Avx2(texels, q.index[2]);
    const __m256i c3 = SpanGather8Avx2(texels, q.index[3]);
    const __m256i k256i = _mm256_set1_epi32(256);
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(k256i, ax), _mm256_slli_epi32(ax, 16));
    const __m256i wy0 = _mm256_sub_epi32(k256i, ay);
    const __m256i wxLo = _mm256_unpacklo_epi32(wx, wx), wxHi = _mm256_unpackhi_epi32(wx, wx);
    const __m256i wy0Lo = _mm256_unpacklo_epi32(wy0, wy0), wy0Hi = _mm256_unpackhi_epi32(wy0, wy0);
    const __m256i wy1Lo = _mm256_unpacklo_epi32(ay, ay), wy1Hi = _mm256_unpackhi_epi32(ay, ay);
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    __m256i half[2];
    for (int odd = 0; odd < 2; ++odd) {
        const __m256i e0 = _mm256_and_si256(_mm256_srli_epi32(c0, 8 * odd), mask);
        const __m256i e1 = _mm256_and_si256(_mm256_srli_epi32(c1, 8 * odd), mask);
        const __m256i e2 = _mm256_and_si256(_mm256_srli_epi32(c2, 8 * odd), mask);
        const __m256i e3 = _mm256_and_si256(_mm256_srli_epi32(c3, 8 * odd), mask);
        const __m256i lo = SpanBilinearPairAvx2(_mm256_unpacklo_epi16(e0, e1), _mm256_unpacklo_epi16(e2, e3), wxLo,
                                                wy0Lo, wy1Lo);
        const __m256i hi = SpanBilinearPairAvx2(_mm256_unpackhi_epi16(e0, e1), _mm256_unpackhi_epi16(e2, e3), wxHi,
                                                wy0Hi, wy1Hi);
        half[odd] = _mm256_packus_epi32(lo, hi);
    }
    words = _mm256_or_si256(half[0], _mm256_slli_epi32(half[1], 8));
    return true;
}

// log2 of eight positive normal floats within 1e-6: SpanLog2Near's exponent and series in
// single precision.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 SpanLog2NearAvx2(__m256 x) {
    const __m256i bits = _mm256_castps_si256(x);
    __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127));
    __m256i mant = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(0x3F800000));
    const __m256i above = _mm256_cmpgt_epi32(mant, _mm256_set1_epi32(0x3FB504F3));
    mant = _mm256_sub_epi32(mant, _mm256_and_si256(above, _mm256_set1_epi32(0x00800000)));
    e = _mm256_sub_epi32(e, above);
    const __m256 mf = _mm256_castsi256_ps(mant), one = _mm256_set1_ps(1.0f);
    const __m256 y = _mm256_div_ps(_mm256_sub_ps(mf, one), _mm256_add_ps(mf, one)), y2 = _mm256_mul_ps(y, y);
    __m256 series = _mm256_add_ps(_mm256_set1_ps(1.0f / 7), _mm256_mul_ps(y2, _mm256_set1_ps(1.0f / 9)));
    series = _mm256_add_ps(_mm256_set1_ps(1.0f / 5), _mm256_mul_ps(y2, series));
    series = _mm256_add_ps(_mm256_set1_ps(1.0f / 3), _mm256_mul_ps(y2, series));
    series = _mm256_mul_ps(y, _mm256_add_ps(one, _mm256_mul_ps(y2, series)));
    return _mm256_add_ps(_mm256_cvtepi32_ps(e), _mm256_mul_ps(series, _mm256_set1_ps(2.8853900817779268f)));
}

// SpanPickLevels's footprint along one screen axis for eight pixels, derivatives du, dv.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 SpanRadiusAvx2(const GpuTextureUnit::DirectMap& m,
                                                                          const float* du, const float* dv) {
    const __m256 w = _mm256_set1_ps(m.lodWidth), h = _mm256_set1_ps(m.lodHeight);
    const __m256 u = _mm256_loadu_ps(du), v = _mm256_loadu_ps(dv);
    const __m256 uu = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(u, w), u), w);
    const __m256 vv = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(v, h), v), h);
    return _mm256_sqrt_ps(_mm256_add_ps(uu, vv));
}

// SpanPickAt for eight levels of detail: the first level, the second and the weight (0 where
// the pick does not blend); mag marks the lanes that magnify.
struct SpanPickLanes {
    __m256i l0, l1, f, mag;
};
[[gnu::target("avx2"), gnu::always_inline]] inline SpanPickLanes SpanPickAtAvx2(const GpuTextureUnit::DirectMap& m,
                                                                                 __m256 lod) {
    const __m256i minLevel = _mm256_set1_epi32(int32_t(m.minLevel)), maxLevel = _mm256_set1_epi32(int32_t(m.maxLevel));
    const __m256 level =
        _mm256_min_ps(_mm256_max_ps(lod, _mm256_set1_ps(float(m.minLevel))), _mm256_set1_ps(float(m.maxLevel)));
    SpanPickLanes p;
    p.mag = _mm256_castps_si256(_mm256_cmp_ps(lod, _mm256_setzero_ps(), _CMP_LE_OQ));
    if (!m.mipLinear || m.maxLevel == m.minLevel) {
        p.l0 = p.l1 = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_add_ps(level, _mm256_set1_ps(0.5f))), maxLevel);
        p.f = _mm256_setzero_si256();
    } else {
        p.l0 = _mm256_min_epi32(_mm256_cvttps_epi32(level), maxLevel);
        p.l1 = _mm256_min_epi32(_mm256_add_epi32(p.l0, _mm256_set1_epi32(1)), maxLevel);
        const __m256 frac = _mm256_sub_ps(level, _mm256_cvtepi32_ps(p.l0));
        p.f = _mm256_cvttps_epi32(_mm256_mul_ps(frac, _mm256_set1_ps(256.0f)));
        p.f = _mm256_andnot_si256(p.mag, p.f);
    }
    p.l0 = _mm256_blendv_epi8(p.l0, minLevel, p.mag), p.l1 = _mm256_blendv_epi8(p.l1, minLevel, p.mag);
    return p;
}

// Eight 32-bit lanes to and from 32-byte aligned memory, and the lanes' sign bits as a mask.
[[gnu::target("avx2"), gnu::always_inline]] inline void SpanStore8Avx2(int32_t* p, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanLoad8Avx2(const int32_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned SpanLaneMaskAvx2(__m256i v) {
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

// Entry i of a 16-entry table for each lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanTable16Avx2(const int32_t* table, __m256i i) {
    const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), i);
    const __m256i hi = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8)), i);
    return _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(i, _mm256_set1_epi32(7)));
}

// The levels a group of pixels reads (derivatives d[0..5][lane]) as SpanPickLevels picks them,
// when every level read is bilinear: for both levels each lane's size and texel offset (from
// level minLevel's data), and the lane's weights (256 - f) | f << 16 (f = 0 for a lane reading
// one level). The levels are picked in the vectors: the logarithm worked out near enough to
// bound it, and a lane whose pick differs across the bound (or whose footprint is zero,
// subnormal or not finite) picked by SpanPickLevels itself. False when a lane reads a level
// nearest or one without an offset.
struct SpanLevelLanes {
    alignas(32) int32_t width[2][kSpanChunk], height[2][kSpanChunk], offset[2][kSpanChunk], pair[kSpanChunk];
};
[[gnu::target("avx2"), gnu::always_inline]] inline bool SpanPickLanesAvx2(const GpuTextureUnit::DirectMap& m,
                                                                           const float (*d)[kSpanChunk],
                                                                           unsigned lanes, SpanLevelLanes& out) {
    __m256i l0, l1, f, mag;
    if (!m.lod) {
        l0 = l1 = _mm256_set1_epi32(int32_t(m.minLevel));
        f = _mm256_setzero_si256();
        mag = _mm256_setzero_si256();
    } else {
        // std::max(rx, ry): rx unless rx < ry.
        const __m256 rho = _mm256_max_ps(SpanRadiusAvx2(m, d[3], d[4]), SpanRadiusAvx2(m, d[0], d[1]));
        const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(rho), 23);
        const __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi32(exponent, _mm256_setzero_si256()),
                                            _mm256_cmpgt_epi32(exponent, _mm256_set1_epi32(0xFE)));
        const __m256 nearLog = SpanLog2NearAvx2(rho), bias = _mm256_set1_ps(m.lodBias);
        const SpanPickLanes lo = SpanPickAtAvx2(m, _mm256_add_ps(_mm256_sub_ps(nearLog, _mm256_set1_ps(1e-4f)), bias));
        const SpanPickLanes hi = SpanPickAtAvx2(m, _mm256_add_ps(_mm256_add_ps(nearLog, _mm256_set1_ps(1e-4f)), bias));
        const __m256i same = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi32(lo.l0, hi.l0), _mm256_cmpeq_epi32(lo.l1, hi.l1)),
            _mm256_and_si256(_mm256_cmpeq_epi32(lo.f, hi.f), _mm256_cmpeq_epi32(lo.mag, hi.mag)));
        l0 = lo.l0, l1 = lo.l1, f = lo.f, mag = lo.mag;
        const unsigned scalar = (~SpanLaneMaskAvx2(same) & 0xFFu) | SpanLaneMaskAvx2(odd);
        if (scalar & lanes) {
            alignas(32) int32_t pl0[kSpanChunk], pl1[kSpanChunk], pf[kSpanChunk], pmag[kSpanChunk];
            SpanStore8Avx2(pl0, l0), SpanStore8Avx2(pl1, l1), SpanStore8Avx2(pf, f), SpanStore8Avx2(pmag, mag);
            for (unsigned j = 0; j < kSpanChunk; ++j) {
                if (!((scalar & lanes) >> j & 1)) continue;
                const float dj[6] = {d[0][j], d[1][j], d[2][j], d[3][j], d[4][j], d[5][j]};
                const SpanMapPick pick = SpanPickLevels(m, dj);
                if (!pick.linear || pick.l0 > 15 || pick.l1 > 15 || pick.f < 0 || pick.f > 255) return false;
                pl0[j] = int32_t(pick.l0), pl1[j] = int32_t(pick.blend ? pick.l1 : pick.l0);
                pf[j] = pick.blend ? pick.f : 0;
                pmag[j] = 0;  // linear checked here
            }
            l0 = SpanLoad8Avx2(pl0), l1 = SpanLoad8Avx2(pl1), f = SpanLoad8Avx2(pf), mag = SpanLoad8Avx2(pmag);
        }
        // The vector picks' filters: magnifying lanes read with the magnification filter, the
        // others with the minification one (lanes picked lane by lane are checked above).
        const unsigned vectorLanes = lanes & ~scalar;
        const unsigned magLanes = SpanLaneMaskAvx2(mag);
        if ((!m.magLinear && (magLanes & vectorLanes)) || (!m.minLinear && (~magLanes & vectorLanes))) return false;
    }
    // Lanes whose bit is clear in `lanes` take the first set lane's levels (their colours
    // are not used).
    const __m256i firstLane = _mm256_set1_epi32(lanes ? __builtin_ctz(lanes) : 0);
    const __m256i unused = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set1_epi32(int32_t(lanes)), _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
        _mm256_setzero_si256());
    l0 = _mm256_blendv_epi8(l0, _mm256_permutevar8x32_epi32(l0, firstLane), unused);
    l1 = _mm256_blendv_epi8(l1, _mm256_permutevar8x32_epi32(l1, firstLane), unused);
    f = _mm256_blendv_epi8(f, _mm256_permutevar8x32_epi32(f, firstLane), unused);
    const __m256i w0 = SpanTable16Avx2(m.baseWidth, l0), w1 = SpanTable16Avx2(m.baseWidth, l1);
    const __m256i h0 = SpanTable16Avx2(m.baseHeight, l0), h1 = SpanTable16Avx2(m.baseHeight, l1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i missing =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(w0, zero), _mm256_cmpeq_epi32(w1, zero)),
                        _mm256_or_si256(_mm256_cmpeq_epi32(h0, zero), _mm256_cmpeq_epi32(h1, zero)));
    if (!_mm256_testz_si256(missing, missing)) return false;
    SpanStore8Avx2(out.width[0], w0), SpanStore8Avx2(out.width[1], w1);
    SpanStore8Avx2(out.height[0], h0), SpanStore8Avx2(out.height[1], h1);
    SpanStore8Avx2(out.offset[0], SpanTable16Avx2(m.baseOffset, l0));
    SpanStore8Avx2(out.offset[1], SpanTable16Avx2(m.baseOffset, l1));
    SpanStore8Avx2(out.pair, _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), f), _mm256_slli_epi32(f, 16)));
    return true;
}

// Whether every lane of a pick reads one level (the second level the first).
[[gnu::target("avx2"), gnu::always_inline]] inline bool SpanOneLevelAvx2(const SpanLevelLanes& lv) {
    const __m256i same = _mm256_cmpeq_epi32(SpanLoad8Avx2(lv.offset[0]), SpanLoad8Avx2(lv.offset[1]));
    return SpanLaneMaskAvx2(same) == 0xFFu;
}

// SpanSampleMapOf<0> of a group of pixels (coordinates s, t, derivatives d[0..5][lane]) when
// every level it reads is bilinear: the levels and weights per lane from SpanPickLanesAvx2,
// both levels' texels through the vectors, then (a (256 - f) + b f + 128) >> 8 per channel
// (a lane reading one level has f = 0, which gives that level's colour). out as RGBA.
[[gnu::target("avx2")]] inline bool SpanChunkMapRgba8Avx2(const GpuTextureUnit::DirectMap& m, const float* s,
                                                          const float* t, const float (*d)[kSpanChunk],
                                                          uint8_t (*out)[4], unsigned lanes = 0xFF) {
    SpanLevelLanes lv;
    if (!SpanPickLanesAvx2(m, d, lanes, lv)) return false;
    const GpuTextureUnit::Direct& first = m.level[m.minLevel];
    __m256i a, b;
    const bool rs = first.repeatS, rt = first.repeatT;
    if (!SpanChunkBilinearLanesAvx2(first.data, lv.width[0], lv.height[0], lv.offset[0], rs, rt, s, t, a)) return false;
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                          4, 11, 10, 9, 8, 15, 14, 13, 12);
    // Every lane reading one level (most groups: magnified, or a map of one level): the blend
    // of a colour with itself, (a (256 - f) + a f + 128) >> 8, is that colour.
    if (SpanOneLevelAvx2(lv)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(a, swap));
        return true;
    }
    if (!SpanChunkBilinearLanesAvx2(first.data, lv.width[1], lv.height[1], lv.offset[1], rs, rt, s, t, b)) {
        return false;
    }
    const __m256i wf = _mm256_load_si256(reinterpret_cast<const __m256i*>(lv.pair));
    const __m256i wLo = _mm256_unpacklo_epi32(wf, wf), wHi = _mm256_unpackhi_epi32(wf, wf);
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF), round = _mm256_set1_epi32(128);
    __m256i half[2];
    for (int odd = 0; odd < 2; ++odd) {
        const __m256i ea = _mm256_and_si256(_mm256_srli_epi32(a, 8 * odd), mask);
        const __m256i eb = _mm256_and_si256(_mm256_srli_epi32(b, 8 * odd), mask);
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(ea, eb), wLo);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(ea, eb), wHi);
        half[odd] = _mm256_packus_epi32(_mm256_srli_epi32(_mm256_add_epi32(lo, round), 8),
                                        _mm256_srli_epi32(_mm256_add_epi32(hi, round), 8));
    }
    const __m256i words = _mm256_or_si256(half[0], _mm256_slli_epi32(half[1], 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(words, swap));
    return true;
}

// SpanSampleMapOf<7> or <8> (L8, A8) of a group of pixels as SpanChunkMapRgba8Avx2 samples RGBA8
// maps: the levels from SpanPickLanesAvx2, the texel indices in the vectors, the bytes read
// one by one (no read past a level's last byte), SpanSample's weights and the levels' blend on
// the one channel, which is what every channel of SpanSampleMapOf gives (the others 0 or 255).
template <uint32_t Format>
[[gnu::target("avx2")]] bool SpanChunkMapByteAvx2(const GpuTextureUnit::DirectMap& m, const float* s, const float* t,
                                                  const float (*d)[kSpanChunk], uint8_t (*out)[4], unsigned lanes) {
    static_assert(Format == 7 || Format == 8, "one-byte formats");
    SpanLevelLanes lv;
    if (!SpanPickLanesAvx2(m, d, lanes, lv)) return false;
    const GpuTextureUnit::Direct& first = m.level[m.minLevel];
    __m256i value[2];
    const unsigned levels = SpanOneLevelAvx2(lv) ? 1 : 2;  // one: the blend gives its value
    for (unsigned k = 0; k < levels; ++k) {
        SpanQuadLanes q;
        if (!SpanQuadLanesAvx2(lv.width[k], lv.height[k], lv.offset[k], first.repeatS, first.repeatT, s, t, q)) {
            return false;
        }
        alignas(32) int32_t index[4][kSpanChunk], texel[4][kSpanChunk];
        for (unsigned n = 0; n < 4; ++n) SpanStore8Avx2(index[n], q.index[n]);
        for (unsigned n = 0; n < 4; ++n) {
            for (unsigned j = 0; j < kSpanChunk; ++j) texel[n][j] = first.data[index[n][j]];
        }
        __m256i c[4];
        for (unsigned n = 0; n < 4; ++n) c[n] = SpanLoad8Avx2(texel[n]);
        const __m256i k256 = _mm256_set1_epi32(256);
        const __m256i wx0 = _mm256_sub_epi32(k256, q.ax), wy0 = _mm256_sub_epi32(k256, q.ay);
        const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(c[0], wx0), _mm256_mullo_epi32(c[1], q.ax));
        const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(c[2], wx0), _mm256_mullo_epi32(c[3], q.ax));
        const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(top, wy0), _mm256_mullo_epi32(bottom, q.ay));
        value[k] = _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
    }
    const __m256i pair = SpanLoad8Avx2(lv.pair);
    const __m256i f0 = _mm256_and_si256(pair, _mm256_set1_epi32(0xFFFF)), f1 = _mm256_srli_epi32(pair, 16);
    if (levels == 1) value[1] = value[0];
    const __m256i v = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(value[0], f0), _mm256_mullo_epi32(value[1], f1)),
                         _mm256_set1_epi32(128)),
        8);
    // RGBA from the low byte: L8 (v, v, v, 255), A8 (0, 0, 0, v).
    const __m256i words = Format == 7 ? _mm256_or_si256(_mm256_mullo_epi32(v, _mm256_set1_epi32(0x010101)),
                                                        _mm256_set1_epi32(int32_t(0xFF000000u)))
                                      : _mm256_slli_epi32(v, 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), words);
    return true;
}
// SpanDiv255 in 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpanDiv255Avx2(__m256i x) {
    const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// SpanBlendSourceAlpha of eight words at once (16-bit lanes: the products fit, the sums
// saturate to 255 when packed back to bytes).
[[gnu::target("avx2")]] inline void SpanBlendSourceAlphaAvx2(const uint32_t* src, const uint32_t* dst, bool both,
                                                             uint32_t* out) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4,
                                            8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i a = _mm256_shuffle_epi8(s, spread);
    const __m256i na = _mm256_xor_si256(a, _mm256_set1_epi8(char(0xFF)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(
        SpanDiv255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(a, zero))),
        SpanDiv255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(na, zero))));
    const __m256i hi = _mm256_add_epi16(
        SpanDiv255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(a, zero))),
        SpanDiv255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(na, zero))));
    __m256i blended = _mm256_packus_epi16(lo, hi);
    if (!both) blended = _mm256_blendv_epi8(blended, s, _mm256_set1_epi32(0xFF));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), blended);
}
#define VK_SPAN_AVX2 1
#else
#define VK_SPAN_AVX2 0
#endif

// The bilinear chunk functions through the vectors when the routine is compiled for AVX2.
template <bool Avx2>
[[gnu::always_inline]] inline void SpanBilinearWords(const GpuTextureUnit::Direct& tx, const float* s, const float* t,
                                                     uint32_t* out) {
#if VK_SPAN_AVX2
    if constexpr (Avx2) {
        if (SpanChunkBilinearWordsAvx2(tx, s, t, out)) return;
    }
#endif
    SpanChunkBilinearWords(tx, s, t, out);
}

template <bool Avx2>
[[gnu::always_inline]] inline void SpanBilinearRgba8(const GpuTextureUnit::Direct& tx, const float* s, const float* t,
                                                     uint8_t (*out)[4]) {
#if VK_SPAN_AVX2
    if constexpr (Avx2) {
        if (SpanChunkBilinearRgba8Avx2(tx, s, t, out)) return;
    }
#endif
    SpanChunkBilinearRgba8(tx, s, t, out);
}

// Pixels [from, to] of a row in a routine of a constant colour (Gouraud false) or the primary
// colour, without blending, fog or a colour mask: the group routine's values per pixel (the same
// expressions: ToByte of each channel, SpanChunk's depth), the channels side by side.
template <bool Gouraud>
[[gnu::always_inline]] inline void SpanFlatPixels(const GpuRasterState& S, const float* P0, const float* PY,
                                                  const float* PX, float dy, int64_t from, int64_t to, int32_t x0, float rowB, float BX,
                                                  float rowZ, float ZX, bool affine, float affineWn, uint32_t rowBase,
                                                  uint32_t rowMorton, const uint8_t* konst, uint32_t depthPassBits) {
    uint8_t* const color = S.color;
    uint8_t* const depth = S.depth;
    const uint32_t depthBytes = S.depthBytes;
    const bool depthTest = S.depthTest, depthWrite = S.depthWrite, depthRead = S.depthRead, wBuffer = S.wBuffer;
    const bool never = depthTest && S.depthFunc == 0;
    // A depth function passing every value needs no stored value.
    const bool compare = depthTest && depthPassBits != 7;
    const double depthMax = double(S.depthMax);
    uint32_t word = uint32_t(konst[3]) | uint32_t(konst[2]) << 8 | uint32_t(konst[1]) << 16 | uint32_t(konst[0]) << 24;
#if defined(__SSE2__)
    // The row's colour channels (P0 + dy PY, as the routine's row values).
    [[maybe_unused]] const __m128 rowC = _mm_add_ps(_mm_loadu_ps(P0), _mm_mul_ps(_mm_set1_ps(dy), _mm_loadu_ps(PY)));
    [[maybe_unused]] const __m128 stepC = _mm_loadu_ps(PX);
#else
    float rowV[4];
    for (unsigned j = 0; j < 4; ++j) rowV[j] = P0[j] + dy * PY[j];
#endif
    for (int64_t k = from; k <= to; ++k) {
        const float dx = float(k);
        const float wn = affine ? affineWn : 1.0f / (rowB + dx * BX);
        const uint32_t x = uint32_t(x0 + int32_t(k));
        const uint32_t at = rowBase + (x >> 3) * 64 + (rowMorton | (x & 1) | ((x & 2) << 1) | ((x & 4) << 2));
        if (depth) {
            const float zz = rowZ + dx * ZX;
            const float z = wBuffer ? zz * wn : zz;
            const float c = std::min(std::max(z, 0.0f), 1.0f);
            const uint32_t zi = uint32_t(int32_t(double(c) * depthMax + 0.5));
            uint8_t* dp = depth + at * depthBytes;
            if (compare) {
                uint32_t stored = 0;
                if (depthRead) {
                    stored = uint32_t(dp[0]) | uint32_t(dp[1]) << 8;
                    if (depthBytes != 2) stored |= uint32_t(dp[2]) << 16;
                }
                const unsigned order = unsigned(zi >= stored) + unsigned(zi > stored);
                if (!((depthPassBits >> order) & 1)) continue;
            }
            if (depthWrite) {
                const uint16_t low = uint16_t(zi);
                std::memcpy(dp, &low, 2);
                if (depthBytes != 2) dp[2] = uint8_t(zi >> 16);
            }
        } else if (never) {
            continue;
        }
        if constexpr (Gouraud) {
#if defined(__SSE2__)
            // ToByte per lane: NaN and values at or below zero give 0, at or above 255 give 255.
            __m128 v = _mm_mul_ps(_mm_add_ps(rowC, _mm_mul_ps(_mm_set1_ps(dx), stepC)), _mm_set1_ps(wn));
            v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
            const __m128i i32 = _mm_cvttps_epi32(v);
            const __m128i i16 = _mm_packs_epi32(i32, i32);
            word = __builtin_bswap32(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(i16, i16))));
#else
            word = 0;
            for (unsigned ch = 0; ch < 4; ++ch) word |= uint32_t(ToByte((rowV[ch] + dx * PX[ch]) * wn)) << (24 - 8 * ch);
#endif
        }
        std::memcpy(color + at * 4, &word, 4);
    }
}

// Pixels [from, to] of a row of a constant colour that every pixel takes (no depth test, or
// one passing everything): the colour word stored (unless color is null: no colour write;
// the bits set in keep, channels outside the colour mask, keep the target's value),
// and the depth when it is written, worked out once for the row when it does not change along
// it (the same expressions as SpanChunk).
[[gnu::always_inline]] inline void SpanFillPixels(const GpuRasterState& S, int64_t from, int64_t to, int32_t x0,
                                                  float rowB, float BX, float rowZ, float ZX, bool affine,
                                                  float affineWn, uint32_t rowBase, uint32_t rowMorton, uint8_t* color,
                                                  uint32_t word, uint32_t keep) {
    uint8_t* const depth = S.depthWrite ? S.depth : nullptr;
    const uint32_t depthBytes = S.depthBytes;
    const double depthMax = double(S.depthMax);
    const bool wBuffer = S.wBuffer;
    auto depthAt = [&](int64_t k) {
        const float dx = float(k);
        const float wn = affine ? affineWn : 1.0f / (rowB + dx * BX);
        const float zz = rowZ + dx * ZX;
        const float z = wBuffer ? zz * wn : zz;
        const float c = std::min(std::max(z, 0.0f), 1.0f);
        return uint32_t(int32_t(double(c) * depthMax + 0.5));
    };
    const bool flat = ZX == 0.0f && (affine || !wBuffer);
    const uint32_t zFlat = depth && flat ? depthAt(from) : 0;
    // Whole tile rows of 8 pixels of a flat depth in 4-byte entries (or none): pairs of
    // neighbouring pixels stored together (the stencil byte and masked channels kept).
    const bool pairs = !depth || (flat && depthBytes == 4);
    const uint64_t colorPair = uint64_t(word) | uint64_t(word) << 32;
    const uint64_t keepPair = uint64_t(keep) | uint64_t(keep) << 32;
    const uint64_t depthPair = uint64_t(zFlat & 0xFFFFFFu) | uint64_t(zFlat & 0xFFFFFFu) << 32;
    constexpr uint64_t kStencilPair = 0xFF000000FF000000ull;
    for (int64_t k = from; k <= to; ++k) {
        const uint32_t x = uint32_t(x0 + int32_t(k));
        if (pairs && (x & 7) == 0 && k + 7 <= to) {
            const uint32_t tile = rowBase + (x >> 3) * 64 + rowMorton;
            for (uint32_t o : {0u, 4u, 16u, 20u}) {
                if (depth) {
                    uint64_t d;
                    std::memcpy(&d, depth + (tile + o) * 4, 8);
                    d = (d & kStencilPair) | depthPair;
                    std::memcpy(depth + (tile + o) * 4, &d, 8);
                }
                if (!color) continue;
                uint64_t c = colorPair;
                if (keep) {
                    std::memcpy(&c, color + (tile + o) * 4, 8);
                    c = (c & keepPair) | (colorPair & ~keepPair);
                }
                std::memcpy(color + (tile + o) * 4, &c, 8);
            }
            k += 7;
            continue;
        }
        const uint32_t at = rowBase + (x >> 3) * 64 + (rowMorton | (x & 1) | ((x & 2) << 1) | ((x & 4) << 2));
        if (depth) {
            const uint32_t zi = flat ? zFlat : depthAt(k);
            uint8_t* dp = depth + at * depthBytes;
            const uint16_t low = uint16_t(zi);
            std::memcpy(dp, &low, 2);
            if (depthBytes != 2) dp[2] = uint8_t(zi >> 16);
        }
        if (!color) continue;
        if (keep) {
            uint32_t stored;
            std::memcpy(&stored, color + at * 4, 4);
            const uint32_t out = (stored & keep) | (word & ~keep);
            std::memcpy(color + at * 4, &out, 4);
        } else {
            std::memcpy(color + at * 4, &word, 4);
        }
    }
}

template <int Tex, uint32_t Format, int Shape, int Blend, bool Avx2>
[[gnu::always_inline]] inline void SpanRows(const GpuTriangleSetup& T, const GpuRasterState& S, int32_t yFrom,
                                            int32_t yTo) {
    const int32_t width = S.width, height = S.height;
    const int32_t x0 = T.x0, x1 = T.x1, y0 = T.y0;
    const bool depthTest = S.depthTest, depthWrite = S.depthWrite, depthRead = S.depthRead;
    const bool colorWrite = S.colorWrite, fog = S.fog, fogFlip = S.fogFlip;
    const uint32_t depthFunc = S.depthFunc, depthBytes = S.depthBytes, depthMax = S.depthMax;
    // DepthPasses as a table per function: never, always, equal, not equal, less, less or equal,
    // greater, greater or equal.
    static constexpr uint8_t kDepthPassBits[8] = {0, 7, 2, 5, 1, 3, 4, 6};
    const uint32_t depthPassBits = kDepthPassBits[depthFunc & 7];
    const uint32_t colorMask = S.colorMask;
    uint8_t* const color = S.color;
    uint8_t* const depth = S.depth;
    const bool wBuffer = S.wBuffer;
    const GpuCombinerSetup& combiners = S.combiners;
    const float* const P0 = T.P0;
    const float* const PX = T.PX;
    const float* const PY = T.PY;
    const float B0 = T.B0, BX = T.BX, BY = T.BY, Z0 = T.Z0, ZX = T.ZX, ZY = T.ZY;
    const bool affine = T.affine;
    const float affineWn = T.affineWn;
    const int64_t* const stepX = T.stepX;
    const int64_t* const stepY = T.stepY;
    constexpr bool kPrimary = Shape == 0 || Shape == 2 || Shape == kSpanShapeModulate;
    const bool readsPrimary = S.readsPrimary;
    // Routines whose colour needs no target read: drawn a group of pixels at a time.
    // Untextured source-alpha blending too: the group's target words read after its depth tests.
    constexpr bool kBlendGroups = Blend == kSpanBlendSourceAlpha && Tex == kSpanTexNone && (Shape == 1 || Shape == 2);
    constexpr bool kGroups = kBlendGroups ||
                             (Blend == kSpanBlendNone && ((Tex == kSpanTexNone && (Shape == 1 || Shape == 2)) ||
                                                          (Tex == kSpanTexLinear && Format == 0 &&
                                                           (Shape == 3 || Shape == kSpanShapeModulate))));
    [[maybe_unused]] const bool groups = !fog && colorMask == 0xF && colorWrite;
    constexpr bool kFlat = Blend == kSpanBlendNone && Tex == kSpanTexNone && (Shape == 1 || Shape == 2);
    uint8_t konst[4];
    std::memcpy(konst, combiners.ConstantColor(), 4);
    // A constant colour every pixel takes (or none: a depth function passing nothing).
    [[maybe_unused]] const bool fillNever = depthTest && depthFunc == 0;
    [[maybe_unused]] const bool fillCompare = !fillNever && depth && depthTest && depthPassBits != 7;
    [[maybe_unused]] const uint32_t fillWord =
        uint32_t(konst[3]) | uint32_t(konst[2]) << 8 | uint32_t(konst[1]) << 16 | uint32_t(konst[0]) << 24;
    // The stored word holds alpha, blue, green, red from its low byte; mask bits 8, 4, 2, 1.
    [[maybe_unused]] const uint32_t fillKeep = (colorMask & 8 ? 0 : 0xFFu) | (colorMask & 4 ? 0 : 0xFF00u) |
                                               (colorMask & 2 ? 0 : 0xFF0000u) | (colorMask & 1 ? 0 : 0xFF000000u);
    int64_t rowE[3];
    for (unsigned i = 0; i < 3; ++i) rowE[i] = T.rowE[i] + int64_t(yFrom - y0) * stepY[i];
    const int64_t lastStep = x1 - x0;
    for (int32_t y = yFrom; y <= yTo; ++y, rowE[0] += stepY[0], rowE[1] += stepY[1], rowE[2] += stepY[2]) {
        int64_t from, to;
        if (!RowSpan(rowE, stepX, lastStep, from, to)) continue;
        const float dy = float(y - y0);
        const float rowB = B0 + dy * BY, rowZ = Z0 + dy * ZY;
        const uint32_t storedRow = uint32_t(height - 1 - y);
        // The row's first tile in the tiled targets and its rows' bits of the Morton order.
        const uint32_t rowBase = (storedRow >> 3) * (uint32_t(width) >> 3) * 64;
        const uint32_t rowMorton = ((storedRow & 1) << 1) | ((storedRow & 2) << 2) | ((storedRow & 4) << 3);
        if constexpr (kFlat && Shape == 1) {
            if ((!fog || !colorWrite) && !fillCompare) {
                if (!fillNever) {
                    SpanFillPixels(S, from, to, x0, rowB, BX, rowZ, ZX, affine, affineWn, rowBase, rowMorton,
                                   colorWrite ? S.color : nullptr, fillWord, fillKeep);
                }
                continue;
            }
        }
        if constexpr (kFlat) {
            // Short spans of a constant or Gouraud colour: pixel by pixel, the colour's four
            // channels in one vector (the chunk of a group would be mostly unused lanes).
            if (groups && to - from < int64_t(kSpanChunk) - 1) {
                SpanFlatPixels<Shape == 2>(S, P0, PY, PX, dy, from, to, x0, rowB, BX, rowZ, ZX, affine, affineWn,
                                           rowBase, rowMorton, konst, depthPassBits);
                continue;
            }
        }
        float rowV[kVarTex0R];
        for (unsigned j = 0; j < kVarTex0R; ++j) rowV[j] = P0[j] + dy * PY[j];
        alignas(32) float wnChunk[kSpanChunk], zChunk[kSpanChunk];
        alignas(32) int32_t ziChunk[kSpanChunk];
        alignas(32) float sChunk[2][kSpanChunk], tChunk[2][kSpanChunk];
        alignas(32) uint8_t texChunk[kSpanChunk][4];
        [[maybe_unused]] alignas(32) uint8_t unitsChunk[3][kSpanChunk][4];
        [[maybe_unused]] alignas(32) uint8_t rgbaChunk[kSpanChunk][4];  // the group's combined colours
        bool combinedChunk = false;
        alignas(32) uint32_t wordA[kSpanChunk];
        bool productWords = false, mapChunk = false;
        if constexpr (kGroups) {
            // Whole groups of pixels: their colours as stored words first, then the depth
            // test and the stores.
            // Gouraud spans shorter than a group: per pixel (a group's lanes would be wasted).
            // Blended ones take fog and the colour mask in the group, at any length (the
            // blending in lanes pays for the unused ones).
            if (kBlendGroups ? colorWrite : groups && (Shape != 2 || to - from >= int64_t(kSpanChunk) - 1)) {
                for (int64_t k = from; k <= to; k += kSpanChunk) {
                    SpanChunk(float(k), rowB, BX, rowZ, ZX, affine, affineWn, wBuffer, double(depthMax), wnChunk,
                              zChunk, ziChunk);
                    alignas(32) uint32_t word[kSpanChunk];
                    const float k0 = float(k);
                    if constexpr (Shape == 3) {
                        const float rs = rowV[kVarTex], rt = rowV[kVarTex + 1], ps = PX[kVarTex], pt = PX[kVarTex + 1];
                        for (unsigned j = 0; j < kSpanChunk; ++j) {
                            sChunk[0][j] = (rs + (k0 + float(j)) * ps) * wnChunk[j];
                            tChunk[0][j] = (rt + (k0 + float(j)) * pt) * wnChunk[j];
                        }
                        SpanBilinearWords<Avx2>(S.tex0, sChunk[0], tChunk[0], word);
                    } else if constexpr (Shape == kSpanShapeModulate) {
                        // Operands per channel in lanes: primary, the three units (only unit 0
                        // read), the constant; then the products and the words.
                        const GpuCombinerSetup::Modulate& m = S.modulate;
                        const float rs = rowV[kVarTex], rt = rowV[kVarTex + 1], ps = PX[kVarTex], pt = PX[kVarTex + 1];
                        for (unsigned j = 0; j < kSpanChunk; ++j) {
                            sChunk[0][j] = (rs + (k0 + float(j)) * ps) * wnChunk[j];
                            tChunk[0][j] = (rt + (k0 + float(j)) * pt) * wnChunk[j];
                        }
                        SpanBilinearRgba8<Avx2>(S.tex0, sChunk[0], tChunk[0], texChunk);
                        alignas(32) int32_t in[5][4][kSpanChunk] = {};
                        if (readsPrimary) {
                            for (unsigned ch = 0; ch < 4; ++ch) {
                                const float r = rowV[ch], p = PX[ch];
                                for (unsigned j = 0; j < kSpanChunk; ++j) {  // ToByte, in lanes
                                    const float v = (r + (k0 + float(j)) * p) * wnChunk[j] * 255.0f + 0.5f;
                                    const int32_t b = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : int32_t(v));
                                    in[0][ch][j] = b & 0xFF;
                                }
                            }
                        }
                        for (unsigned ch = 0; ch < 4; ++ch) {
                            for (unsigned j = 0; j < kSpanChunk; ++j) in[1][ch][j] = texChunk[j][ch];
                            for (unsigned j = 0; j < kSpanChunk; ++j) in[4][ch][j] = m.konst[ch];
                        }
                        for (unsigned j = 0; j < kSpanChunk; ++j) word[j] = 0;
                        for (unsigned ch = 0; ch < 4; ++ch) {
                            const bool alpha = ch == 3;
                            const int32_t* a = in[alpha ? m.alphaA : m.rgbA][ch];
                            const int32_t* b = in[alpha ? m.alphaB : m.rgbB][ch];
                            const unsigned shift = 24 - 8 * ch;
                            if (alpha ? m.alphaMul : m.rgbMul) {
                                for (unsigned j = 0; j < kSpanChunk; ++j) {
                                    word[j] |= uint32_t(SpanDiv255(a[j] * b[j]) & 0xFF) << shift;
                                }
                            } else {
                                for (unsigned j = 0; j < kSpanChunk; ++j) word[j] |= uint32_t(a[j]) << shift;
                            }
                        }
                    } else if constexpr (Shape == 2) {  // the primary colour, ToByte in lanes
                        for (unsigned j = 0; j < kSpanChunk; ++j) word[j] = 0;
                        for (unsigned ch = 0; ch < 4; ++ch) {
                            const float r = rowV[ch], p = PX[ch];
                            const unsigned shift = 24 - 8 * ch;
                            for (unsigned j = 0; j < kSpanChunk; ++j) {
                                const float v = (r + (k0 + float(j)) * p) * wnChunk[j] * 255.0f + 0.5f;
                                const int32_t b = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : int32_t(v));
                                word[j] |= uint32_t(b & 0xFF) << shift;
                            }
                        }
                    } else {
                        const uint32_t kw = uint32_t(konst[3]) | uint32_t(konst[2]) << 8 | uint32_t(konst[1]) << 16 |
                                            uint32_t(konst[0]) << 24;
                        for (unsigned j = 0; j < kSpanChunk; ++j) word[j] = kw;
                    }
                    const unsigned n = unsigned(std::min<int64_t>(kSpanChunk, to - k + 1));
                    if constexpr (kBlendGroups) {
                        if (fog) {  // the fog table by depth, blending the colour towards the fog colour
                            for (unsigned j = 0; j < n; ++j) {
                                const float z = zChunk[j];
                                const float f = FogFactor(S.fogValue, S.fogSlope, fogFlip ? 1.0f - z : z);
                                uint32_t w = word[j] & 0xFFu;
                                for (unsigned ch = 0; ch < 3; ++ch) {
                                    const unsigned shift = 24 - 8 * ch;
                                    const float c = float((word[j] >> shift) & 0xFF);
                                    w |= uint32_t(uint8_t(c * f + float(S.fogColor[ch]) * (1.0f - f) + 0.5f)) << shift;
                                }
                                word[j] = w;
                            }
                        }
                    }
                    [[maybe_unused]] alignas(32) uint32_t atGroup[kSpanChunk];
                    [[maybe_unused]] unsigned pass = 0;
                    for (unsigned j = 0; j < n; ++j) {
                        const uint32_t x = uint32_t(x0 + int32_t(k) + int32_t(j));
                        const uint32_t at =
                            rowBase + (x >> 3) * 64 + (rowMorton | (x & 1) | ((x & 2) << 1) | ((x & 4) << 2));
                        if (depth) {
                            uint8_t* dp = depth + at * depthBytes;
                            const uint32_t zi = uint32_t(ziChunk[j]);
                            if (depthTest) {
                                uint32_t stored = 0;
                                if (depthRead) {
                                    stored = uint32_t(dp[0]) | uint32_t(dp[1]) << 8;
                                    if (depthBytes != 2) stored |= uint32_t(dp[2]) << 16;
                                }
                                const unsigned order = unsigned(zi >= stored) + unsigned(zi > stored);
                                if (!((depthPassBits >> order) & 1)) continue;
                            }
                            if (depthWrite) {
                                dp[0] = uint8_t(zi), dp[1] = uint8_t(zi >> 8);
                                if (depthBytes != 2) dp[2] = uint8_t(zi >> 16);
                            }
                        } else if (depthTest && depthFunc == 0) {
                            continue;
                        }
                        if constexpr (kBlendGroups) {
                            atGroup[j] = at, pass |= 1u << j;
                        } else {
                            std::memcpy(color + at * 4, &word[j], 4);
                        }
                    }
                    if constexpr (kBlendGroups) {
                        if (!pass) continue;
                        alignas(32) uint32_t dst[kSpanChunk] = {}, out[kSpanChunk];
                        for (unsigned j = 0; j < n; ++j) {
                            if ((pass >> j) & 1) std::memcpy(&dst[j], color + atGroup[j] * 4, 4);
                        }
#if VK_SPAN_AVX2
                        if constexpr (Avx2) {
                            SpanBlendSourceAlphaAvx2(word, dst, S.sourceAlphaBoth, out);
                        } else
#endif
                        {
                            for (unsigned j = 0; j < kSpanChunk; ++j) {
                                out[j] = SpanBlendSourceAlpha(word[j], dst[j], S.sourceAlphaBoth);
                            }
                        }
                        for (unsigned j = 0; j < n; ++j) {
                            // Channels left out of the colour mask keep the target's value.
                            const uint32_t w = (dst[j] & fillKeep) | (out[j] & ~fillKeep);
                            if ((pass >> j) & 1) std::memcpy(color + atGroup[j] * 4, &w, 4);
                        }
                    }
                }
                continue;
            }
        }
        // The depth test of the pixel at `at` with its write; false when it fails.
        auto depthPasses = [&](uint32_t at, uint32_t zi) {
            if (depth) {
                uint8_t* dp = depth + at * depthBytes;
                if (depthTest) {
                    uint32_t stored = 0;
                    if (depthRead) {
                        stored = uint32_t(dp[0]) | uint32_t(dp[1]) << 8;
                        if (depthBytes != 2) stored |= uint32_t(dp[2]) << 16;
                    }
                    // Bit 0, 1 or 2 of the function's table: z below, equal to or above the stored value.
                    const unsigned order = unsigned(zi >= stored) + unsigned(zi > stored);
                    if (!((depthPassBits >> order) & 1)) return false;
                }
                if (depthWrite) {
                    dp[0] = uint8_t(zi), dp[1] = uint8_t(zi >> 8);
                    if (depthBytes != 2) dp[2] = uint8_t(zi >> 16);
                }
                return true;
            }
            return !(depthTest && depthFunc == 0);
        };
        // Routines sampling a group of pixels at once test the group's depths first (the colour
        // cannot change the outcome) and sample only for the pixels left.
        constexpr bool kTestsFirst = Tex == kSpanTexUnits || Tex == kSpanTexMap;
        unsigned passChunk = 0;
        for (int64_t k = from; k <= to; ++k) {
            const unsigned i = unsigned(k - from) & (kSpanChunk - 1);
            if (i == 0) {
                SpanChunk(float(k), rowB, BX, rowZ, ZX, affine, affineWn, wBuffer, double(depthMax), wnChunk, zChunk,
                          ziChunk);
                if constexpr (kTestsFirst) {
                    const unsigned n = unsigned(std::min<int64_t>(kSpanChunk, to - k + 1));
                    passChunk = 0;
                    for (unsigned j = 0; j < n; ++j) {
                        const uint32_t x = uint32_t(x0 + int32_t(k) + int32_t(j));
                        const uint32_t at =
                            rowBase + (x >> 3) * 64 + (rowMorton | (x & 1) | ((x & 2) << 1) | ((x & 4) << 2));
                        if (depthPasses(at, uint32_t(ziChunk[j]))) passChunk |= 1u << j;
                    }
                    if (!passChunk || !colorWrite) {
                        k += kSpanChunk - 1;
                        continue;
                    }
                }
                if constexpr (Tex == kSpanTexLinear && Format == 0) {  // unit 0's colours
                    const float rs = rowV[kVarTex], rt = rowV[kVarTex + 1], ps = PX[kVarTex], pt = PX[kVarTex + 1];
                    const float k0 = float(k);
                    for (unsigned j = 0; j < kSpanChunk; ++j) {
                        sChunk[0][j] = (rs + (k0 + float(j)) * ps) * wnChunk[j];
                        tChunk[0][j] = (rt + (k0 + float(j)) * pt) * wnChunk[j];
                    }
                    SpanBilinearRgba8<Avx2>(S.tex0, sChunk[0], tChunk[0], texChunk);
                }
#if VK_SPAN_AVX2
                if constexpr (Avx2 && Tex == kSpanTexMap && Format == 0) {  // unit 0's colours, when bilinear
                    const float rs = rowV[kVarTex], rt = rowV[kVarTex + 1], ps = PX[kVarTex], pt = PX[kVarTex + 1];
                    const float k0 = float(k);
                    alignas(32) float d[6][kSpanChunk] = {};
                    for (unsigned j = 0; j < kSpanChunk; ++j) {
                        const float s = (rs + (k0 + float(j)) * ps) * wnChunk[j];
                        const float t = (rt + (k0 + float(j)) * pt) * wnChunk[j];
                        sChunk[0][j] = s, tChunk[0][j] = t;
                        if (S.unitLod[0]) {
                            d[0][j] = (ps - s * BX) * wnChunk[j], d[1][j] = (pt - t * BX) * wnChunk[j];
                            d[3][j] = (PY[kVarTex] - s * BY) * wnChunk[j];
                            d[4][j] = (PY[kVarTex + 1] - t * BY) * wnChunk[j];
                        }
                    }
                    mapChunk = SpanChunkMapRgba8Avx2(S.maps[0], sChunk[0], tChunk[0], d, texChunk);
                }
#endif
                if constexpr (Tex == kSpanTexUnits) {  // every unit's colours, the group's pixels at once
                    const unsigned lanes = passChunk;
                    for (unsigned u = 0; u < 3; ++u) {
                        if (S.unitOn[u]) SampleGroup(S, T, u, rowV, k, wnChunk, lanes, unitsChunk[u]);
                    }
                    // The combiners over the group's pixels (one or two: pixel by pixel).
                    const unsigned count = unsigned(__builtin_popcount(lanes));
                    combinedChunk = Shape == 0 && count > 2;
                    if (combinedChunk) {
                        GpuCombinerInputs in[kSpanChunk] = {};
                        for (unsigned j = 0; j < kSpanChunk; ++j) {
                            if (!((lanes >> j) & 1)) continue;
                            if (readsPrimary) {
                                const float dxj = float(k + j);
                                for (unsigned ch = 0; ch < 4; ++ch) {
                                    in[j].primary[ch] = ToByte((rowV[ch] + dxj * PX[ch]) * wnChunk[j]);
                                }
                            }
                            for (unsigned u = 0; u < 3; ++u) {
                                if (S.unitOn[u]) std::memcpy(in[j].tex[u], unitsChunk[u][j], 4);
                            }
                        }
                        combiners.RunGroup(in, rgbaChunk);
                    }
                }
                if constexpr (Shape == kSpanShapeAlphaProduct) {  // both units' coordinates
                    for (unsigned u = 0; u < 2; ++u) {
                        const unsigned is = kVarTex + 2 * (u == 0 ? S.product.unitA : S.product.unitB);
                        const float rs = rowV[is], rt = rowV[is + 1], ps = PX[is], pt = PX[is + 1], k0 = float(k);
                        for (unsigned j = 0; j < kSpanChunk; ++j) {
                            sChunk[u][j] = (rs + (k0 + float(j)) * ps) * wnChunk[j];
                            tChunk[u][j] = (rt + (k0 + float(j)) * pt) * wnChunk[j];
                        }
                    }
#if VK_SPAN_AVX2
                    // The first unit's bilinear RGBA8 texels of the group at once; its channel is
                    // one byte of each word.
                    if constexpr (Avx2 && (Format & 0xF) == 4 && ((Format >> 8) & 1)) {
                        productWords = SpanChunkBilinearWordsAvx2(S.channelTex[0], sChunk[0], tChunk[0], wordA);
                    }
#endif
                }
            }
            const uint32_t x = uint32_t(x0 + int32_t(k));
            const float dx = float(k);
            const float wn = wnChunk[i], z = zChunk[i];
            const uint32_t zi = uint32_t(ziChunk[i]);
            const uint32_t at = rowBase + (x >> 3) * 64 + (rowMorton | (x & 1) | ((x & 2) << 1) | ((x & 4) << 2));
            if constexpr (kTestsFirst) {
                if (!((passChunk >> i) & 1)) continue;
            } else if (!depthPasses(at, zi)) {
                continue;
            }
            if (!colorWrite) continue;
            uint8_t rgba[4];
            uint8_t primary[4] = {0, 0, 0, 0};
            if constexpr (kPrimary) {
                if (Shape == 2 || readsPrimary) {
                    for (unsigned ch = 0; ch < 4; ++ch) primary[ch] = ToByte((rowV[ch] + dx * PX[ch]) * wn);
                }
            }
            if constexpr (Shape == kSpanShapeAlphaProduct) {
                // The alpha first: with none, a source-alpha blend leaves the target as it is.
                constexpr uint32_t kBppA = Format & 0xF, kBppB = (Format >> 4) & 0xF;
                constexpr bool kLinear = (Format >> 8) & 1;
                const GpuCombinerSetup::AlphaProduct& m = S.product;
                const float sa = sChunk[0][i], ta = tChunk[0][i];
                const GpuTextureUnit::Direct& txA = S.channelTex[0];
                const int texelA = productWords ? int((wordA[i] >> (8 * S.channelByte[0])) & 0xFF)
                                                : SpanSampleByte<kBppA, kLinear>(txA, S.channelByte[0], sa, ta);
                int a = SpanDiv255(texelA * m.konst);
                if (a != 0) {
                    const float sb = sChunk[1][i], tb = tChunk[1][i];
                    a = SpanDiv255(a * SpanSampleByte<kBppB, kLinear>(S.channelTex[1], S.channelByte[1], sb, tb));
                }
                if constexpr (Blend == kSpanBlendSourceAlpha) {
                    if (a == 0 && S.sourceAlphaBoth) continue;
                }
                rgba[0] = m.rgb[0], rgba[1] = m.rgb[1], rgba[2] = m.rgb[2], rgba[3] = uint8_t(a);
            }
            uint8_t texel[3][4] = {};
            if constexpr (Tex == kSpanTexLinear && Format == 0) {
                std::memcpy(texel[0], texChunk[i], 4);
            } else if constexpr (Tex == kSpanTexNearest || Tex == kSpanTexLinear) {
                const float s = (rowV[kVarTex] + dx * PX[kVarTex]) * wn;
                const float t = (rowV[kVarTex + 1] + dx * PX[kVarTex + 1]) * wn;
                SpanSample<Format, Tex == kSpanTexLinear>(S.tex0, s, t, texel[0]);
            } else if constexpr (Tex == kSpanTexMap) {
                if (mapChunk) {
                    std::memcpy(texel[0], texChunk[i], 4);
                } else {
                    const float s = (rowV[kVarTex] + dx * PX[kVarTex]) * wn;
                    const float t = (rowV[kVarTex + 1] + dx * PX[kVarTex + 1]) * wn;
                    float d[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                    if (S.unitLod[0]) {
                        d[0] = (PX[kVarTex] - s * BX) * wn, d[1] = (PX[kVarTex + 1] - t * BX) * wn;
                        d[3] = (PY[kVarTex] - s * BY) * wn, d[4] = (PY[kVarTex + 1] - t * BY) * wn;
                    }
                    SpanSampleMapOf<Format>(S.maps[0], s, t, d, texel[0]);
                }
            } else if constexpr (Tex == kSpanTexUnits) {
                for (unsigned u = 0; u < 3; ++u) {
                    if (S.unitOn[u]) std::memcpy(texel[u], unitsChunk[u][i], 4);
                }
            }
            if constexpr (Shape == kSpanShapeAlphaProduct) {
            } else if constexpr (Shape == kSpanShapeModulate) {
                const GpuCombinerSetup::Modulate& m = S.modulate;
                uint8_t in[5][4];
                std::memcpy(in[0], primary, 4), std::memcpy(in[1], texel, 12), std::memcpy(in[4], m.konst, 4);
                const uint8_t* ra = in[m.rgbA];
                const uint8_t* rb = in[m.rgbB];
                if (m.rgbMul) {
                    for (unsigned ch = 0; ch < 3; ++ch) rgba[ch] = uint8_t(SpanDiv255(ra[ch] * rb[ch]));
                } else {
                    for (unsigned ch = 0; ch < 3; ++ch) rgba[ch] = ra[ch];
                }
                rgba[3] = m.alphaMul ? uint8_t(SpanDiv255(in[m.alphaA][3] * in[m.alphaB][3])) : in[m.alphaA][3];
            } else if constexpr (Shape == 1) {
                std::memcpy(rgba, konst, 4);
            } else if constexpr (Shape == 2) {
                std::memcpy(rgba, primary, 4);
            } else if constexpr (Shape == 3) {
                std::memcpy(rgba, texel[0], 4);
            } else if (combinedChunk) {
                std::memcpy(rgba, rgbaChunk[i], 4);
            } else {
                GpuCombinerInputs in;
                std::memcpy(in.primary, primary, 4);
                std::memcpy(in.tex, texel, 12);
                combiners.Run(in, rgba);
            }
            if (fog) {  // the fog table by depth, blending the colour towards the fog colour
                const float f = FogFactor(S.fogValue, S.fogSlope, fogFlip ? 1.0f - z : z);
                for (unsigned ch = 0; ch < 3; ++ch) {
                    rgba[ch] = uint8_t(float(rgba[ch]) * f + float(S.fogColor[ch]) * (1.0f - f) + 0.5f);
                }
            }
            uint8_t* d = color + at * 4;
            if constexpr (Blend == kSpanBlendSourceAlpha) {
                const int a = rgba[3], na = 255 - a;
                if (a == 0 && S.sourceAlphaBoth) continue;  // the target stays as it is
                const uint8_t dst[4] = {d[3], d[2], d[1], d[0]};
                for (unsigned ch = 0; ch < 3; ++ch) {
                    rgba[ch] = uint8_t(std::min(SpanDiv255(rgba[ch] * a) + SpanDiv255(dst[ch] * na), 255));
                }
                if (S.sourceAlphaBoth) rgba[3] = uint8_t(std::min(SpanDiv255(a * a) + SpanDiv255(dst[3] * na), 255));
            } else if constexpr (Blend == kSpanBlendGeneral) {
                uint8_t out[4] = {d[3], d[2], d[1], d[0]};
                S.blender.Run(rgba, out);
                std::memcpy(rgba, out, 4);
            }
            // Channels left out of the colour mask keep the target's value.
            if (colorMask == 0xF) {
                d[0] = rgba[3], d[1] = rgba[2], d[2] = rgba[1], d[3] = rgba[0];
            } else {
                if (colorMask & 8) d[0] = rgba[3];
                if (colorMask & 4) d[1] = rgba[2];
                if (colorMask & 2) d[2] = rgba[1];
                if (colorMask & 1) d[3] = rgba[0];
            }
        }
    }
}

// Each routine twice: for any x86-64 and for processors with AVX2 (eight-lane integer and
// float vectors for the groups of pixels; no fused multiply-adds, so the same values).
template <int Tex, uint32_t Format, int Shape, int Blend>
void DrawSpanRows(const GpuTriangleSetup& T, const GpuRasterState& S, int32_t yFrom, int32_t yTo) {
    SpanRows<Tex, Format, Shape, Blend, false>(T, S, yFrom, yTo);
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(VK_SOFTGPU_NO_AVX2)
template <int Tex, uint32_t Format, int Shape, int Blend>
[[gnu::target("avx2")]] void DrawSpanRowsAvx2(const GpuTriangleSetup& T, const GpuRasterState& S, int32_t yFrom,
                                              int32_t yTo) {
    SpanRows<Tex, Format, Shape, Blend, true>(T, S, yFrom, yTo);
}

const bool kSpanAvx2 = __builtin_cpu_supports("avx2");

template <int Tex, uint32_t Format, int Shape, int Blend>
GpuSpanRoutine SpanRoutine() {
    if constexpr (Tex == kSpanTexNone && Blend != kSpanBlendSourceAlpha) {  // measured: no gain without texture sampling or blending
        return DrawSpanRows<Tex, Format, Shape, Blend>;
    } else {
        return kSpanAvx2 ? DrawSpanRowsAvx2<Tex, Format, Shape, Blend> : DrawSpanRows<Tex, Format, Shape, Blend>;
    }
}
#else
template <int Tex, uint32_t Format, int Shape, int Blend>
GpuSpanRoutine SpanRoutine() {
    return DrawSpanRows<Tex, Format, Shape, Blend>;
}
#endif

// SpanSampleMapOf of a group of pixels, lane by lane: what a draw's state points to.
template <uint32_t Format>
[[gnu::always_inline]] inline void MapLanes(const GpuTextureUnit::DirectMap& m, const float* s, const float* t,
                                            const float (*d)[kSpanChunk], uint8_t (*out)[4], unsigned lanes) {
    for (unsigned j = 0; j < kSpanChunk; ++j) {
        if (!((lanes >> j) & 1)) continue;
        const float dj[6] = {d[0][j], d[1][j], d[2][j], d[3][j], d[4][j], d[5][j]};
        SpanSampleMapOf<Format>(m, s[j], t[j], dj, out[j]);
    }
}

template <uint32_t Format>
void MapSamplerOf(const GpuTextureUnit::DirectMap& m, const float* s, const float* t, const float (*d)[kSpanChunk],
                  uint8_t (*out)[4], unsigned lanes) {
    MapLanes<Format>(m, s, t, d, out, lanes);
}

#if VK_SPAN_AVX2
// L8 and A8 maps through the vectors when every level read is bilinear.
template <uint32_t Format>
[[gnu::target("avx2")]] void MapSamplerByteAvx2(const GpuTextureUnit::DirectMap& m, const float* s, const float* t,
                                                const float (*d)[kSpanChunk], uint8_t (*out)[4], unsigned lanes) {
    if (__builtin_popcount(lanes) <= 2 || !SpanChunkMapByteAvx2<Format>(m, s, t, d, out, lanes)) {
        MapLanes<Format>(m, s, t, d, out, lanes);
    }
}

// RGBA8 maps through the vectors when every level read is bilinear (all eight lanes at once).
[[gnu::target("avx2")]] void MapSamplerRgba8Avx2(const GpuTextureUnit::DirectMap& m, const float* s, const float* t,
                                                 const float (*d)[kSpanChunk], uint8_t (*out)[4], unsigned lanes) {
    if (!SpanChunkMapRgba8Avx2(m, s, t, d, out, lanes)) {
        MapLanes<0>(m, s, t, d, out, lanes);
    }
}
#endif

GpuMapSampler ChooseMapSampler(const GpuTextureUnit& unit, GpuTextureUnit::DirectMap& m) {
    if (!unit.DirectLevels(m)) return nullptr;
    switch (m.level[0].format) {
#if VK_SPAN_AVX2
    case 0: return kSpanAvx2 ? MapSamplerRgba8Avx2 : MapSamplerOf<0>;
#else
    case 0: return MapSamplerOf<0>;
#endif
    case 1: return MapSamplerOf<1>;
    case 5: return MapSamplerOf<5>;
#if VK_SPAN_AVX2
    case 7: return kSpanAvx2 ? MapSamplerByteAvx2<7> : MapSamplerOf<7>;
    default: return kSpanAvx2 ? MapSamplerByteAvx2<8> : MapSamplerOf<8>;
#else
    case 7: return MapSamplerOf<7>;
    default: return MapSamplerOf<8>;
#endif
    }
}

template <int Tex, uint32_t Format, int Shape>
GpuSpanRoutine SpanByBlend(int blend) {
    if (blend == kSpanBlendNone) return SpanRoutine<Tex, Format, Shape, kSpanBlendNone>();
    if (blend == kSpanBlendSourceAlpha) return SpanRoutine<Tex, Format, Shape, kSpanBlendSourceAlpha>();
    return SpanRoutine<Tex, Format, Shape, kSpanBlendGeneral>();
}

template <int Tex, uint32_t Format>
GpuSpanRoutine SpanByShape(int shape, int blend) {
    if constexpr (Tex == kSpanTexChannels) {
        return SpanByBlend<Tex, Format, kSpanShapeAlphaProduct>(blend);
    } else if constexpr (Tex == kSpanTexNone) {
        if (shape == 1) return SpanByBlend<Tex, Format, 1>(blend);
        if (shape == 2) return SpanByBlend<Tex, Format, 2>(blend);
        if (shape == kSpanShapeModulate) return SpanByBlend<Tex, Format, kSpanShapeModulate>(blend);
        return SpanByBlend<Tex, Format, 0>(blend);
    } else {
        if (shape == 3) return SpanByBlend<Tex, Format, 3>(blend);
        if (shape == kSpanShapeModulate) return SpanByBlend<Tex, Format, kSpanShapeModulate>(blend);
        return SpanByBlend<Tex, Format, 0>(blend);
    }
}

// The texel size and channel byte of a directly read level's channel (0..3), when that
// channel is stored (not a fixed 0 or 255) in 1- or 4-byte texels.
bool SpanChannelByte(const GpuTextureUnit::Direct& tx, unsigned channel, uint32_t& bpp, uint32_t& off) {
    if (tx.format == 0) return bpp = 4, off = 3 - channel, true;
    if (tx.format == 7 && channel < 3) return bpp = 1, off = 0, true;
    if (tx.format == 8 && channel == 3) return bpp = 1, off = 0, true;
    return false;
}

template <uint32_t BppA, uint32_t BppB>
GpuSpanRoutine SpanChannels(bool linear, int blend) {
    if (linear) return SpanByShape<kSpanTexChannels, BppA | BppB << 4 | 1u << 8>(kSpanShapeAlphaProduct, blend);
    return SpanByShape<kSpanTexChannels, BppA | BppB << 4>(kSpanShapeAlphaProduct, blend);
}

// The alpha product's routine: both units read at one level with the same filter, their
// channels stored bytes.
GpuSpanRoutine ChooseAlphaProduct(GpuRasterState& S, int blend) {
    const GpuCombinerSetup::AlphaProduct& m = S.product;
    const unsigned units[2] = {m.unitA, m.unitB}, channels[2] = {m.chanA, m.chanB};
    uint32_t bpp[2];
    bool linear = false;
    for (unsigned k = 0; k < 2; ++k) {
        const unsigned u = units[k];
        GpuTextureUnit::DirectMap& map = S.maps[u];
        if (!S.unitOn[u] || !S.units[u].DirectLevels(map) || map.lod) return nullptr;
        if (k == 1 && map.minLinear != linear) return nullptr;
        linear = map.minLinear;
        S.channelTex[k] = map.level[map.minLevel];
        if (!SpanChannelByte(S.channelTex[k], channels[k], bpp[k], S.channelByte[k])) return nullptr;
    }
    if (bpp[0] == 4) return bpp[1] == 4 ? SpanChannels<4, 4>(linear, blend) : SpanChannels<4, 1>(linear, blend);
    return bpp[1] == 4 ? SpanChannels<1, 4>(linear, blend) : SpanChannels<1, 1>(linear, blend);
}

GpuSpanRoutine ChooseSpanRoutine(GpuRasterState& S) {
    if (!S.valid || S.colorFormat != 0 || S.alphaTest) return nullptr;
    if (S.depth && S.depthBytes == 4 && S.stencilTest) return nullptr;
    int shape = S.combiners.Shape();
    // Lighting only feeds the combiners: a constant output needs neither it nor the textures.
    if (S.lit && shape != 1) return nullptr;
    const int blend = !S.blend ? kSpanBlendNone : (S.blender.SourceAlpha() ? kSpanBlendSourceAlpha : kSpanBlendGeneral);
    S.sourceAlphaBoth = S.blender.SourceAlphaBoth();
    if (shape == 0 && !S.lit && S.combiners.AlphaProductShape(S.product)) {
        if (GpuSpanRoutine r = ChooseAlphaProduct(S, blend)) return r;
    }
    if (shape == 0 && S.combiners.ModulateShape(S.modulate)) shape = kSpanShapeModulate;
    if (shape == 1 || (!S.unitOn[0] && !S.unitOn[1] && !S.unitOn[2])) return SpanByShape<kSpanTexNone, 0>(shape, blend);
    if (!S.unitOn[1] && !S.unitOn[2] && S.units[0].DirectLevel(S.tex0) && S.tex0.format <= 1) {
        if (S.tex0.format == 0) {
            return S.tex0.linear ? SpanByShape<kSpanTexLinear, 0>(shape, blend)
                                 : SpanByShape<kSpanTexNearest, 0>(shape, blend);
        }
        return S.tex0.linear ? SpanByShape<kSpanTexLinear, 1>(shape, blend) : SpanByShape<kSpanTexNearest, 1>(shape, blend);
    }
    for (unsigned u = 0; u < 3; ++u) {
        if (S.unitOn[u] && !S.sampler[u]) return nullptr;
    }
    if (!S.unitOn[1] && !S.unitOn[2] && S.maps[0].level[0].format <= 1) {
        return S.maps[0].level[0].format == 0 ? SpanByShape<kSpanTexMap, 0>(shape, blend)
                                              : SpanByShape<kSpanTexMap, 1>(shape, blend);
    }
    return SpanByShape<kSpanTexUnits, 0>(shape, blend);
}

}  // namespace

void GpuSoftExecutor::RasterTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c,
                                     const GpuRasterState& S) {
    GpuTriangleSetup T;
    if (SetupTriangle(a, b, c, S, T, mTriangles)) DrawRows(T, S, T.y0, T.y1);
}

// One share of a draw's triangles as the drawing threads set it up: the triangles, per band of
// rows the ones touching it (in order), the count rasterised, why it stopped early, and its own
// copy of the loaders' reads (they remember the memory area they last fell in).
struct GpuDrawShare {
    std::vector<GpuTriangleSetup> tris;
    std::vector<std::vector<uint32_t>> bins;
    uint32_t triangles = 0;
    GpuDrawFailure failure;
    GpuFetchRead reads[kGpuFetchReads];
};

// The draws of a run as the drawing threads draw them while later ones are set up: each
// draw's state and set-up triangles (a segment), in draw order, and per band of rows how far
// the threads have drawn. A band is drawn by one thread at a time, segment after segment, so
// every pixel sees the same fragments in the same order as on one thread.
struct GpuDrawStream {
    struct Segment {
        const GpuRasterState* state;
        const GpuDrawShare* share;
    };
    // The segments touching the band end before `last` (stored by the caller as it adds them);
    // those before `next` are drawn; `busy` is held by the thread drawing the band.
    struct alignas(64) Band {
        std::atomic<uint32_t> last{0}, next{0};
        std::atomic<bool> busy{false};
    };
    static constexpr uint32_t kSegments = 8192;
    std::vector<std::unique_ptr<GpuRasterState>> states;
    std::vector<std::unique_ptr<GpuDrawShare>> shares;
    unsigned used = 0;  // states and shares of the open stream
    std::unique_ptr<Segment[]> segments = std::make_unique<Segment[]>(kSegments);
    uint32_t segmentCount = 0;
    std::unique_ptr<Band[]> bands;
    unsigned bandCount = 0, bandCapacity = 0, threads = 0;
    // The target every draw of the stream writes.
    const uint8_t* color = nullptr;
    const uint8_t* depth = nullptr;
    size_t colorSize = 0, depthSize = 0;
    int32_t width = 0, height = 0;
    // Bumped at every added segment and at the close; threads finding nothing to draw wait
    // for it to move (spinning, then asleep as sleepers).
    std::atomic<uint32_t> signal{0};
    std::atomic<unsigned> sleepers{0};
    std::atomic<bool> closing{false};
};

// The drawing threads' part of an executor: the shares of the current draw, the cost of each
// band and the order the bands are taken in, the stream and the pool.
struct GpuDrawThreads {
    std::vector<std::unique_ptr<GpuDrawShare>> shares;
    std::vector<GpuDrawShare*> list;
    std::vector<uint64_t> cost;
    std::vector<unsigned> order;
    GpuDrawStream stream;
    std::unique_ptr<GpuSoftThreadPool> pool;
};

namespace {

// Rows per band: one row of the target's 8x8 tiles.
constexpr int32_t kBandRows = 8;
// Triangles per share at the least: fewer would cost more in starting the share (its copy of
// the reads and vertex cache) than in setting them up.
constexpr uint32_t kShareMinimum = 64;

struct GpuDrawJobs {
    const GpuDrawInput* in;
    const GpuRasterState* state;
    GpuDrawShare* const* shares;
    unsigned count;  // shares of the draw
    uint32_t triangles;
    const unsigned* order;  // the bands to draw, dearest first
};

void SetupShare(void* ctx, unsigned share) {
    const GpuDrawJobs& jobs = *static_cast<const GpuDrawJobs*>(ctx);
    GpuDrawShare& out = *jobs.shares[share];
    const GpuRasterState& S = *jobs.state;
    const uint32_t from = uint32_t(uint64_t(jobs.triangles) * share / jobs.count);
    const uint32_t to = uint32_t(uint64_t(jobs.triangles) * (share + 1) / jobs.count);
    std::memcpy(out.reads, jobs.in->fetch, jobs.in->fetchCount * sizeof(GpuFetchRead));
    ShadeTriangles(*jobs.in, out.reads, from, to, out.failure,
                   [&](const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c) {
                       ClipTriangle(a, b, c, [&](const GpuSoftVertex& x, const GpuSoftVertex& y, const GpuSoftVertex& z) {
                           GpuTriangleSetup T;
                           if (!SetupTriangle(x, y, z, S, T, out.triangles)) return;
                           const uint32_t t = uint32_t(out.tris.size());
                           out.tris.push_back(T);
                           for (int32_t b = T.y0 / kBandRows; b <= T.y1 / kBandRows; ++b) out.bins[size_t(b)].push_back(t);
                       });
                   });
}

// One band: the triangles of every share touching it, share after share (draw order).
void DrawBand(void* ctx, unsigned job) {
    const GpuDrawJobs& jobs = *static_cast<const GpuDrawJobs*>(ctx);
    const unsigned band = jobs.order[job];
    const int32_t yFrom = int32_t(band) * kBandRows, yTo = yFrom + kBandRows - 1;
    for (unsigned s = 0; s < jobs.count; ++s) {
        const GpuDrawShare& share = *jobs.shares[s];
        for (uint32_t t : share.bins[band]) DrawRows(share.tris[t], *jobs.state, yFrom, yTo);
    }
}

}  // namespace

bool GpuSoftExecutor::DrawShared(const GpuDrawInput& in, const GpuRasterState& S, unsigned threads) {
    if (!mThreads) mThreads = std::make_unique<GpuDrawThreads>();
    std::unique_ptr<GpuSoftThreadPool>& pool = mThreads->pool;
    if (!pool || pool->Threads() != threads) pool = std::make_unique<GpuSoftThreadPool>(threads);
    const uint32_t triangles = DrawTriangleCount(in.count, in.mode);
    const unsigned bands = unsigned((S.height + kBandRows - 1) / kBandRows);
    // Large draws share their triangles, a few shares per thread so that a thread slowed down
    // (clipped or large triangles, a busy machine) does not hold the others up.
    unsigned count = 1;
    if (triangles >= mParallelSetupMinimum) {
        count = unsigned(std::clamp<uint32_t>(triangles / kShareMinimum, 2u, 4u * threads));
        count = std::min<uint32_t>(count, triangles);
    }
    std::vector<std::unique_ptr<GpuDrawShare>>& shares = mThreads->shares;
    while (shares.size() < count) shares.push_back(std::make_unique<GpuDrawShare>());
    std::vector<GpuDrawShare*>& list = mThreads->list;
    list.resize(count);
    for (unsigned k = 0; k < count; ++k) {
        GpuDrawShare& share = *shares[k];
        share.tris.clear();
        if (share.bins.size() < bands) share.bins.resize(bands);
        for (unsigned b = 0; b < bands; ++b) share.bins[b].clear();
        share.triangles = 0;
        share.failure = GpuDrawFailure();
        list[k] = &share;
    }
    GpuDrawJobs jobs{&in, &S, list.data(), count, triangles, nullptr};
    pool->Run(count, SetupShare, &jobs);
    // A share that stopped ends the draw there, as drawing in one piece would: the shares after
    // it are dropped.
    bool ok = true;
    for (unsigned k = 0; k < count; ++k) {
        mTriangles += list[k]->triangles;
        if (list[k]->failure.kind != GpuDrawFailure::kNone) {
            list[k]->failure.Log(in.entry);
            jobs.count = k + 1;
            ok = false;
            break;
        }
    }
    // What each band costs (the pixels of its triangles' bounds within its rows): bands are
    // taken dearest first, so that the last ones to start are short and the threads end
    // together. Empty bands are no jobs.
    std::vector<uint64_t>& cost = mThreads->cost;
    cost.assign(bands, 0);
    uint64_t pixels = 0;
    for (unsigned k = 0; k < jobs.count; ++k) {
        const GpuDrawShare& share = *list[k];
        for (unsigned b = 0; b < bands; ++b) {
            const int32_t yFrom = int32_t(b) * kBandRows, yTo = yFrom + kBandRows - 1;
            for (uint32_t t : share.bins[b]) {
                const GpuTriangleSetup& T = share.tris[t];
                cost[b] += uint64_t(std::min(T.y1, yTo) - std::max(T.y0, yFrom) + 1) * uint64_t(T.x1 - T.x0 + 1);
            }
        }
    }
    std::vector<unsigned>& order = mThreads->order;
    order.clear();
    for (unsigned b = 0; b < bands; ++b) {
        if (cost[b]) order.push_back(b), pixels += cost[b];
    }
    if (pixels == 0) return ok;
    if (pixels < mParallelMinimum || order.size() < 2) {
        for (unsigned k = 0; k < jobs.count; ++k) {
            for (const GpuTriangleSetup& T : list[k]->tris) DrawRows(T, S, T.y0, T.y1);
        }
        return ok;
    }
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return cost[a] > cost[b]; });
    jobs.order = order.data();
    pool->Run(unsigned(order.size()), DrawBand, &jobs);
    return ok;
}

namespace {

// How long a drawing thread with nothing to draw in the stream looks for more before it
// sleeps: the gap between two draws of a run is shorter.
constexpr auto kStreamSpin = std::chrono::microseconds(100);

inline void StreamPause() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Draws what the stream holds, band by band (starting at band `first`), until it is closed
// and nothing is left that another thread is not drawing already.
void StreamDraw(GpuDrawStream& st, unsigned first) {
    const unsigned bands = st.bandCount;
    for (;;) {
        const uint32_t seen = st.signal.load(std::memory_order_acquire);
        const bool closing = st.closing.load(std::memory_order_acquire);
        bool drew = false;
        for (unsigned i = 0, b = first; i < bands; ++i, b = b + 1 == bands ? 0 : b + 1) {
            GpuDrawStream::Band& band = st.bands[b];
            if (band.next.load(std::memory_order_relaxed) >= band.last.load(std::memory_order_relaxed) ||
                band.busy.load(std::memory_order_relaxed) || band.busy.exchange(true, std::memory_order_acquire)) {
                continue;
            }
            const uint32_t end = band.last.load(std::memory_order_acquire);
            uint32_t next = band.next.load(std::memory_order_relaxed);
            const int32_t yFrom = int32_t(b) * kBandRows, yTo = yFrom + kBandRows - 1;
            for (; next < end; ++next) {
                const GpuDrawStream::Segment& seg = st.segments[next];
                for (uint32_t t : seg.share->bins[b]) DrawRows(seg.share->tris[t], *seg.state, yFrom, yTo);
            }
            band.next.store(next, std::memory_order_relaxed);
            band.busy.store(false, std::memory_order_release);
            drew = true;
        }
        if (drew) continue;
        if (closing) return;
        bool moved = false;
        const auto until = std::chrono::steady_clock::now() + kStreamSpin;
        for (unsigned i = 1; !moved; ++i) {
            StreamPause();
            moved = st.signal.load(std::memory_order_acquire) != seen;
            if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
        }
        if (moved) continue;
        // Counted among the sleepers before the last look at the signal: the caller moving it
        // either is seen here or sees a sleeper and wakes it.
        st.sleepers.fetch_add(1, std::memory_order_seq_cst);
        st.signal.wait(seen, std::memory_order_seq_cst);
        st.sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
}

void StreamJob(void* ctx, unsigned job) {
    GpuDrawStream& st = *static_cast<GpuDrawStream*>(ctx);
    StreamDraw(st, (job * st.bandCount) / st.threads);
}

void StreamSignal(GpuDrawStream& st) {
    st.signal.fetch_add(1, std::memory_order_seq_cst);
    if (st.sleepers.load(std::memory_order_seq_cst) != 0) st.signal.notify_all();
}

}  // namespace

bool GpuSoftExecutor::DrawStreamed(const GpuDrawInput& in, const GpuRasterState& S, unsigned threads) {
    if (!mThreads) mThreads = std::make_unique<GpuDrawThreads>();
    GpuDrawStream& st = mThreads->stream;
    const uint32_t triangles = DrawTriangleCount(in.count, in.mode);
    const unsigned bands = unsigned((S.height + kBandRows - 1) / kBandRows);
    if (mStreamOpen) {
        // The stream ends before a draw into another target, one sampling texels that earlier
        // draws may still be writing, or when it is full.
        bool samplesTarget = false;
        for (unsigned u = 0; u < 3; ++u) {
            if (!S.unitOn[u]) continue;
            samplesTarget = samplesTarget || (st.color && S.units[u].StartsWithin(st.color, st.color + st.colorSize)) ||
                            (st.depth && S.units[u].StartsWithin(st.depth, st.depth + st.depthSize));
        }
        if (S.color != st.color || S.depth != st.depth || S.width != st.width || S.height != st.height ||
            threads != st.threads || samplesTarget || st.segmentCount == GpuDrawStream::kSegments) {
            FinishStream();
        }
    }
    if (st.used == st.shares.size()) st.shares.push_back(std::make_unique<GpuDrawShare>());
    GpuDrawShare& share = *st.shares[st.used];
    share.tris.clear();
    if (share.bins.size() < bands) share.bins.resize(bands);
    for (unsigned b = 0; b < bands; ++b) share.bins[b].clear();
    share.triangles = 0;
    share.failure = GpuDrawFailure();
    GpuDrawShare* const list[1] = {&share};
    const GpuDrawJobs jobs{&in, &S, list, 1, triangles, nullptr};
    SetupShare(const_cast<GpuDrawJobs*>(&jobs), 0);
    mTriangles += share.triangles;
    // A draw stopped by a failure draws the triangles before it, as drawn in one piece.
    const bool ok = share.failure.kind == GpuDrawFailure::kNone;
    if (!ok) share.failure.Log(in.entry);
    if (share.tris.empty()) return ok;  // nothing to draw wakes no one
    if (!mStreamOpen) {
        // A small draw with no stream open is drawn here.
        uint64_t pixels = 0;
        for (const GpuTriangleSetup& T : share.tris) pixels += uint64_t(T.y1 - T.y0 + 1) * uint64_t(T.x1 - T.x0 + 1);
        if (pixels < mParallelMinimum) {
            for (const GpuTriangleSetup& T : share.tris) DrawRows(T, S, T.y0, T.y1);
            return ok;
        }
        std::unique_ptr<GpuSoftThreadPool>& pool = mThreads->pool;
        if (!pool || pool->Threads() != threads) pool = std::make_unique<GpuSoftThreadPool>(threads);
        if (st.bandCapacity < bands) st.bands = std::make_unique<GpuDrawStream::Band[]>(bands), st.bandCapacity = bands;
        for (unsigned b = 0; b < bands; ++b) {
            st.bands[b].last.store(0, std::memory_order_relaxed);
            st.bands[b].next.store(0, std::memory_order_relaxed);
            st.bands[b].busy.store(false, std::memory_order_relaxed);
        }
        st.bandCount = bands, st.threads = threads;
        st.color = S.color, st.depth = S.depth, st.width = S.width, st.height = S.height;
        st.colorSize = size_t(S.width) * size_t(S.height) * S.colorBytes;
        st.depthSize = size_t(S.width) * size_t(S.height) * S.depthBytes;
        st.segmentCount = 0;
        st.closing.store(false, std::memory_order_relaxed);
        pool->Start(threads - 1, StreamJob, &st);
        mStreamOpen = true;
    }
    if (st.used == st.states.size()) {
        st.states.push_back(std::make_unique<GpuRasterState>(S));
    } else {
        *st.states[st.used] = S;
    }
    const uint32_t index = st.segmentCount++;
    st.segments[index] = {st.states[st.used].get(), &share};
    ++st.used;
    for (unsigned b = 0; b < bands; ++b) {
        if (!share.bins[b].empty()) st.bands[b].last.store(index + 1, std::memory_order_release);
    }
    StreamSignal(st);
    return ok;
}

void GpuSoftExecutor::FinishStream() {
    if (!mStreamOpen) return;
    GpuDrawStream& st = mThreads->stream;
    st.closing.store(true, std::memory_order_release);
    StreamSignal(st);
    StreamDraw(st, 0);
    mThreads->pool->Wait();
    st.used = 0, st.segmentCount = 0;
    mStreamOpen = false;
}

void GpuSoftExecutor::OnRunStart() { mInRun = true; }

void GpuSoftExecutor::OnRunEnd() {
    FinishStream();
    mInRun = false;
}

void GpuSoftExecutor::OnSync() { FinishStream(); }

uint64_t GpuSoftExecutor::SharedSteps() const {
    return mThreads && mThreads->pool ? mThreads->pool->SharedSteps() : 0;
}

uint64_t GpuSoftExecutor::WorkerWakes() const {
    return mThreads && mThreads->pool ? mThreads->pool->Wakes() : 0;
}

}  // namespace platform
