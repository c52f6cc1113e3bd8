// Chunk 3003 writer and the courtyard octree.
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

// Serialises an octree description into its environment chunk and builds the courtyard sample that
// the other fixtures fall back to. The description holds the newest layout in word arrays, and
// WriteOctree converts prims and meshes when an older version is asked for. Many links between
// blocks are byte offsets, so the builder and the writer must agree on record sizes. Light grids
// follow the same split: one function generates the data, another writes it, and
// WriteCourtyardEnvironment combines both samples into one environment.
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32_t MeshCount(const PakOctreeObj& o) {
    uint32_t n = 0;
    for (const PakOctreeObj::LOD& l : o.lods) n += uint32_t(l.meshes.size());
    return n;
}

// Negative means "use the real count", so a declared 0 is written as 0.
uint32_t Declared(int64_t declared, size_t actual) { return declared < 0 ? uint32_t(actual) : uint32_t(declared); }

void Words(PakWriter& w, const uint32_t* words, size_t n) {
    for (size_t i = 0; i < n; ++i) w.U32(words[i]);
}

// A material chunk: an empty animation table, then the 408-byte record.
void WriteOctreeMaterial(PakWriter& w, const PakOctreeMaterial& m, const std::vector<const PakOctreeMatAnim*>& anims) {
    w.Begin(801, 1);
    w.Begin(830, 1);
    const uint32_t animations = uint32_t(anims.size());
    w.U32(animations);
    std::vector<std::pair<uint32_t, uint32_t>> table;
    for (uint32_t i = 0; i < animations; ++i) table.push_back({anims[i]->crc, i});
    // The table is sorted by CRC while each entry keeps the animation's position in the order the
    // chunks are written below. CRCs 9 and 4 give the entries (4, 1) and (9, 0).
    std::sort(table.begin(), table.end());
    for (const auto& e : table) {
        w.U32(e.first);
        w.U32(e.second);
    }
    w.End();
    w.Begin(831, 3);
    w.Zeros(0x20);
    w.U32(m.flags);
    const bool textured = m.textureCRC != kNone;
    // Exactly one of these two loops runs, and each writes three contexts of 112 bytes. With the
    // 36 bytes before them the next field lands at 0x174; a changed field size must be made up in
    // the padding.
    for (int c = 0; c < 3 && textured; ++c) {
        // Texture 0, one stage: the texture times the lit colour (source 1); alpha from the
        // primary colour.
        w.U8(1);
        w.Zeros(3);
        w.U8(0);
        w.U8(1);
        w.Zeros(2);
        w.U32(0);
        w.U32(0xFFFFFFFFu);
        w.U16(0x013);
        w.U16(0x000);
        w.U32(0);
        w.U8(0x01);
        w.Zeros(3);
        w.Zeros(5 * 16 + 4);
    }
    for (int c = 0; c < 3 && !textured; ++c) {
        // No texture, one stage: colour and alpha from the primary colour (source 0), replace.
        w.U8(0);
        w.Zeros(3);
        w.U8(0);
        w.U8(1);
        w.Zeros(2);
        w.U32(0);
        w.Zeros(6 * 16);
        w.Zeros(4);
    }
    w.U8(0);     // alpha reference
    w.U8(0xFF);  // no normal map
    w.U8(m.blend);
    w.U8(textured ? 0 : 0xFF);  // texture 0 reads UV set 0
    w.U8(0xFF);
    w.U8(0xFF);
    w.Zeros(3 + 2);  // repeated
    w.U8(0);     // flat colour stage
    w.U32(m.textureCRC);
    for (int i = 0; i < 2; ++i) w.U32(kNone);
    // 0x174 bytes precede the alpha reference and 0x18 follow up to here, leaving 12 bytes of
    // padding to reach 408.
    w.Zeros(408 - 0x174 - 0x18);
    w.End();
    // Copied as raw bytes with no Begin, so each animation must already be a complete chunk.
    for (const PakOctreeMatAnim* a : anims) w.Bytes(a->chunk.data(), a->chunk.size());
    w.End();
}

void Buffers(PakWriter& w, uint32_t type, const std::vector<std::vector<uint8_t>>& buffers) {
    w.Begin(type, 1);
    w.Begin(1, 1);
    w.U32(uint32_t(buffers.size()));
    w.End();
    for (const std::vector<uint8_t>& b : buffers) {
        w.Begin(2, 1);
        w.Bytes(b.data(), b.size());
        w.End();
    }
    w.End();
}

// The layout depends on type and version: the flags word exists only above version 2, and the
// texture CRC only in type 101. Every field after them shifts accordingly.
void Info(PakWriter& w, const PakOctree& o) {
    w.Begin(o.infoType, o.infoVersion);
    if (o.infoVersion > 2) w.U32(o.flags);
    w.U32(0);
    w.U32(Declared(o.declaredPrims, o.prims.size()));
    if (o.infoType == 101) w.U32(o.infoTextureCRC);
    w.U16(o.materialCount);
    w.U16(0);
    // Object and instance counts are 16-bit here, so a declared 65536 is written as 0.
    w.U16(uint16_t(Declared(o.declaredObjs, o.objs.size())));
    w.U16(uint16_t(Declared(o.declaredInstances, o.instances.size())));
    const float box[6] = {0, 0, 0, 1, 1, 1};
    for (float f : box) w.F32(f);
    w.U32(0);
    w.End();
}

}  // namespace

// Byte offset of an object within sub-chunk 206, found by adding up the sizes of those before it:
// 20 bytes for the distances and LOD count, 16 per LOD, and 40 or 44 per mesh. The courtyard's
// pillar, with 2 LODs and 3 meshes, takes 20 + 32 + 132 = 184 bytes, so the post starts at 184, or
// at 172 in version 11. An index past the end gives the block's full size. It must change together
// with the object loop in WriteOctree.
uint32_t PakOctreeObjOffset(const PakOctree& o, uint32_t index) {
    const uint32_t meshSize = o.objVersion == 11 ? 40 : 44;
    uint32_t at = 0;
    for (uint32_t i = 0; i < index && i < o.objs.size(); ++i) {
        at += 20 + 16 * uint32_t(o.objs[i].lods.size()) + meshSize * MeshCount(o.objs[i]);
    }
    return at;
}

void WriteOctree(PakWriter& w, const PakOctree& o) {
    w.Begin(kChunk_EnvOctree, 1);
    // Up to version 4 the info block lies directly in the octree chunk. Later versions wrap it in
    // a sub-chunk that also carries the texture list.
    if (o.outerVersion <= 4) {
        Info(w, o);
    } else {
        w.Begin(1, o.outerVersion);
        Info(w, o);
        w.Begin(2, 1);
        // With no textures and no declared count the sub-chunk stays empty, while a declared 0
        // writes a count word of 0.
        if (!o.textureCRCs.empty() || o.declaredTextures >= 0) {
            w.U32(Declared(o.declaredTextures, o.textureCRCs.size()));
            for (uint32_t crc : o.textureCRCs) {
                w.U32(0);
                w.U32(crc);
            }
        }
        w.End();
        w.End();
    }
    w.Begin(202, o.materialVersion);
    w.Begin(1, 1);
    w.U32(uint32_t(o.materialCRCs.size()));
    for (const auto& e : o.materialCRCs) Words(w, e.data(), 2);
    w.End();
    // Records may outnumber the materials supplied, and the surplus ones get a default material.
    // An animation whose material index is not below this count is not written.
    const uint32_t records = Declared(o.materialRecords, o.materialCount);
    for (uint32_t i = 0; i < records; ++i) {
        std::vector<const PakOctreeMatAnim*> anims;
        for (const PakOctreeMatAnim& a : o.materialAnimations) {
            if (a.material == i) anims.push_back(&a);
        }
        WriteOctreeMaterial(w, i < o.materials.size() ? o.materials[i] : PakOctreeMaterial(), anims);
    }
    w.End();
    w.Begin(100, 1);
    for (const PakOctreeNode& n : o.nodes) {
        for (float f : n.centre) w.F32(f);
        for (float f : n.half) w.F32(f);
        w.U32(n.flags);
        Words(w, n.child.data(), 8);
        w.U32(n.primOffset);
        w.U32(n.primCount);
        w.U32(n.instOffset);
        w.U32(n.instCount);
    }
    w.End();
    w.Begin(203, 1);
    Words(w, o.primTable.data(), o.primTable.size());
    w.Zeros(o.extraBytes203);
    w.End();
    w.Begin(204, o.primVersion);
    for (const PakOctreePrim& p : o.prims) {
        if (o.primVersion != 12) {
            Words(w, p.w.data(), 19);
            continue;
        }
        // Older layout: data sizes in bytes, four trailing words.
        uint32_t s[21] = {};
        for (uint32_t k = 0; k < 19; ++k) s[k] = p.w[k];
        // The older layout wants byte sizes: stride 12 times 4 vertices gives 48. Flag 0x10 marks
        // two-byte indices, so 4 of them give 8.
        s[8] = p.w[8] * p.w[11];
        s[13] = (p.w[9] & 0x10) ? p.w[13] * 2 : p.w[13];
        s[17] = s[18] = 0;
        Words(w, s, 21);
    }
    w.End();
    w.Begin(206, o.objVersion);
    for (const PakOctreeObj& obj : o.objs) {
        for (float f : obj.distances) w.F32(f);
        w.U32(Declared(obj.declaredLODs, obj.lods.size()));
        for (const PakOctreeObj::LOD& l : obj.lods) {
            w.F32(l.maxDist2);
            w.U32(l.flags);
            w.U32(uint32_t(l.meshes.size()));
            w.U32(0);
        }
        // All LOD records of an object come before its first mesh, so the meshes need a second
        // pass in the same LOD order.
        for (const PakOctreeObj::LOD& l : obj.lods) {
            for (const PakOctreeMesh& m : l.meshes) {
                if (o.objVersion != 11) {
                    Words(w, m.w.data(), 11);
                    continue;
                }
                // Older layout: no stride word, the index data size in bytes, two extra words.
                const uint32_t f = m.w[2];
                // Leaving out word 3 and ending with two zeros gives ten words, the 40 bytes
                // PakOctreeObjOffset counts for version 11.
                const uint32_t s[10] = {m.w[0], m.w[1], f, m.w[4], m.w[5], m.w[6],
                                        (f & 0x10) ? m.w[7] * 2 : m.w[7], m.w[8], 0, 0};
                Words(w, s, 10);
            }
        }
    }
    w.End();
    w.Begin(207, 1);
    Words(w, o.instTable.data(), o.instTable.size());
    w.End();
    w.Begin(208, 1);
    for (const PakOctreeInstance& in : o.instances) {
        for (float f : in.matrix) w.F32(f);
        for (float f : in.box) w.F32(f);
        w.F32(1.0f);
        // A negative object index writes the raw offset instead, which need not match the start of
        // an object.
        w.U32(in.object >= 0 ? PakOctreeObjOffset(o, uint32_t(in.object)) : in.rawObjectOffset);
        w.U32(0);
        w.U32(0);
        w.U32(in.lightMask);
        w.U32(in.lodTextureOffset);
        w.U32(0);
        w.Zeros(12);
    }
    w.End();
    w.Begin(210, 1);
    Words(w, o.lodTextureBlock.data(), o.lodTextureBlock.size());
    w.End();
    Buffers(w, kSubChunk_VertexBuffers, o.vertexBuffers);
    Buffers(w, kSubChunk_IndexBuffers, o.indexBuffers);
    w.Begin(215, 1);
    Words(w, o.primBinding.data(), o.primBinding.size());
    w.End();
    w.Begin(216, 1);
    Words(w, o.meshBinding.data(), o.meshBinding.size());
    w.End();
    w.End();
}

namespace {

struct Quad {
    std::array<float, 3> centre, half;
};

void PutF(std::vector<uint8_t>& b, float f) {
    const uint32_t u = Bits(f);
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(u >> (8 * k)));
}

// Four strip vertices spanning the box's two non-flat axes, relative to its centre.
void QuadVertices(std::vector<uint8_t>& b, const std::array<float, 3>& half) {
    // Picks the axis with the smallest half size, and the lower axis on a tie. A half of (5, 0, 5)
    // is flat in y and spans x and z.
    int flat = 0;
    for (int k = 1; k < 3; ++k) if (half[k] < half[flat]) flat = k;
    const int u = flat == 0 ? 1 : 0, v = flat == 2 ? 1 : 2;
    // Floors face up: seen from above, both strip triangles wind the same way.
    const float su[4] = {-1, 1, -1, 1};
    // Only the y-flat case reverses the second axis. The floor's strip then starts (-5, 0, 5), (5,
    // 0, 5), (-5, 0, -5), and its first triangle has its normal along +y.
    const float sv[4] = {flat == 1 ? 1.f : -1.f, flat == 1 ? 1.f : -1.f, flat == 1 ? -1.f : 1.f, flat == 1 ? -1.f : 1.f};
    for (int i = 0; i < 4; ++i) {
        float p[3] = {0, 0, 0};
        p[u] = su[i] * half[u];
        p[v] = sv[i] * half[v];
        for (float f : p) PutF(b, f);
    }
}

// A mesh of one quad: stride 12 in word 3 and 4 two-byte indices in word 7. Callers change the
// words that differ.
PakOctreeMesh Mesh(uint32_t vtxOffset, uint32_t flags) {
    PakOctreeMesh m;
    m.w = {0, vtxOffset, 0x10, 12, 0xFFFFFFFFu, 4, 0, 4, flags, 0, 0};
    return m;
}

}  // namespace

// Builds the sample by hand: the offsets, table slices and binding pairs below are literals that
// depend on the order in which the items are added, so inserting a prim, object or node means
// recomputing them.
PakOctree MakeCourtyardOctree() {
    PakOctree o;
    o.flags = 1;
    // Stone (opaque, writing depth) and glass (alpha blended) for the pane and the post.
    o.materialCount = 2;
    o.materials = {PakOctreeMaterial{0x3000800, 0}, PakOctreeMaterial{0x3000000, 3}};
    o.materialCRCs = {{0x7C0A11E5u, 0}, {0x7C0A11E6u, 1}};
    o.textureCRCs = {0x7E570001u};
    // Floor, north, south, east and west walls, and a transparent pane in the middle.
    const Quad quads[6] = {{{0, 0, 0}, {5, 0, 5}},  {{0, 1, -5}, {5, 1, 0}}, {{0, 1, 5}, {5, 1, 0}},
                           {{5, 1, 0}, {0, 1, 5}},  {{-5, 1, 0}, {0, 1, 5}}, {{0, 1, 0}, {1, 1, 0}}};
    std::vector<uint8_t> vb, ib, vb1;
    for (uint32_t i = 0; i < 6; ++i) {
        PakOctreePrim p;
        for (int k = 0; k < 3; ++k) {
            p.w[k] = Bits(quads[i].centre[k]);
            p.w[3 + k] = Bits(quads[i].half[k]);
        }
        p.w[6] = i == 5 ? 1 : 0;
        // Taken before QuadVertices appends this quad's 48 bytes, so the prims start at 0, 48, 96
        // and so on up to 240.
        p.w[7] = uint32_t(vb.size());
        p.w[8] = 12;
        p.w[9] = 0x14;
        // Prim colours are stored at half intensity (the prim shader doubles them).
        p.w[10] = i == 5 ? 0x40608040u : 0x605850FFu;
        p.w[11] = 4;
        p.w[12] = 0;
        p.w[13] = 4;
        p.w[14] = i == 5 ? 1 : 0;
        p.w[16] = 1;
        o.prims.push_back(p);
        QuadVertices(vb, quads[i].half);
        o.primBinding.insert(o.primBinding.end(), {0, 0});
    }
    for (uint16_t k = 0; k < 4; ++k) {
        ib.push_back(uint8_t(k));
        ib.push_back(0);
    }
    // Pillar object: two crossed quads, then one quad further away; a post: one transparent quad.
    // The pillar's quads are seen from every side: their strip runs over the quad once in each
    // winding (0, 1, 2, 3, joined by 3, 1 to 1, 0, 3, 2); the post's uses the first four.
    QuadVertices(vb1, {0.5f, 1, 0});
    // This second quad starts at byte 48, the offset the meshes below pass to Mesh.
    QuadVertices(vb1, {0, 1, 0.5f});
    std::vector<uint8_t> ib1;
    for (uint16_t k : {0, 1, 2, 3, 3, 1, 1, 0, 3, 2}) {
        ib1.push_back(uint8_t(k));
        ib1.push_back(0);
    }
    PakOctreeObj pillar;
    pillar.distances = {0, 0, 2500, 2000};
    pillar.lods = {{100, 1, {Mesh(0, 0), Mesh(48, 4)}}, {2500, 0, {Mesh(0, 0)}}};
    // Raises the index count from 4 to 10 so that the pillar draws both windings; the post keeps 4
    // and draws one.
    for (PakOctreeObj::LOD& l : pillar.lods)
        for (PakOctreeMesh& m : l.meshes) m.w[7] = 10;
    PakOctreeObj post;
    post.distances = {0, 0, 400, 300};
    post.lods = {{400, 0, {Mesh(48, 1)}}};
    // Selects the second material, the glass one.
    post.lods[0].meshes[0].w[0] = 1;
    o.objs = {pillar, post};
    // One pair per mesh in writing order, three for the pillar and one for the post. Both values
    // are 1 because object data sits in the second vertex and index buffers, while the prims use
    // the first.
    o.meshBinding = {1, 1, 1, 1, 1, 1, 1, 1};
    o.vertexBuffers = {vb, vb1};
    o.indexBuffers = {ib, ib1};
    const float corners[4][2] = {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}};
    for (uint32_t i = 0; i < 4; ++i) {
        PakOctreeInstance in;
        in.matrix[12] = corners[i][0];
        in.matrix[13] = 1;
        in.matrix[14] = corners[i][1];
        // The box is a centre and half sizes; the centre repeats the translation, so the two must
        // move together.
        in.box = {corners[i][0], 1, corners[i][1], 0.5f, 1, 0.5f};
        in.object = i == 1 ? 1 : 0;
        in.lightMask = 1;
        o.instances.push_back(in);
    }
    // Instance 0's LOD 0 meshes take a texture of their own.
    o.instances[0].lodTextureOffset = 0;
    o.lodTextureBlock = {8, kNone, 0x7E570002u, 1, 0};
    // Every node lists all the items below it; the root is split along x into two halves.
    o.primTable = {0, 1, 2, 3, 4, 5, 0, 1, 2, 5, 4, 0, 1, 2, 5, 3};
    // Instances 0 and 1 stand at x = -4 and 2 and 3 at x = 4, so each half lists two after the
    // root's four.
    o.instTable = {0, 1, 2, 3, 0, 1, 2, 3};
    PakOctreeNode root;
    root.centre = {0, 1, 0};
    root.half = {5, 1, 5};
    root.flags = 1 | 2;
    // Child links are byte offsets: at 76 bytes a node, west starts at 76 and east at 152, which
    // fixes the order of o.nodes below.
    root.child[0] = 76;
    root.child[1] = 152;
    root.primCount = 6;
    root.instCount = 4;
    PakOctreeNode west, east;
    west.centre = {-2.5f, 1, 0};
    east.centre = {2.5f, 1, 0};
    west.half = east.half = {2.5f, 1, 5};
    // Slice starts are bytes too: the root's 6 prims take 24 bytes and west's 5 take 20 more, so
    // east starts at 44. The instance slices start at 16 and 24 in the same way.
    west.primOffset = 24;
    west.primCount = 5;
    west.instOffset = 16;
    west.instCount = 2;
    east.primOffset = 44;
    east.primCount = 5;
    east.instOffset = 24;
    east.instCount = 2;
    o.nodes = {root, west, east};
    return o;
}

// A repeatable scrambled value for one cell face, so a reader's result can be checked by computing
// it again. The product wraps at 32 bits and the shift leaves 24, enough for three bytes: all zero
// arguments give 0x171560.
uint32_t PakLightGridFaceValue(uint32_t x, uint32_t y, uint32_t z, uint32_t face) {
    return (x * 7 + y * 13 + z * 3 + face * 29 + 5) * 2654435761u >> 8;
}

PakLightGrid MakeLightGrid(uint32_t format, std::array<uint32_t, 3> counts, std::array<float, 3> extent) {
    PakLightGrid g;
    g.format = format;
    g.extent = extent;
    for (int k = 0; k < 3; ++k) g.count[k] = float(counts[k]);
    const uint32_t sizes[4] = {12, 3, 2, 1};
    // Cells run with x fastest, then z, then y, and the six faces of a cell lie together. A reader
    // must index them in that order.
    for (uint32_t y = 0; y < counts[1]; ++y) {
        for (uint32_t z = 0; z < counts[2]; ++z) {
            for (uint32_t x = 0; x < counts[0]; ++x) {
                for (uint32_t f = 0; f < 6; ++f) {
                    const uint32_t v = PakLightGridFaceValue(x, y, z, f);
                    if (format == 0) {
                        for (int c = 0; c < 3; ++c) {
                            // Format 0 stores three floats from 0 to 1 per face, 12 bytes; formats
                            // 1 to 3 keep the low 3, 2 or 1 bytes of the value.
                            const uint32_t b = Bits(float((v >> (8 * c)) & 255) / 255.0f);
                            for (int k = 0; k < 4; ++k) g.faces.push_back(uint8_t(b >> (8 * k)));
                        }
                        continue;
                    }
                    for (uint32_t k = 0; k < sizes[format & 3]; ++k) g.faces.push_back(uint8_t(v >> (8 * k)));
                }
            }
        }
    }
    return g;
}

void WriteLightGrid(PakWriter& w, uint32_t type, const PakLightGrid& g) {
    w.Begin(type, g.version);
    w.U32(g.format);
    w.U32(g.flags);
    for (float f : g.baseColour) w.F32(f);
    for (float f : g.worldToGrid) w.F32(f);
    for (float f : g.extent) w.F32(f);
    for (float f : g.count) w.F32(f);
    w.F32(g.intensity);
    // A declared size replaces only this word; the face bytes that follow are written in full.
    w.U32(Declared(g.declaredDataSize, g.faces.size()));
    w.Bytes(g.faces.data(), g.faces.size());
    w.End();
}

PakLightGrid MakeCourtyardLightGrid() {
    PakLightGrid g = MakeLightGrid(2, {5, 2, 5}, {10, 2, 10});
    // Shifts x and z by 5, so the floor's range of -5 to 5 becomes 0 to 10, matching the extent.
    g.worldToGrid[12] = 5;
    g.worldToGrid[14] = 5;
    return g;
}

// A null octree selects the courtyard one. Sound occlusion and the navigation mesh are on by
// default, so they are switched off here to keep the environment to its octree, collision map and
// one light grid.
void WriteCourtyardEnvironment(PakWriter& w, const PakOctree* octree) {
    PakEnvironment e;
    e.octreeData = octree;
    e.name = "Courtyard";
    e.soundOcclusion = e.navMesh = false;
    e.collisionFixture = "courtyard";
    e.lightGridCRCs = {PakCrc("CourtyardGrid")};
    WriteEnvironments(w, {e});
}

}  // namespace tools
