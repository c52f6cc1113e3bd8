// Environment octree queries: the visible-node lists of a camera box beside Bullet's btDbvt
// culling of the same leaf boxes, and volume projection triangles onto the courtyard floor.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GROctreeProjection.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

// A full octree of the given depth over a 512-unit cube, split along all axes.
uint32_t Build(tools::PakOctree& o, std::array<float, 3> c, float h, uint32_t depth) {
    // The node is referred to by index throughout because the recursive calls append to the same
    // vector and may reallocate it, which would leave a reference dangling.
    const uint32_t index = uint32_t(o.nodes.size());
    o.nodes.emplace_back();
    o.nodes[index].centre = c;
    o.nodes[index].half = {h, h, h};
    if (depth == 0) return index;
    o.nodes[index].flags = 15;
    for (uint32_t k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k choose the positive side of x, y and z. Under the root, k = 5 gives
        // the centre (128, -128, 128) with half size 128.
        const std::array<float, 3> cc = {c[0] + ((k & 1) ? h : -h) / 2, c[1] + ((k & 2) ? h : -h) / 2,
                                         c[2] + ((k & 4) ? h : -h) / 2};
        // The link stores the child's index times 76, so the root's first child is 76. C++17
        // evaluates the right side first, so the subscript on the left is applied after the vector
        // has grown.
        o.nodes[index].child[k] = Build(o, cc, h / 2, depth - 1) * 76;
    }
    return index;
}

std::unique_ptr<GROctree> Load(const tools::PakOctree& o) {
    tools::PakWriter w;
    tools::WriteOctree(w, o);
    const std::vector<uint8_t>& d = w.Data();
    auto t = std::make_unique<GROctree>(0);
    // Parse receives the image without its first 12 bytes. If it refuses the data, the caller gets
    // a null pointer.
    if (!t->Parse(d.data() + 12, uint32_t(d.size() - 12))) t.reset();
    return t;
}

// A skewed camera box cutting through the tree.
void Planes(BUPlane* p) {
    const float n[6][3] = {{1, 0.2f, 0}, {-1, 0.1f, 0}, {0, 1, 0.3f}, {0, -1, 0}, {0.1f, 0, 1}, {0, 0, -1}};
    const float d[6] = {-150, -40, -90, -60, -200, -10};
    for (int i = 0; i < 6; ++i) {
        BUVector3 v(n[i][0], n[i][1], n[i][2]);
        // Only the normal is scaled to unit length; d stays as listed and is therefore a distance
        // in world units.
        p[i] = BUPlane(v / v.Length(), d[i]);
    }
}

void BM_OctreeVisibleNodes(benchmark::State& state) {
    tools::PakOctree o;
    Build(o, {0, 0, 0}, 256, 5);
    auto t = Load(o);
    BUPlane planes[6];
    Planes(planes);
    // Each list has room for every node. Depth 5 gives 37449 nodes, 32768 of them leaves.
    std::vector<uint32_t> in(t->GetNodeCount()), cross(t->GetNodeCount());
    uint64_t listed = 0;
    for (auto _ : state) {
        GROctreeVisibleNodeList l;
        l.puiInside = in.data();
        l.puiCrossing = cross.data();
        t->GetVisibleNodesList(l, planes, 6);
        listed += l.uiInsideCount + l.uiCrossingCount;
    }
    benchmark::DoNotOptimize(listed);
    state.counters["nodes"] = double(t->GetNodeCount());
    // One item is one whole query, not one node; the Bullet benchmark counts the same way.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

struct BtCounter : btDbvt::ICollide {
    void Process(const btDbvtNode*) override { ++hits; }
    uint64_t hits = 0;
};

void BM_BulletDbvtSameLeaves(benchmark::State& state) {
    tools::PakOctree o;
    Build(o, {0, 0, 0}, 256, 5);
    btDbvt tree;
    for (const tools::PakOctreeNode& n : o.nodes) {
        // Build sets bit 0 on nodes with children, so only leaves are inserted.
        if (n.flags & 1) continue;
        tree.insert(btDbvtVolume::FromCE(btVector3(n.centre[0], n.centre[1], n.centre[2]),
                                         btVector3(n.half[0], n.half[1], n.half[2])),
                    nullptr);
    }
    BUPlane planes[6];
    Planes(planes);
    btVector3 normals[6];
    btScalar offsets[6];
    for (int p = 0; p < 6; ++p) {
        // Negating both normal and offset keeps the plane but swaps its sides, because Bullet
        // keeps the side where the sum is not negative. With d = -150 the offset becomes 150,
        // which puts the origin on the kept side.
        normals[p] = -btVector3(planes[p].normal.x, planes[p].normal.y, planes[p].normal.z);
        offsets[p] = -planes[p].d;
    }
    BtCounter counter;
    for (auto _ : state) btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, counter);
    benchmark::DoNotOptimize(counter.hits);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ProjectInOctrees(benchmark::State& state) {
    auto t = Load(tools::MakeCourtyardOctree());
    GROctree* list[1] = {t.get()};
    uint64_t triangles = 0;
    for (auto _ : state) {
        uint16_t count = 0;
        GRVertex* v = nullptr;
        if (GRProjectInOctrees(list, 1, BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 5.0f, count, v,
                               64, 0x1000000, false)) {
            // Three vertices make a triangle, so a count of 6 adds 2. The returned array belongs
            // to the caller and is released on every successful pass.
            triangles += count / 3;
            delete[] v;
        }
    }
    state.SetItemsProcessed(int64_t(triangles));
}

}  // namespace

BENCHMARK(BM_OctreeVisibleNodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletDbvtSameLeaves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectInOctrees)->Unit(benchmark::kMicrosecond);
