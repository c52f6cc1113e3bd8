/*
 * Turns triangles, materials and a graph of linked points into the little-endian payloads of three
 * sub-chunks. BuildOcclusionParts bounds the triangles, lets Builder write the octree, appends the
 * material and triangle tables to the same bytes and records where they start in the header
 * payload; the graph gets a payload of its own. The octree has to come first in the data, because
 * its child offsets are counted from the start of its own blob and are copied unchanged.
 * OcclusionChunkBody then frames the three payloads, and the demo and random scenes go through the
 * same builder.
 */
#include "Tools/Lib/soundbank/OcclusionWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Loading/CMChunkTypes.h"

namespace soundbank {

namespace {

void OccPut32(std::vector<uint8_t>& v, uint32_t u) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(u >> (8 * i)));
}
void OccPutF(std::vector<uint8_t>& v, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    OccPut32(v, u);
}
void OccPatch32(std::vector<uint8_t>& v, size_t at, uint32_t u) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(u >> (8 * i));
}

using V3 = std::array<float, 3>;
V3 OccSub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 OccCross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float OccDot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero-length vector comes back unchanged, so a degenerate triangle gets a zero normal instead
// of a division by zero.
V3 OccNorm(const V3& a) {
    const float l = std::sqrt(OccDot(a, a));
    return l > 0 ? V3{a[0] / l, a[1] / l, a[2] / l} : a;
}

struct Builder {
    const std::vector<OccTriangle>& tris;
    uint32_t leafSize;
    std::vector<uint8_t> blob;

    // Tests the triangle's bounding box against the cell, not the triangle itself: a cell may list
    // a triangle that only passes near it, but one that crosses it is not missed. Touching counts,
    // so a triangle lying on a shared face goes into the cells on both sides.
    bool Overlaps(const OccTriangle& t, const V3& c, const V3& h) const {
        for (int a = 0; a < 3; ++a) {
            const float lo = std::min({t.a[a], t.b[a], t.c[a]}), hi = std::max({t.a[a], t.b[a], t.c[a]});
            if (hi < c[a] - h[a] || lo > c[a] + h[a]) return false;
        }
        return true;
    }
    // Appends one node and then its children, depth first. A node is a flags word, centre and half
    // size (28 bytes), followed by a leaf's count and triangle offsets or by eight child offsets;
    // the root's first child therefore starts at byte 28 + 32 = 60.
    void Node(const std::vector<uint32_t>& list, const V3& c, const V3& h, uint32_t depth) {
        const size_t at = blob.size();
        // The depth limit ends the splitting of triangles that no cell can separate, such as
        // coincident ones; a leaf at depth 8 may hold more than leafSize.
        const bool leaf = list.size() <= leafSize || depth >= 8;
        std::vector<uint32_t> kids[8];
        uint32_t flags = leaf ? 0x100 : 0;
        if (!leaf) {
            for (int k = 0; k < 8; ++k) {
                const V3 ch = {h[0] / 2, h[1] / 2, h[2] / 2};
                // Bits 0, 1 and 2 of k pick the upper half in x, y and z: k = 5 is +x, -y, +z.
                const V3 cc = {c[0] + (k & 1 ? ch[0] : -ch[0]), c[1] + (k & 2 ? ch[1] : -ch[1]),
                               c[2] + (k & 4 ? ch[2] : -ch[2])};
                for (uint32_t i : list) {
                    if (Overlaps(tris[i], cc, ch)) kids[k].push_back(i);
                }
                if (!kids[k].empty()) flags |= 1u << k;
            }
        }
        OccPut32(blob, flags);
        for (float f : c) OccPutF(blob, f);
        for (float f : h) OccPutF(blob, f);
        if (leaf) {
            OccPut32(blob, uint32_t(list.size()));
            // Triangles are named by their byte offset in the triangle table, whose records are
            // 108 bytes: index 3 is written as 324.
            for (uint32_t i : list) OccPut32(blob, i * 108);
            return;
        }
        const size_t offs = blob.size();
        // Room for the child offsets, known only once the children are written; an empty octant
        // keeps 0.
        for (int k = 0; k < 8; ++k) OccPut32(blob, 0);
        for (int k = 0; k < 8; ++k) {
            if (!(flags & (1u << k))) continue;
            const V3 ch = {h[0] / 2, h[1] / 2, h[2] / 2};
            const V3 cc = {c[0] + (k & 1 ? ch[0] : -ch[0]), c[1] + (k & 2 ? ch[1] : -ch[1]),
                           c[2] + (k & 4 ? ch[2] : -ch[2])};
            // Patched before the call, while the blob's end is still where the child will begin.
            // Positions are kept as indices because appending may move the bytes.
            OccPatch32(blob, offs + 4 * k, uint32_t(blob.size()));
            Node(kids[k], cc, ch, depth + 1);
        }
        (void)at;
    }
};

// Header of 12 bytes: type, two version bytes, two zero bytes and the body size, which does not
// count the header.
void OccChunk(std::vector<uint8_t>& out, uint32_t type, uint16_t version, const std::vector<uint8_t>& body) {
    OccPut32(out, type);
    out.push_back(uint8_t(version));
    out.push_back(uint8_t(version >> 8));
    out.push_back(0);
    out.push_back(0);
    OccPut32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

OcclusionParts BuildOcclusionParts(const std::vector<OccTriangle>& tris, const std::vector<OccMaterial>& mats,
                                   const std::vector<OccNode>& nodes, uint32_t leafSize) {
    OcclusionParts p;
    if (!tris.empty()) {
        V3 lo = tris[0].a, hi = tris[0].a;
        for (const OccTriangle& t : tris) {
            for (const V3* v : {&t.a, &t.b, &t.c}) {
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], (*v)[a]);
                    hi[a] = std::max(hi[a], (*v)[a]);
                }
            }
        }
        V3 c, h;
        for (int a = 0; a < 3; ++a) {
            c[a] = (lo[a] + hi[a]) / 2;
            // The margin gives a flat scene some thickness: a single wall in the plane z = 0 still
            // gets a half size of 0.01 in z.
            h[a] = (hi[a] - lo[a]) / 2 + 0.01f;
        }
        std::vector<uint32_t> all(tris.size());
        for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
        Builder b{tris, leafSize, {}};
        b.Node(all, c, h, 0);
        std::vector<uint8_t>& d = p.data;
        d = b.blob;
        // O is where the materials start, D below where the triangles do, both as byte offsets in
        // the data.
        const uint32_t O = uint32_t(d.size());
        for (const OccMaterial& m : mats) {
            OccPut32(d, m.uiWord);
            OccPutF(d, m.fValue);
        }
        const uint32_t D = uint32_t(d.size());
        for (const OccTriangle& t : tris) {
            // The normal follows the winding a, b, c. The word after it makes dot(n, p) + d zero
            // for points on the plane.
            const V3 n = OccNorm(OccCross(OccSub(t.b, t.a), OccSub(t.c, t.a)));
            OccPut32(d, t.uiMaterial);
            for (float f : n) OccPutF(d, f);
            OccPutF(d, -OccDot(n, t.a));
            // These zeros are part of the record: 4 + 12 + 4 + 36 + 48 + 4 = 108 bytes, the stride
            // the leaves count with.
            for (int i = 0; i < 9; ++i) OccPutF(d, 0.0f);
            // Edge planes facing outward: the inside is on their non-positive side.
            const V3* v[3] = {&t.a, &t.b, &t.c};
            for (int e = 0; e < 3; ++e) {
                const V3& p0 = *v[e];
                const V3& p1 = *v[(e + 1) % 3];
                // For a (0,0,0), b (1,0,0), c (0,1,0) the normal is (0,0,1) and edge ab gives
                // (0,-1,0), which points away from c.
                const V3 en = OccNorm(OccCross(OccSub(p1, p0), n));
                for (float f : en) OccPutF(d, f);
                OccPutF(d, -OccDot(en, p0));
            }
            OccPut32(d, 0);
        }
        OccPut32(p.header, D);
        OccPut32(p.header, uint32_t(tris.size()));
        OccPut32(p.header, O);
        OccPut32(p.header, uint32_t(mats.size()));
    } else {
        // Without triangles the data stays empty and the header is four zero words; the graph is
        // still written.
        for (int i = 0; i < 4; ++i) OccPut32(p.header, 0);
    }
    uint32_t totalLinks = 0;
    for (const OccNode& n : nodes) totalLinks += uint32_t(n.links.size());
    OccPut32(p.graph, uint32_t(nodes.size()));
    OccPut32(p.graph, totalLinks);
    uint32_t first = 0;
    for (const OccNode& n : nodes) {
        for (float f : n.pos) OccPutF(p.graph, f);
        OccPutF(p.graph, n.fAttenuation);
        // Links of all nodes form one list, and each node stores its first index: nodes with 1, 2
        // and 1 links start at 0, 1 and 3. A node without links stores 256 instead.
        OccPut32(p.graph, n.links.empty() ? 256 : first);
        OccPut32(p.graph, uint32_t(n.links.size()));
        first += uint32_t(n.links.size());
    }
    for (const OccNode& n : nodes) {
        for (uint32_t t : n.links) {
            OccPut32(p.graph, t);
            OccPut32(p.graph, 0);
        }
    }
    return p;
}

std::vector<uint8_t> OcclusionChunkBody(const OcclusionParts& parts) {
    std::vector<uint8_t> out;
    OccChunk(out, kSubSoundOcc_Header, 1, parts.header);
    OccChunk(out, kSubSoundOcc_Data, uint16_t(parts.uiDataVersion), parts.data);
    OccChunk(out, kSubSoundOcc_Graph, 1, parts.graph);
    return out;
}

// The two triangles share a diagonal and the same winding; with ascending ranges their normals
// point to +x, and those of AddWallZ to +z.
void AddWallX(std::vector<OccTriangle>& tris, float x, float y0, float y1, float z0, float z1, uint32_t material) {
    tris.push_back({{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, material});
    tris.push_back({{x, y0, z0}, {x, y1, z1}, {x, y0, z1}, material});
}

void AddWallZ(std::vector<OccTriangle>& tris, float z, float x0, float x1, float y0, float y1, uint32_t material) {
    tris.push_back({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, material});
    tris.push_back({{x0, y0, z}, {x1, y1, z}, {x0, y1, z}, material});
}

}  // namespace soundbank

namespace soundbank {

OcclusionParts DemoCourtyardOcclusion() {
    std::vector<OccTriangle> t;
    AddWallZ(t, 0.0f, -10.0f, 1.0f, 0.0f, 4.0f, 0);
    AddWallZ(t, 0.0f, 2.0f, 10.0f, 0.0f, 4.0f, 0);
    AddWallZ(t, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0);  // the lintel
    const std::vector<OccNode> nodes = {{{1.5f, 1.5f, -1.0f}, 1.0f, {1}},
                                        {{1.5f, 1.5f, 1.0f}, 1.0f, {0, 2}},
                                        {{-4.0f, 1.5f, 4.0f}, 0.9f, {1}}};
    // A thick stone wall: -60 tenths of a doubling (1/64).
    return BuildOcclusionParts(t, {{1, -60.0f}}, nodes);
}

OcclusionParts RandomOcclusionField(uint32_t count, float half, uint32_t seed) {
    std::vector<OccTriangle> t;
    t.reserve(count);
    // A zero seed becomes 1, and equal seeds give equal fields.
    uint32_t s = seed ? seed : 1;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and map to -1 up to just below 1: 0 gives -1, 2^23
        // gives 0.
        return float(s >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const float x = next() * half, y = next() * half, z = next() * half;
        // Braced lists are evaluated left to right, so the order of the next() calls, and with it
        // the field, is fixed. Corners may reach 0.5 beyond the cube.
        t.push_back({{x, y, z}, {x + 0.5f, y + next() * 0.2f, z}, {x, y + 0.5f, z + next() * 0.2f}, i & 1});
    }
    return BuildOcclusionParts(t, {{0, -10.0f}, {1, -30.0f}}, {}, 8);
}

}  // namespace soundbank
