// Navigation mesh data: building meshes, the octree and the chunk bytes.
#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "BaseUtils/BUCrc.h"
#include "Engine/Loading/CMChunkTypes.h"

namespace tools {

namespace {

// Builds navigation meshes from triangles and grids and serialises them as one chunk. A mesh is
// filled through NavAddTri, NavAddQuad or NavAddGrid and then passed to NavLinkNeighbours, which
// needs the full set of triangles because it pairs shared edges. WriteNavMeshChunk writes the
// groups, the meshes and, when asked, an octree and the group parameters. The octree is made at
// write time: OctreeImage sorts triangle bounds into nested boxes, each a centre and half extents,
// and flattens the nodes. MakeNavMeshFixture assembles named meshes from the same steps.
struct Box {
    float c[3];
    float h[3];
};

// Children are indices into the vector BuildNode fills; -1 marks an octant without triangles. A
// leaf keeps (mesh, triangle) pairs in entries, an inner node leaves them empty.
struct Node {
    Box box;
    bool leaf = false;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// A triangle's address with its axis-aligned bounds, computed once so that the recursion compares
// boxes and not vertices.
struct TriRef {
    uint32_t mesh, tri;
    float lo[3], hi[3];
};

// Touching counts as overlap, so a triangle whose bounds meet a splitting plane goes to the
// children on both sides. A slanting triangle may also land in a box that its bounds reach but its
// surface doesn't.
bool Overlaps(const TriRef& t, const Box& b) {
    for (int i = 0; i < 3; ++i) {
        if (t.hi[i] < b.c[i] - b.h[i] || t.lo[i] > b.c[i] + b.h[i]) return false;
    }
    return true;
}

// Appends the node before its children, so the vector ends up in preorder with the root at 0,
// which OctreeImage relies on. The node is reached through its index because the recursive calls
// grow the vector and would leave a reference dangling.
int BuildNode(std::vector<Node>& nodes, const Box& box, const std::vector<TriRef>& tris, uint32_t depth,
              const NavMeshData& data) {
    const int index = int(nodes.size());
    nodes.emplace_back();
    nodes[index].box = box;
    // The depth limit ends the recursion when more than leafSize triangles meet at one point,
    // since halving the box never parts them; such a leaf holds more than leafSize entries.
    if (tris.size() <= data.leafSize || depth >= data.maxDepth) {
        nodes[index].leaf = true;
        for (const TriRef& t : tris) nodes[index].entries.push_back({t.mesh, t.tri});
        return index;
    }
    for (int i = 0; i < 8; ++i) {
        Box cb;
        for (int a = 0; a < 3; ++a) {
            cb.h[a] = box.h[a] * 0.5f;
            // Bit a of i picks the upper half on axis a: child 5 (binary 101) lies at +x, -y, +z
            // of the centre.
            cb.c[a] = box.c[a] + ((i >> a) & 1 ? cb.h[a] : -cb.h[a]);
        }
        std::vector<TriRef> in;
        for (const TriRef& t : tris) {
            if (Overlaps(t, cb)) in.push_back(t);
        }
        if (in.empty()) continue;
        const int c = BuildNode(nodes, cb, in, depth + 1, data);
        nodes[index].child[i] = c;
    }
    return index;
}

void F3(PakWriter& w, const float v[3]) {
    w.F32(v[0]);
    w.F32(v[1]);
    w.F32(v[2]);
}

// Returns the octree as one block of bytes whose child links are byte offsets from its start. A
// parent is written before its children, so the offsets are worked out in a pass of their own
// first.
std::vector<uint8_t> OctreeImage(const NavMeshData& data) {
    std::vector<TriRef> refs;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (uint32_t m = 0; m < data.meshes.size(); ++m) {
        const auto& tris = data.meshes[m].tris;
        for (uint32_t t = 0; t < tris.size() && t < 0x10000u; ++t) {
            TriRef r{m, t, {1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
            for (const auto& v : tris[t].v) {
                for (int a = 0; a < 3; ++a) {
                    r.lo[a] = std::min(r.lo[a], v[a]);
                    r.hi[a] = std::max(r.hi[a], v[a]);
                }
            }
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], r.lo[a]);
                hi[a] = std::max(hi[a], r.hi[a]);
            }
            refs.push_back(r);
        }
    }
    Box root;
    for (int a = 0; a < 3; ++a) {
        // Without triangles the bounds are still inverted (1e30 to -1e30); zeroing them gives a
        // small box round the origin and a tree of one empty leaf.
        if (refs.empty()) lo[a] = hi[a] = 0.0f;
        root.c[a] = (lo[a] + hi[a]) * 0.5f;
        // The extra 0.5 gives a flat mesh a box with some height. The courtyard, 0 to 3 in y, gets
        // centre 1.5 and half extent 2.
        root.h[a] = (hi[a] - lo[a]) * 0.5f + 0.5f;
    }
    std::vector<Node> nodes;
    BuildNode(nodes, root, refs, 0, data);
    // Preorder offsets (the build order is preorder).
    std::vector<uint32_t> offsets(nodes.size());
    uint32_t at = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        offsets[i] = at;
        // Must match the writes below: flags, box and count take 4 + 24 + 4 = 32 bytes in a leaf,
        // plus 8 per entry; an inner node takes 28 + 8 * 4 = 60. A leaf with three triangles is 56
        // bytes long.
        at += nodes[i].leaf ? 32 + 8 * uint32_t(nodes[i].entries.size()) : 60;
    }
    PakWriter w;
    for (const Node& n : nodes) {
        uint32_t flags = n.leaf ? 0x100u : 0u;
        for (int i = 0; i < 8; ++i) {
            if (n.child[i] >= 0) flags |= 1u << i;
        }
        w.U32(flags);
        F3(w, n.box.c);
        F3(w, n.box.h);
        if (n.leaf) {
            w.U32(uint32_t(n.entries.size()));
            for (const auto& e : n.entries) {
                w.U32(e.first);
                w.U32(e.second);
            }
        } else {
            // 0 can stand for a missing child because offset 0 is the root, which is nobody's
            // child. The low eight flag bits say the same.
            for (int i = 0; i < 8; ++i) w.U32(n.child[i] >= 0 ? offsets[size_t(n.child[i])] : 0u);
        }
    }
    return w.Data();
}

}  // namespace

// Stores the centroid as pos. Neighbours and costs keep their defaults until NavLinkNeighbours
// runs.
uint32_t NavAddTri(NavMeshMeshData& mesh, const float a[3], const float b[3], const float c[3], uint32_t group) {
    NavTri t;
    for (int i = 0; i < 3; ++i) {
        t.v[0][i] = a[i];
        t.v[1][i] = b[i];
        t.v[2][i] = c[i];
        t.pos[i] = (a[i] + b[i] + c[i]) / 3.0f;
    }
    t.group = group;
    mesh.tris.push_back(t);
    return uint32_t(mesh.tris.size() - 1);
}

void NavAddQuad(NavMeshMeshData& mesh, const float a[3], const float b[3], const float c[3], const float d[3],
                uint32_t group) {
    // With a, b, c, d going round the quad counter-clockwise seen from above (+x then +z),
    // (b - a) x (c - a) points down; the order a, c, b faces up.
    NavAddTri(mesh, a, c, b, group);
    // The two triangles share the diagonal a-c, which is edge (0,1) of the first and (0,2) of the
    // second, so linking fills nb[2] of the first and nb[0] of the second.
    NavAddTri(mesh, a, d, c, group);
}

void NavAddGrid(NavMeshMeshData& mesh, float x0, float y, float z0, uint32_t cx, uint32_t cz, float cell,
                uint32_t group) {
    // Cells go row by row along x, so in a mesh that was empty cell (i, j) owns triangles 2 * (j *
    // cx + i) and the one after.
    for (uint32_t j = 0; j < cz; ++j) {
        for (uint32_t i = 0; i < cx; ++i) {
            const float xa = x0 + float(i) * cell, xb = xa + cell, za = z0 + float(j) * cell, zb = za + cell;
            const float a[3] = {xa, y, za}, b[3] = {xb, y, za}, c[3] = {xb, y, zb}, d[3] = {xa, y, zb};
            NavAddQuad(mesh, a, b, c, d, group);
        }
    }
}

// Files each edge under the x and z of its end points and links the edges that meet there. Height
// is left out of the key, which lets a step join the floor below it: the courtyard's first tread
// at y 0.5 links to the floor at y 0. Links stay inside one mesh, and nb holds indices into its
// tris.
void NavLinkNeighbours(NavMeshMeshData& mesh) {
    static const int kEdge[3][2] = {{0, 2}, {1, 2}, {0, 1}};
    using Key = std::tuple<long, long, long, long>;
    // Rounding to thousandths absorbs small float differences between corners that neighbouring
    // cells computed separately.
    auto q = [](float f) { return long(std::lround(f * 1000.0f)); };
    std::map<Key, std::vector<std::pair<uint32_t, int>>> edges;
    for (uint32_t t = 0; t < mesh.tris.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const float* p = mesh.tris[t].v[kEdge[k][0]];
            const float* r = mesh.tris[t].v[kEdge[k][1]];
            std::pair<long, long> u{q(p[0]), q(p[2])}, v{q(r[0]), q(r[2])};
            // Neighbours may list a shared edge in opposite directions; ordering the end points
            // gives both the same key.
            if (v < u) std::swap(u, v);
            edges[Key(u.first, u.second, v.first, v.second)].push_back({t, k});
        }
    }
    for (auto& [key, list] : edges) {
        // An edge seen once is a border and keeps 0xFFFFFFFF. One shared by three or more
        // triangles has no single partner and is left unlinked too.
        if (list.size() != 2) continue;
        const auto [ta, ka] = list[0];
        const auto [tb, kb] = list[1];
        mesh.tris[ta].nb[ka] = tb;
        mesh.tris[tb].nb[kb] = ta;
        const NavTri& A = mesh.tris[ta];
        const NavTri& B = mesh.tris[tb];
        const float dx = A.pos[0] - B.pos[0], dy = A.pos[1] - B.pos[1], dz = A.pos[2] - B.pos[2];
        // The cost is the distance between centroids in hundredths, height included. The two
        // halves of a 1 by 1 cell lie 0.471 apart and cost 47 either way.
        const uint32_t cost = uint32_t(std::lround(std::sqrt(dx * dx + dy * dy + dz * dz) * 100.0f));
        mesh.tris[ta].cost[ka] = cost;
        mesh.tris[tb].cost[kb] = cost;
    }
}

void WriteNavMeshChunk(PakWriter& w, const NavMeshData& data) {
    w.Begin(kChunk_NavMesh, 1);
    w.Begin(1, 1);
    for (uint32_t c : data.groupCRCs) w.U32(c);
    w.End();
    w.Begin(2, data.meshVersion);
    const uint32_t n = uint32_t(data.meshes.size());
    w.U32(n);
    if (data.meshVersion > 2) {
        // Bytes of triangle data per mesh: pos 12, vertices 36, three edges of 12 each and group 4
        // make 88. The header words and the triangle count aren't included. A change to the
        // triangle layout below must change this number.
        for (const auto& m : data.meshes) w.U32(uint32_t(m.tris.size() * 88));
    }
    std::vector<std::pair<uint32_t, uint32_t>> table;
    for (uint32_t i = 0; i < n; ++i) table.push_back({data.meshes[i].crc, i});
    // Sorted by CRC, each entry naming the mesh's position in data.meshes; the meshes themselves
    // are written unsorted, so those positions hold in the file.
    std::sort(table.begin(), table.end());
    for (const auto& e : table) {
        w.U32(e.first);
        w.U32(e.second);
    }
    for (const auto& m : data.meshes) {
        for (uint32_t h : m.header) w.U32(h);
        w.U32(uint32_t(m.tris.size()));
        for (const NavTri& t : m.tris) {
            F3(w, t.pos);
            for (const auto& v : t.v) F3(w, v);
            for (int k = 0; k < 3; ++k) {
                w.U32(t.nb[k]);
                w.U32(t.cost[k]);
                w.U32(t.data[k]);
            }
            w.U32(t.group);
        }
    }
    w.End();
    if (data.octree) {
        const std::vector<uint8_t> image = OctreeImage(data);
        w.Begin(kChunk_NavOctree, 1);
        w.Bytes(image.data(), image.size());
        w.End();
    }
    if (data.groupParams) {
        w.Begin(kChunk_NavGroupParams, 1);
        for (const NavGroupParam& p : data.params) {
            w.U32(p.crc);
            w.U32(p.value);
        }
        w.End();
        w.Begin(1, 1);
        // Runs in the same order as the table of CRCs and values above, so block i belongs to
        // entry i.
        for (const NavGroupParam& p : data.params) {
            w.Begin(kSubChunk_ParamBlock, 1);
            w.U32(0xFFFFFFFFu);
            if (p.blob.empty()) {
                // The size word counts itself: 16 bytes for this word and the three after it. A
                // blob supplied by the caller is written as it is and must bring its own size
                // word.
                w.U32(16);
                w.U32(p.value);
                w.U32(p.crc);
                w.U32(0);
            } else {
                w.Bytes(p.blob.data(), p.blob.size());
            }
            w.End();
        }
        w.End();
    }
    w.End();
}

std::vector<uint8_t> NavMeshChunkBytes(const NavMeshData& data) {
    PakWriter w;
    WriteNavMeshChunk(w, data);
    return w.Data();
}

namespace {

// Adds one linked mesh per count, as close to square as whole cells allow: 1200 triangles are 600
// quads, laid out 24 by 25. A count must be at least 2, or cx would start at 0; an odd one loses a
// triangle.
void GridMeshes(NavMeshData& d, const std::vector<uint32_t>& triCounts) {
    float x = 0.0f;
    for (size_t i = 0; i < triCounts.size(); ++i) {
        NavMeshMeshData m;
        m.crc = BUCRCGenerate(("mesh" + std::to_string(i)).c_str());
        const uint32_t quads = triCounts[i] / 2;
        // Counts down from the square root to the first divisor. For 400 triangles, 200 quads
        // start at 14 and stop at 10, giving 10 by 20.
        uint32_t cx = uint32_t(std::sqrt(double(quads)));
        while (quads % cx) --cx;
        NavAddGrid(m, x, 0.0f, 0.0f, cx, quads / cx, 1.0f, 0);
        NavLinkNeighbours(m);
        // Leaves a gap of 4 between meshes, so they never touch: after a 24-wide mesh the next
        // starts at 28.
        x += float(cx) + 4.0f;
        d.meshes.push_back(std::move(m));
    }
}

// Pairs values with groupCRCs by position, so the CRCs must be set first; the longer list's
// surplus is ignored.
void AddGroupParams(NavMeshData& d, const std::vector<uint32_t>& values) {
    d.groupParams = true;
    for (size_t i = 0; i < d.groupCRCs.size() && i < values.size(); ++i) {
        NavGroupParam p;
        p.crc = d.groupCRCs[i];
        p.value = values[i];
        d.params.push_back(p);
    }
}

void Courtyard(NavMeshData& d) {
    d.groupCRCs = {BUCRCGenerate("floor"), BUCRCGenerate("slope")};
    NavMeshMeshData m;
    m.crc = BUCRCGenerate("courtyard");
    // The floor: 20 by 20 around the origin, cells of 2.
    NavAddGrid(m, -10.0f, 0.0f, -10.0f, 10, 10, 2.0f, 0);
    // The ramp: east of the floor, rising to 3 over 6.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            const float xa = 10.0f + 2.0f * float(i), xb = xa + 2.0f, za = -2.0f + 2.0f * float(j), zb = za + 2.0f;
            const float ya = float(i), yb = float(i + 1);
            const float a[3] = {xa, ya, za}, b[3] = {xb, yb, za}, c[3] = {xb, yb, zb}, dd[3] = {xa, ya, zb};
            NavAddQuad(m, a, b, c, dd, 1);
        }
    }
    // The steps: north of the floor, three treads of 0.5 each.
    for (int i = 0; i < 3; ++i) {
        const float za = 10.0f + 2.0f * float(i), zb = za + 2.0f, y = 0.5f * float(i + 1);
        for (int j = 0; j < 2; ++j) {
            const float xa = -2.0f + 2.0f * float(j), xb = xa + 2.0f;
            const float a[3] = {xa, y, za}, b[3] = {xb, y, za}, c[3] = {xb, y, zb}, dd[3] = {xa, y, zb};
            NavAddQuad(m, a, b, c, dd, 1);
        }
    }
    // Runs once floor, ramp and steps are all in the mesh; their edges coincide in x and z, so
    // this is what joins them into one walkable surface.
    NavLinkNeighbours(m);
    d.meshes.push_back(std::move(m));
    AddGroupParams(d, {10, 20});
}

// Cells of 1 over [x0, x0 + cx) by [z0, z0 + cz) except those inside a hole (cell rectangles
// x, z, width, depth).
void GridWithHoles(NavMeshMeshData& m, float x0, float z0, int cx, int cz, const std::vector<std::array<int, 4>>& holes) {
    for (int j = 0; j < cz; ++j) {
        for (int i = 0; i < cx; ++i) {
            bool hole = false;
            // Holes are in cell indices counted from the grid's corner, not in world units: {3, 2,
            // 3, 8} drops columns 3 to 5 in rows 2 to 9.
            for (const auto& h : holes) hole = hole || (i >= h[0] && i < h[0] + h[2] && j >= h[1] && j < h[1] + h[3]);
            if (!hole) NavAddGrid(m, x0 + float(i), 0.0f, z0 + float(j), 1, 1, 1.0f, 0);
        }
    }
}

// 40 by 40 cells of 1 from the origin with twelve rectangular holes.
void Obstacles(NavMeshData& d) {
    NavMeshMeshData m;
    m.crc = BUCRCGenerate("obstacles");
    GridWithHoles(m, 0.0f, 0.0f, 40, 40,
                  {{5, 5, 3, 8}, {12, 2, 2, 10}, {20, 6, 8, 2}, {30, 3, 3, 3}, {4, 18, 10, 2}, {17, 15, 2, 10},
                   {24, 14, 6, 6}, {34, 12, 2, 12}, {6, 27, 3, 8}, {14, 30, 10, 2}, {27, 26, 2, 9}, {33, 30, 5, 3}});
    // The cells round a hole have no partner across its rim, so the rim becomes a border.
    NavLinkNeighbours(m);
    d.meshes.push_back(std::move(m));
}

// Two ways round a hole, mirror images of each other (x 0..3 and 6..9, z 2..10, on a 9 by 12
// grid): the east way's stored costs are three times the west's.
void TwoRoutes(NavMeshData& d) {
    NavMeshMeshData m;
    m.crc = BUCRCGenerate("two-routes");
    GridWithHoles(m, 0.0f, 0.0f, 9, 12, {{3, 2, 3, 8}});
    NavLinkNeighbours(m);
    for (NavTri& t : m.tris) {
        // Has to follow the linking, which would overwrite the costs. Each triangle scales its own
        // side, so the edges across z 2 and z 10 cost three times as much leaving the east way as
        // entering it.
        if (t.pos[0] > 6.0f && t.pos[2] > 2.0f && t.pos[2] < 10.0f) {
            for (uint32_t& c : t.cost) c *= 3;
        }
    }
    d.meshes.push_back(std::move(m));
}

}  // namespace

// The list is kept by hand: a name here needs a branch in MakeNavMeshFixture and the other way
// round.
const std::vector<std::string>& NavMeshFixtureNames() {
    static const std::vector<std::string> names = {"courtyard", "layout-1200-400", "layout-700-700", "layout-2000",
                                                   "v2",        "no-octree",       "groups",         "grid",
                                                   "obstacles", "corridor",        "two-routes"};
    return names;
}

// Resets d first, so nothing of an earlier fixture remains and an unknown name leaves it at its
// defaults.
bool MakeNavMeshFixture(const std::string& name, NavMeshData& d) {
    d = NavMeshData();
    if (name == "courtyard") {
        Courtyard(d);
    } else if (name == "layout-1200-400" || name == "v2") {
        GridMeshes(d, {1200, 400});
        // The same meshes as layout-1200-400; version 2 makes the writer omit the table of
        // triangle byte sizes.
        if (name == "v2") d.meshVersion = 2;
    } else if (name == "layout-700-700") {
        GridMeshes(d, {700, 700});
    } else if (name == "layout-2000") {
        GridMeshes(d, {2000});
    } else if (name == "no-octree") {
        Courtyard(d);
        d.octree = false;
    } else if (name == "groups") {
        for (int i = 0; i < 5; ++i) d.groupCRCs.push_back(BUCRCGenerate(("group" + std::to_string(i)).c_str()));
        NavMeshMeshData m;
        m.crc = BUCRCGenerate("groups");
        NavAddGrid(m, 0.0f, 0.0f, 0.0f, 2, 2, 1.0f, 0);
        for (uint32_t t = 0; t < m.tris.size(); ++t) m.tris[t].group = t % 5;
        // Only groups 0 to 4 exist, so this triangle names a group without a CRC or parameters.
        m.tris[3].group = 7;
        NavLinkNeighbours(m);
        d.meshes.push_back(std::move(m));
        AddGroupParams(d, {100, 101, 102, 103, 104});
        // Group 4 gets a block too short to hold data.
        d.params[4].blob = {8, 0, 0, 0, 0, 0, 0, 0};
    } else if (name == "grid") {
        // 200 by 200 cells of 1 as four meshes of 100 by 100 (a mesh holds at most 65,535).
        for (int k = 0; k < 4; ++k) {
            NavMeshMeshData m;
            m.crc = BUCRCGenerate(("grid" + std::to_string(k)).c_str());
            // Bit 0 of k moves the mesh along x, bit 1 along z: k = 2 starts at (-100, 0). Each is
            // linked by itself, so the seams at x 0 and z 0 stay borders.
            NavAddGrid(m, -100.0f + 100.0f * float(k & 1), 0.0f, -100.0f + 100.0f * float(k >> 1), 100, 100, 1.0f, 0);
            NavLinkNeighbours(m);
            d.meshes.push_back(std::move(m));
        }
    } else if (name == "obstacles") {
        Obstacles(d);
    } else if (name == "corridor") {
        // Cells of 10, two wide, 1,300 long (x 0..20, z 0..1300).
        NavMeshMeshData m;
        m.crc = BUCRCGenerate("corridor");
        NavAddGrid(m, 0.0f, 0.0f, 0.0f, 2, 130, 10.0f, 0);
        NavLinkNeighbours(m);
        d.meshes.push_back(std::move(m));
    } else if (name == "two-routes") {
        TwoRoutes(d);
    } else {
        return false;
    }
    return true;
}

}  // namespace tools
