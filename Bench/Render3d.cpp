// The 3D renderer's per-frame work: particle vertices per particle (GenerateVtxBuffer) beside a
// plain loop writing the same 60-byte vertices without fades or transforms (the floor); and
// 3D-object sub-mesh draws recorded for a 500-draw scene beside the bare draw blocks alone
// (the command copy every draw costs at least).
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameObj/GOEmitterData.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Resources/RZGeometry.h"
#include "Platform/Gpu/GpuCommandList.h"

namespace {

// Pairs each renderer path with a reduced loop over the same number of items, so that the gap
// between them is the renderer's own work. Each particle benchmark builds a ParticleBatch from the
// same seed and so sees the same particles. Each draw benchmark builds a DrawScene and calls Begin
// before drawing, because the draw calls take no buffer argument and depend on the static active
// pointer that Begin sets. That pointer is cleared after the loop.
constexpr uint32_t kBenchParticles = 4096;
constexpr uint32_t kBenchDraws = 500;

struct ParticleBatch {
    // The braces give a size here, not a single element, since a count does not convert to the
    // element type.
    std::vector<APIParticleData> particles{kBenchParticles};
    std::vector<PrecalcParticles3DS> pre{kBenchParticles};
    GOEmitterData group;
    BUMatrix world, camera;
    ParticleBatch() {
        // Reseeding in the constructor makes the positions independent of whatever drew random
        // numbers earlier.
        BUSRand(9);
        for (uint32_t i = 0; i < kBenchParticles; ++i) {
            APIParticleData& p = particles[i];
            // Zeroes the fields that are not set below, among them afUV, which the floor loop
            // copies.
            std::memset(&p, 0, sizeof p);
            p.fAge = 0.5f;
            p.fLife = 1.0f;
            p.vPosition = BUVector3(BURandUnit() * 10.0f, BURandUnit() * 10.0f, 20.0f + BURandUnit() * 10.0f);
            p.vFirstHalfAxis = BUVector3(0.5f, 0, 0);
            p.vSecondHalfAxis = BUVector3(0, 0.5f, 0);
            p.fSize = 1.0f;
            // The second value is the squared distance from the origin, where the identity camera
            // sits: a position of (3, 4, 20) gives 9 + 16 + 400 = 425.
            pre[i] = {0, p.vPosition.Dot(p.vPosition)};
        }
        group.uiMaxParticles = kBenchParticles;
        // The group borrows the vector's storage, so the vector must not be resized while the
        // group is in use, and a copied batch would still point at the first one's particles.
        group.pParticles = particles.data();
        group.fNearDistance = 1.0f;
        group.fNearFade = 25.0f;
        world.SetIdentity();
        camera.SetIdentity();
    }
};

void BM_GenerateVtxBuffer(benchmark::State& state) {
    ParticleBatch b;
    for (auto _ : state) {
        const GRParticleVertex3DS* v = GRRenderEmitter::Instance().GenerateVtxBuffer(
            kBenchParticles, &b.group, b.pre.data(), BUVector3(0.5f, 0, 0), BUVector3(0, 0.5f, 0), BUVector3(0, 0, 1),
            b.world, b.camera);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchParticles);
}
BENCHMARK(BM_GenerateVtxBuffer);

void BM_VtxFloor(benchmark::State& state) {
    ParticleBatch b;
    std::vector<GRParticleVertex3DS> out(4 * kBenchParticles);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBenchParticles; ++i) {
            const APIParticleData& p = b.particles[i];
            for (uint32_t k = 0; k < 4; ++k) {
                // Four vertices per particle: particle 2 fills slots 8 to 11. They differ only in
                // which pair of afUV they take, corner 3 reading elements 6 and 7.
                GRParticleVertex3DS& o = out[4 * i + k];
                o.afPosition[0] = p.vPosition.x, o.afPosition[1] = p.vPosition.y, o.afPosition[2] = p.vPosition.z;
                o.afPosition[3] = p.fAge / p.fLife;
                o.afUV[0] = p.afUV[2 * k], o.afUV[1] = p.afUV[2 * k + 1], o.afUV[2] = p.fSize, o.afUV[3] = p.fSize;
                o.afUp[0] = p.vSecondHalfAxis.x, o.afUp[1] = p.vSecondHalfAxis.y, o.afUp[2] = p.vSecondHalfAxis.z;
                o.afRight[0] = p.vFirstHalfAxis.x, o.afRight[1] = p.vFirstHalfAxis.y, o.afRight[2] = p.vFirstHalfAxis.z;
                o.fAlpha = 1.0f;
            }
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the written vertices as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchParticles);
}
BENCHMARK(BM_VtxFloor);

// A command buffer being recorded, made active.
struct DrawScene {
    GRCmdBuffer* buffer = nullptr;
    RZGeomPrimitive prim{};
    GRMaterial material;
    GRMainCamera camera;
    BUMatrix world;
    DrawScene() {
        // The manager is constructed once in static storage and reused by later scenes, hence the
        // null test.
        if (!gpCmdBufferMgrPtr) gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
        buffer = gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true);
        prim.uiVertexArray = 20;
        prim.uiVertexCount = 24;
        prim.uiIndexCount = 36;
        world.SetIdentity();
    }
    // Starts a recording, makes the buffer active and then sets default states. Both draw
    // benchmarks call it equally often, so its cost is in both results.
    void Begin() {
        buffer->BeginRecording();
        GRCmdBufferMgr::mspActiveCmdBuffer = buffer;
        GRCmdBufferMgr::InitDefaultStates(buffer);
    }
};

void BM_SubMeshDraws(benchmark::State& state) {
    DrawScene s;
    for (auto _ : state) {
        // The 500 draws are split so that no more than 250 are recorded between two calls of
        // Begin.
        for (uint32_t half = 0; half < 2; ++half) {
            s.Begin();
            for (uint32_t i = 0; i < kBenchDraws / 2; ++i) {
                // A new translation for each draw, so consecutive draws do not share a matrix.
                s.world.m[3][0] = float(i);
                GO3dObjLocToWrldMatParams w;
                w.pSubMesh = &s.prim;
                w.pCamera = &s.camera;
                w.pLocToWrld = &s.world;
                GRRender3dObjParams p;
                p.pSubMesh = &s.prim;
                p.pCamera = &s.camera;
                p.pMaterial = &s.material;
                p.pLocToWrld = &w;
                // Cycles through eight offsets, 0 to 448; draw 9 gets 64. The parameter blocks
                // hold pointers to prim, so a change made here still reaches the draw, provided it
                // comes before the call.
                s.prim.uiIndexData = 64 * (i & 7);  // a few different meshes
                GRRender3dObj::Render3dObjSubMesh(&p);
            }
        }
    }
    // The pointer is static and would otherwise outlast this scene.
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchDraws);
}
BENCHMARK(BM_SubMeshDraws);

void BM_DrawBlocksOnly(benchmark::State& state) {
    DrawScene s;
    for (auto _ : state) {
        for (uint32_t half = 0; half < 2; ++half) {
            s.Begin();
            // No material or matrix is supplied, so each draw relies on the states that Begin set.
            for (uint32_t i = 0; i < kBenchDraws / 2; ++i) GRCmdBufferMgr::DrawElements(false);
        }
    }
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchDraws);
}
BENCHMARK(BM_DrawBlocksOnly);

}  // namespace
