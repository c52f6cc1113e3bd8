// Convex hull blocks from point sets: every plane through three points with all points on one
// side is a face; each face's points are ordered around it.
#include "Tools/Lib/colmapwriter/HullWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools {

namespace {

// The geometry is worked out in double, so that the small tolerances below mean something; PutF
// narrows to float on output.
struct V3 {
    double x, y, z;
};
V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Mul(const V3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(const V3& a) { return std::sqrt(Dot(a, a)); }

// The plane is n.p + d = 0 with n of unit length and facing out, so points inside the hull give
// negative values. The ring first indexes the deduplicated input points and, after the remap, the
// written vertices.
struct Face {
    V3 n;
    double d;
    std::vector<uint32_t> ring;  // vertex indices, counter-clockwise seen from outside
};

void PutU16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void PutF(std::vector<uint8_t>& o, double v) {
    const float f = float(v);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(b >> (8 * i)));
}
void PutV(std::vector<uint8_t>& o, const V3& v) {
    PutF(o, v.x);
    PutF(o, v.y);
    PutF(o, v.z);
}

}  // namespace

// Tries every triple of distinct points as a face plane, builds the rings, renumbers the points in
// use, derives the support vertices and then writes the block. The work grows with the fourth
// power of the point count. Fewer than 4 or more than 64 distinct points, or fewer than 4 faces,
// give an empty result.
std::vector<uint8_t> MakeHullFromPoints(const std::vector<HullPoint>& points, float margin) {
    std::vector<V3> p;
    for (const HullPoint& q : points) {
        const V3 v{q[0], q[1], q[2]};
        bool dup = false;
        // Points closer than 1e-6 count as one and the first is kept, so repeated input does not
        // use up the limit of 64.
        for (const V3& o : p) dup = dup || Len(Sub(o, v)) < 1e-6;
        if (!dup) p.push_back(v);
    }
    if (p.size() < 4 || p.size() > 64) return {};
    const double eps = 1e-5;
    std::vector<Face> faces;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                V3 nn = Cross(Sub(p[j], p[i]), Sub(p[k], p[i]));
                const double l = Len(nn);
                // Three points in a line define no plane, and their near-zero normal could not be
                // normalised.
                if (l < 1e-9) continue;
                nn = Mul(nn, 1.0 / l);
                double d = -Dot(nn, p[i]);
                bool pos = false, neg = false;
                for (const V3& q : p) {
                    const double h = Dot(nn, q) + d;
                    pos = pos || h > eps;
                    neg = neg || h < -eps;
                }
                // A plane with points on both sides cuts through the hull, so it cannot hold a
                // face.
                if (pos && neg) continue;
                // The points lie on the side the normal faces, so the plane is turned round to
                // make the normal face out. If all points are coplanar neither flag is set, and at
                // most two opposite planes result, which the face count check rejects.
                if (pos) {
                    nn = Mul(nn, -1.0);
                    d = -d;
                }
                bool known = false;
                // Coplanar points reach the same plane through several triples: the four corners
                // of a cube's side give four, and the first one found stands for them all.
                for (const Face& f : faces) known = known || (Dot(f.n, nn) > 1.0 - 1e-7 && std::fabs(f.d - d) < 1e-5);
                if (!known) faces.push_back({nn, d, {}});
            }
    if (faces.size() < 4) return {};
    // Each face's ring: its points ordered by angle about their centre, counter-clockwise seen
    // from outside; points inside the face's outline are dropped.
    std::vector<bool> used(n, false);
    for (Face& f : faces) {
        std::vector<uint32_t> on;
        V3 c{0, 0, 0};
        for (uint32_t i = 0; i < n; ++i)
            if (std::fabs(Dot(f.n, p[i]) + f.d) < eps) {
                on.push_back(i);
                c = Add(c, p[i]);
            }
        c = Mul(c, 1.0 / double(on.size()));
        // The first point's direction and its cross product with the normal form a right-handed
        // frame in the face, so a growing atan2 angle runs counter-clockwise seen from outside.
        const V3 u0 = Sub(p[on[0]], c);
        const V3 ux = Mul(u0, 1.0 / Len(u0));
        const V3 uy = Cross(f.n, ux);
        std::sort(on.begin(), on.end(), [&](uint32_t a, uint32_t b) {
            const V3 da = Sub(p[a], c), db = Sub(p[b], c);
            return std::atan2(Dot(da, uy), Dot(da, ux)) < std::atan2(Dot(db, uy), Dot(db, ux));
        });
        // Drop points that do not turn the outline (collinear or inside).
        bool changed = true;
        while (changed && on.size() > 3) {
            changed = false;
            for (size_t a = 0; a < on.size(); ++a) {
                const V3& prev = p[on[(a + on.size() - 1) % on.size()]];
                const V3& cur = p[on[a]];
                const V3& next = p[on[(a + 1) % on.size()]];
                // A corner of a counter-clockwise outline turns left, which makes this product
                // positive. A point midway along a cube's edge gives 0 and is dropped. The scan
                // restarts after a removal because the neighbours have changed, and stops at three
                // points.
                if (Dot(Cross(Sub(cur, prev), Sub(next, cur)), f.n) <= 1e-9) {
                    on.erase(on.begin() + long(a));
                    changed = true;
                    break;
                }
            }
        }
        f.ring = on;
        for (uint32_t i : on) used[i] = true;
    }
    // Points that ended in no ring, such as those inside the hull, keep 0xFFFFFFFF and get no
    // vertex. The rest are numbered in input order, without gaps.
    std::vector<uint32_t> remap(n, 0xFFFFFFFFu);
    std::vector<V3> verts;
    for (uint32_t i = 0; i < n; ++i)
        if (used[i]) {
            remap[i] = uint32_t(verts.size());
            verts.push_back(p[i]);
        }
    for (Face& f : faces)
        for (uint32_t& i : f.ring) i = remap[i];
    // Support vertices: where the vertex's faces meet when each is moved in by the margin
    // (least squares over the faces).
    std::vector<V3> support(verts.size());
    // Solves the normal equations A x = b, where A sums n n^T and b sums -n (d + margin) over the
    // faces that meet at the vertex. For a cube of half size 0.5 and margin 0.04, d is -0.5 on
    // each face, b is 0.46 towards the corner, and the support vertex lies at 0.46 on each axis.
    for (uint32_t v = 0; v < verts.size(); ++v) {
        double A[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, b[3] = {0, 0, 0};
        for (const Face& f : faces) {
            if (std::find(f.ring.begin(), f.ring.end(), v) == f.ring.end()) continue;
            const double nv[3] = {f.n.x, f.n.y, f.n.z};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) A[r][c] += nv[r] * nv[c];
                b[r] -= nv[r] * (f.d + margin);
            }
        }
        const double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                           A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                           A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
        // A determinant near zero means that the normals do not span three directions, so there is
        // no single meeting point and the vertex stays where it is.
        if (std::fabs(det) < 1e-12) {
            support[v] = verts[v];
            continue;
        }
        // Cramer's rule: column col of A is replaced by b, and the determinant of the result is
        // divided by that of A.
        auto solve = [&](int col) {
            double M[3][3];
            std::memcpy(M, A, sizeof(M));
            for (int r = 0; r < 3; ++r) M[r][col] = b[r];
            return (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                    M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0])) /
                   det;
        };
        support[v] = {solve(0), solve(1), solve(2)};
    }
    V3 lo = verts[0], hi = verts[0];
    for (const V3& v : verts) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const V3 centre = Mul(Add(lo, hi), 0.5), half = Mul(Sub(hi, lo), 0.5);
    double radius = 0;
    // The radius is measured from the origin, not from the box centre, so it grows when the points
    // are off centre.
    for (const V3& v : verts) radius = std::max(radius, Len(v));
    uint32_t ringCount = 0;
    for (const Face& f : faces) ringCount += uint32_t(f.ring.size());
    uint16_t start[6];
    for (int axis = 0; axis < 3; ++axis)
        for (int sgn = 0; sgn < 2; ++sgn) {
            const V3 dir{axis == 0 ? (sgn ? 1.0 : -1.0) : 0.0, axis == 1 ? (sgn ? 1.0 : -1.0) : 0.0,
                         axis == 2 ? (sgn ? 1.0 : -1.0) : 0.0};
            size_t best = 0;
            for (size_t f = 1; f < faces.size(); ++f)
                if (Dot(faces[f].n, dir) > Dot(faces[best].n, dir)) best = f;
            // The slots run -x, +x, -y, +y, -z, +z. Each holds the face whose normal leans
            // furthest that way, and a tie goes to the lower face index.
            start[2 * axis + sgn] = uint16_t(best);
        }
    // The layout must match MakeBoxHull: 72 bytes come before the first vertex, and faces and ring
    // records take 20 bytes each.
    std::vector<uint8_t> o;
    PutU16(o, uint32_t(verts.size()));
    PutU16(o, uint32_t(faces.size()));
    PutU16(o, ringCount);
    PutU16(o, 0);
    for (uint16_t s : start) PutU16(o, s);
    PutV(o, centre);
    PutV(o, half);
    PutF(o, radius);
    o.resize(o.size() + 4 + 20, 0);  // unused word and the five pointer slots
    for (const V3& v : verts) PutV(o, v);
    for (const V3& v : support) PutV(o, v);
    uint32_t first = 0;
    for (const Face& f : faces) {
        PutV(o, f.n);
        PutF(o, f.d);
        PutU16(o, uint32_t(f.ring.size()));
        // Index of the face's first record in the shared ring table; the loop further down writes
        // the rings in the same face order, which keeps these indices right.
        PutU16(o, first);
        first += uint32_t(f.ring.size());
    }
    for (size_t fi = 0; fi < faces.size(); ++fi) {
        const Face& f = faces[fi];
        for (size_t k = 0; k < f.ring.size(); ++k) {
            const uint32_t a = f.ring[k], b = f.ring[(k + 1) % f.ring.size()];
            // Edge cross normal points away from the face when the ring is counter-clockwise: an
            // edge along +x on a face looking to +z gives -y, while the face lies towards +y.
            // Points within the outline thus give negative values, as with the face planes.
            V3 m = Cross(Sub(verts[b], verts[a]), f.n);
            m = Mul(m, 1.0 / Len(m));
            // The neighbour is another face whose ring has both ends of the edge; if there is
            // none, the face names itself.
            uint32_t neighbour = uint32_t(fi);
            for (size_t g = 0; g < faces.size(); ++g) {
                if (g == fi) continue;
                const auto& r = faces[g].ring;
                if (std::find(r.begin(), r.end(), a) != r.end() && std::find(r.begin(), r.end(), b) != r.end())
                    neighbour = uint32_t(g);
            }
            PutV(o, m);
            PutF(o, -Dot(m, verts[a]));
            PutU16(o, a);
            PutU16(o, neighbour);
        }
    }
    return o;
}

std::vector<HullPoint> CubePoints(float h) {
    std::vector<HullPoint> out;
    for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    return out;
}

std::vector<HullPoint> WedgePoints(float hx, float hy, float hz) {
    // The top edge exists only at -hx, so the sloping side runs from there down to the bottom edge
    // at +hx: six points and five faces.
    return {{-hx, -hy, -hz}, {hx, -hy, -hz}, {-hx, -hy, hz}, {hx, -hy, hz}, {-hx, hy, -hz}, {-hx, hy, hz}};
}

std::vector<HullPoint> RoundPoints(float radius) {
    // Four rings of eight points, on a sphere.
    std::vector<HullPoint> out;
    // Latitudes in radians. There is no point at the poles, so the hull ends in a flat octagon at
    // the top and the bottom.
    const float lat[4] = {-0.9f, -0.3f, 0.3f, 0.9f};
    for (int r = 0; r < 4; ++r) {
        const float y = std::sin(lat[r]) * radius, c = std::cos(lat[r]) * radius;
        for (int k = 0; k < 8; ++k) {
            // Eight steps of a quarter of pi go once round; odd rings are turned by half a step,
            // 22.5 degrees, against their neighbours.
            const float a = (float(k) + (r & 1 ? 0.5f : 0.0f)) * 0.78539816f;
            out.push_back({c * std::cos(a), y, c * std::sin(a)});
        }
    }
    return out;
}

}  // namespace tools
