// Projected shadow caches: the level-2 build of a caster over a terrain octree (prim query,
// transform, light-facing filter, output) beside a brute-force filter that transforms and
// tests every terrain triangle against the caster's box and light. Items are the triangles
// kept, so items per second / 1000 is triangles per millisecond.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Tools/Lib/PakFixtures/ShadowFixtures.h"

namespace {

// Selects the terrain triangles that can receive a caster's shadow, once through the engine's
// cache and once by testing them all. TheScene writes a terrain octree, parses it back, derives
// the light's matrices and flattens the octree into a world-space triangle list. The cache
// benchmark works on the octree: VerifyCache supplies the cache that GenerateL2Cache then fills.
// The brute-force one reads the flat list and the same matrices in infos, and both publish a kept
// count that can be compared.
struct Scene {
    std::unique_ptr<GROctree> octree;
    GR3dObjShadowCasterInfos infos;
    BUSphere sphere{BUVector3(0.5f, 1.5f, -0.5f), 2.5f};
    std::vector<float> positions;  // the terrain's triangles, nine floats each, world space
};

// Built by the first caller and held by a pointer that is not deleted, so no destructor runs at
// exit.
Scene& TheScene() {
    static Scene* s = [] {
        Scene* sc = new Scene;
        tools::PakWriter w;
        tools::WriteOctree(w, tools::MakeShadowTerrainOctree(96, 24.0f, 0.5f));
        const std::vector<uint8_t>& d = w.Data();
        sc->octree = std::make_unique<GROctree>(0);
        // Stops the program if parsing fails, so that nothing is measured on an incomplete tree.
        if (!sc->octree->Parse(d.data() + 12, uint32_t(d.size() - 12))) std::abort();
        BUVector3 dir(0.3f, -1.0f, 0.2f);
        dir.Normalize();
        // The eye sits 2.5 + 0.3 = 2.8 units from the sphere's centre, against the light's
        // direction and so just outside the sphere, at about (-0.29, 4.13, -1.03). The distance is
        // right only because dir was normalised.
        GR3dObjShadowsMgrBC::ComputeViewAndProjMatrices(sc->sphere, sc->sphere.center - dir * (sc->sphere.radius + 0.3f),
                                                        BUVector3(0, 1, 0), 4.0f, &sc->infos);
        const GROctree& t = *sc->octree;
        for (const GROctreePrim& p : t.GetPrims()) {
            const uint8_t* v = t.GetVtxBuffers()[p.uiVtxBuffer].data() + p.uiVtxOffset;
            std::vector<float> pos;
            for (uint32_t i = 0; i < p.uiVtxCount; ++i, v += p.uiVtxStride) {
                float f[3];
                std::memcpy(f, v, 12);
                // Vertices are stored relative to their prim's centre; adding it back gives world
                // space.
                for (int k = 0; k < 3; ++k) pos.push_back(f[k] + p.afCentre[k]);
            }
            for (uint32_t j = 0; j + 2 < p.uiVtxCount; ++j) {
                // Prims are triangle strips, whose winding alternates. Swapping two corners on
                // even steps gives (0, 2, 1), then (1, 2, 3), all wound the same way, which the
                // signed area test in the brute-force filter depends on.
                const uint32_t a = j, b = (j & 1) ? j + 1 : j + 2, c = (j & 1) ? j + 2 : j + 1;
                for (uint32_t x : {a, b, c})
                    for (int k = 0; k < 3; ++k) sc->positions.push_back(pos[3 * x + k]);
            }
        }
        return sc;
    }();
    return *s;
}

void BM_ShadowL2CacheBuild(benchmark::State& state) {
    Scene& s = TheScene();
    GRProjShadowsMgr mgr;
    GRProjShadowCache* caches[5] = {};
    uint32_t frame = 0;
    int64_t kept = 0;
    for (auto _ : state) {
        // Far away first, so the caster's sphere is new to the cache each time.
        mgr.SetCacheFrame(++frame);
        mgr.VerifyCache(caches, BUSphere(BUVector3(1000, 0, 0), 1), s.octree.get(), 2.0f);
        mgr.SetCacheFrame(++frame);
        GRProjShadowCache* c = mgr.VerifyCache(caches, s.sphere, s.octree.get(), 2.0f);
        mgr.GenerateL2Cache(s.octree.get(), c, &s.infos);
        kept += c->uiL2TriangleCount;
        benchmark::DoNotOptimize(c->pL2Triangles);
    }
    state.SetItemsProcessed(kept);
    state.counters["kept"] = double(caches[0] ? caches[0]->uiL2TriangleCount : 0);
    // infos is a member of the static scene and must outlive this run, so a null pointer is passed
    // in its place.
    GR3dObjShadowCasterInfos* none = nullptr;
    GRFreeObjectShadowRecords(caches, none);
}
BENCHMARK(BM_ShadowL2CacheBuild)->Unit(benchmark::kMicrosecond);

// Every terrain triangle through the texture matrix, box outcodes, facing and slope tests.
void BM_BruteForceLightFacingFilter(benchmark::State& state) {
    Scene& s = TheScene();
    const BUMatrix& m = s.infos.mTextureMatrix;
    // The third column is the direction in which the projected depth grows, that is, the light's
    // axis.
    BUVector3 light(m.m[0][2], m.m[1][2], m.m[2][2]);
    light.Normalize();
    std::vector<float> out;
    // Room for the whole terrain, so the timed loop does not reallocate.
    out.reserve(s.positions.size());
    int64_t kept = 0;
    for (auto _ : state) {
        out.clear();
        const float* p = s.positions.data();
        for (size_t t = 0; t < s.positions.size(); t += 9, p += 9) {
            float u[3], v[3];
            // Keeps only the planes that all three corners lie outside. Codes 1, 5 and 1 leave 1
            // and reject the triangle; codes 1, 2 and 0 leave 0, so a triangle that may cross the
            // box goes on.
            uint32_t all = 0x3F;
            for (int k = 0; k < 3; ++k) {
                const float* q = p + 3 * k;
                u[k] = q[0] * m.m[0][0] + q[1] * m.m[1][0] + q[2] * m.m[2][0] + m.m[3][0];
                v[k] = q[0] * m.m[0][1] + q[1] * m.m[1][1] + q[2] * m.m[2][1] + m.m[3][1];
                const float w = q[0] * m.m[0][2] + q[1] * m.m[1][2] + q[2] * m.m[2][2] + m.m[3][2];
                uint32_t code = 0;
                code |= std::signbit(u[k]) ? 1 : 0;
                // The sign of 1 - u flags values above 1; exactly 1 gives +0 and counts as inside.
                code |= std::signbit(1 - u[k]) ? 2 : 0;
                code |= std::signbit(v[k]) ? 4 : 0;
                code |= std::signbit(1 - v[k]) ? 8 : 0;
                code |= std::signbit(w) ? 16 : 0;
                code |= std::signbit(1 - w) ? 32 : 0;
                all &= code;
            }
            if (all) continue;
            // Twice the signed area in texture space. Corners (0,0), (0,1), (1,1) give -1 and
            // pass; the opposite winding gives +1 and fails. The negated comparison also rejects
            // NaN.
            if (!(((u[1] - u[0]) * (v[2] - v[1]) - (u[2] - u[1]) * (v[1] - v[0])) <= -1e-6f)) continue;
            const BUVector3 a(p[0], p[1], p[2]), b(p[3], p[4], p[5]), c(p[6], p[7], p[8]);
            const BUVector3 n = (a - b) ^ (a - c);
            const float len2 = n.LengthSq();
            // n is not normalised, so the limit is scaled by its length instead: surfaces more
            // than about 75.5 degrees from the light's axis are dropped. Slivers with almost no
            // area go first.
            if (len2 < 1e-6f || std::fabs(n.Dot(light)) < 0.25f * std::sqrt(len2)) continue;
            out.insert(out.end(), p, p + 9);
        }
        kept += int64_t(out.size() / 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(kept);
    // out is cleared on each pass, so this is the last pass's count, while the items processed add
    // up all passes.
    state.counters["kept"] = double(out.size() / 9);
    state.counters["terrain"] = double(s.positions.size() / 9);
}
BENCHMARK(BM_BruteForceLightFacingFilter)->Unit(benchmark::kMicrosecond);

}  // namespace
