// Environment collision maps (chunk 3004) built in code.
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "BaseUtils/BUCrc.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/colmapwriter/CourtyardLayout.h"

namespace tools {
namespace {

struct V {
    float x, y, z;
};
V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of zero length gives straight up instead of a division by zero, so a triangle without
// area still gets finite planes.
V Norm(V a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? V{a.x / l, a.y / l, a.z / l} : V{0, 1, 0};
}

// Writes one 108-byte record: material index, face plane, three corners, three edge planes and the
// flags. The winding of the corners decides which way the face normal points.
void Tri(PakWriter& w, const ColMapTri& t) {
    const V p[3] = {{t.v[0][0], t.v[0][1], t.v[0][2]}, {t.v[1][0], t.v[1][1], t.v[1][2]}, {t.v[2][0], t.v[2][1], t.v[2][2]}};
    const V n = Norm(Cross(Sub(p[1], p[0]), Sub(p[2], p[0])));
    w.U32(t.material);
    w.F32(n.x);
    w.F32(n.y);
    w.F32(n.z);
    // Planes are stored as a normal and a distance d with dot(n, x) + d = 0 on the plane, so a
    // floor at y = 2 facing up is written as (0, 1, 0, -2).
    w.F32(-Dot(n, p[0]));
    for (const V& v : p) {
        w.F32(v.x);
        w.F32(v.y);
        w.F32(v.z);
    }
    for (int e = 0; e < 3; ++e) {
        // The edge crossed with the face normal points out of the triangle. For corners (0,0,0),
        // (1,0,0), (0,1,0) the face normal is +z and the first edge's normal is (0,-1,0), so
        // points over the triangle have values of zero or less in all three edge planes.
        const V en = Norm(Cross(Sub(p[(e + 1) % 3], p[e]), n));
        w.F32(en.x);
        w.F32(en.y);
        w.F32(en.z);
        w.F32(-Dot(en, p[e]));
    }
    w.U32(t.fileFlags);
}

// Bytes of the octree: node records with offsets from the octree's start.
struct Tree {
    std::vector<uint8_t> b;
    // Low byte first, whatever the byte order of the machine running the tool.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // Overwrites four bytes that must already exist; used to fill in offsets once the position of
    // their target is known.
    void Put(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
    // The 28 bytes that begin both kinds of node: flags, centre and half extents.
    void Common(uint32_t flags, const float c[3], const float h[3]) {
        U32(flags);
        for (int i = 0; i < 3; ++i) F32(c[i]);
        for (int i = 0; i < 3; ++i) F32(h[i]);
    }
    void Leaf(bool v3, const float c[3], const float h[3], const std::vector<uint32_t>& tris, uint32_t insts, uint32_t prims) {
        // Bit 8 marks a leaf. It lies above the eight child bits a branch stores in the same word,
        // so the two cannot be confused.
        Common(0x100, c, h);
        U32(uint32_t(tris.size()));
        if (v3) {
            for (uint32_t t : tris) U32(t);
            return;
        }
        // Five words follow the triangle count: two counts and the offsets of three lists, written
        // as zero and patched as the lists are appended. For a root leaf with 2 triangles, 1
        // instance and 1 shape, `at` is 32 and the lists start at 52, 60 and 64. An empty list
        // still gets an offset, equal to where the next data begins.
        const size_t at = b.size();
        U32(insts);
        U32(prims);
        U32(0);
        U32(0);
        U32(0);
        Put(at + 8, uint32_t(b.size()));
        for (uint32_t t : tris) U32(t);
        Put(at + 12, uint32_t(b.size()));
        // Instances and shapes are not sorted by place: a leaf lists all of them, whatever box it
        // covers.
        for (uint32_t i = 0; i < insts; ++i) U32(i);
        Put(at + 16, uint32_t(b.size()));
        for (uint32_t i = 0; i < prims; ++i) U32(i);
    }
};


// Separating-axis test of a triangle against a box (grown by a small margin so triangles lying
// on a face go to both sides).
bool TriOverlapsBox(const ColMapTri& t, const float c[3], const float h[3]) {
    const float m = 1e-3f;
    const float e[3] = {h[0] + m, h[1] + m, h[2] + m};
    V p[3];
    // Moving the triangle so that the box centre is the origin lets the tests below compare
    // projections with a plain radius on either side of zero.
    for (int i = 0; i < 3; ++i) p[i] = {t.v[i][0] - c[0], t.v[i][1] - c[1], t.v[i][2] - c[2]};
    for (int k = 0; k < 3; ++k) {
        const float a = (&p[0].x)[k], b = (&p[1].x)[k], q = (&p[2].x)[k];
        if (std::min(a, std::min(b, q)) > e[k] || std::max(a, std::max(b, q)) < -e[k]) return false;
    }
    const V ed[3] = {Sub(p[1], p[0]), Sub(p[2], p[1]), Sub(p[0], p[2])};
    const V n = Cross(ed[0], ed[1]);
    // The half width of the box along the unnormalised normal. The distance below is scaled by the
    // same length, so no square root is needed.
    const float r = e[0] * std::fabs(n.x) + e[1] * std::fabs(n.y) + e[2] * std::fabs(n.z);
    if (std::fabs(Dot(n, p[0])) > r) return false;
    const V axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const V& f : ed)
        for (const V& u : axes) {
            // The nine edge-against-edge axes. When an edge runs parallel to a box axis the cross
            // product is zero, both sides of the comparison are zero, and the axis separates
            // nothing.
            const V a = Cross(u, f);
            const float d0 = Dot(a, p[0]), d1 = Dot(a, p[1]), d2 = Dot(a, p[2]);
            const float ra = e[0] * std::fabs(a.x) + e[1] * std::fabs(a.y) + e[2] * std::fabs(a.z);
            if (std::min(d0, std::min(d1, d2)) > ra || std::max(d0, std::max(d1, d2)) < -ra) return false;
        }
    return true;
}

constexpr size_t kLeafTriangles = 16;  // a leaf with more is split again
constexpr uint32_t kTreeDepth = 12;    // the loader accepts 32 levels

// One node: a leaf when the list is short or the depth is used up, else a branch whose children
// are the eight octants, each listing every triangle that overlaps it.
void Build(Tree& tree, const ColMapData& d, bool v3, const float c[3], const float h[3],
           const std::vector<uint32_t>& tris, uint32_t depth, uint32_t nInsts, uint32_t nPrims) {
    // The root is split even when its list is short, since a leaf needs a depth above 0. The depth
    // limit ends the recursion where many triangles meet at one point and splitting no longer
    // shortens the list.
    if (depth > 0 && (tris.size() <= kLeafTriangles || depth >= kTreeDepth)) {
        tree.Leaf(v3, c, h, tris, nInsts, nPrims);
        return;
    }
    std::vector<uint32_t> parts[8];
    float cc[8][3], hh[3];
    for (int k = 0; k < 3; ++k) hh[k] = h[k] * 0.5f;
    for (uint32_t o = 0; o < 8; ++o) {
        // Bits 0, 1 and 2 of the octant number pick the upper half in x, y and z, so octant 5 is
        // +x, -y, +z. The order of the child slots and the mask bits follows this numbering.
        for (int k = 0; k < 3; ++k) cc[o][k] = c[k] + ((o >> k) & 1 ? hh[k] : -hh[k]);
        for (uint32_t i : tris)
            if (TriOverlapsBox(d.tris[i], cc[o], hh)) parts[o].push_back(i);
    }
    uint32_t mask = 0;
    for (uint32_t o = 0; o < 8; ++o)
        if (!parts[o].empty()) mask |= 1u << o;
    tree.Common(mask, c, h);
    // Kept as an offset and not a pointer, because the recursion below grows the vector and may
    // move its storage. Slots of empty octants stay 0, matching their clear mask bits.
    const size_t slots = tree.b.size();
    for (int i = 0; i < 8; ++i) tree.U32(0);
    for (uint32_t o = 0; o < 8; ++o) {
        if (parts[o].empty()) continue;
        // Has to come before the recursive call: the child begins at the current end of the
        // buffer, and afterwards the end lies past its whole subtree.
        tree.Put(slots + 4 * o, uint32_t(tree.b.size()));
        Build(tree, d, v3, cc[o], hh, parts[o], depth + 1, nInsts, nPrims);
    }
}

}  // namespace

void WriteColMapChunk(PakWriter& w, const ColMapData& d) {
    const bool v3 = d.version == 3;
    // These bounds stand only when there are no triangles; otherwise the first vertex replaces
    // them on all three axes, which is why `first` is cleared after k reaches 2.
    float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    bool first = true;
    for (const ColMapTri& t : d.tris)
        for (const auto& v : t.v)
            for (int k = 0; k < 3; ++k) {
                lo[k] = first ? v[k] : std::min(lo[k], v[k]);
                hi[k] = first ? v[k] : std::max(hi[k], v[k]);
                if (k == 2) first = false;
            }
    float c[3], h[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = 0.5f * (lo[k] + hi[k]);
        // The padding gives a flat map some thickness: a floor at y = 0 gets a half height of 0.01
        // instead of 0.
        h[k] = 0.5f * (hi[k] - lo[k]) + 0.01f;
    }
    // Version 3 carries no shapes or instances, so both counts are forced to zero even if the data
    // lists some.
    const uint32_t nPrims = v3 ? 0 : uint32_t(d.shapes.size());
    const uint32_t nInsts = v3 ? 0 : uint32_t(d.instancePrims.size());
    Tree tree;
    std::vector<uint32_t> all(d.tris.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    if (!d.split) {
        tree.Leaf(v3, c, h, all, nInsts, nPrims);
    } else {
        // A cube resting on the lowest corner of the triangles, so flat ground is not cut by
        // the middle planes of every level.
        float cube = std::max(h[0], std::max(h[1], h[2]));
        // For the ramp-seams map, x and z span -20 to 20 and y spans 0 to 10, so cube is 20.01 and
        // the y centre becomes 20. The first middle plane then lies above the ramp's top, and the
        // cube still covers the upper bounds because its edge is twice the largest half extent.
        for (int k = 0; k < 3; ++k) {
            c[k] = lo[k] - 0.01f + cube;
            h[k] = cube;
        }
        Build(tree, d, v3, c, h, all, 0, nInsts, nPrims);
    }
    // Shape records.
    std::vector<uint8_t> shapes;
    // Shapes go to a writer of their own first, since the header needs their size in bytes before
    // the data is written.
    PakWriter sw;
    for (const ColMapShape& s : v3 ? std::vector<ColMapShape>{} : d.shapes) {
        // Records vary in length: the type byte and transform are followed by one, two or three
        // sizes for types 0, 1 and 2, and by none for another type.
        sw.U8(s.type);
        for (float f : s.transform) sw.F32(f);
        if (s.type == 0) sw.F32(s.a);
        if (s.type == 1) {
            sw.F32(s.a);
            sw.F32(s.b);
        }
        if (s.type == 2) {
            sw.F32(s.a);
            sw.F32(s.b);
            sw.F32(s.c);
        }
    }
    shapes = sw.Data();
    const uint32_t octree = uint32_t(tree.b.size());
    // 28 is the size of the material record written below; a field added there has to be counted
    // here too, or the triangle offset in the header goes wrong.
    const uint32_t matBytes = 28u * uint32_t(d.materials.size());
    w.Begin(kChunk_CollisionMap, d.version);
    w.Begin(kSubColMap_Header, d.version);
    // Word 0 is where the triangles start and word 2 where the materials start, counted from the
    // first byte of the octree. Both rely on the data being written as octree, materials,
    // triangles. Version 3 stops after the first six words.
    const uint32_t words[12] = {octree + matBytes, uint32_t(d.tris.size()), octree, uint32_t(d.materials.size()), 0, 0,
                                0, uint32_t(shapes.size()), nPrims, 0, 0, nInsts};
    for (int i = 0; i < (v3 ? 6 : 12); ++i) w.U32(words[i]);
    std::vector<std::pair<uint32_t, uint32_t>> crcs;
    // The pairs are sorted by CRC, with equal CRCs in index order, and carry the original index.
    // The material records keep their own order, because triangles refer to them by position.
    for (uint32_t i = 0; i < d.materials.size(); ++i) crcs.push_back({d.materials[i].crc, i});
    std::sort(crcs.begin(), crcs.end());
    for (const auto& e : crcs) {
        w.U32(e.first);
        w.U32(e.second);
    }
    w.End();
    w.Begin(kSubColMap_Data, d.version);
    w.Bytes(tree.b.data(), tree.b.size());
    for (const ColMapMaterial& m : d.materials) {
        w.U16(0);
        w.U16(m.surfaceId);
        w.U32(m.flags);
        w.U32(m.mask);
        w.F32(m.friction);
        w.F32(m.restitutionWeight);
        w.F32(m.restitution);
        w.U32(0);
    }
    for (const ColMapTri& t : d.tris) Tri(w, t);
    if (!v3) {
        w.Bytes(shapes.data(), shapes.size());
        // Twelve bytes per shape, holding its index between two zero words.
        for (uint32_t i = 0; i < nPrims; ++i) {
            w.U32(0);
            w.U32(i);
            w.U32(0);
        }
        for (uint32_t p : d.instancePrims) {
            // An instance record is 96 bytes: a zero word, a box from -1 to 1, an identity matrix
            // and the index of the shape it places.
            w.U32(0);
            for (int i = 0; i < 3; ++i) w.F32(-1.0f);
            for (int i = 0; i < 3; ++i) w.F32(1.0f);
            const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            for (float f : id) w.F32(f);
            w.U32(p);
        }
    }
    // Closes the data part, then the collision map chunk around it.
    w.End();
    w.End();
}

namespace {

// Adds cells * cells * 2 triangles centred on the origin. Both halves of a cell share the diagonal
// from (xa, za) to (xb, zb) and are wound so that their normals point up.
void Grid(ColMapData& d, uint32_t cells, float size, float (*height)(float, float), uint32_t flags) {
    const float step = size / float(cells), x0 = -size * 0.5f;
    for (uint32_t i = 0; i < cells; ++i)
        for (uint32_t j = 0; j < cells; ++j) {
            const float xa = x0 + step * float(i), xb = xa + step, za = x0 + step * float(j), zb = za + step;
            ColMapTri a{{{xa, height(xa, za), za}, {xa, height(xa, zb), zb}, {xb, height(xb, zb), zb}}, 0, flags};
            ColMapTri b{{{xa, height(xa, za), za}, {xb, height(xb, zb), zb}, {xb, height(xb, za), za}}, 0, flags};
            d.tris.push_back(a);
            d.tris.push_back(b);
        }
}

// Grid's triangles with the file's interior bits set for every edge and vertex inside the grid
// (those on its border stay ordinary): a surface of many triangles that meets itself at seams.
void SeamGrid(ColMapData& d, uint32_t cells, float size, float (*height)(float, float)) {
    // Triangles already in the map are left alone; the flags are set from this index on.
    const size_t first = d.tris.size();
    Grid(d, cells, size, height, 0);
    const float lo = -size * 0.5f, hi = size * 0.5f;
    // The comparisons need border vertices to land exactly on the limits. With 16 cells over 40
    // the step is 2.5, which a float holds exactly, so they fall on -20 and 20.
    auto border = [lo, hi](const float* p) {
        return p[0] <= lo || p[0] >= hi || p[2] <= lo || p[2] >= hi;
    };
    for (size_t t = first; t < d.tris.size(); ++t) {
        ColMapTri& tri = d.tris[t];
        uint32_t flags = 0;
        for (uint32_t e = 0; e < 3; ++e) {
            const float* a = tri.v[e];
            const float* b = tri.v[(e + 1) % 3];
            // An edge lies on the border when both ends share the border line.
            const bool onBorder = (a[0] <= lo && b[0] <= lo) || (a[0] >= hi && b[0] >= hi) ||
                                  (a[2] <= lo && b[2] <= lo) || (a[2] >= hi && b[2] >= hi);
            // Edges use bits 0 to 2 and vertices bits 8 to 10, so a triangle wholly inside gets
            // 0x707. Testing both ends with border() would not do: the diagonal from (-20, 17.5)
            // to (-17.5, 20) touches two border lines yet runs through the inside.
            if (!onBorder) flags |= 1u << e;
            if (!border(a)) flags |= 1u << (8 + e);
        }
        tri.fileFlags = flags;
    }
}

// One triangle turned to face along `facing`.
void Facing(ColMapData& d, V a, V b, V c, V facing, uint32_t material) {
    const V n = Cross(Sub(b, a), Sub(c, a));
    // Swapping two corners reverses the winding and with it the normal, so callers need not care
    // about corner order.
    if (n.x * facing.x + n.y * facing.y + n.z * facing.z < 0.0f) std::swap(b, c);
    d.tris.push_back(ColMapTri{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}, material, 0});
}

// A quad (corners in order round it) as two triangles facing along `facing`.
void Quad(ColMapData& d, V a, V b, V c, V e, V facing, uint32_t material) {
    // Split along the diagonal from a to c; the corners may go round in either direction.
    Facing(d, a, b, c, facing, material);
    Facing(d, a, c, e, facing, material);
}

// The demo courtyard: floor, walls facing inwards, steps (tops and risers) and ramps (slope and
// high end), each with its surface's material.
void Courtyard(ColMapData& d) {
    const CourtyardLayout& c = DemoCourtyardLayout();
    // Drops the fixture's default material, so that indices 0 to 3 mean floor, wall, step and ramp
    // in the calls below. The order of `surfaces` fixes those numbers.
    d.materials.clear();
    const std::string* surfaces[4] = {&c.floorSurface, &c.wallSurface, &c.stepSurface, &c.rampSurface};
    const float friction[4] = {0.6f, 0.5f, 0.6f, 0.4f};
    for (uint32_t i = 0; i < 4; ++i)
        d.materials.push_back(
            ColMapMaterial{BUCRCGenerate(surfaces[i]->c_str()), uint16_t(i + 1), 0, 0xFFFFFFFFu, friction[i], 0.0f, 0.0f});
    const float h = c.halfSize, y = c.floorY, top = c.floorY + c.wallHeight;
    const V up{0, 1, 0};
    Quad(d, {-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}, up, 0);
    Quad(d, {-h, y, h}, {h, y, h}, {h, top, h}, {-h, top, h}, {0, 0, -1}, 1);
    Quad(d, {-h, y, -h}, {h, y, -h}, {h, top, -h}, {-h, top, -h}, {0, 0, 1}, 1);
    Quad(d, {h, y, -h}, {h, y, h}, {h, top, h}, {h, top, -h}, {-1, 0, 0}, 1);
    Quad(d, {-h, y, -h}, {-h, y, h}, {-h, top, h}, {-h, top, -h}, {1, 0, 0}, 1);
    for (const CourtyardStep& s : c.steps) {
        const float t = y + s.top;
        Quad(d, {s.minX, t, s.minZ}, {s.maxX, t, s.minZ}, {s.maxX, t, s.maxZ}, {s.minX, t, s.maxZ}, up, 2);
        // The riser is built on the minZ side alone and faces -z.
        Quad(d, {s.minX, y, s.minZ}, {s.maxX, y, s.minZ}, {s.maxX, t, s.minZ}, {s.minX, t, s.minZ}, {0, 0, -1}, 2);
    }
    for (const CourtyardRamp& r : c.ramps) {
        const float a = y + r.y0, b = y + r.y1;
        Quad(d, {r.x0, a, r.minZ}, {r.x1, b, r.minZ}, {r.x1, b, r.maxZ}, {r.x0, a, r.maxZ}, up, 3);
        // A ramp that reaches the wall gets no end face, as the wall already closes it there.
        if (r.x1 < c.halfSize)
            Quad(d, {r.x1, y, r.minZ}, {r.x1, y, r.maxZ}, {r.x1, b, r.maxZ}, {r.x1, b, r.minZ}, {1, 0, 0}, 3);
    }
}

float Flat(float, float) { return 0.0f; }
// Rises from 0 at x = -20 to 10 at x = 20, the two ends of a grid of size 40.
float Ramp(float x, float) { return 0.25f * (x + 20.0f); }
float Rolling(float x, float z) { return 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f); }

}  // namespace

void AddColMapBox(ColMapData& d, const float lo[3], const float hi[3], uint32_t material) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    Quad(d, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, material);
    Quad(d, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, material);
    Quad(d, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, material);
    Quad(d, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, material);
    Quad(d, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}, material);
    Quad(d, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}, material);
    // The box is also kept whole in d.boxes, which WriteColMapChunk does not read; the chunk holds
    // just its twelve triangles.
    d.boxes.push_back(ColMapBox{{x0, y0, z0}, {x1, y1, z1}, material});
}

bool MakeColMapFixture(const std::string& name, ColMapData& d) {
    // Whatever the caller had in `d` is discarded, and an unknown name returns false with the
    // default material already added.
    d = ColMapData{};
    d.materials.push_back(ColMapMaterial{0x1000u, 1, 0, 0xFFFFFFFFu, 0.5f, 0.0f, 0.0f});
    if (name == "flat") Grid(d, 1, 40.0f, Flat, 0);
    else if (name == "ramp") Grid(d, 1, 40.0f, Ramp, 0);
    else if (name == "seams") Grid(d, 8, 40.0f, Flat, 0x707);
    else if (name == "ramp-seams") {
        d.split = true;
        SeamGrid(d, 16, 40.0f, Ramp);
    }
    else if (name == "v3-root-leaf") {
        d.version = 3;
        Grid(d, 2, 40.0f, Flat, 0);
    } else if (name == "v3-tree") {
        d.version = 3;
        d.split = true;
        Grid(d, 4, 40.0f, Rolling, 0);
    } else if (name == "v4-shapes") {
        Grid(d, 1, 40.0f, Flat, 0);
        for (uint8_t t : {0, 2, 1, 5}) {
            ColMapShape s;
            s.type = t;
            s.transform[13] = 1.0f;
            d.shapes.push_back(s);
        }
        // Two instances, placing the first two shapes of the list (types 0 and 2).
        d.instancePrims = {0, 1};
    } else if (name == "tris-1024") Grid(d, 16, 40.0f, Flat, 0), d.tris.resize(1024);
    else if (name == "tris-1025") {
        // 23 by 23 cells give 1058 triangles, cut to 1025 below; 22 by 22 would give 968, too few.
        Grid(d, 23, 40.0f, Flat, 0);
        d.tris.resize(1025);
    } else if (name == "courtyard") {
        Courtyard(d);
    } else if (name == "big") {
        d.split = true;
        // 224 by 224 cells make 100352 triangles.
        Grid(d, 224, 400.0f, Rolling, 0);
    } else return false;
    if (name == "tris-1024") {
        d.tris.clear();
        Grid(d, 16, 40.0f, Flat, 0);
        d.tris.resize(1024);
        for (int i = 0; i < 2; ++i) d.materials.push_back(ColMapMaterial{0x2000u + uint32_t(i), uint16_t(2 + i)});
    }
    return true;
}

}  // namespace tools
