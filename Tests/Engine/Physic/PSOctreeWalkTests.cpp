// The packed octree the map queries walk: for every map it has one node per full node, the same
// boxes, the same present octants in octant order, every node naming its full node and leaves
// listing copies of their triangles in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

namespace {

// Walks both trees together; counts the nodes seen.
void SameTree(const PSCollisionMap& map, const PSOctreeNode& full, const PSOctreeWalkNode& walk, uint32_t& seen) {
    ++seen;
    const PSOctreeWalkNode* walkRoot = map.GetWalkRoot();
    EXPECT_EQ(full.vCentre.x, walk.vCentre.x);
    EXPECT_EQ(full.vCentre.y, walk.vCentre.y);
    EXPECT_EQ(full.vCentre.z, walk.vCentre.z);
    EXPECT_EQ(full.vHalfExtents.x, walk.vHalfExtents.x);
    EXPECT_EQ(full.vHalfExtents.y, walk.vHalfExtents.y);
    EXPECT_EQ(full.vHalfExtents.z, walk.vHalfExtents.z);
    ASSERT_EQ(full.IsLeaf(), walk.IsLeaf());
    EXPECT_EQ(&full, &map.GetWalkFullNode(walk));
    if (full.IsLeaf()) {
        const bool shapes = full.uiPrimCount || full.uiInstanceCount;
        EXPECT_EQ(shapes, (walk.uiInfo & PSOctreeWalkNode::kLeafFull) != 0);
        if (shapes) return;
        ASSERT_EQ(walk.LeafTriangleCount(), full.uiTriangleCount);
        // Each entry's copy carries its triangle's planes and names it and its material.
        const uint32_t* entries = map.GetWalkEntries(walk);
        for (uint32_t i = 0; i < full.uiTriangleCount; ++i) {
            const PSEnvColTriangle* tri = full.ppTriangles[i];
            const PSOctreeWalkSource& src = map.GetWalkTriangleSource(entries[i]);
            const PSOctreeWalkTriangle& copy = map.GetWalkTriangle(entries[i]);
            ASSERT_EQ(src.pTriangle, tri);
            EXPECT_EQ(src.pMaterial, tri->pMaterial);
            EXPECT_EQ(0, std::memcmp(&copy.vNormal, &tri->vNormal, sizeof(BUVector3)));
            EXPECT_EQ(copy.fD, tri->fD);
            EXPECT_EQ(0, std::memcmp(copy.aEdgePlanes, tri->aEdgePlanes, sizeof(copy.aEdgePlanes)));
        }
        return;
    }
    uint32_t slot = walk.uiFirst;
    for (uint32_t c = 0; c < 8; ++c) {
        ASSERT_EQ(full.apChildren[c] != nullptr, walk.HasChild(c)) << "octant " << c;
        if (!full.apChildren[c]) continue;
        EXPECT_EQ(slot, walk.ChildSlot(c));
        SameTree(map, *full.apChildren[c], walkRoot[slot], seen);
        ++slot;
    }
}

TEST(PSOctreeWalk, PackedTreeMirrorsTheFullTree) {
    for (const char* fixture : {"flat", "courtyard", "v3-root-leaf", "v3-tree", "v4-shapes", "tris-1025", "big"}) {
        SCOPED_TRACE(fixture);
        tools::RaycastWorld w;
        ASSERT_TRUE(w.LoadFixture(fixture));
        const PSCollisionMap& map = *w.Map();
        ASSERT_NE(map.GetOctree(), nullptr);
        ASSERT_NE(map.GetWalkRoot(), nullptr);
        uint32_t seen = 0;
        SameTree(map, *map.GetOctree(), *map.GetWalkRoot(), seen);
        EXPECT_EQ(seen, map.GetNodeCount());
    }
}

// A triangle's plane and flag word share its first cache line, its edge planes the second.
TEST(PSOctreeWalk, TriangleLayoutKeepsTheRejectionsOnTwoLines) {
    EXPECT_EQ(alignof(PSEnvColTriangle), 64u);
    EXPECT_LE(offsetof(PSEnvColTriangle, uiFlags) + sizeof(uint32_t), 64u);
    EXPECT_LE(offsetof(PSEnvColTriangle, fD) + sizeof(float), 64u);
    EXPECT_EQ(offsetof(PSEnvColTriangle, aEdgePlanes), 64u);
    EXPECT_EQ(sizeof(PSOctreeWalkNode), 32u);
    EXPECT_EQ(sizeof(PSOctreeWalkTriangle), 64u);
}

}  // namespace
