// Per-frame 3D object work on a 60-bone, 4-LOD model: the skinning-matrix setup (bones per
// iteration) and the morph sums (vertices per iteration), each beside the same products
// computed with Eigen.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

constexpr uint32_t kBones = 60;

// Reads a resource body the way a library entry hands it over.
template <class T>
T* Resource(const std::vector<uint8_t>& body) {
    // The body is wrapped as one chunk in a PakWriter image, read back through a memory stream,
    // and the chunk header is consumed before Load, which then continues from the same stream.
    tools::PakWriter w;
    w.Chunk(1, 0, body.data(), body.size());
    // The images outlive the call, so anything in a loaded resource that points into its bytes
    // stays valid. The list is separate for each T. When it grows, the inner vectors are moved and
    // their heap buffers stay where they are.
    static std::vector<std::vector<uint8_t>> keep;
    keep.push_back(w.Data());
    BUMemStream s;
    s.Open(keep.back().data(), uint32_t(keep.back().size()), BUStream::kAcc_Read);
    LDChunk chunk;
    chunk.Read(s);
    T* r = new T(RZResource::kAnonymousCRC);
    r->Load(chunk, s);
    r->Get();
    return r;
}

constexpr uint32_t kMorphPrims = 4;
constexpr uint32_t kMorphVertices = 512;
constexpr uint32_t kMorphTargets = 4;

// Appends the four bytes low byte first, so 0x01020304 is stored as 04 03 02 01. Reading it back
// with memcpy relies on a little-endian host.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// One LOD of kMorphPrims primitives of kMorphVertices vertices; every morph target moves every
// vertex in two runs.
tools::ModelGeometry MorphModel() {
    tools::ModelGeometry g;
    g.materials.push_back({"MorphMaterial", 0, 0xFFFFFFFFu});
    for (uint32_t t = 0; t < kMorphTargets; ++t) g.morphs.push_back("Target" + std::to_string(t));
    tools::ModelLOD l;
    l.groups[0] = kMorphPrims;
    for (uint32_t p = 0; p < kMorphPrims; ++p) {
        tools::ModelPrimitive prim;
        prim.vertexArray = 12;
        prim.vertexCount = kMorphVertices;
        // Offsets are taken before this primitive's data is appended. Each vertex is three zero
        // floats, 12 bytes, so the second primitive starts at byte 512 * 12 = 6144.
        prim.vertexOffset = uint32_t(l.vertices.size());
        prim.indexOffset = uint32_t(l.indices.size());
        prim.indexCount = 3;
        for (uint32_t v = 0; v < kMorphVertices * 3; ++v) Put32(l.vertices, 0);
        // Each index is written as a low byte and a zero high byte, giving the single triangle 0,
        // 1, 2.
        for (int i = 0; i < 3; ++i) l.indices.push_back(uint8_t(i)), l.indices.push_back(0);
        prim.morphOffset = uint32_t(l.morph.size());
        const uint32_t table = uint32_t(l.morph.size());
        // Reserves one 4-byte offset per target ahead of the lists; each slot is filled once the
        // start of its list is known.
        for (uint32_t t = 0; t < kMorphTargets; ++t) Put32(l.morph, 0);
        for (uint32_t t = 0; t < kMorphTargets; ++t) {
            const uint32_t list = uint32_t(l.morph.size());
            // Offsets count from the start of l.morph, not from this primitive's table. For the
            // first primitive, target 0 begins at 16. Its list takes 2 * (8 + 256 * 12) + 4 = 6164
            // bytes, so target 1 begins at 6180.
            std::memcpy(&l.morph[table + 4 * t], &list, 4);
            const uint32_t half = kMorphVertices / 2;
            // The runs start at vertices 0 and 256 and hold 256 deltas each, so together they
            // cover all 512 vertices without overlap.
            for (uint32_t first : {0u, half}) {
                Put32(l.morph, first);
                Put32(l.morph, half);
                for (uint32_t v = 0; v < half * 3; ++v) {
                    float f = 0.001f * float(v + t);
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    Put32(l.morph, bits);
                }
            }
            // Ends the list. Read as a signed first-vertex index it is -1, the value at which
            // BM_MorphSumsEigen stops walking.
            Put32(l.morph, 0xFFFFFFFFu);
        }
        l.prims.push_back(prim);
    }
    g.lods.push_back(l);
    return g;
}

// One set of objects shared by the four benchmarks: skinned carries the bone chain, obj carries
// the morph model. The model is a member initialiser, so it is complete before the constructor
// body serialises it.
struct Scene {
    tools::DeviceMemoryScope* device;
    tools::ModelGeometry model = MorphModel();
    RZHierarchy* hierarchy;
    RZGeometry* geometry;
    RZGeometry* chain;
    GO3dObj* obj;
    GO3dObj* skinned;
    uint32_t frame = 1;
    uint32_t morphVertices = 0;

    Scene() {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        // Allocated on the heap so that the 16 MiB scope lasts beyond the constructor, and created
        // before any resource is loaded.
        device = new tools::DeviceMemoryScope(16u << 20);
        hierarchy = Resource<RZHierarchy>(tools::HierarchyBody(tools::SampleChain(kBones)));
        geometry = Resource<RZGeometry>(tools::GeometryBody(model));
        std::vector<uint8_t> streamed = tools::GeometryStreamedChunk(model);
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk chunk, first;
        chunk.Read(s);
        // The contents of first are not used again; the read matters for where it leaves the
        // stream and the outer chunk, both of which go on to LoadDiscardableData.
        chunk.ReadSub(first, s);
        geometry->LoadDiscardableData(chunk, s, 0);
        chain = Resource<RZGeometry>(tools::GeometryBody(tools::SampleChainGeometry(kBones, 1)));
        skinned = new GO3dObj(2);
        skinned->AllocateGeometryHierarchy(chain, hierarchy);
        obj = new GO3dObj(1);
        obj->AllocateGeometryHierarchy(geometry, nullptr);
        // The Eigen loop hard-codes the same 0.5 as its factor, so the two must be changed
        // together for the sums to stay comparable.
        for (uint32_t t = 0; t < geometry->GetMorphTargetCount(); ++t) obj->SetMorphWeight(t, 0.5f);
        for (uint32_t p = 0; p < geometry->GetLOD(0).GetPrimitiveCount(); ++p)
            morphVertices += geometry->GetPrimitive(0, p)->uiVertexCount;
    }
    void NextFrame() {
        GO3dObjFrameContext c;
        // Each call passes a counter value not used before, starting with 2, so every timed pass
        // counts as a new frame.
        c.uiFrameCounter = ++frame;
        GO3dObjBeginFrame(c);
    }
};

Scene& TheScene() {
    // Built on the first call. The benchmarks call this ahead of their timed loops, so setup cost
    // stays out of the results.
    static Scene scene;
    return scene;
}

void BM_SkinningMatrices(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        s.NextFrame();
        s.skinned->SetupSourceSkinMatrices();
        benchmark::DoNotOptimize(s.skinned->GetOwnSourceInfo()->pfSkinningMatrices[0]);
    }
    // kIsRate divides by elapsed seconds, and the division by 1000 turns that into milliseconds: a
    // million iterations in one second give 60000 bones/ms.
    state.counters["bones/ms"] =
        benchmark::Counter(double(state.iterations()) * kBones / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinningMatrices);

void BM_SkinningMatricesEigen(benchmark::State& state) {
    Scene& s = TheScene();
    const GO3dObjSourceInfo* info = s.skinned->GetOwnSourceInfo();
    using M4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
    std::vector<float> out(12 * kBones);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBones; ++i) {
            const M4 p = Eigen::Map<const M4>(&s.hierarchy->GetBones()[i].mInverseBind.m[0][0]);
            const M4 q = Eigen::Map<const M4>(&info->pFrames[i].mMatrix.m[0][0]);
            Eigen::Map<Eigen::Matrix<float, 3, 4, Eigen::RowMajor>> dst(&out[12 * i]);
            // The inverse bind matrix is applied first, in row-vector order. Transposing and
            // keeping three rows drops the product's fourth column, which is constant for affine
            // matrices, and leaves 12 floats per bone; bone 2 starts at out[24].
            dst = (p * q).transpose().topRows<3>();
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["bones/ms"] =
        benchmark::Counter(double(state.iterations()) * kBones / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinningMatricesEigen);

void BM_MorphSums(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        s.NextFrame();
        s.obj->SetupSourceMorph(0);
        benchmark::DoNotOptimize(s.obj->GetMorphVertices(0));
    }
    // A null result means the setup produced no sums, so the run is reported as an error instead
    // of as a speed.
    if (!s.obj->GetMorphVertices(0)) state.SkipWithError("no morph sums made");
    state.counters["vertices/ms"] =
        benchmark::Counter(double(state.iterations()) * s.morphVertices / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MorphSums);

// The same weighted sums over the same runs, accumulated with Eigen vectors.
void BM_MorphSumsEigen(benchmark::State& state) {
    Scene& s = TheScene();
    RZGeometry* g = s.geometry;
    const uint32_t prims = g->GetLOD(0).GetPrimitiveCount();
    std::vector<float> buffer;
    for (auto _ : state) {
        // The sums are accumulated, so the buffer has to return to zero on each pass. The size
        // does not change, so only the first pass allocates.
        buffer.assign(size_t(s.morphVertices) * 3, 0.0f);
        size_t base = 0;
        for (uint32_t p = 0; p < prims; ++p) {
            const RZGeomPrimitive* prim = g->GetPrimitive(0, p);
            for (uint32_t t = 0; prim->ppMorphTargets && t < g->GetMorphTargetCount(); ++t) {
                const uint8_t* run = prim->ppMorphTargets[t];
                while (run) {
                    int32_t first;
                    uint32_t count;
                    std::memcpy(&first, run, 4);
                    if (first == -1) break;
                    std::memcpy(&count, run + 4, 4);
                    // The offset combines the primitive's base with the run's first vertex. For
                    // the second primitive and first = 256 that is 1536 + 768 = 2304 floats.
                    Eigen::Map<Eigen::VectorXf> dst(&buffer[base + size_t(first) * 3], count * 3);
                    dst += 0.5f * Eigen::Map<const Eigen::VectorXf>(reinterpret_cast<const float*>(run + 8), count * 3);
                    // Steps over the 8-byte run header and 12 bytes per vertex, 3080 bytes for a
                    // run of 256, to the next run or the terminator.
                    run += 8 + size_t(count) * 12;
                }
            }
            base += size_t(prim->uiVertexCount) * 3;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["vertices/ms"] =
        benchmark::Counter(double(state.iterations()) * s.morphVertices / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MorphSumsEigen);

}  // namespace
