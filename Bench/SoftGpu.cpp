// The software GPU: a full 400 x 240 target covered by a textured quad (TextureToScreen,
// bilinear RGBA8 texture) and by a 10,000-triangle mesh (HUDBackground), in megapixels per
// second of covered target, and the mesh lit by two lights, bare and with two mipmapped maps
// (the arena's lit multi-texture materials); a whole frame (both eyes of the
// upper screen and the lower screen, each cleared and covered by a textured quad); one frame of
// the game ROM's arena captured from a headless run (BM_ArenaFrame); where
// sharing a draw, and its triangles' set-up, among the drawing threads starts to pay. Beside
// them, when EGL and GLES2 are present, Mesa's llvmpipe draws the same quad and meshes into a
// 400 x 240 framebuffer object on a surfaceless display, with the same depth state (depth
// test always passing, depth written, no clear), at the same thread counts: at 1 with
// LP_NUM_THREADS=0 (llvmpipe draws on the calling thread, its fastest single-threaded way),
// at N with LP_NUM_THREADS=N.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifdef VK_HAVE_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#endif

#include "Bench/Support/GpuFrameCapture.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

using namespace platform;

constexpr uint32_t kW = 400, kH = 240;
constexpr uint32_t kColor = 0, kDepth = 0x80000, kTexture = 0x100000, kVertices = 0x200000;

uint32_t F24(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const int32_t e = int32_t((u >> 23) & 0xFF) - 64;
    if ((u & 0x7FFFFFFF) == 0 || e < 0) return (u >> 31) << 23;
    return (u >> 31) << 23 | uint32_t(e & 0x7F) << 16 | (u & 0x7FFFFF) >> 7;
}

void Reg(GpuSoftExecutor& g, uint16_t r, uint32_t v) { g.OnRegWrite({r, 0xF, v}); }

// Float constant register r (32-bit upload, w first).
void Constant(GpuSoftExecutor& g, unsigned r, const float* v) {
    Reg(g, 0x2C0, 0x80000000u | r);
    for (int k = 3; k >= 0; --k) {
        uint32_t u;
        std::memcpy(&u, &v[k], 4);
        Reg(g, 0x2C1, u);
    }
}

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void SetupTarget(GpuSoftExecutor& g) {
    const uint32_t base = kVramAPhysicalBase;
    Reg(g, 0x11E, kW | (kH - 1) << 12), Reg(g, 0x11D, base >> 3), Reg(g, 0x11C, (base + kDepth) >> 3);
    Reg(g, 0x117, 2), Reg(g, 0x116, 3), Reg(g, 0x113, 0xF), Reg(g, 0x114, 3), Reg(g, 0x115, 3);
    Reg(g, 0x041, F24(kW / 2.0f)), Reg(g, 0x043, F24(kH / 2.0f)), Reg(g, 0x04D, F24(-1.0f)), Reg(g, 0x06D, 1);
    Reg(g, 0x107, 1 | 1 << 4 | 0xF << 8 | 1 << 12);
    for (uint16_t stage : {0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) Reg(g, stage, 0x0F000F);
    Reg(g, 0x200, base >> 3), Reg(g, 0x203, kVertices), Reg(g, 0x2BB, 0x10);
}

// Unit 0: a 256 x 256 RGBA8 texture, bilinear, repeating; TextureToScreen over a quad.
void SetupTexturedQuad(GpuSoftExecutor& g) {
    uint8_t* vram = GpuGetVramStartAddr(kGpuArea_VramA);
    for (uint32_t i = 0; i < 256 * 256 * 4; ++i) vram[kTexture + i] = uint8_t(i * 7);
    Reg(g, 0x080, 1), Reg(g, 0x082, 256u << 16 | 256), Reg(g, 0x083, 2 | 4 | 2u << 12 | 2u << 8);
    Reg(g, 0x085, (kVramAPhysicalBase + kTexture) >> 3), Reg(g, 0x08E, 0), Reg(g, 0x0C0, 0x030003);
    Reg(g, 0x201, 0x77), Reg(g, 0x202, 1u << 28), Reg(g, 0x204, 0x10), Reg(g, 0x205, 16u << 16 | 2u << 28);
    Reg(g, 0x2BA, 11 * 36), Reg(g, 0x25E, 2u << 8);
    const float quad[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    std::memcpy(vram + kVertices, quad, sizeof quad);
    Reg(g, 0x228, 4);
}

void BM_TexturedQuad(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    SetupTarget(g);
    SetupTexturedQuad(g);
    for (auto _ : state) Reg(g, 0x22E, 1);
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedQuad)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// Where sharing a draw starts to pay: a textured square of side pixels drawn by the calling
// thread alone (threads 1) or always handed to the threads (the pixel threshold set to 0).
// The side where the two cross is the executor's default threshold (SetParallelMinimum).
void BM_SharedSquare(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    g.SetParallelMinimum(0);
    SetupTarget(g);
    SetupTexturedQuad(g);
    const float side = float(state.range(1));
    const float x1 = -1.0f + 2.0f * side / kW, y1 = -1.0f + 2.0f * side / kH;
    const float quad[4][4] = {{-1, -1, 0, 0}, {x1, -1, 1, 0}, {x1, y1, 1, 1}, {-1, y1, 0, 1}};
    std::memcpy(GpuGetVramStartAddr(kGpuArea_VramA) + kVertices, quad, sizeof quad);
    for (auto _ : state) Reg(g, 0x22E, 1);
    state.counters["pixels"] = side * side;
}
BENCHMARK(BM_SharedSquare)
    ->Unit(benchmark::kMicrosecond)
    ->ArgNames({"threads", "side"})
    ->ArgsProduct({{1, 2, 4}, {16, 32, 48, 64, 96, 128}})
    ->UseRealTime();

// A 50 x 100 grid of quads over the target: 10,000 triangles of one colour per row; per vertex
// x, y and RGBA.
std::vector<float> MeshVertices() {
    std::vector<float> v;
    const uint32_t cols = 100, rows = 50;
    auto put = [&](uint32_t cx, uint32_t cy, uint32_t row) {
        v.insert(v.end(), {-1.0f + 2.0f * float(cx) / cols, -1.0f + 2.0f * float(cy) / rows, float(row % 2), 0.5f,
                           float(cx % 2), 1.0f});
    };
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < cols; ++x) {
            put(x, y, y), put(x + 1, y, y), put(x + 1, y + 1, y);
            put(x, y, y), put(x + 1, y + 1, y), put(x, y + 1, y);
        }
    }
    return v;
}

// The target, and the mesh in memory with its vertex count set.
void StartMesh(GpuSoftExecutor& g) {
    SetupTarget(g);
    const std::vector<float> v = MeshVertices();
    uint8_t* vram = GpuGetVramStartAddr(kGpuArea_VramA);
    std::memcpy(vram + kVertices, v.data(), v.size() * sizeof(float));
    Reg(g, 0x228, uint32_t(v.size() / 6));
}

void BM_Mesh10000(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    StartMesh(g);
    Reg(g, 0x201, 0xF7), Reg(g, 0x202, 1u << 28), Reg(g, 0x204, 0x10), Reg(g, 0x205, 24u << 16 | 2u << 28);
    Reg(g, 0x2BA, 4 * 36), Reg(g, 0x25E, 0);
    // c0..c3: the identity.
    for (unsigned r = 0; r < 4; ++r) Constant(g, r, kIdentity[r]);
    for (auto _ : state) Reg(g, 0x22E, 1);
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(g.TriangleCount()) / double(state.iterations());
}
BENCHMARK(BM_Mesh10000)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// Where sharing the set-up of a draw's triangles starts to pay: the first n triangles of the
// mesh, set up by the calling thread alone (threads 1) or always shared among the threads
// (the triangle threshold set to 2), drawn by the calling thread either way. The count where
// the two cross is the executor's default (SetParallelSetupMinimum).
void BM_SharedSetup(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    g.SetParallelSetupMinimum(2);
    g.SetParallelMinimum(UINT32_MAX);
    StartMesh(g);
    Reg(g, 0x201, 0xF7), Reg(g, 0x202, 1u << 28), Reg(g, 0x204, 0x10), Reg(g, 0x205, 24u << 16 | 2u << 28);
    Reg(g, 0x2BA, 4 * 36), Reg(g, 0x25E, 0);
    for (unsigned r = 0; r < 4; ++r) Constant(g, r, kIdentity[r]);
    Reg(g, 0x228, uint32_t(3 * state.range(1)));
    for (auto _ : state) Reg(g, 0x22E, 1);
    state.counters["triangles"] = double(g.TriangleCount()) / double(state.iterations());
}
BENCHMARK(BM_SharedSetup)
    ->Unit(benchmark::kMicrosecond)
    ->ArgNames({"threads", "triangles"})
    ->ArgsProduct({{1, 2, 4}, {32, 64, 128, 256, 512, 1024}})
    ->UseRealTime();

// The same mesh through MaterialMeshes with fragment lighting: a point light and a spotlight
// (distance and spot tables, D0 specular), lit colour plus specular in the combiners.
void SetupLitMesh(GpuSoftExecutor& g) {
    StartMesh(g);
    // Position (float x 2), colour (float x 4), normal fixed at (0, 0, 1).
    Reg(g, 0x201, 0xF7), Reg(g, 0x202, 2u << 28 | 1u << 18), Reg(g, 0x204, 0x10), Reg(g, 0x205, 24u << 16 | 2u << 28);
    Reg(g, 0x232, 2), Reg(g, 0x233, 0), Reg(g, 0x234, F24(1.0f) << 16), Reg(g, 0x235, 0);
    Reg(g, 0x2BB, 0x210), Reg(g, 0x2BA, 5 * 36), Reg(g, 0x25E, 0);
    const float eye[4] = {5, 0, 0, 0}, c14[4] = {0, 1, 1, 0}, c15[4] = {1.0f / 4096, 1.0f / 255, 0.5f, 1};
    const float lit[4] = {1, 0, 0, 0};
    Constant(g, 0, eye), Constant(g, 14, c14), Constant(g, 15, c15), Constant(g, 23, lit);
    for (unsigned r = 0; r < 4; ++r) Constant(g, 1 + r, kIdentity[r]);
    for (unsigned r = 0; r < 3; ++r) Constant(g, 5 + r, kIdentity[r]);
    // Tables D0, SP of light 1, DA of lights 0 and 1: a half everywhere.
    for (uint32_t table : {0u, 9u, 16u, 17u}) {
        Reg(g, 0x1C5, table << 8);
        for (unsigned i = 0; i < 256; ++i) Reg(g, 0x1C8, 0x800);
    }
    Reg(g, 0x08F, 1), Reg(g, 0x1C2, 1), Reg(g, 0x1D9, 0x10), Reg(g, 0x1C0, 0x0200802);
    Reg(g, 0x1C3, 6u << 4), Reg(g, 0x1C4, 0xFFu | 0xFDu << 8 | 1u << 17 | 1u << 19 | 7u << 20 | 0xFCu << 24);
    Reg(g, 0x1D0, 0x2222000), Reg(g, 0x1D1, 0x400);
    for (uint16_t b : {0x140, 0x150}) {
        Reg(g, b, 0x3FCFF3FC), Reg(g, b + 2, 0x0C8320C8);
        Reg(g, b + 4, 0x3C00 | 0x3C00u << 16), Reg(g, b + 5, 0x3C00), Reg(g, b + 6, 0), Reg(g, b + 7, 0x800);
        Reg(g, b + 11, 0x3D000);  // attenuation scale 0.25
    }
    // Stage 0: colour times the lit primary colour; stage 1 adds the specular colour.
    Reg(g, 0x0C0, 0x010 | 0x010 << 16), Reg(g, 0x0C2, 1 | 1 << 16), Reg(g, 0x0C8, 0x02F | 0x00F << 16), Reg(g, 0x0CA, 2);
}

// CPU seconds of the calling thread, or of every thread of the process.
double CpuSeconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Draws the mesh as set up for every iteration, counting covered megapixels and triangles, and
// how the drawing splits among the threads: the calling thread's CPU time and the whole
// process's per draw (with N threads sharing evenly, the first is 1/N of the second).
void DrawMeshLoop(benchmark::State& state, GpuSoftExecutor& g) {
    const double main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) Reg(g, 0x22E, 1);
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["main_cpu_ms"] = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0) * 1e3 / n;
    state.counters["process_cpu_ms"] = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) * 1e3 / n;
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(g.TriangleCount()) / double(state.iterations());
    if (g.FailedDraws() != 0) state.SkipWithError("draws refused");
}

void BM_LitMesh10000(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    SetupLitMesh(g);
    DrawMeshLoop(state, g);
}
BENCHMARK(BM_LitMesh10000)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// The texels of the lit multi-texture mesh's maps: a 256 x 256 RGBA8 base and its levels down
// to 32 x 32, as the maps' memory holds them (tiled, one after the other) and as GL takes
// them (rows, level by level); each texel a function of its level and position.
constexpr unsigned kMapLevels = 4, kMapSize = 256;
uint8_t MapTexel(unsigned map, unsigned level, unsigned x, unsigned y, unsigned ch) {
    return uint8_t((x * (3 + ch) + y * (5 + 2 * ch) + level * 40 + map * 90) ^ (ch == 3 ? 0x80 : 0));
}

// The lit mesh with two mipmapped maps, as the arena's lit materials draw: texture
// coordinates from the position through the texture matrices (unit 0 repeating about four
// times across the target, unit 1 turned and about once and a half), both maps trilinear; the
// combiners take unit 0 times the lit colour, add the specular colour and multiply by unit 1.
void BM_LitMultiTextureMesh10000(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    SetupLitMesh(g);
    uint8_t* vram = GpuGetVramStartAddr(kGpuArea_VramA);
    for (unsigned map = 0; map < 2; ++map) {
        uint32_t at = kTexture + map * 0x60000;
        const uint16_t dim = map == 0 ? 0x082 : 0x092;
        Reg(g, dim, kMapSize << 16 | kMapSize), Reg(g, dim + 1, 2 | 4 | 1u << 24 | 2u << 12 | 2u << 8);
        Reg(g, dim + 2, (kMapLevels - 1) << 16), Reg(g, dim + 3, (kVramAPhysicalBase + at) >> 3);
        Reg(g, map == 0 ? 0x08E : dim + 4, 0);
        for (unsigned level = 0, size = kMapSize; level < kMapLevels; ++level, size >>= 1) {
            for (unsigned y = 0; y < size; ++y) {
                for (unsigned x = 0; x < size; ++x) {
                    const uint32_t i = GpuTiledPixelIndex(x, size - 1 - y, size);
                    for (unsigned ch = 0; ch < 4; ++ch) vram[at + 4 * i + 3 - ch] = MapTexel(map, level, x, y, ch);
                }
            }
            at += size * size * 4;
        }
    }
    Reg(g, 0x080, 3);
    // A fourth attribute reads the position again as texture coordinate set 0 (v4).
    Reg(g, 0x201, 0x70F7), Reg(g, 0x202, 3u << 28 | 1u << 18), Reg(g, 0x2BB, 0x4210), Reg(g, 0x2BA, 5 * 36);
    Reg(g, 0x206, kVertices), Reg(g, 0x207, 3), Reg(g, 0x208, 24u << 16 | 1u << 28);
    const float c15[4] = {1.0f, 1.0f / 255, 0.5f, 1}, c22[4] = {0, 0, 0, 1};
    const float m[4][4] = {{2.0f, 0, 0.1f, 0}, {0, 2.0f, 0.2f, 0}, {0.6f, 0.4f, 0, 0}, {-0.4f, 0.6f, 0, 0}};
    Constant(g, 15, c15), Constant(g, 22, c22);
    for (unsigned r = 0; r < 4; ++r) Constant(g, 16 + r, m[r]);
    // Stage 0: unit 0 times the lit primary colour; 1: plus the specular colour; 2: times unit 1.
    Reg(g, 0x0C0, 0x013 | 0x013 << 16), Reg(g, 0x0C2, 1 | 1 << 16);
    Reg(g, 0x0C8, 0x02F | 0x00F << 16), Reg(g, 0x0CA, 2);
    Reg(g, 0x0D0, 0x04F | 0x04F << 16), Reg(g, 0x0D2, 1 | 1 << 16);
    DrawMeshLoop(state, g);
}
BENCHMARK(BM_LitMultiTextureMesh10000)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime();

// One frame: the left and right eyes of the upper screen (400 x 240) and the lower screen
// (320 x 240), each target cleared by a constant-colour quad and covered by the textured quad.
void BM_FullFrame(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    g.SetThreads(unsigned(state.range(0)));
    SetupTarget(g);
    SetupTexturedQuad(g);
    struct Target {
        uint32_t width, offset;
    };
    const Target targets[3] = {{400, 0}, {400, 0x60000}, {320, 0xC0000}};
    for (auto _ : state) {
        for (const Target& t : targets) {
            Reg(g, 0x11E, t.width | (kH - 1) << 12), Reg(g, 0x11D, (kVramAPhysicalBase + t.offset) >> 3);
            Reg(g, 0x041, F24(float(t.width) / 2.0f));
            // Clear: stage 0 the constant colour, then the textured quad.
            Reg(g, 0x080, 0), Reg(g, 0x0C0, 0x0E000E), Reg(g, 0x0C3, 0xFF402010), Reg(g, 0x22E, 1);
            Reg(g, 0x080, 1), Reg(g, 0x0C0, 0x030003), Reg(g, 0x22E, 1);
        }
    }
    state.counters["ms/frame"] = benchmark::Counter(double(state.iterations()) * 1e-3, benchmark::Counter::kIsRate |
                                                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

#ifdef VK_HAVE_EGL
constexpr GLenum kGlRgba8 = 0x8058;  // RGBA8 renderbuffers (OES_rgb8_rgba8), as the software GPU's target

// Mesa's llvmpipe on a surfaceless EGL display drawing into a 400 x 240 RGBA8 framebuffer
// object with a 16-bit depth buffer, with `threads` rendering threads (0: on the calling
// thread). Time is measured on the wall clock: the drawing may run on llvmpipe's threads.
// llvmpipe reads LP_NUM_THREADS when the display is initialised, so each thread count gets a
// display of its own, initialised anew.
class Llvmpipe {
public:
    explicit Llvmpipe(unsigned threads) : mThreads(threads) {
        setenv("EGL_PLATFORM", "surfaceless", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            mError = "EGL has no eglGetPlatformDisplayEXT";
            return;
        }
        mDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, nullptr, nullptr)) {
            mError = "no surfaceless EGL display";
            return;
        }
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(mDisplay, configAttribs, &config, 1, &count) || count < 1) {
            mError = "no GLES2 configuration on the surfaceless display";
            return;
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttribs);
        if (mContext == EGL_NO_CONTEXT || !eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) {
            mError = "no surfaceless GLES2 context";
            return;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        mRenderer = renderer ? renderer : "";
        GLuint fbo, rb[2];
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(2, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, kGlRgba8, kW, kH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kW, kH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            mError = "framebuffer object incomplete";
            return;
        }
        glViewport(0, 0, kW, kH);
        mOk = true;
    }
    ~Llvmpipe() {
        if (mDisplay != EGL_NO_DISPLAY) {
            eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
            eglTerminate(mDisplay);
        }
    }
    bool Ok() const { return mOk; }
    unsigned Threads() const { return mThreads; }
    const char* Error() const { return mError; }
    const std::string& Renderer() const { return mRenderer; }

    // A program of a position and a second attribute (texture coordinates or colour).
    GLuint Program(const char* vs, const char* fs) {
        GLuint p = glCreateProgram();
        for (const auto& [type, src] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
        }
        glBindAttribLocation(p, 0, "pos");
        glBindAttribLocation(p, 1, "attr");
        glLinkProgram(p);
        glUseProgram(p);
        return p;
    }

private:
    unsigned mThreads;
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLContext mContext = EGL_NO_CONTEXT;
    bool mOk = false;
    const char* mError = "";
    std::string mRenderer;
};

// The rasterising threads llvmpipe runs in this process (named "llvmpipe-N").
unsigned LlvmpipeThreadsRunning() {
    unsigned n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            char name[64] = {};
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
            if (FILE* f = std::fopen(path.c_str(), "r")) {
                if (std::fgets(name, sizeof name, f) && std::strncmp(name, "llvmpipe-", 9) == 0) ++n;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return n;
}

// What the llvmpipe benchmarks report besides their time: the renderer, LP_NUM_THREADS and the
// rasterising threads actually running.
void LlvmpipeReport(benchmark::State& state, const Llvmpipe& gl) {
    state.SetLabel(gl.Renderer() + ", LP_NUM_THREADS=" + std::to_string(gl.Threads()));
    state.counters["lp_threads"] = double(LlvmpipeThreadsRunning());
}

// llvmpipe with the thread count that matches ours at `threads` (1: LP_NUM_THREADS=0).
Llvmpipe* LlvmpipeInstance(unsigned threads) {
    static Llvmpipe* instance = nullptr;
    const unsigned lp = threads <= 1 ? 0 : threads;
    if (!instance || instance->Threads() != lp) {
        delete instance;
        instance = new Llvmpipe(lp);
    }
    return instance;
}

void BM_Llvmpipe_TexturedQuad(benchmark::State& state) {
    Llvmpipe* gl = LlvmpipeInstance(unsigned(state.range(0)));
    if (!gl->Ok()) {
        state.SkipWithError(gl->Error());
        return;
    }
    gl->Program("attribute vec2 pos; attribute vec2 attr; varying vec2 uv;"
                "void main() { uv = attr; gl_Position = vec4(pos, 0.0, 1.0); }",
                "precision mediump float; varying vec2 uv; uniform sampler2D tex;"
                "void main() { gl_FragColor = texture2D(tex, uv); }");
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7);
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const float quad[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, &quad[0][0]);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, &quad[0][2]);
    glEnableVertexAttribArray(0), glEnableVertexAttribArray(1);
    glEnable(GL_DEPTH_TEST), glDepthFunc(GL_ALWAYS), glDepthMask(GL_TRUE);
    uint8_t pixel[4];
    // A first draw outside the timing: llvmpipe compiles the shaders on it.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    LlvmpipeReport(state, *gl);
    glDeleteTextures(1, &tex);
}
BENCHMARK(BM_Llvmpipe_TexturedQuad)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// The mesh (position, then colour) drawn by the bound program every iteration, with the
// software GPU's mesh state: the depth test always passes and writes, nothing cleared.
void LlvmpipeMeshLoop(benchmark::State& state, const Llvmpipe& gl) {
    const std::vector<float> v = MeshVertices();
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, v.data());
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, v.data() + 2);
    glEnableVertexAttribArray(0), glEnableVertexAttribArray(1);
    glEnable(GL_DEPTH_TEST), glDepthFunc(GL_ALWAYS), glDepthMask(GL_TRUE);
    uint8_t pixel[4];
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size() / 6));  // warm-up: the shader compile stays out
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size() / 6));
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    LlvmpipeReport(state, gl);
}

void BM_Llvmpipe_Mesh10000(benchmark::State& state) {
    Llvmpipe* gl = LlvmpipeInstance(unsigned(state.range(0)));
    if (!gl->Ok()) {
        state.SkipWithError(gl->Error());
        return;
    }
    gl->Program("attribute vec2 pos; attribute vec4 attr; varying vec4 col;"
                "void main() { col = attr; gl_Position = vec4(pos, 0.0, 1.0); }",
                "precision mediump float; varying vec4 col; void main() { gl_FragColor = col; }");
    LlvmpipeMeshLoop(state, *gl);
}
BENCHMARK(BM_Llvmpipe_Mesh10000)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// The lit multi-texture mesh in GLSL: the same maps, levels, filters and texture matrices, the
// two lights' diffuse, ambient and specular terms per pixel with the distance, spot and D0
// tables read from a 256-entry table texture, the same three combiner steps.
void BM_Llvmpipe_LitMultiTextureMesh10000(benchmark::State& state) {
    Llvmpipe* gl = LlvmpipeInstance(unsigned(state.range(0)));
    if (!gl->Ok()) {
        state.SkipWithError(gl->Error());
        return;
    }
    const GLuint program = gl->Program(
        "attribute vec2 pos; attribute vec4 attr; varying vec4 col; varying vec2 uv0, uv1; varying vec3 view;"
        "varying vec3 normal;"
        "void main() { col = attr; uv0 = 2.0 * pos + vec2(0.1, 0.2);"
        " uv1 = vec2(0.6 * pos.x + 0.4 * pos.y, -0.4 * pos.x + 0.6 * pos.y); view = -vec3(pos, 0.0);"
        " normal = vec3(0.0, 0.0, 1.0); gl_Position = vec4(pos, 0.0, 1.0); }",
        "precision mediump float; varying vec4 col; varying vec2 uv0, uv1; varying vec3 view, normal;"
        "uniform sampler2D map0, map1, lut;"
        "float table(float x) { return texture2D(lut, vec2(clamp(x, 0.0, 1.0), 0.5)).r; }"
        "void main() {"
        " vec3 n = normalize(normal), v = normalize(view), diffuse = vec3(0.0), specular = vec3(0.0);"
        " for (int i = 0; i < 2; ++i) {"
        "  vec3 l = vec3(1.0) + view; float distance = length(l); l = normalize(l);"
        "  float atten = table(0.25 * distance);"
        "  if (i == 1) atten *= table(dot(l, vec3(0.0, 0.0, 1.0)));"
        "  float d0 = table(dot(n, normalize(l + v)));"
        "  diffuse += (vec3(0.78, 0.5, 0.78) * max(dot(l, n), 0.0) + vec3(0.0)) * atten;"
        "  specular += d0 * vec3(1.0, 1.0, 1.0) * atten;"
        " }"
        " vec4 lit = vec4(clamp(diffuse + vec3(0.0, 0.5, 0.0), 0.0, 1.0), 1.0);"
        " vec4 c = texture2D(map0, uv0) * lit;"
        " c.rgb = min(c.rgb + clamp(specular, 0.0, 1.0), 1.0);"
        " gl_FragColor = c * texture2D(map1, uv1); }");
    GLuint tex[3];
    glGenTextures(3, tex);
    std::vector<uint8_t> texels(kMapSize * kMapSize * 4);
    for (unsigned map = 0; map < 2; ++map) {
        glActiveTexture(GL_TEXTURE0 + map);
        glBindTexture(GL_TEXTURE_2D, tex[map]);
        for (unsigned level = 0, size = kMapSize; level < kMapLevels; ++level, size >>= 1) {
            for (unsigned y = 0; y < size; ++y) {
                for (unsigned x = 0; x < size; ++x) {
                    for (unsigned ch = 0; ch < 4; ++ch) texels[(y * size + x) * 4 + ch] = MapTexel(map, level, x, y, ch);
                }
            }
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA, GLsizei(size), GLsizei(size), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, texels.data());
        }
        // GLES2 has no level limit: the levels below the last one the software GPU uses repeat it.
        for (unsigned level = kMapLevels, size = kMapSize >> kMapLevels; size >= 1; ++level, size >>= 1) {
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA, GLsizei(size), GLsizei(size), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, texels.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    const std::vector<uint8_t> half(256, 128);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, tex[2]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 256, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, half.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glUniform1i(glGetUniformLocation(program, "map0"), 0), glUniform1i(glGetUniformLocation(program, "map1"), 1);
    glUniform1i(glGetUniformLocation(program, "lut"), 2);
    LlvmpipeMeshLoop(state, *gl);
    glDeleteTextures(3, tex);
    glActiveTexture(GL_TEXTURE0);
}
BENCHMARK(BM_Llvmpipe_LitMultiTextureMesh10000)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime();
#else
void BM_Llvmpipe_Missing(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("built without EGL and GLES2 development files: no llvmpipe reference");
}
BENCHMARK(BM_Llvmpipe_Missing);
#endif

// One frame of the game ROM's arena: the courtyard idle script run headless to frame 600 (the
// hero idle in the courtyard, the effects timeline playing, the HUD), its commands captured
// and drawn again on the memory as captured, the left eye and the lower screen as the game
// draws them when nothing shows the right eye. Counters as bench_DemoFrame's. Registered last:
// the engine it starts stays up (its threads idle) until the program ends.
bench::GpuFrameEngine& ArenaFrameEngine() {
    static bench::GpuFrameEngine e;
    if (e.warmUpFrames == 0) {
        e.name = "bench_SoftGpu";
        e.options.romDir = VK_BENCH_GAME_DIR;
        e.options.inputFile = VK_BENCH_GAME_DIR "/Input/arena-idle.txt";
        e.warmUpFrames = 599;
        e.nothingDrawn = "the game ROM drew nothing in its first frames";
    }
    return e;
}

void BM_ArenaFrame(benchmark::State& state) { bench::GpuFrameBenchmark(state, ArenaFrameEngine()); }
BENCHMARK(BM_ArenaFrame)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace

// The arena's engine outlives the benchmarks and is ended before the program returns.
int main(int argc, char** argv) { return bench::GpuFrameMain(argc, argv, ArenaFrameEngine()); }
