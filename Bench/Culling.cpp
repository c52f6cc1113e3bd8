// Per-frame clipping of 2,000 boxes for 3 cameras with 32 occluders: ClipObjs beside a
// brute-force loop (frustum planes, then every selected occluder) and beside Bullet's btDbvt
// frustum culling (collideKDOP over the same boxes, no occlusion). Items are objects x
// cameras.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "Tools/Lib/CullScene/CullScene.h"

namespace {

// Times three ways of finding which boxes the cameras see, on scenes built from the same CullScene
// arguments. The first benchmark runs the scene's whole frame in the timed loop. The other two run
// frames only as preparation and then query a scene that no longer changes: one asks the scene's
// reference test about every camera and box pair, the other walks a Bullet tree filled from the
// scene's clip boxes. All three report objects times cameras as items, so their rates can be
// compared.
constexpr uint32_t kObjects = 2000;
constexpr uint32_t kOccluders = 32;

void BM_ClipObjs(benchmark::State& state) {
    CullScene scene(11, 0, kObjects, kOccluders);
    // Eight untimed frames come first, so first-frame work is not measured.
    for (int i = 0; i < 8; ++i) scene.Frame();
    for (auto _ : state) scene.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * CullScene::kCams);
}

void BM_BruteForce(benchmark::State& state) {
    CullScene scene(11, 0, kObjects, kOccluders);
    for (int i = 0; i < 8; ++i) scene.Frame();
    uint64_t visible = 0;
    for (auto _ : state) {
        for (uint32_t c = 0; c < CullScene::kCams; ++c)
            for (const auto& o : scene.boxes) visible += scene.Reference(c, o.get(), true) == 1;
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * CullScene::kCams);
}

// Bullet calls Process for the leaves it keeps, so hits counts boxes, summed over cameras and
// iterations.
struct BtCounter : btDbvt::ICollide {
    void Process(const btDbvtNode*) override { ++hits; }
    uint64_t hits = 0;
};

void BM_BulletDbvtFrustum(benchmark::State& state) {
    CullScene scene(11, 0, kObjects, kOccluders);
    scene.Frame();
    btDbvt tree;
    for (const auto& o : scene.boxes) {
        const GRClipObjBoxEntry* e = o->GetClipBoxEntry();
        const btVector3 c(e->vCenter.x, e->vCenter.y, e->vCenter.z);
        // A negative half extent would turn the volume inside out: centre 5 with -2 would give a
        // minimum of 7 and a maximum of 3.
        const btVector3 h(std::fabs(e->vHalfExtents.x), std::fabs(e->vHalfExtents.y), std::fabs(e->vHalfExtents.z));
        tree.insert(btDbvtVolume::FromCE(c, h), o.get());
    }
    btVector3 normals[CullScene::kCams][6];
    btScalar offsets[CullScene::kCams][6];
    for (uint32_t c = 0; c < CullScene::kCams; ++c) {
        const GRClipCam& cam = *scene.mgr->GetClipCam(scene.handles[c]);
        for (int p = 0; p < 6; ++p) {
            // Bullet keeps what lies on the positive side of n . x + o.
            normals[c][p] = -btVector3(cam.maPlanes[p].normal.x, cam.maPlanes[p].normal.y, cam.maPlanes[p].normal.z);
            // The offset changes sign with the normal, or the plane would move: x - 10 becomes 10
            // - x, positive where x < 10.
            offsets[c][p] = -cam.maPlanes[p].d;
        }
    }
    BtCounter counter;
    for (auto _ : state) {
        for (uint32_t c = 0; c < CullScene::kCams; ++c)
            btDbvt::collideKDOP(tree.m_root, normals[c], offsets[c], 6, counter);
    }
    benchmark::DoNotOptimize(counter.hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * CullScene::kCams);
}

}  // namespace

BENCHMARK(BM_ClipObjs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletDbvtFrustum)->Unit(benchmark::kMicrosecond);
