// 3D object per-object data and hierarchy loading for a 60-bone, 4-LOD model: building the
// blocks (AllocateGeometryHierarchy), making an instance (InstanciateFrom), and loading the
// hierarchy body; each beside a plain new + memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

constexpr uint32_t kBones = 60;
constexpr uint32_t kLODs = 4;

// Wraps a bare resource body in a single chunk, because LoadInto reads a chunk from the stream
// before it calls Load.
std::vector<uint8_t> BodyChunk(const std::vector<uint8_t>& body) {
    tools::PakWriter w;
    w.Chunk(1, 0, body.data(), body.size());
    return w.Data();
}

template <class T>
void LoadInto(T& resource, std::vector<uint8_t>& chunkBytes) {
    // The stream is opened anew over the same bytes on every call, so one chunk can be loaded any
    // number of times. The chunk must be read before Load, which takes it together with the stream
    // it came from.
    BUMemStream s;
    s.Open(chunkBytes.data(), uint32_t(chunkBytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    chunk.Read(s);
    resource.Load(chunk, s);
}

// The model, loaded once: the engine's managers, the hierarchy and the geometry.
struct Model {
    // Both chunks are member initialisers, so they are complete before the constructor body loads
    // from them. The hierarchy's bytes are also read again later by the hierarchy benchmarks.
    std::vector<uint8_t> hierarchyChunk = BodyChunk(tools::HierarchyBody(tools::SampleChain(kBones)));
    std::vector<uint8_t> geometryChunk = BodyChunk(tools::GeometryBody(tools::SampleChainGeometry(kBones, kLODs)));
    RZHierarchy* hierarchy;
    RZGeometry* geometry;
    GO3dObjBlockSizes sizes;

    Model() {
        // Placement new puts the manager in a static buffer, and the pointer is set before the
        // first resource is made.
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        hierarchy = new RZHierarchy(RZResource::kAnonymousCRC);
        geometry = new RZGeometry(RZResource::kAnonymousCRC);
        LoadInto(*hierarchy, hierarchyChunk);
        LoadInto(*geometry, geometryChunk);
        hierarchy->Get();
        geometry->Get();
        // Taken only after both loads, as the sizes are worked out from the two resources.
        sizes = GO3dObj::BlockSizes(geometry, hierarchy);
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so loading the
// model is never measured, whichever benchmark runs first.
Model& TheModel() {
    static Model model;
    return model;
}

void BM_AllocateGeometryHierarchy(benchmark::State& state) {
    Model& m = TheModel();
    // One object serves all iterations: from the second on, the call meets an object already set
    // up by the one before, and dealing with that is part of the time.
    GO3dObj* o = new GO3dObj(1);
    for (auto _ : state) {
        o->AllocateGeometryHierarchy(m.geometry, m.hierarchy);
        benchmark::DoNotOptimize(o->GetOwnSourceInfo()->pFrames);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(m.sizes.uiGeometryHost + m.sizes.uiHierarchyHost);
    delete o;
}
BENCHMARK(BM_AllocateGeometryHierarchy);

// Reference: the same two blocks by new and memcpy from a prepared image.
void BM_NewMemcpyBlocks(benchmark::State& state) {
    Model& m = TheModel();
    // Holds both blocks back to back, the geometry first: with sizes of 100 and 40 bytes the image
    // has 140, and the hierarchy's copy starts at byte 100.
    std::vector<uint8_t> image(m.sizes.uiGeometryHost + m.sizes.uiHierarchyHost, 1);
    for (auto _ : state) {
        uint8_t* g = new uint8_t[m.sizes.uiGeometryHost];
        uint8_t* h = new uint8_t[m.sizes.uiHierarchyHost];
        std::memcpy(g, image.data(), m.sizes.uiGeometryHost);
        std::memcpy(h, image.data() + m.sizes.uiGeometryHost, m.sizes.uiHierarchyHost);
        // Letting the pointers escape keeps the compiler from dropping allocations and copies that
        // nothing reads.
        benchmark::DoNotOptimize(g);
        benchmark::DoNotOptimize(h);
        delete[] h;
        delete[] g;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewMemcpyBlocks);

void BM_InstanciateFrom(benchmark::State& state) {
    Model& m = TheModel();
    GO3dObj* source = new GO3dObj(1);
    // The source is prepared once, untimed, and deleted only after the last instance is gone.
    source->AllocateGeometryHierarchy(m.geometry, m.hierarchy);
    for (auto _ : state) {
        // Construction and deletion are timed along with InstanciateFrom.
        GO3dObj* o = new GO3dObj(2);
        o->InstanciateFrom(source);
        benchmark::DoNotOptimize(o->GetRunTimeSourceInfo());
        delete o;
    }
    state.SetItemsProcessed(state.iterations());
    delete source;
}
BENCHMARK(BM_InstanciateFrom);

// Reference: a plain object of the same size made and freed.
void BM_NewMemcpyObject(benchmark::State& state) {
    // sizeof covers the object alone, not memory it points to, and no constructor runs on the
    // copy.
    std::vector<uint8_t> image(sizeof(GO3dObj), 1);
    for (auto _ : state) {
        uint8_t* o = new uint8_t[sizeof(GO3dObj)];
        std::memcpy(o, image.data(), image.size());
        benchmark::DoNotOptimize(o);
        delete[] o;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewMemcpyObject);

void BM_HierarchyLoad(benchmark::State& state) {
    Model& m = TheModel();
    // A hierarchy of its own, so that the repeated loads leave the shared model's untouched.
    RZHierarchy h(RZResource::kAnonymousCRC);
    for (auto _ : state) {
        LoadInto(h, m.hierarchyChunk);
        benchmark::DoNotOptimize(h.GetBones());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(m.hierarchyChunk.size());
}
BENCHMARK(BM_HierarchyLoad);

// Reference: the hierarchy's bytes copied by new and memcpy.
void BM_NewMemcpyHierarchyBytes(benchmark::State& state) {
    Model& m = TheModel();
    for (auto _ : state) {
        uint8_t* copy = new uint8_t[m.hierarchyChunk.size()];
        std::memcpy(copy, m.hierarchyChunk.data(), m.hierarchyChunk.size());
        benchmark::DoNotOptimize(copy);
        delete[] copy;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewMemcpyHierarchyBytes);

}  // namespace
