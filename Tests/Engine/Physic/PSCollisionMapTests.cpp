// The environment collision map's loader: versions 3 and 4, triangle blocks, material fallback,
// flag repacking, CRC lookups, the material setters and refused damaged chunks.
#include <gtest/gtest.h>

#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "PhysicsTestWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// Serialises the description through the tool's writer, so the loader is tested on the same layout
// the tool produces and tests can damage single bytes of it.
std::vector<uint8_t> Bytes(const tools::ColMapData& d) {
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    return w.Data();
}

// Reads the chunk header first and lets the map continue from the same stream position. A header
// that cannot be read returns false before the map is touched.
bool LoadBytes(std::vector<uint8_t>& bytes, PSCollisionMap& map) {
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return false;
    const bool ok = map.Load(chunk, s);
    // Checked for failed loads too: damaged counts must not move the stream past the end of the
    // buffer.
    EXPECT_LE(s.GetPos(), bytes.size());
    return ok;
}

// The rows 1024 and 1025 pin the block size: 1024 triangles fill one block exactly, and one more
// opens a second block that holds a single triangle.
TEST(PSCollisionMap, FixturesLoad) {
    struct Row {
        const char* name;
        uint32_t version, triangles, blocks, lastBlock, shapes, prims, instances;
    } rows[] = {
        {"flat", 4, 2, 1, 2, 0, 0, 0},
        {"v3-root-leaf", 3, 8, 1, 8, 0, 0, 0},
        {"v3-tree", 3, 32, 1, 32, 0, 0, 0},
        {"tris-1024", 4, 1024, 1, 1024, 0, 0, 0},
        {"tris-1025", 4, 1025, 2, 1, 0, 0, 0},
        {"v4-shapes", 4, 2, 1, 2, 2, 4, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tools::ColMapData d;
        ASSERT_TRUE(tools::MakeColMapFixture(r.name, d));
        std::vector<uint8_t> b = Bytes(d);
        PSCollisionMap map(0x10000u);
        ASSERT_TRUE(LoadBytes(b, map));
        EXPECT_EQ(map.GetVersion(), r.version);
        EXPECT_EQ(map.GetTriangleCount(), r.triangles);
        EXPECT_EQ(map.GetBlockCount(), r.blocks);
        EXPECT_EQ(map.GetBlockSize(r.blocks - 1), r.lastBlock);
        EXPECT_EQ(map.GetShapeCount(), r.shapes);
        EXPECT_EQ(map.GetPrimCount(), r.prims);
        EXPECT_EQ(map.GetInstanceCount(), r.instances);
        ASSERT_NE(map.GetOctree(), nullptr);
        // Every leaf's triangle list points into the map's triangles.
        uint32_t listed = 0;
        for (uint32_t n = 0; n < map.GetNodeCount(); ++n) {
            const PSOctreeNode& node = map.GetOctree()[n];
            if (!node.IsLeaf()) continue;
            for (uint32_t i = 0; i < node.uiTriangleCount; ++i) {
                bool found = false;
                // Compares pointers, not contents, so a leaf that points at a copy of a triangle
                // fails.
                for (uint32_t t = 0; t < map.GetTriangleCount() && !found; ++t) found = map.GetTriangle(t) == node.ppTriangles[i];
                EXPECT_TRUE(found);
                // Limits the cost of the linear search. The counter runs across leaves and the
                // break leaves only the inner loop, so once past 40 a later leaf still has its
                // first triangle checked.
                if (++listed > 40) break;
            }
        }
        EXPECT_EQ(map.GetMaterial(0)->pMap, &map);
    }
}

// With one material the only valid index is 0, so 1 is the first bad one. The load still succeeds
// and the triangle gets material 0 rather than a pointer past the array.
TEST(PSCollisionMap, MaterialIndexAtCountFallsToFirst) {
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    d.tris[1].material = 1;  // equals the material count
    std::vector<uint8_t> b = Bytes(d);
    PSCollisionMap map(1);
    ASSERT_TRUE(LoadBytes(b, map));
    EXPECT_EQ(map.GetTriangle(1)->pMaterial, map.GetMaterial(0));
}

// File bits 0 to 2 move to 24 to 26, bits 8 to 10 to 27 to 29, bit 16 to 30, and bit 31 stays. The
// last row sets the remaining bits of the low 24 and must give 0, which keeps the low part of the
// memory word free of file data.
TEST(PSCollisionMap, TriangleFlagsRepacked) {
    struct Row {
        uint32_t file, memory;
    } rows[] = {{0x0, 0x0},         {0x1, 1u << 24},  {0x7, 7u << 24},        {0x100, 1u << 27},
                {0x700, 7u << 27},  {0x10000, 1u << 30}, {0x80000000u, 1u << 31}, {0x00FEF8F8u, 0x0u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        EXPECT_EQ(PSEnvColTriangle::RepackFileFlags(r.file), r.memory);
    }
    tools::ColMapData d;
    tools::MakeColMapFixture("seams", d);
    std::vector<uint8_t> b = Bytes(d);
    PSCollisionMap map(1);
    ASSERT_TRUE(LoadBytes(b, map));
    EXPECT_EQ(map.GetTriangle(5)->uiFlags, (7u << 24) | (7u << 27));
    // The seamed ramp: edges and vertices on the grid's border stay ordinary. The corner cell's
    // first triangle has its x = -20 edge and two corners on the border, its second its z = -20
    // edge and two corners; an inner cell's are interior throughout.
    tools::ColMapData ramp;
    ASSERT_TRUE(tools::MakeColMapFixture("ramp-seams", ramp));
    ASSERT_EQ(ramp.tris.size(), 512u);
    // The low three bits are edges, the next group vertices. 0x406 has two edge bits and one
    // vertex bit set, which leaves one edge and two corners on the border.
    EXPECT_EQ(ramp.tris[0].fileFlags, 0x406u);
    EXPECT_EQ(ramp.tris[1].fileFlags, 0x203u);
    // With two triangles to a cell, index 34 opens cell 17. In a 16 by 16 grid that is row 1,
    // column 1, the first cell that does not touch the border.
    EXPECT_EQ(ramp.tris[34].fileFlags, 0x707u);
}

TEST(PSCollisionMap, CRCLookup) {
    for (uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        tools::ColMapData d;
        tools::MakeColMapFixture("flat", d);
        d.materials.clear();
        // CRCs are written in descending order, for n = 3 as 300, 200, 100. The lookup must
        // therefore return the material's own index and not its rank by CRC.
        for (uint32_t i = 0; i < n; ++i) d.materials.push_back(tools::ColMapMaterial{100u * (n - i), 0});
        std::vector<uint8_t> b = Bytes(d);
        PSCollisionMap map(1);
        ASSERT_TRUE(LoadBytes(b, map));
        EXPECT_EQ(map.FindColMatIndexFromCRC(100u * n, false), 0);      // the largest CRC: last entry
        EXPECT_EQ(map.FindColMatIndexFromCRC(100u, false), int32_t(n - 1));  // the smallest: first entry
        // 150 falls between two entries when n is 2 or 3 and above the only one when n is 1; 5
        // lies below them all. The misses thus cover both ends and a gap.
        EXPECT_EQ(map.FindColMatIndexFromCRC(150u, false), -1);
        EXPECT_EQ(map.FindColMatIndexFromCRC(5u, false), -1);
    }
}

TEST(PSCollisionMap, MaterialSetters) {
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    d.materials[0].mask = 0;
    std::vector<uint8_t> b = Bytes(d);
    PSCollisionMap map(1);
    ASSERT_TRUE(LoadBytes(b, map));
    // The rows form a chain on one map: each starts from the mask the row before it left, so they
    // cannot be reordered. The pending mask holds just the added bits, as 0x3 to 0x7 gives 0x4. In
    // these rows 0x8 goes with added bits and 0x4 with removed ones.
    struct Row {
        const char* name;
        uint32_t mask, flags, pending;
    } rows[] = {{"0 -> 0x3", 0x3, 0x18, 0x3}, {"grow 0x3 -> 0x7", 0x7, 0x8, 0x4}, {"shrink 0x7 -> 0x1", 0x1, 0x4, 0},
                {"swap 0x1 -> 0x2", 0x2, 0xC, 0x2}, {"same", 0x2, 0, 0}};
    // Each change reaches the physics manager: its refresh flags and pending collision mask.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new world for each row keeps refresh flags and pending bits from adding up across
        // rows.
        test::PhysicsTestWorld w;
        map.ColMaterialSetCollisionFlags(0, r.mask);
        EXPECT_EQ(w.Mgr().GetFlags() & 0x1Cu, r.flags);
        EXPECT_EQ(w.Mgr().GetPendingCollisionMask(), r.pending);
        EXPECT_EQ(map.GetMaterial(0)->mAttrib.uiCollisionMask, r.mask);
    }
    test::PhysicsTestWorld w;
    // The mask changes above leave marks in the material's flag word; they are cleared so that the
    // whole word can be compared with 0 below.
    map.ClearMaterialChangedBits();
    map.ColMaterialSetFlags(0, 0x1);  // outside the no-collision bit: unchanged
    EXPECT_EQ(map.GetMaterial(0)->mAttrib.uiFlags, 0u);
    EXPECT_EQ(w.Mgr().GetFlags() & 0x1Cu, 0u);
    map.ColMaterialSetFlags(0, 0x10000);
    // The requested bit 0x10000 plus 0x10000000, the mark that the material changed.
    EXPECT_EQ(map.GetMaterial(0)->mAttrib.uiFlags, 0x10010000u);
    EXPECT_EQ(w.Mgr().GetFlags() & 0x1Cu, 0x8u);
    EXPECT_EQ(w.Mgr().GetPendingCollisionMask(), 0x2u) << "the material's mask";
    map.ColMaterialSetFlags(7, 0x10000);  // out of range: nothing
    map.ColMaterialSetFlags(0, 0x0);
    // Same world as the previous change, with no update between, so 0x8 is still set and this
    // change has to contribute only 0x4.
    EXPECT_EQ(w.Mgr().GetFlags() & 0x1Cu, 0xCu) << "collision back on";
}

TEST(PSCollisionMap, DamagedChunksRefused) {
    tools::ColMapData d;
    tools::MakeColMapFixture("v4-shapes", d);
    const std::vector<uint8_t> good = Bytes(d);
    // Every truncation and every single-byte change in the header words fails cleanly or loads.
    for (size_t cut = 12; cut < good.size(); cut += 7) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> b(good.begin(), good.begin() + cut);
        // Rewrites the size in the 12-byte chunk header to match the cut. Otherwise the header
        // would disagree with the data, and the map's own bounds checks might not be reached. The
        // step of 7 makes the cuts land at varying alignments.
        b[8] = uint8_t(cut - 12);
        b[9] = uint8_t((cut - 12) >> 8);
        b[10] = b[11] = 0;
        PSCollisionMap map(1);
        if (!LoadBytes(b, map)) EXPECT_EQ(map.GetOctree(), nullptr);
    }
    for (size_t at = 24; at < 24 + 48; ++at) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> b = good;
        b[at] ^= 0xFF;
        PSCollisionMap map(1);
        // Some flipped bytes still give a loadable map, so only failures are checked. A map that
        // failed to load has no octree and must also refuse to be marked registered.
        if (!LoadBytes(b, map)) {
            EXPECT_EQ(map.GetOctree(), nullptr);
            map.SetRegistered(true);
            EXPECT_FALSE(map.IsRegistered());
        }
    }
}

}  // namespace
