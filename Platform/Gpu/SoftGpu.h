// The software GPU: executes decoded register writes into the emulated memory. It keeps the
// full register state, uploads vertex-shader constants and fixed attributes, and on a draw
// trigger fetches the vertices from the attribute buffers, runs the bound entry point as C++
// code, rasterises the triangles with the depth test and writes the colour and depth targets
// the framebuffer registers name. Installed with GpuSetCommandExecutor; tests that only record
// leave it unset.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Gpu/GpuCmdDecoder.h"

namespace platform {

// A 24-bit GPU float (sign, 7-bit exponent with bias 63, 16 mantissa bits) as a float.
float GpuFloat24ToFloat(uint32_t bits);

// One shaded vertex as the rasteriser takes it: clip-space position, primary colour 0..1 and
// the texture coordinates of units 0..2.
struct GpuSoftVertex {
    float pos[4];
    float color[4];
    float tex[3][2];
};

// Vertex-shader inputs (v0..v15) and constants (c0..c95) of one invocation.
struct GpuSoftShaderInput {
    const float (*v)[4];
    const float (*c)[4];
};

// Runs entry point `entry` of the uber shader; false for an entry point the software GPU does
// not run yet.
bool GpuSoftRunEntryPoint(unsigned entry, const GpuSoftShaderInput& in, GpuSoftVertex& out);
bool GpuSoftRunEmitter(const GpuSoftShaderInput& in, GpuSoftVertex& out);  // entry point 1

// Texture formats 0..13 (RGBA8, RGB8, RGBA5551, RGB565, RGBA4, LA8, HILO8, L8, A8, LA4, L4, A4,
// ETC1, ETC1A4): bits per texel (0 for an unknown format), and the RGBA of texel (x, y) of a
// tiled texture `width` texels wide (y counted in storage order, from the first stored row).
uint32_t GpuTextureBitsPerTexel(uint32_t format);
void GpuDecodeTexel(uint32_t format, const uint8_t* data, uint32_t x, uint32_t y, uint32_t width, uint8_t* rgba);
// One pixel of formats 0..9 at p as RGBA, and RGBA stored as formats 0..4 (the colour-target
// formats RGBA8, RGB8, RGB5A1, RGB565, RGBA4 share these codes).
void GpuDecodePixel(uint32_t format, const uint8_t* p, uint8_t* rgba);
void GpuEncodePixel(uint32_t format, const uint8_t* rgba, uint8_t* p);

// What the combiner stages read per fragment: the interpolated primary colour and the colours
// of texture units 0..2.
struct GpuCombinerInputs {
    uint8_t primary[4];
    uint8_t tex[3][4];
};
// The six combiner stages the registers describe (regs indexed by register number), resolved
// once per triangle; stages that only pass the previous colour on are left out.
class GpuCombinerSetup {
public:
    explicit GpuCombinerSetup(const uint32_t* regs);
    // Runs the stages with their buffer; out receives the fragment colour.
    void Run(const GpuCombinerInputs& in, uint8_t* out) const;

private:
    struct Stage {
        uint8_t src[6], op[6];  // rgb a, b, c then alpha a, b, c
        uint8_t rgbMode, alphaMode, rgbScale, alphaScale;
        uint8_t konst[4];
        bool updateRgb, updateAlpha, passThrough;
    };
    Stage mStages[6];
    uint8_t mBufferColor[4];
};
void GpuRunCombiners(const uint32_t* regs, const GpuCombinerInputs& in, uint8_t* out);
// The blend unit: combines the source fragment with the colour in the target per the blend
// registers (equations and factors); the result replaces dst.
void GpuBlend(const uint32_t* regs, const uint8_t* src, uint8_t* dst);

// Reports GPU reads of memory the CPU wrote without flushing: a read range must lie inside a
// range flushed through GpuUpdateBuffer, with the same bytes as when the GPU first saw that
// flush (a write after the flush changes them). Main thread.
class GpuFlushChecker {
public:
    // Forgets every flush seen so far; flushes recorded before this call are never looked at.
    void Reset();
    // Takes in the flushes recorded since the last call and snapshots their bytes.
    void Refresh();
    // False (logged in "gpu", counted) when [physical, physical + length) was not flushed or
    // changed since its flush.
    bool CheckRead(uint32_t physical, uint32_t length, const char* what);
    uint32_t Violations() const { return mViolations; }

private:
    struct Entry {
        uint32_t physical, length;
        uint64_t hash;
    };
    std::vector<Entry> mEntries;
    uint64_t mSeen = 0;
    uint32_t mViolations = 0;
};

class GpuSoftExecutor : public GpuCmdSink {
public:
    GpuSoftExecutor();
    void OnRegWrite(const GpuRegWrite& w) override;

    uint32_t Reg(uint16_t reg) const { return reg < kRegCount ? mRegs[reg] : 0; }
    const float* FloatConstant(unsigned index) const { return mConst[index % 96]; }
    // Draws completed and triangles rasterised so far; draws skipped for an error.
    uint32_t DrawCount() const { return mDraws; }
    uint32_t TriangleCount() const { return mTriangles; }
    uint32_t FailedDraws() const { return mFailed; }

    // Checks every draw's vertex and index reads against the CPU's flushes (off at start).
    void SetFlushChecking(bool on);
    uint32_t FlushViolations() const { return mFlushChecker.Violations(); }

    // Clips one triangle of shaded vertices to the clip volume and rasterises what remains
    // into the current targets (the draw path's last step, callable directly by tests).
    void DrawTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c);

private:
    static constexpr uint16_t kRegCount = 0x300;
    bool Draw(bool indexed);
    void CheckDrawReads(bool indexed, const uint8_t* indices, bool index16, uint32_t indexAddr, uint32_t count);
    void RasterTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c);
    bool FetchVertex(uint32_t index, float (*v)[4]);
    void UploadFloat(uint32_t word);
    void UploadFixed(uint32_t word);

    uint32_t mRegs[kRegCount];
    float mConst[96][4];
    float mFixed[12][4];
    float mFogValue[128], mFogSlope[128];
    uint32_t mPending[4];
    unsigned mPendingCount = 0;
    unsigned mFixedPending = 0;
    uint32_t mFixedWords[3];
    uint32_t mDraws = 0, mTriangles = 0, mFailed = 0;
    bool mCheckFlushes = false;
    GpuFlushChecker mFlushChecker;
};

}  // namespace platform
