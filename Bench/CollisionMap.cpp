// Loading a collision map of about 100,000 triangles from memory (read, validated, fixed up)
// beside Bullet's bounding-volume tree built over the same triangles, and a plain copy of the
// same bytes as the upper bound.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// Holds the same map in two forms: the triangle list that feeds Bullet's build, and the chunk
// bytes written from that list, which the loader and the plain copy read.
struct BigMap {
    tools::ColMapData data;
    std::vector<uint8_t> bytes;
    BigMap() {
        tools::MakeColMapFixture("big", data);
        tools::PakWriter w;
        tools::WriteColMapChunk(w, data);
        bytes = w.Data();
    }
};

// The fixture is made on the first call and shared after that. Each benchmark makes its first call
// ahead of its timed loop, so generating the map is never part of a figure.
const BigMap& Big() {
    static const BigMap big;
    return big;
}

void BM_Ours_LoadColMap(benchmark::State& state) {
    // Copied once before the loop, so the copy is not timed and nothing done through the stream
    // can reach the shared map.
    std::vector<uint8_t> bytes = Big().bytes;
    for (auto _ : state) {
        // Stream, chunk and map are new in each iteration, so each load starts at the first byte,
        // and the map's construction and destruction are timed with it. The chunk header has to be
        // read before Load is handed the chunk.
        BUMemStream stream;
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        chunk.Read(stream);
        PSCollisionMap map(0);
        const bool ok = map.Load(chunk, stream);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the map did not load");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Big().data.tris.size()));
}
BENCHMARK(BM_Ours_LoadColMap)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Bullet_BvhBuild(benchmark::State& state) {
    const tools::ColMapData& d = Big().data;
    for (auto _ : state) {
        // The first flag asks for 32-bit indices: the triangles share no vertices, so 100,000 of
        // them need about 300,000, far beyond 16 bits. The last argument of addTriangle skips the
        // search for duplicate vertices, which would otherwise swamp the build time.
        btTriangleMesh mesh(true, false);
        for (const tools::ColMapTri& t : d.tris)
            mesh.addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]), btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                             btVector3(t.v[2][0], t.v[2][1], t.v[2][2]), false);
        // The second flag makes the constructor build the tree at once. The shape keeps a pointer
        // to the mesh, so the mesh is declared first and outlives it.
        btBvhTriangleMeshShape shape(&mesh, true, true);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.tris.size()));
}
BENCHMARK(BM_Bullet_BvhBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Big().bytes;
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler assume the copied bytes are read, so the memcpy cannot be dropped as
        // dead work.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Memcpy)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
