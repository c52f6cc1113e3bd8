// Environment octree reading: the courtyard read whole, the older prim and object layouts, the
// info chunk variants, the material CRC search, and damaged chunks refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Graphics/GROctree.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

using tools::PakOctree;

// The payload of chunk 3003 as written.
std::vector<uint8_t> Payload(const PakOctree& o) {
    // WriteOctree puts out the whole chunk, header included. Parse takes the payload alone, so the
    // 12 header bytes in front are dropped.
    tools::PakWriter w;
    tools::WriteOctree(w, o);
    const std::vector<uint8_t>& d = w.Data();
    return std::vector<uint8_t>(d.begin() + 12, d.end());
}

// The payload vector dies when this returns, while the tests go on reading t. They rely on the
// octree keeping nothing that points into the bytes it was given.
bool Parse(GROctree& t, const PakOctree& o) {
    const std::vector<uint8_t> p = Payload(o);
    return t.Parse(p.data(), uint32_t(p.size()));
}

TEST(GROctree, CourtyardReadWhole) {
    GROctree t(3);
    ASSERT_TRUE(Parse(t, tools::MakeCourtyardOctree()));
    EXPECT_EQ(t.GetFlags(), 1u);
    EXPECT_EQ(t.GetNodeCount(), 3u);
    EXPECT_EQ(t.GetPrims().size(), 6u);
    EXPECT_EQ(t.GetObjs().size(), 2u);
    EXPECT_EQ(t.GetMeshes().size(), 4u);
    ASSERT_EQ(t.GetTextureCount(), 1u);
    EXPECT_EQ(t.GetTextureCRCs()[0], 0x7E570001u);
    const std::vector<GROctreeNode>& n = t.GetNodes();
    // On disk a child is a byte offset into the node block, 76 bytes a node; once read it is a
    // node index, with -1 for an empty slot. Offsets 76 and 152 become 1 and 2.
    EXPECT_EQ(n[0].aiChild[0], 1);
    EXPECT_EQ(n[0].aiChild[1], 2);
    EXPECT_EQ(n[0].aiChild[2], -1);
    // A node's list start is an entry number in the shared prim table, not a byte offset. The list
    // of node 1 starts at entry 6, so its fifth prim is read from entry 10.
    EXPECT_EQ(n[1].uiPrimList, 6u);
    EXPECT_EQ(t.GetPrimTable()[n[1].uiPrimList + 4], 4u);
    EXPECT_EQ(t.GetPrims()[5].uiFlags & 1, 1u);
    EXPECT_EQ(t.GetPrims()[5].uiIdxCount, 4u);
    // Instances sorted by object: the post (instance 1) moves last; the table follows it.
    const std::vector<GROctreeObjInstance>& in = t.GetInstances();
    // The size must be asserted before the loop, which indexes four instances without further
    // checks. Elements 12 and 14 of the matrix are the x and z of the translation.
    ASSERT_EQ(in.size(), 4u);
    const uint32_t objects[4] = {0, 0, 0, 1};
    const float x[4] = {-4, 4, 4, -4}, z[4] = {-4, -4, 4, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in[i].uiObject, objects[i]);
        EXPECT_EQ(in[i].afMatrix[12], x[i]);
        EXPECT_EQ(in[i].afMatrix[14], z[i]);
    }
    // The sort moves instance 1 to place 3 and shifts 2 and 3 down to 1 and 2. A list written as 0
    // 1 2 3 therefore has to read 0 3 1 2, or the nodes would show the wrong objects.
    EXPECT_EQ(t.GetInstTable(), (std::vector<uint32_t>{0, 3, 1, 2, 0, 3, 1, 2}));
    // The LOD texture of the first instance: LOD 0 has one, LOD 1 none.
    ASSERT_EQ(t.GetLODTextures().size(), 1u);
    // The value is an index into GetLODTextures, so 0 is a real texture and only a negative value
    // means none.
    EXPECT_EQ(in[0].aiLODTexture[0], 0);
    EXPECT_EQ(in[0].aiLODTexture[1], -1);
    EXPECT_EQ(t.GetLODTextures()[0].uiTextureCRC, 0x7E570002u);
    EXPECT_EQ(t.GetLODTextures()[0].mMeshWords, (std::vector<uint32_t>{1, 0}));
    const GROctreeObj& pillar = t.GetObjs()[0];
    EXPECT_EQ(pillar.uiLODCount, 2u);
    // The meshes of an object lie one LOD after another in the shared mesh array. LOD 0 of the
    // pillar takes meshes 0 and 1, so LOD 1 starts at 2.
    EXPECT_EQ(pillar.aLODs[1].uiFirstMesh, 2u);
    EXPECT_EQ(t.GetMeshes()[1].uiVtxOffset, 48u);
    EXPECT_EQ(t.GetMeshes()[1].uiVtxBuffer, 1u);
    EXPECT_EQ(t.FindMaterialIndexFromCRC(0x7C0A11E5u), 0);
}

// The same courtyard is written twice, once with the default versions and once with the older
// ones. Both reads must end in equal records, so that code using the octree need not know which
// layout the data came in.
TEST(GROctree, OlderLayoutsConvertToTheSameRecords) {
    GROctree current(0), older(0);
    PakOctree o = tools::MakeCourtyardOctree();
    ASSERT_TRUE(Parse(current, o));
    o.primVersion = 12;
    o.objVersion = 11;
    ASSERT_TRUE(Parse(older, o));
    for (size_t i = 0; i < current.GetPrims().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(older.GetPrims()[i].uiVtxStride, current.GetPrims()[i].uiVtxStride);
        EXPECT_EQ(older.GetPrims()[i].uiIdxCount, current.GetPrims()[i].uiIdxCount);
    }
    for (size_t i = 0; i < current.GetMeshes().size(); ++i) {
        SCOPED_TRACE(i);
        // Compared with a literal and not with the other octree: 12 bytes are the three floats of
        // a position, the least a mesh vertex may hold.
        EXPECT_EQ(older.GetMeshes()[i].uiVtxStride, 12u);
        EXPECT_EQ(older.GetMeshes()[i].uiIdxCount, current.GetMeshes()[i].uiIdxCount);
        EXPECT_EQ(older.GetMeshes()[i].uiFlags, current.GetMeshes()[i].uiFlags);
    }
    // The instance naming the second object in the older layout finds the same object.
    for (size_t i = 0; i < current.GetInstances().size(); ++i) {
        // In the data an instance points at its object by byte offset. The reader has to turn that
        // into an index with the record layout of the version at hand, so the second object is the
        // one that shows a wrong size.
        EXPECT_EQ(older.GetInstances()[i].uiObject, current.GetInstances()[i].uiObject);
    }
}

TEST(GROctree, InfoChunkVariants) {
    struct Case {
        const char* name;
        // Version 4 has the info first and brings no texture list, version 5 has the info inside
        // and brings the list. The same courtyard thus counts 0 textures under 4 and 1 under 5.
        uint16_t outer;
        uint32_t type;
        uint16_t version;
        // Matters in the type 101 rows: a CRC of 0 means no texture, any other value counts as one
        // even though outer version 4 has no list.
        uint32_t infoCRC;
        uint32_t flags;
        uint32_t textures;
    };
    const Case cases[] = {
        {"info first, no texture list", 4, 100, 3, 0, 1, 0},
        {"info inside, texture list", 5, 100, 3, 0, 1, 1},
        {"version 2: no flags", 4, 100, 2, 0, 0, 0},
        {"type 101 with CRC 0", 4, 101, 3, 0, 1, 0},
        {"type 101 with a CRC", 4, 101, 3, 0xABCu, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that the settings of one row cannot leak into the next.
        PakOctree o = tools::MakeCourtyardOctree();
        o.outerVersion = c.outer;
        o.infoType = c.type;
        o.infoVersion = c.version;
        o.infoTextureCRC = c.infoCRC;
        GROctree t(0);
        ASSERT_TRUE(Parse(t, o));
        EXPECT_EQ(t.GetFlags(), c.flags);
        EXPECT_EQ(t.GetTextureCount(), c.textures);
    }
}

// Each table entry pairs a CRC with a material index, and the search gives back the index stored
// there, not the entry's place: in {9, 1}, {5, 0} the CRC 5 is the second entry but yields 0. An
// unknown CRC and an empty table both yield -1.
TEST(GROctree, MaterialCRCSearch) {
    struct Case {
        std::vector<std::array<uint32_t, 2>> table;
        uint32_t crc;
        int32_t index;
    };
    // The longer tables run downwards when the CRCs are read as signed numbers: 9, 5, -1. Read as
    // unsigned, 0xFFFFFFFF would be the largest and stand at the wrong end, so a sorted search
    // comparing unsigned values could miss it.
    const Case cases[] = {
        {{}, 5, -1},
        {{{5, 0}}, 5, 0},
        {{{5, 0}}, 6, -1},
        {{{9, 1}, {5, 0}}, 5, 0},
        {{{9, 1}, {5, 0}}, 9, 1},
        {{{9, 1}, {5, 0}, {0xFFFFFFFFu, 2}}, 0xFFFFFFFFu, 2},
        {{{9, 1}, {5, 0}, {0xFFFFFFFFu, 2}}, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crc);
        PakOctree o = tools::MakeCourtyardOctree();
        // The last tables use material index 2, which needs a third material. With the courtyard's
        // own count an entry naming material 2 is refused, as a row of DamagedDataRefused shows.
        o.materialCount = 3;
        o.materialCRCs = c.table;
        GROctree t(0);
        ASSERT_TRUE(Parse(t, o));
        EXPECT_EQ(t.FindMaterialIndexFromCRC(c.crc), c.index);
    }
}

// Each row spoils one thing in a courtyard that is otherwise good. The damage is done to the
// description before it is written, not to the finished bytes, so a row aims at one rule of the
// reader. A new check in Parse deserves a row here.
TEST(GROctree, DamagedDataRefused) {
    struct Case {
        const char* name;
        std::function<void(PakOctree&)> damage;
    };
    // The child offsets follow from three nodes of 76 bytes. 228 is the first offset past the
    // block, 80 falls inside node 1, and 76 is node 1 itself, which the root already has as its
    // first child.
    const Case cases[] = {
        {"17 textures listed", [](PakOctree& o) { o.textureCRCs.assign(17, 1); }},
        {"texture count beyond the list", [](PakOctree& o) { o.declaredTextures = 3; }},
        {"more prims declared than written", [](PakOctree& o) { o.declaredPrims = 7; }},
        {"more instances declared than written", [](PakOctree& o) { o.declaredInstances = 5; }},
        {"more objects declared than written", [](PakOctree& o) { o.declaredObjs = 3; }},
        {"five LODs", [](PakOctree& o) { o.objs[1].declaredLODs = 5; }},
        {"LOD count past the block", [](PakOctree& o) { o.objs[1].declaredLODs = 3; }},
        {"child offset past the node block", [](PakOctree& o) { o.nodes[0].child[1] = 228; }},
        {"child offset inside a node", [](PakOctree& o) { o.nodes[0].child[1] = 80; }},
        {"node reached twice", [](PakOctree& o) { o.nodes[0].child[1] = 76; }},
        {"node cycle", [](PakOctree& o) {
             // Node 1 is a leaf in the courtyard. Bit 0 makes it interior, and child offset 0 is
             // the root, not an empty slot, so following the children would never end.
             o.nodes[1].flags = 1;
             o.nodes[1].child[3] = 0;
         }},
        {"prim list past the table", [](PakOctree& o) { o.nodes[2].primCount = 6; }},
        {"prim list offset not a word", [](PakOctree& o) { o.nodes[2].primOffset = 18; }},
        {"instance list past the table", [](PakOctree& o) { o.nodes[2].instOffset = 28; }},
        {"prim table names no prim", [](PakOctree& o) { o.primTable[2] = 6; }},
        {"prim table not whole words", [](PakOctree& o) { o.extraBytes203 = 2; }},
        {"instance table names no instance", [](PakOctree& o) { o.instTable[0] = 4; }},
        {"instance names no object", [](PakOctree& o) {
             // Object -1 goes with a raw byte offset in place of an object number. Offset 4 lies
             // within the block but on no record's start, while the next row's 0x10000 lies far
             // past it.
             o.instances[2].object = -1;
             o.instances[2].rawObjectOffset = 4;
         }},
        {"instance object past the block", [](PakOctree& o) {
             o.instances[2].object = -1;
             o.instances[2].rawObjectOffset = 0x10000;
         }},
        {"LOD texture table past the block", [](PakOctree& o) { o.instances[0].lodTextureOffset = 16; }},
        {"LOD texture record past the block", [](PakOctree& o) { o.lodTextureBlock[0] = 12; }},
        {"prim vertices past the buffer", [](PakOctree& o) { o.prims[5].w[11] = 5; }},
        {"prim indices past the buffer", [](PakOctree& o) { o.prims[0].w[12] = 2; }},
        {"prim names no vertex buffer", [](PakOctree& o) { o.primBinding[0] = 2; }},
        {"prim binding short", [](PakOctree& o) { o.primBinding.pop_back(); }},
        {"prim material out of range", [](PakOctree& o) { o.prims[0].w[6] = 2; }},
        {"mesh vertices past the buffer", [](PakOctree& o) { o.objs[0].lods[0].meshes[1].w[1] = 52; }},
        {"mesh binding short", [](PakOctree& o) { o.meshBinding.resize(6); }},
        {"mesh stride below a position", [](PakOctree& o) { o.objs[0].lods[0].meshes[0].w[3] = 8; }},
        {"material CRC names no material", [](PakOctree& o) { o.materialCRCs[0][1] = 2; }},
        {"material record missing", [](PakOctree& o) { o.materialRecords = 1; }},
        {"mesh material out of range", [](PakOctree& o) { o.objs[1].lods[0].meshes[0].w[0] = 2; }},
        {"index buffer missing", [](PakOctree& o) { o.indexBuffers.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakOctree o = tools::MakeCourtyardOctree();
        c.damage(o);
        GROctree t(0);
        EXPECT_FALSE(Parse(t, o));
    }
}

// A step of 7 is odd, so the cuts fall on each of the four positions within a word: 0, 7, 14 and
// 21 leave 0, 3, 2 and 1 bytes over.
TEST(GROctree, TruncatedPayloadsRefused) {
    const std::vector<uint8_t> p = Payload(tools::MakeCourtyardOctree());
    // Every cut inside a sub-chunk is refused; none reads past the bytes given.
    for (uint32_t cut = 0; cut < p.size(); cut += 7) {
        SCOPED_TRACE(cut);
        // A copy of exactly the cut length lets a memory checker notice a read past the end, which
        // a pointer into the full payload would hide. Cut 0 gives an empty vector, whose data
        // pointer may be null.
        std::vector<uint8_t> part(p.begin(), p.begin() + cut);
        GROctree t(0);
        EXPECT_FALSE(t.Parse(part.data(), uint32_t(part.size())));
    }
}

TEST(GROctree, EveryByteFlippedIsSafe) {
    const std::vector<uint8_t> p = Payload(tools::MakeCourtyardOctree());
    for (uint32_t i = 0; i < p.size(); ++i) {
        std::vector<uint8_t> d = p;
        // Inverting all eight bits makes small numbers huge: a zero top byte of a count becomes
        // 255. The outcome of Parse is ignored, so this test fails only by a crash or a memory
        // checker's report.
        d[i] ^= 0xFF;
        GROctree t(0);
        t.Parse(d.data(), uint32_t(d.size()));  // accepted or refused, never out of bounds
    }
}

}  // namespace

namespace {

// A regular octree: every interior node split along all three axes into exact halves, some
// child slots left empty; prims are not needed by the node queries.
struct Regular {
    PakOctree o;
    uint32_t seed = 12345;
    uint32_t Next() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so they are dropped. The fixed
        // seed gives the same tree on each run.
        return seed >> 8;
    }
    // Appends the node before its children, so a parent comes ahead of its whole subtree and the
    // root is node 0. The index is kept rather than a reference, because the recursion grows
    // o.nodes and may move the nodes.
    uint32_t Build(std::array<float, 3> c, float h, uint32_t depth) {
        const uint32_t index = uint32_t(o.nodes.size());
        o.nodes.emplace_back();
        o.nodes[index].centre = c;
        o.nodes[index].half = {h, h, h};
        if (depth == 0) return index;
        o.nodes[index].flags = 1 | 2 | 4 | 8;
        for (uint32_t k = 0; k < 8; ++k) {
            // Slots are left empty only from depth 2 down, about one in five. The root and its
            // eight children are always full, which makes at least 1 + 8 + 64 = 73 nodes.
            if (depth < 3 && Next() % 5 == 0) continue;
            // Bits 0, 1 and 2 of k pick the upper half in x, y and z. Under the root, with half
            // size 64, k = 5 gives the centre (32, -32, 32) and the half size 32.
            const std::array<float, 3> cc = {c[0] + ((k & 1) ? h : -h) / 2, c[1] + ((k & 2) ? h : -h) / 2,
                                             c[2] + ((k & 4) ? h : -h) / 2};
            const uint32_t child = Build(cc, h / 2, depth - 1);
            o.nodes[index].child[k] = child * 76;
        }
        return index;
    }
    Regular() {
        o.materialCRCs.clear();
        Build({0, 0, 0}, 64, 4);
    }
};

enum Class { kOut, kIn, kCross };

// Plane normals point outwards, so a positive distance is outside. With d the distance of the
// centre and r the reach of the box along the normal, a box with r = 4 is out at d = 5, crossing
// at d = 4 and in at d = -5. A crossing is only noted, since a later plane may still put the whole
// box outside.
Class Classify(const BUPlane* planes, uint32_t count, const GROctreeNode& n) {
    bool cross = false;
    for (uint32_t i = 0; i < count && i < 6; ++i) {
        const BUPlane& p = planes[i];
        const float d = p.normal.x * n.afCentre[0] + p.normal.y * n.afCentre[1] + p.normal.z * n.afCentre[2] + p.d;
        const float r = std::fabs(p.normal.x * n.afHalf[0]) + std::fabs(p.normal.y * n.afHalf[1]) +
                        std::fabs(p.normal.z * n.afHalf[2]);
        if (d > r) return kOut;
        if (d >= -r) cross = true;
    }
    return cross ? kCross : kIn;
}

// Each node classified by its own box: outside skipped, a crossing or large interior node split.
void BruteForce(const GROctree& t, uint32_t index, const BUPlane* planes, uint32_t count, std::vector<uint32_t>& in,
                std::vector<uint32_t>& cross) {
    const GROctreeNode& n = t.GetNodes()[index];
    const Class c = Classify(planes, count, n);
    if (c == kOut) return;
    const bool interior = n.uiFlags & 1;
    // The limit is on the sum of the three half sizes. In the regular tree an inside node of half
    // size 16 sums to 48 and is split, one of 8 sums to 24 and is reported whole. Crossing
    // interior nodes are split at any size, so the crossing list holds only leaves.
    if (interior && (c == kCross || n.afHalf[0] + n.afHalf[1] + n.afHalf[2] >= 40.0f)) {
        for (int32_t child : n.aiChild) {
            if (child >= 0) BruteForce(t, uint32_t(child), planes, count, in, cross);
        }
        return;
    }
    (c == kIn ? in : cross).push_back(index);
}

TEST(GROctree, VisibleNodesMatchABruteForceBoxTest) {
    Regular r;
    GROctree t(0);
    ASSERT_TRUE(Parse(t, r.o));
    ASSERT_GT(t.GetNodeCount(), 100u);
    // The list carries pointers and counts but is given no capacity. Room for every node is
    // enough, as a node is reported at most once.
    std::vector<uint32_t> in(t.GetNodeCount()), cross(t.GetNodeCount());
    uint32_t seed = 99;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        // 24 bits fit a float exactly, so the result lies in -1 to 1 with 1 itself left out.
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    uint32_t sawInside = 0, sawCrossing = 0;
    for (uint32_t round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const uint32_t count = 1 + round % 8;  // planes past the sixth are not tested
        BUPlane planes[8];
        for (uint32_t i = 0; i < count; ++i) {
            BUVector3 n(rnd(), rnd(), rnd());
            // A vector this short has no dependable direction once divided by its length, so a
            // fixed axis takes its place.
            if (n.Length() < 0.01f) n = BUVector3(1, 0, 0);
            planes[i] = BUPlane(n / n.Length(), rnd() * 70.0f + 0.37f);
        }
        GROctreeVisibleNodeList list;
        list.puiInside = in.data();
        list.puiCrossing = cross.data();
        EXPECT_EQ(t.GetVisibleNodesList(list, planes, count), 0u);
        std::vector<uint32_t> wantIn, wantCross;
        BruteForce(t, 0, planes, count, wantIn, wantCross);
        std::vector<uint32_t> gotIn(in.begin(), in.begin() + list.uiInsideCount);
        std::vector<uint32_t> gotCross(cross.begin(), cross.begin() + list.uiCrossingCount);
        // Compared as lists, so the order counts too: the query must report nodes depth first,
        // children in slot order, as BruteForce does.
        EXPECT_EQ(gotIn, wantIn);
        EXPECT_EQ(gotCross, wantCross);
        sawInside += !wantIn.empty();
        sawCrossing += !wantCross.empty();
    }
    // Without these counts the comparison could pass on empty lists alone.
    EXPECT_GT(sawInside, 20u);
    EXPECT_GT(sawCrossing, 20u);
}

TEST(GROctree, PrimListOncePerQueryAndCapacities) {
    // Floor, north and south walls and the pane are listed by both leaves.
    const PakOctree o = tools::MakeCourtyardOctree();
    GROctree t(0);
    ASSERT_TRUE(Parse(t, o));
    // Planes far away: everything inside.
    BUPlane all[6];
    for (int i = 0; i < 6; ++i) all[i] = BUPlane(BUVector3(i % 3 == 0, i % 3 == 1, i % 3 == 2) * (i < 3 ? 1.f : -1.f), -100);
    struct Case {
        uint32_t maxPrims, maxInstances, prims, instances;
    };
    // A full array ends the query early. With no room for instances only 5 of the 6 prims come,
    // with one prim slot only 2 of the 4 instances, and with no prim slot nothing at all. The
    // first row has room for everything and shows each prim once, although two leaves list some of
    // them.
    const Case cases[] = {{16, 16, 6, 4}, {1, 16, 1, 2}, {16, 3, 6, 3}, {16, 0, 5, 0}, {0, 16, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxPrims << " " << c.maxInstances);
        const GROctreePrim* prims[16];
        const GROctreeObjInstance* inst[16];
        uint32_t n = 99;
        EXPECT_EQ(t.GetPrimList(prims, c.maxPrims, inst, c.maxInstances, all, n, false), c.prims);
        EXPECT_EQ(n, c.instances);
    }
    EXPECT_FALSE(t.IsClippedByPlanes(all));
    BUPlane away[6];
    for (BUPlane& p : away) p = BUPlane(BUVector3(1, 0, 0), -100);
    away[3] = BUPlane(BUVector3(-1, 0, 0), 10);  // inside only for x > 10: beyond the courtyard
    EXPECT_TRUE(t.IsClippedByPlanes(away));
    const GROctreePrim* prims[16];
    const GROctreeObjInstance* inst[16];
    // Starts at a wrong value, so the query has to write the zero itself even when nothing is
    // visible.
    uint32_t n = 9;
    EXPECT_EQ(t.GetPrimList(prims, 16, inst, 16, away, n, false), 0u);
    EXPECT_EQ(n, 0u);
}

TEST(GROctree, TooDeepRefused) {
    PakOctree o;
    o.materialCRCs.clear();
    // A chain in which each node has a single child, so the depth equals the node count. The
    // reader's limit lies somewhere from 60 to 69 levels: 70 are refused and 60 accepted.
    for (uint32_t i = 0; i < 70; ++i) {
        tools::PakOctreeNode n;
        n.half = {1, 1, 1};
        n.flags = i + 1 < 70 ? 1 : 0;
        if (i + 1 < 70) n.child[0] = (i + 1) * 76;
        o.nodes.push_back(n);
    }
    GROctree t(0);
    EXPECT_FALSE(Parse(t, o));
    o.nodes.resize(60);
    // After the cut the last node still claims a child at 60 * 76 = 4560, just past the block. It
    // has to become a leaf, or the octree would be refused for that and not for its depth.
    o.nodes.back().flags = 0;
    o.nodes.back().child[0] = 0xFFFFFFFFu;
    EXPECT_TRUE(Parse(t, o));
    EXPECT_EQ(t.GetNodeCount(), 60u);
}

}  // namespace
