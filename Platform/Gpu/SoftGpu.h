// The software GPU: executes decoded register writes into the emulated memory. It keeps the
// full register state, uploads vertex-shader constants and fixed attributes, and on a draw
// trigger fetches the vertices from the attribute buffers, runs the bound entry point as C++
// code, rasterises the triangles with the depth test and writes the colour and depth targets
// the framebuffer registers name. Installed with GpuSetCommandExecutor; tests that only record
// leave it unset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Gpu/GpuCmdDecoder.h"

namespace platform {

// A 24-bit GPU float (sign, 7-bit exponent with bias 63, 16 mantissa bits) as a float.
float GpuFloat24ToFloat(uint32_t bits);

// One shaded vertex as the rasteriser takes it: clip-space position, primary colour 0..1, the
// texture coordinates of units 0..2, the third coordinate of unit 0 (cube maps, projected
// maps), and for fragment lighting the view-space normal quaternion (x, y, z, w; the rotation
// taking +z to the normal and +x to the tangent) and the view vector (surface to eye).
struct GpuSoftVertex {
    float pos[4];
    float color[4];
    float tex[3][2];
    float tex0w = 0.0f;
    float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float view[3] = {0.0f, 0.0f, 0.0f};
};

// Vertex-shader inputs (v0..v15), constants (c0..c95) and boolean constants (bit n: bn) of
// one invocation.
struct GpuSoftShaderInput {
    const float (*v)[4];
    const float (*c)[4];
    uint32_t bools = 0;
};

// Runs entry point `entry` of the uber shader; false for an entry point the software GPU does
// not run yet.
bool GpuSoftRunEntryPoint(unsigned entry, const GpuSoftShaderInput& in, GpuSoftVertex& out);
// Entry point 5, MaterialMeshes.
bool GpuSoftMaterialMeshes(const GpuSoftShaderInput& in, GpuSoftVertex& out);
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

// One texture unit as its registers describe it: a 2D texture, a cube map (unit 0) or a
// projected map (unit 0), with its mipmap levels, filters, wraps and border colour. Resolved
// once per triangle.
class GpuTextureUnit {
public:
    // Reads the registers of unit 0, 1 or 2; Ready() is false (logged when the data lies outside
    // GPU memory) when the unit cannot be sampled.
    void Setup(const uint32_t* regs, unsigned unit);
    bool Ready() const { return mFace[0] != nullptr; }
    // Whether a face's texels start within [from, to).
    bool StartsWithin(const uint8_t* from, const uint8_t* to) const {
        for (const uint8_t* f : mFace) {
            if (f && f >= from && f < to) return true;
        }
        return false;
    }
    bool Cube() const { return mCube; }
    bool Projected() const { return mProjected; }
    // Whether the level of detail matters (several levels or different filters for
    // magnification and minification), so that Sample needs the coordinates' derivatives.
    bool NeedsDerivatives() const { return mNeedsLod; }
    uint32_t Levels() const { return mMaxLevel + 1; }
    // The colour at (s, t), for a cube map in direction (s, t, r). d holds the screen
    // derivatives ds/dx, dt/dx, dr/dx, ds/dy, dt/dy, dr/dy (null: magnification).
    void Sample(float s, float t, float r, const float* d, uint8_t* rgba) const;
    // Texel (x, y) of a face and level, wrapped (or the border colour); y = 0 is the last
    // stored row.
    void Texel(unsigned face, unsigned level, int32_t x, int32_t y, uint8_t* rgba) const;
    // The level of detail (log2 of texels per pixel, bias added) for derivatives d at a
    // direction whose major axis has magnitude ma (1 for 2D maps).
    float Lod(const float* d, float ma) const;
    // A 2D map read at one level with clamp or (power-of-two sizes) repeat wraps in RGBA8,
    // RGB8, LA8, L8 or A8: what a span routine needs to fetch its texels directly. False otherwise.
    struct Direct {
        const uint8_t* data;
        uint32_t width, height, format;
        bool linear, repeatS, repeatT;
    };
    bool DirectLevel(Direct& out) const;
    // The same for every level of a 2D map, with its filters and level range.
    struct DirectMap {
        Direct level[16];
        uint32_t minLevel, maxLevel;
        bool lod, magLinear, minLinear, mipLinear;
        float lodWidth, lodHeight, lodBias;  // what Lod reads: the base size and the bias
        // Each level's size and where its texels start, counted in texels from level minLevel's,
        // for samplers reading several levels from one base; 0 sizes for a level they cannot
        // reach so.
        int32_t baseWidth[16], baseHeight[16], baseOffset[16];
    };
    bool DirectLevels(DirectMap& out) const;

private:
    void SampleLevel(unsigned face, unsigned level, float s, float t, bool linear, uint8_t* rgba) const;
    const uint8_t* mFace[6] = {};
    uint32_t mLevelOffset[16] = {};
    uint32_t mWidth = 0, mHeight = 0, mFormat = 0, mWrapS = 0, mWrapT = 0, mBorder = 0;
    uint32_t mMinLevel = 0, mMaxLevel = 0;
    float mBias = 0.0f;
    bool mMagLinear = false, mMinLinear = false, mMipLinear = false, mCube = false, mProjected = false;
    bool mNeedsLod = false;
};

// What the combiner stages read per fragment: the interpolated primary colour, the fragment
// lighting's primary and secondary colours and the colours of texture units 0..2.
struct GpuCombinerInputs {
    uint8_t primary[4];
    uint8_t tex[3][4];
    uint8_t litPrimary[4] = {0, 0, 0, 0};
    uint8_t litSecondary[4] = {0, 0, 0, 0};
};
// The six combiner stages the registers describe (regs indexed by register number), resolved
// once per triangle; stages that only pass the previous colour on are left out. Without
// fragment lighting (lighting false) its primary colour source reads the primary colour and
// its secondary colour source reads zero.
class GpuCombinerSetup {
public:
    explicit GpuCombinerSetup(const uint32_t* regs, bool lighting = true);
    // Runs the stages with their buffer; out receives the fragment colour.
    void Run(const GpuCombinerInputs& in, uint8_t* out) const;
    // Run for eight fragments at once (in[j] gives out[j]), each stage over all of them.
    static constexpr unsigned kLanes = 8;
    void RunGroup(const GpuCombinerInputs* in, uint8_t (*out)[4]) const;
    // Whether any stage reads the primary colour, or texture unit 0..2.
    bool ReadsPrimary() const { return mReads & 1; }
    bool ReadsTexture(unsigned unit) const { return (mReads >> (1 + unit)) & 1; }
    // The stages' shape for a span routine: 1 the output is ConstantColor(), 2 the primary
    // colour as it is, 3 texture unit 0's colour as it is, 0 anything else (Run).
    int Shape() const {
        return mConstant ? 1 : (mCopySlot == 0 ? 2 : (mCopySlot == 1 ? 3 : 0));
    }
    const uint8_t* ConstantColor() const { return mConstantOut; }
    // Two stages giving a constant colour whose alpha is a texture channel times a constant,
    // then times another texture's channel (shadow receivers): rgb, then the first unit, its
    // channel (0..3) and the constant, then the second unit and its channel.
    struct AlphaProduct {
        uint8_t rgb[3];
        uint8_t unitA, chanA, konst, unitB, chanB;
    };
    bool AlphaProductShape(AlphaProduct& out) const;
    // One stage replacing with or modulating two plain colours (rgb and alpha separately):
    // the slots read (0 primary, 1..3 texture units 0..2, 4 the stage's constant), the second
    // unused when only replacing.
    struct Modulate {
        uint8_t rgbA, rgbB, alphaA, alphaB;
        bool rgbMul, alphaMul;
        uint8_t konst[4];
    };
    bool ModulateShape(Modulate& out) const;

private:
    struct Stage;
    // One stage's colour from the colour slots (as Run lays them out), and the colours of
    // eight fragments from their slots (slot, then fragment, as RunGroup lays them out).
    using StageFn = void (*)(const Stage& st, const uint8_t* const* slots, uint8_t* result);
    using StageGroupFn = void (*)(const Stage& st, const uint8_t (*slots)[kLanes][4], uint8_t (*result)[4]);
    struct Stage {
        uint8_t slot[6];                // colour slot of rgb a, b, c then alpha a, b, c
        uint8_t rgbIndex[3][3];         // per rgb operand: the component read for r, g, b
        uint8_t rgbInvert[3], alphaIndex[3], alphaInvert[3];
        uint8_t rgbMode, alphaMode, rgbShift, alphaShift;
        uint8_t konst[4];
        bool updateRgb, updateAlpha;
        bool readsConst;  // one of its operands is the stage constant
        StageFn run;  // compiled for the stage's modes when its operands are plain colours
        StageGroupFn runGroup;
    };
    Stage mStages[6];
    unsigned mCount = 0;
    int mCopySlot = -1;  // a single stage replacing with one unmodified source
    bool mConstant = false;  // the output is mConstantOut whatever the inputs
    uint8_t mConstantOut[4];
    uint32_t mReads = 0;
    uint32_t mSlotsRead = 0;  // the colour slots any stage names as an operand (bit per slot)
    uint8_t mBufferColor[4];
};
void GpuRunCombiners(const uint32_t* regs, const GpuCombinerInputs& in, uint8_t* out);
// The blend unit: combines the source fragment with the colour in the target per the blend
// registers (equations and factors); the result replaces dst.
void GpuBlend(const uint32_t* regs, const uint8_t* src, uint8_t* dst);
// The blend registers resolved once per draw: Run gives GpuBlend's result, with the common
// source-alpha blend worked out without the general factor and equation choices.
class GpuBlendSetup {
public:
    explicit GpuBlendSetup(const uint32_t* regs);
    void Run(const uint8_t* src, uint8_t* dst) const;
    // Source-alpha blending of the colour (the alpha blended the same way when Both, else
    // replaced by the source's).
    bool SourceAlpha() const { return mSourceAlpha || mSourceAlphaOverAlpha; }
    bool SourceAlphaBoth() const { return mSourceAlpha; }

private:
    void RunGeneral(const uint8_t* src, uint8_t* dst) const;
    uint32_t mFunc;
    uint8_t mConst[4];
    bool mSourceAlpha;  // add, source alpha and one minus source alpha for colour and alpha
    bool mSourceAlphaOverAlpha;  // the same for colour; alpha one and zero
};

// The fragment lighting unit's 24 lookup tables of 256 entries (0 D0, 1 D1, 3 FR, 4 RB, 5 RG,
// 6 RR, 8..15 the spot tables of lights 0..7, 16..23 their distance tables), decoded from the
// uploaded 24-bit entries (12-bit value in 1/4096, 12-bit sign-and-magnitude delta in 1/2048).
struct GpuLightingTables {
    float value[24][256];
    float delta[24][256];
    GpuLightingTables();
    void Store(unsigned table, unsigned index, uint32_t entry);
};

// The fragment lighting the registers describe (up to eight lights, the table configuration,
// inputs, scales and enables, spot and distance attenuation, two specular terms, bump
// mapping), resolved once per triangle.
class GpuLightingSetup {
public:
    GpuLightingSetup(const uint32_t* regs, const GpuLightingTables& tables);
    bool Enabled() const { return mEnabled; }
    // The bump-map texture unit, or -1 when the normal comes from the quaternion alone.
    int BumpUnit() const { return mBumpMode == 1 ? int(mBumpUnit) : -1; }
    // Lights one fragment: quat is the interpolated normal quaternion (normalised here), view
    // the view vector, bump the bump unit's texel (or null). primary receives the diffuse and
    // ambient sum, secondary the specular sum.
    void Shade(const float* quat, const float* view, const uint8_t* bump, uint8_t* primary, uint8_t* secondary) const;
    // Shade of eight fragments at once, lane j of each array one fragment's (bump null: none);
    // the same arithmetic, so the same bytes.
    static constexpr unsigned kLanes = 8;
    // True when ShadeGroup runs in vectors: then it costs about what Shade does for one fragment.
    static bool GroupInVectors();
    void ShadeGroup(const float (*quat)[kLanes], const float (*view)[kLanes], const uint8_t (*bump)[4],
                    uint8_t (*primary)[4], uint8_t (*secondary)[4]) const;

private:
    struct Light {
        float pos[3], spotDir[3];
        float diffuse[3], ambient[3], specular0[3], specular1[3];
        float attnScale, attnBias;
        unsigned slot;
        bool directional, twoSided, geo0, geo1, spot, distance;
    };
    float Lookup(unsigned table, unsigned input, float n_h, float v_h, float n_v, float l_n, float sp) const;
    // Lookup for eight lanes of inputs (n_h, v_h, n_v, l_n, sp in that order).
    void LookupGroup(unsigned table, unsigned input, const float* const* inputs, float* out) const;
    // ShadeGroup in AVX2 vectors (the same operations in the same order), where the processor has them.
    void ShadeGroupAvx2(const float (*quat)[kLanes], const float (*view)[kLanes], const uint8_t (*bump)[4],
                        uint8_t (*primary)[4], uint8_t (*secondary)[4]) const;
    bool mEnabled = false;
    const GpuLightingTables* mTables;
    Light mLights[8];
    unsigned mCount = 0;
    float mAmbient[3];
    unsigned mInputs[7], mBumpUnit = 0, mBumpMode = 0, mFresnel = 0;
    float mScales[7];
    bool mAbs[7], mUse[7];  // D0, D1, SP, FR, RB, RG, RR
    bool mClampHighlights = false, mRenormalise = true, mNeedsHalf = false;
};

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

struct GpuRasterState;
struct GpuDrawThreads;
struct GpuDrawInput;

// One attribute read of a vertex, resolved from the loader registers once per draw: address
// (start + index * stride + offset), attribute, element type and count, bytes, the input
// register it lands in (16: none, a later attribute or none at all takes it), and the memory
// area its last address fell in (physical range and host pointer of its start).
struct GpuFetchRead {
    uint32_t start, stride, offset, attribute, type, elems, size, reg;
    uint64_t areaStart, areaEnd;
    uint8_t* areaHost;
};
constexpr unsigned kGpuFetchReads = 12 * 15;

class GpuSoftExecutor : public GpuCmdSink {
public:
    GpuSoftExecutor();
    ~GpuSoftExecutor() override;
    void OnRegWrite(const GpuRegWrite& w) override;
    // While a list runs, draws on several threads go into a stream the drawing threads work
    // through band by band while the next draws are set up; a sync or the run's end waits
    // for it. Outside a run every draw is finished when its write returns.
    void OnRunStart() override;
    void OnRunEnd() override;
    void OnSync() override;

    uint32_t Reg(uint16_t reg) const { return reg < kRegCount ? mRegs[reg] : 0; }
    const float* FloatConstant(unsigned index) const { return mConst[index % 96]; }
    const GpuLightingTables& LightingTables() const { return mLightTables; }
    // Draws completed and triangles rasterised so far; draws skipped for an error.
    uint32_t DrawCount() const { return mDraws; }
    uint32_t TriangleCount() const { return mTriangles; }
    uint32_t FailedDraws() const { return mFailed; }

    // Drawing threads for this executor (0, the default: GpuSoftGpuThreads()). The pictures are
    // the same for every count.
    void SetThreads(unsigned n);
    // Draws whose triangles' bounds cover fewer pixels than this are drawn on the calling
    // thread (waking the workers would cost more); 0 sends every draw to the threads (tests).
    void SetParallelMinimum(uint32_t pixels) { mParallelMinimum = pixels; }
    // Draws outside a run of fewer triangles than this have them set up on the calling thread;
    // larger ones share them among the threads (1 splits every draw of two or more triangles:
    // tests). In a run the calling thread sets every draw up while the threads draw.
    void SetParallelSetupMinimum(uint32_t triangles) { mParallelSetupMinimum = std::max(triangles, 1u); }
    // Steps of draws handed to the drawing threads, and how many of them found a worker
    // asleep and had to wake it (tests).
    uint64_t SharedSteps() const;
    uint64_t WorkerWakes() const;

    // Draws through the span routines compiled per kind of draw, and the general routine's
    // samplers compiled per texture format (on at start); off, every draw goes through the
    // general routine and GpuTextureUnit::Sample (the pictures are the same: tests compare the two).
    void SetSpanRoutines(bool on) { mSpanRoutines = on; }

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
    void RasterTriangle(const GpuSoftVertex& a, const GpuSoftVertex& b, const GpuSoftVertex& c,
                        const GpuRasterState& state);
    // A draw on the drawing threads: its triangles set up in shares, then drawn in bands.
    bool DrawShared(const GpuDrawInput& in, const GpuRasterState& state, unsigned threads);
    // A draw of a run on the drawing threads: set up on the calling thread, drawn by the
    // stream (a small one with no stream open drawn here).
    bool DrawStreamed(const GpuDrawInput& in, const GpuRasterState& state, unsigned threads);
    void FinishStream();
    bool mInRun = false, mStreamOpen = false;
    void PlanFetch();
    GpuFetchRead mFetch[kGpuFetchReads];
    unsigned mFetchCount = 0;
    float mInputTemplate[16][4];  // the input registers before the reads: defaults and fixed attributes
    void UploadFloat(uint32_t word);
    void UploadFixed(uint32_t word);
    void UploadLightingTable(uint32_t word);

    uint32_t mRegs[kRegCount];
    float mConst[96][4];
    float mFixed[12][4];
    float mFogValue[128], mFogSlope[128];
    GpuLightingTables mLightTables;
    uint32_t mPending[4];
    unsigned mPendingCount = 0;
    unsigned mFixedPending = 0;
    uint32_t mFixedWords[3];
    uint32_t mDraws = 0, mTriangles = 0, mFailed = 0;
    bool mCheckFlushes = false;
    bool mSpanRoutines = true;
    unsigned mThreadCount = 0;
    uint32_t mParallelMinimum = 4096;
    uint32_t mParallelSetupMinimum = 256;
    std::unique_ptr<GpuDrawThreads> mThreads;
    GpuFlushChecker mFlushChecker;
};

}  // namespace platform
