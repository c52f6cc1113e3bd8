// Post effects on the software GPU: the time of each effect's passes for both eyes of the upper
// screen (the frame runs a camera's recording once per eye), after the post-effect scene of
// postfxdemo. Outside reference: the same bloom (three-tap bright pass, three separable blurs at
// half resolution, composite) computed directly on the CPU over the same target size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRPostFx.h"
#include "Tools/Lib/PostFxScene/PostFxScene.h"

namespace {

enum PostFxBenchEffect { kBenchCopy, kBenchBloomThreshold, kBenchBloomLift, kBenchHalo };

// Records the scene, then the effect; times the effect's part of the recording twice per
// iteration (left and right eye), the scene being run untimed before.
void PostFxBenchRun(benchmark::State& state, PostFxBenchEffect effect) {
    tools::PostFxScene scene;
    if (!scene.Ok()) {
        state.SkipWithError("no renderer");
        return;
    }
    tools::PostFxCamera camera;
    scene.Begin();
    if (effect == kBenchHalo) scene.DrawHaloScene();
    else scene.DrawBloomScene();
    const uint32_t sceneEnd = scene.RecordedBytes();
    PostFx_HDR hdr;
    hdr.fIntensity = effect == kBenchBloomLift ? 3.0f : 1.5f;
    PostFx_Halo halo;
    halo.fOpacity = 1.0f;
    halo.fBlurStrength = 1.6f;
    camera.SetGameCameraView(0, 0.2f, 20.0f);
    switch (effect) {
    case kBenchCopy:
        GRRenderPostEffects::CopyBackBuffer(&camera);
        break;
    case kBenchBloomThreshold:
    case kBenchBloomLift:
        GRRenderPostEffects::CopyBackBuffer(&camera);
        GRRenderBloom::Render(&camera, hdr);
        break;
    case kBenchHalo: {
        tools::PostFxScene::InstallHaloDrawing();
        GO3dObj* casters[1] = {tools::PostFxScene::HaloCaster()};
        GO3dObj* hiders[1] = {tools::PostFxScene::HaloHider()};
        GRRenderHaloPostFX::RenderObjects(&camera, halo, casters, 1, hiders, 1);
        tools::PostFxScene::RemoveHaloDrawing();
        break;
    }
    }
    const uint32_t effectEnd = scene.RecordedBytes();
    uint32_t sceneDraws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Run(0, sceneEnd, true);
        sceneDraws = scene.GetDraws();
        state.ResumeTiming();
        for (int eye = 0; eye < 2; ++eye) scene.Run(sceneEnd, effectEnd, false);
    }
    state.counters["draws_per_eye"] = double(scene.GetDraws() - sceneDraws) / 2.0;
}

void BM_PostFxCopyBothEyes(benchmark::State& state) { PostFxBenchRun(state, kBenchCopy); }
void BM_PostFxBloomThresholdBothEyes(benchmark::State& state) { PostFxBenchRun(state, kBenchBloomThreshold); }
void BM_PostFxBloomLiftBothEyes(benchmark::State& state) { PostFxBenchRun(state, kBenchBloomLift); }
void BM_PostFxHaloBothEyes(benchmark::State& state) { PostFxBenchRun(state, kBenchHalo); }

// The reference: the bloom on RGBA8 buffers of the target's size, straight loops.
struct PostFxCpuImage {
    uint32_t w, h;
    std::vector<uint8_t> px;
    PostFxCpuImage(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 4) {}
    uint8_t* At(int32_t x, int32_t y) {
        x = std::clamp<int32_t>(x, 0, int32_t(w) - 1), y = std::clamp<int32_t>(y, 0, int32_t(h) - 1);
        return &px[(size_t(y) * w + size_t(x)) * 4];
    }
};

void PostFxCpuBlur(PostFxCpuImage& src, PostFxCpuImage& dst, int dx, int dy) {
    for (int32_t y = 0; y < int32_t(dst.h); ++y) {
        for (int32_t x = 0; x < int32_t(dst.w); ++x) {
            uint8_t* o = dst.At(x, y);
            for (unsigned k = 0; k < 3; ++k)
                o[k] = uint8_t((src.At(x - dx, y - dy)[k] + src.At(x, y)[k] + src.At(x + dx, y + dy)[k]) / 3);
        }
    }
}

void BM_PostFxBloomReferenceCpuBothEyes(benchmark::State& state) {
    const uint32_t W = 256, H = 512;
    PostFxCpuImage target(W, H), copy(W, H), a(W / 2, H / 2), b(W / 2, H / 2);
    for (size_t i = 0; i < target.px.size(); ++i) target.px[i] = uint8_t((i * 37) >> 3);
    const int k = 63;
    for (auto _ : state) {
        for (int eye = 0; eye < 2; ++eye) {
            copy.px = target.px;
            for (int32_t y = 0; y < int32_t(a.h); ++y) {
                for (int32_t x = 0; x < int32_t(a.w); ++x) {
                    uint8_t* o = a.At(x, y);
                    for (unsigned c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int t = -1; t <= 1; ++t) sum += std::max(0, copy.At(2 * x + 2 * t, 2 * y)[c] - k);
                        o[c] = uint8_t(sum / 3);
                    }
                }
            }
            PostFxCpuBlur(a, b, 0, 1);
            PostFxCpuBlur(b, a, 1, 0);
            PostFxCpuBlur(a, b, 0, 1);
            for (int32_t y = 0; y < int32_t(H); ++y) {
                for (int32_t x = 0; x < int32_t(W); ++x) {
                    uint8_t* o = target.At(x, y);
                    for (unsigned c = 0; c < 3; ++c) o[c] = uint8_t(std::min(255, 2 * copy.At(x, y)[c] + b.At(x / 2, y / 2)[c]));
                }
            }
        }
        benchmark::DoNotOptimize(target.px.data());
    }
}

}  // namespace

BENCHMARK(BM_PostFxCopyBothEyes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostFxBloomThresholdBothEyes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostFxBloomLiftBothEyes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostFxHaloBothEyes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostFxBloomReferenceCpuBothEyes)->Unit(benchmark::kMillisecond);
