// The convex hull against one environment triangle by the face and edge search (hull space).
#include "Engine/Physic/Collision/PSEnvColHullFaceTests.h"

#include <cmath>

#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace {

using HfWork = TestHullStaticColWithEnvWorkData;
using HfIn = TestConvexHullStaticColWithEnvData;

constexpr uint32_t kMaxCandidates = 32;

float HfAxis(const BUVector3& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
// Dominant axis: y over x only when larger in size, z over the current one only when larger.
int HfDominant(const BUVector3& v) {
    int a = 0;
    if (std::fabs(v.y) > std::fabs(v.x)) a = 1;
    if (std::fabs(v.z) > std::fabs(HfAxis(v, a))) a = 2;
    return a;
}
// The start face of an axis direction (2 axis + 1 positive, 2 axis negative), kept in range.
uint32_t HfStart(const CMConvexHullDef& def, int axis, bool positive) {
    // Falls back to face 0 when the table entry is out of range, which is only usable if the hull
    // has faces. Callers that can be entered directly check uiFaceCount first; the face and edge
    // tests rely on the check in TestConvexHullStaticColWithEnvSearch.
    const uint32_t f = def.auiStartFaces[2 * axis + (positive ? 1 : 0)];
    return f < def.uiFaceCount ? f : 0u;
}
// Ring entry k stands for the edge from its own vertex to the vertex of the next entry, wrapping
// at the end. Its plane is positive outside the face. k is not checked against uiRingLength.
const CMConvexHullRing& HfRing(const CMConvexHullDef& def, uint32_t face, uint32_t k) {
    return def.pRings[def.pFaces[face].uiFirstRing + k];
}
const BUVector3& HfVertex(const CMConvexHullDef& def, const CMConvexHullRing& r) { return def.pVertices[r.uiVertex]; }
// The callers pass the current face as fallback, so an edge without a valid neighbour gives back
// the same face. Such a face cannot beat its own value, and the walks simply do not move across
// that edge.
uint32_t HfNeighbour(const CMConvexHullDef& def, const CMConvexHullRing& r, uint32_t fallback) {
    return r.uiNeighbourFace < def.uiFaceCount ? r.uiNeighbourFace : fallback;
}
float HfDist(const BUPlane& p, const BUVector3& v) { return p.normal.Dot(v) + p.d; }
float HfFaceHeight(const CMConvexHullFace& f, const BUVector3& v) { return f.vNormal.Dot(v) + f.fD; }

// Row vector convention: rows 0 to 2 are the images of the axes and row 3 is the translation.
// Lengths and normals survive only if those three rows are orthonormal.
BUVector3 HfRotate(const BUMatrix& m, const BUVector3& v) { return m.GetRow(0) * v.x + m.GetRow(1) * v.y + m.GetRow(2) * v.z; }
BUVector3 HfPoint(const BUMatrix& m, const BUVector3& v) { return HfRotate(m, v) + m.GetRow(3); }

// The point of segment a..b closest to p.
BUVector3 HfClosestOnSegment(const BUVector3& a, const BUVector3& b, const BUVector3& p) {
    const BUVector3 e = b - a;
    const float ee = e.LengthSq();
    // A segment of zero length has no direction to divide by, so t stays 0 and a is returned.
    float t = ee > 0.0f ? (p - a).Dot(e) / ee : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + e * t;
}
float HfClamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// All tests fill contacts the same way: the distance is negative for overlap, the normal is in
// world space and points from the triangle toward the hull, and the point lies on the triangle
// side. Some callers pass an empty point and set vPoint afterwards.
void HfWrite(PSColTestContactInfo& c, float d, const BUVector3& n, const BUVector3& p) {
    c.fDistance = d;
    c.vNormal = n;
    c.vPoint = p;
}

// Edge e runs from vertex e to vertex (e + 1) % 3, the numbering every edge test here uses.
bool HfInteriorEdge(const PSEnvColTriangle& t, uint32_t e) {
    return (t.uiFlags >> (PSEnvColTriangle::kInteriorEdgeShift + e)) & 1u;
}
bool HfInteriorVertex(const PSEnvColTriangle& t, uint32_t v) {
    return (t.uiFlags >> (PSEnvColTriangle::kInteriorVertexShift + v)) & 1u;
}

// Separation of the triangle from face f: the lowest triangle vertex over it.
float HfTriSeparation(const CMConvexHullDef& def, const HfWork& w, uint32_t f) {
    // A linear function over a triangle is smallest at a corner, so three dot products are enough.
    // A positive result means the whole triangle lies outside this face's plane.
    const CMConvexHullFace& face = def.pFaces[f];
    float m = face.vNormal.Dot(w.av[0]);
    for (int k = 1; k < 3; ++k) m = std::fmin(m, face.vNormal.Dot(w.av[k]));
    return face.fD + m;
}

}  // namespace

// Climbs from the start face to the neighbour whose normal agrees best with dir, until no
// neighbour improves. Only a strictly larger dot product moves it, so equal faces cannot make it
// cycle, and the pass count bounds the walk in any case. An empty hull gives 0, which is then not
// a valid face index.
uint32_t HullGetNormalClosestFace(const CMConvexHullDef& def, const BUVector3& dir) {
    if (def.uiFaceCount == 0) return 0;
    const int axis = HfDominant(dir);
    uint32_t face = HfStart(def, axis, HfAxis(dir, axis) > 0.0f);
    float best = def.pFaces[face].vNormal.Dot(dir);
    for (uint32_t pass = 0; pass < def.uiFaceCount; ++pass) {
        const uint32_t from = face;
        bool moved = false;
        for (uint32_t k = 0; k < def.pFaces[from].uiRingLength; ++k) {
            const uint32_t nb = HfNeighbour(def, HfRing(def, from, k), from);
            const float v = def.pFaces[nb].vNormal.Dot(dir);
            if (v > best) {
                best = v;
                face = nb;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return face;
}

// Uses the face turned most directly against the plane and takes its lowest ring vertex as the
// hull's height over the plane. The best separation kept in w is the largest one so far, that is,
// the shallowest overlap. With the front at -0.3 and the back at -0.2, the second call replaces
// the first.
uint32_t TestConvexHullStaticColWithEnvPlane(const HfIn& in, HfWork& w, const BUPlane& plane, PSColTestContactInfo*) {
    const CMConvexHullDef& def = *in.pDef;
    const uint32_t f = HullGetNormalClosestFace(def, -plane.normal);
    float h = 10000000.0f;
    for (uint32_t k = 0; k < def.pFaces[f].uiRingLength; ++k) h = std::fmin(h, HfDist(plane, HfVertex(def, HfRing(def, f, k))));
    if (h > in.fMargin) return kHullSub_Separated;
    // Equality counts as better here, so on a tie the side tested later takes over.
    if (w.fBestSeparation <= h) {
        w.fBestSeparation = h;
        w.uiBestFace = f;
        return kHullSub_Found;
    }
    return 0;
}

// Looks for the hull face plane that separates the triangle most, then turns the triangle's lowest
// vertex or edge over that face into one or two contacts. It returns 0 and leaves the best
// separation alone when the face does not win or when the feature is an interior one, which other
// tests handle.
uint32_t TestConvexHullStaticColWithEnvFace(const HfIn& in, HfWork& w, PSColTestContactInfo* out) {
    const CMConvexHullDef& def = *in.pDef;
    const PSEnvColTriangle& tri = *in.pTriangle;
    const BUMatrix& M = in.mWorld;
    // A tenth of the box's half diagonal scales the tolerances to the hull. Half extents of (1, 2,
    // 2) have length 3, so thr is 0.3.
    const float thr = 0.1f * def.vBoxHalfExtents.Length();
    // Start face: the axis along which the two boxes lie farthest apart.
    BUVector3 lo = w.av[0], hi = w.av[0];
    for (int k = 1; k < 3; ++k) {
        lo = BUVector3(std::fmin(lo.x, w.av[k].x), std::fmin(lo.y, w.av[k].y), std::fmin(lo.z, w.av[k].z));
        hi = BUVector3(std::fmax(hi.x, w.av[k].x), std::fmax(hi.y, w.av[k].y), std::fmax(hi.z, w.av[k].z));
    }
    const BUVector3 dc = (lo + hi) * 0.5f - def.vBoxCentre, half = (hi - lo) * 0.5f;
    float sep[3];
    // The signed gap between the two boxes on each axis, negative where they overlap. The largest
    // one gives a good first face and keeps the walk below short.
    for (int a = 0; a < 3; ++a) sep[a] = std::fabs(HfAxis(dc, a)) - HfAxis(half, a) - HfAxis(def.vBoxHalfExtents, a);
    int axis = 0;
    if (sep[1] > sep[0]) axis = 1;
    if (sep[2] > sep[axis]) axis = 2;
    uint32_t f = HfStart(def, axis, HfAxis(dc, axis) >= 0.0f);
    float sf = HfTriSeparation(def, w, f);
    // One face plane with the whole triangle beyond the margin already proves that there is no
    // contact, so the search can end here or at any step of the walk.
    if (sf > in.fMargin) return kHullSub_Separated;
    for (uint32_t pass = 0; pass < def.uiFaceCount; ++pass) {
        const uint32_t from = f;
        bool changed = false;
        for (uint32_t k = 0; k < def.pFaces[from].uiRingLength; ++k) {
            const uint32_t nb = HfNeighbour(def, HfRing(def, from, k), from);
            const float s = HfTriSeparation(def, w, nb);
            if (s > sf) {
                if (s > in.fMargin) return kHullSub_Separated;
                sf = s;
                f = nb;
                changed = true;
            }
        }
        if (!changed) break;
    }
    // A face has to beat the triangle's own plane by a small amount. On near ties the plane result
    // stays, which keeps the choice from hanging on rounding.
    if (sf < w.fBestSeparation + 0.0001f) return 0;
    const CMConvexHullFace& face = def.pFaces[f];
    const uint32_t ring = face.uiRingLength;
    float h[3];
    for (int k = 0; k < 3; ++k) h[k] = HfFaceHeight(face, w.av[k]);
    uint32_t k = 0;
    if (h[1] < h[k]) k = 1;
    if (h[2] < h[k]) k = 2;
    // k is the lowest vertex and j the second lowest. Heights of 0.5, 0.1 and 0.3 give k = 1 and j
    // = 2, so the edge chosen further down is edge 1.
    const uint32_t j = h[(k + 1) % 3] <= h[(k + 2) % 3] ? (k + 1) % 3 : (k + 2) % 3;
    // The face normal points out of the hull toward the triangle, so it is negated to follow the
    // contact convention. It also stands in as the normal wherever a closest distance is 0 and has
    // no direction of its own.
    const BUVector3 faceNormalW = -HfRotate(M, face.vNormal);
    if (h[k] + thr < h[j]) {
        // One vertex lies clearly lowest.
        if (HfInteriorVertex(tri, k)) {
            // A vertex shared with other triangles gets no contact here. The flag asks the search
            // to run the interior vertex test on it later, if no edge wins before that.
            w.auiVertexFlags[k] = 1;
            w.auiVertexFaces[k] = f;
            return 0;
        }
        bool outside = false;
        for (uint32_t c = 0, p = ring - 1; ring && c < ring; p = c++) {
            const CMConvexHullRing& rp = HfRing(def, f, p);
            // Skips the ring edges that have the vertex on their inner side. The first edge with
            // the vertex outside decides: the contact then runs to the closest point on that hull
            // edge instead of straight to the face.
            if (HfDist(rp.plane, w.av[k]) <= 0.0f) continue;
            const BUVector3 Q = HfClosestOnSegment(HfVertex(def, rp), HfVertex(def, HfRing(def, f, c)), w.av[k]);
            const BUVector3 W = Q - w.av[k];
            const float ww = W.LengthSq();
            if (ww > in.fMargin * in.fMargin) return kHullSub_Separated;
            const float l = std::sqrt(ww);
            if (l < w.fBestSeparation) return 0;
            HfWrite(out[0], l, l > 0.0f ? HfRotate(M, W / l) : faceNormalW, BUVector3());
            outside = true;
            break;
        }
        if (!outside) HfWrite(out[0], sf, faceNormalW, BUVector3());
        out[0].vPoint = tri.av[k];
        w.fBestSeparation = out[0].fDistance;
        w.uiContactCount = 1;
        w.uiBestFace = f;
        return kHullSub_Found;
    }
    // The edge of the two lowest vertices.
    const uint32_t edge = j == (k + 1) % 3 ? k : j;
    if (HfInteriorEdge(tri, edge)) return 0;
    const BUVector3 vk = w.av[k], vj = w.av[j], D = vj - vk;
    const BUVector3 Wk = tri.av[k], Wj = tri.av[j];
    // Clips the triangle edge vk + D t to the face outline. Over a ring plane its distance is a +
    // b t: a negative b means the edge is entering and raises tIn, a positive b lowers tOut. With
    // a = 0.2 and b = -0.8 it enters at t = 0.25.
    float tIn = 0.0f, tOut = 1.0f;
    for (uint32_t c = 0, p = ring - 1; ring && c < ring; p = c++) {
        const CMConvexHullRing& rp = HfRing(def, f, p);
        const BUVector3& hp = HfVertex(def, rp);
        const BUVector3& hc = HfVertex(def, HfRing(def, f, c));
        const float a = HfDist(rp.plane, vk), b = rp.plane.normal.Dot(D);
        if (b == 0.0f) {
            if (a < 0.0f) continue;
            // The triangle edge runs outside this ring edge, parallel to it.
            const BUVector3 A1 = HfClosestOnSegment(hp, hc, vk), A2 = HfClosestOnSegment(hp, hc, vj);
            // A1 and A2 are the hull edge points nearest to the ends of the triangle edge.
            // Projecting them back gives B1 and B2, the stretch where the two edges run side by
            // side, and V1 and V2 point from triangle to hull.
            const BUVector3 B1 = HfClosestOnSegment(vk, vj, A1), B2 = HfClosestOnSegment(vk, vj, A2);
            const BUVector3 V1 = A1 - B1, V2 = A2 - B2;
            const float d1 = V1.Length(), d2 = V2.Length(), dmin = std::fmin(d1, d2);
            if (dmin > in.fMargin) return kHullSub_Separated;
            if (dmin < w.fBestSeparation) return 0;
            auto normalOf = [&](const BUVector3& V, float d) { return d > 0.0f ? HfRotate(M, V / d) : faceNormalW; };
            uint32_t n = 0;
            // A long enough shared stretch gets a contact at each end that is close enough. The
            // nearer end always passes, since dmin is already within the margin. A short stretch
            // gets one contact, at its middle when both ends are equally far.
            if ((B2 - B1).Length() >= thr) {
                const float lim = std::fmin(in.fMargin, dmin + thr);
                if (d1 <= lim) HfWrite(out[n++], d1, normalOf(V1, d1), HfPoint(M, B1));
                if (d2 <= lim) HfWrite(out[n++], d2, normalOf(V2, d2), HfPoint(M, B2));
            } else if (std::fabs(d2 - d1) < 0.0001f) {
                HfWrite(out[n++], dmin, normalOf(V1, d1), HfPoint(M, (B1 + B2) * 0.5f));
            } else if (d2 <= d1) {
                HfWrite(out[n++], dmin, normalOf(V2, d2), HfPoint(M, B2));
            } else {
                HfWrite(out[n++], dmin, normalOf(V1, d1), HfPoint(M, B1));
            }
            w.fBestSeparation = dmin;
            w.uiContactCount = n;
            w.uiBestFace = f;
            return kHullSub_Found;
        }
        const float t = -a / b;
        if (b <= 0.0f) {
            if (t > tIn) tIn = t;
        } else if (t < tOut) {
            tOut = t;
        }
        // Tested after every plane, so hp and hc are still the hull edge that emptied the
        // interval. With tIn = 0.7 and tOut = 0.5 the search for the closest points starts from t
        // = 0.6.
        if (tOut < tIn) {
            // The triangle edge misses the face: its nearest approach to this hull edge.
            const float m = HfClamp01((tIn + tOut) * 0.5f);
            const BUVector3 Q = HfClosestOnSegment(hp, hc, vk + D * m);
            const BUVector3 P = HfClosestOnSegment(vk, vj, Q);
            const BUVector3 W = Q - P;
            const float ww = W.LengthSq();
            if (ww > in.fMargin * in.fMargin) return kHullSub_Separated;
            const float l = std::sqrt(ww);
            if (l < w.fBestSeparation) return 0;
            w.fBestSeparation = l;
            HfWrite(out[0], l, l > 0.0f ? HfRotate(M, W / l) : faceNormalW, HfPoint(M, P));
            w.uiContactCount = 1;
            w.uiBestFace = f;
            return kHullSub_Found;
        }
    }
    // vk is the lower end, so height never falls along D and the entry point of the clipped part
    // is its lowest. That is why hIn, and not the height at tOut, becomes the best separation.
    const float hIn = HfFaceHeight(face, vk + D * tIn);
    const float dh = face.vNormal.Dot(D * (tOut - tIn));
    w.fBestSeparation = hIn;
    w.uiBestFace = f;
    HfWrite(out[0], hIn, faceNormalW, BUVector3());
    // A long clipped part yields two contacts for a stable rest. A short one yields a single
    // contact, in the middle when the part is level and at the lower end when it slopes.
    if ((D * (tOut - tIn)).LengthSq() >= thr * thr) {
        out[0].vPoint = Wk + (Wj - Wk) * tIn;
        HfWrite(out[1], hIn + dh, faceNormalW, Wk + (Wj - Wk) * tOut);
        w.uiContactCount = 2;
    } else {
        const float t = dh < 0.0001f ? (tIn + tOut) * 0.5f : tIn;
        out[0].vPoint = Wk + (Wj - Wk) * t;
        w.uiContactCount = 1;
    }
    return kHullSub_Found;
}

// Builds up to four contacts when one side of the triangle's plane is the best separating
// direction. Hull vertices above the triangle drop straight onto the plane; those beyond an edge
// are replaced by the nearest point of that edge, measured back to the hull face. out needs room
// for four, and the result may be 0.
uint32_t TestConvexHullStaticColWithEnvComputeTriPlaneContacts(const HfIn& in, HfWork& w, float side,
                                                               PSColTestContactInfo* out) {
    const CMConvexHullDef& def = *in.pDef;
    const PSEnvColTriangle& tri = *in.pTriangle;
    // A side of -1 turns the plane round, so heights on the back are measured the same way as on
    // the front.
    const BUPlane P(w.plane.normal * side, w.plane.d * side);
    const uint32_t f = w.uiBestFace < def.uiFaceCount ? w.uiBestFace : 0u;
    const CMConvexHullFace& face = def.pFaces[f];
    const float thr = 0.1f * def.vBoxHalfExtents.Length();
    // Keeps vertices up to thr above the deepest one but never beyond the margin. With a best
    // separation of -0.05, thr 0.3 and a margin of 0.04, the limit is 0.04.
    const float T = std::fmin(w.fBestSeparation + thr, in.fMargin);
    // Candidates: the face's ring vertices within the tolerance (the list holds 32).
    BUVector3 cand[kMaxCandidates];
    float ch[kMaxCandidates];
    uint32_t nc = 0, lowest = 0;
    for (uint32_t k = 0; k < face.uiRingLength && nc < kMaxCandidates; ++k) {
        const BUVector3& v = HfVertex(def, HfRing(def, f, k));
        const float h = HfDist(P, v);
        if (h > T) continue;
        if (nc == 0 || h < ch[lowest]) lowest = nc;
        cand[nc] = v;
        ch[nc++] = h;
    }
    BUPlane edges[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // The cross product with the normal gives a vector in the triangle's plane pointing out
        // over the edge, so a positive distance means beyond that edge. An edge of zero length
        // keeps a zero normal and never reports a vertex as beyond.
        BUVector3 m = (w.av[(i + 1) % 3] - w.av[i]) ^ w.plane.normal;
        const float l = m.Length();
        if (l > 0.0f) m = m / l;
        edges[i] = BUPlane(m, -m.Dot(w.av[i]));
    }
    uint32_t keep[4], nk = 0;
    // Reduces the list to four: the deepest candidate first, then for each triangle edge the
    // unused one lying farthest out over it. This keeps the deepest point and spreads the others
    // for support.
    if (nc > 4) {
        bool used[kMaxCandidates] = {};
        keep[nk++] = lowest;
        used[lowest] = true;
        for (uint32_t i = 0; i < 3; ++i) {
            float best = -100000.0f;
            int pick = -1;
            for (uint32_t c = 0; c < nc; ++c) {
                if (used[c]) continue;
                const float d = HfDist(edges[i], cand[c]);
                if (d > best) {
                    best = d;
                    pick = int(c);
                }
            }
            if (pick >= 0) {
                used[pick] = true;
                keep[nk++] = uint32_t(pick);
            }
        }
    } else {
        for (uint32_t c = 0; c < nc; ++c) keep[nk++] = c;
    }
    const BUVector3 normal = tri.vNormal * side;
    uint32_t n = 0;
    // Several hull vertices can lie past the same triangle corner. Each corner is used once, so
    // the same contact is not written twice.
    bool vertexUsed[3] = {false, false, false};
    for (uint32_t q = 0; q < nk && n < 4; ++q) {
        const BUVector3& v = cand[keep[q]];
        const float h = ch[keep[q]];
        int beyond = -1;
        for (int i = 0; i < 3 && beyond < 0; ++i)
            if (HfDist(edges[i], v) > 0.0f) beyond = i;
        if (beyond < 0) {
            HfWrite(out[n++], h, normal, HfPoint(in.mWorld, v - P.normal * h));
            continue;
        }
        const uint32_t i = uint32_t(beyond), i1 = (i + 1) % 3;
        const BUVector3 E = w.av[i1] - w.av[i];
        const float t = (v - w.av[i]).Dot(E), ee = E.LengthSq();
        BUVector3 Q;
        // t is not yet divided by the squared edge length, so the edge covers 0 to ee. An edge of
        // length 2 has ee = 4, and t = 1 lies a quarter of the way along it.
        if (t < 0.0f || t > ee) {
            const uint32_t vi = t < 0.0f ? i : i1;
            if (vertexUsed[vi]) continue;
            vertexUsed[vi] = true;
            Q = w.av[vi];
        } else {
            Q = w.av[i] + E * (ee > 0.0f ? t / ee : 0.0f);
        }
        const float den = face.vNormal.Dot(P.normal);
        if (den == 0.0f) continue;
        // Solves for the height at which the line from Q along the plane normal meets the hull
        // face. When den is 0 the face stands upright on the plane and there is no such height.
        // For a face looking straight down, den = -1 and Q at 0.02 outside it gives h2 = 0.02.
        const float h2 = -(HfFaceHeight(face, Q)) / den;
        if (h2 > T) continue;
        bool inside = true;
        // The face's plane extends past its outline, so Q only counts if it is inside every ring
        // edge.
        for (uint32_t k = 0; k < face.uiRingLength && inside; ++k) inside = HfDist(HfRing(def, f, k).plane, Q) <= 0.0f;
        if (inside) HfWrite(out[n++], h2, normal, HfPoint(in.mWorld, Q));
    }
    return n;
}

// Tests one free triangle edge against the hull's edges. It first walks to the hull face that
// faces the triangle edge and separates it most, then tries the cross product of the triangle edge
// with each ring edge as the separating direction. The largest gap that beats the best so far
// gives a single contact.
uint32_t TestConvexHullStaticColWithEnvTriEdge(const HfIn& in, HfWork& w, unsigned int e, PSColTestContactInfo* out) {
    const CMConvexHullDef& def = *in.pDef;
    const PSEnvColTriangle& tri = *in.pTriangle;
    const uint32_t fi = (e + 1) % 3, g = (e + 2) % 3;
    const BUVector3 ve = w.av[e], D = w.av[fi] - ve, vg = w.av[g];
    const BUVector3& n = w.plane.normal;
    // Points out of the triangle across this edge. A hull lying beyond the edge shows it faces
    // turned against A, so the walk starts at such a face and skips neighbours that do not oppose
    // A.
    const BUVector3 A = D ^ n;
    const int axis = HfDominant(A);
    uint32_t s = HfStart(def, axis, !(HfAxis(A, axis) > 0.0f));
    const BUVector3 M = ve + D * 0.5f, H = D * 0.5f;
    auto edgeSep = [&](uint32_t f) {
        const CMConvexHullFace& face = def.pFaces[f];
        // The midpoint height less the projected half edge is the height of the lower of the two
        // end points.
        return HfFaceHeight(face, M) - std::fabs(face.vNormal.Dot(H));
    };
    float ss = edgeSep(s);
    if (ss > in.fMargin) return kHullSub_Separated;
    for (uint32_t pass = 0; pass < def.uiFaceCount; ++pass) {
        const uint32_t from = s;
        bool changed = false;
        for (uint32_t k = 0; k < def.pFaces[from].uiRingLength; ++k) {
            const uint32_t nb = HfNeighbour(def, HfRing(def, from, k), from);
            if (def.pFaces[nb].vNormal.Dot(A) >= 0.0f) continue;
            const float sv = edgeSep(nb);
            if (sv <= ss) continue;
            // The edge being beyond the margin does not settle it for the whole triangle. Only
            // when the third vertex is beyond this face as well is the pair separated; otherwise
            // this edge just has no contact.
            if (sv > in.fMargin) return HfFaceHeight(def.pFaces[nb], vg) > in.fMargin ? kHullSub_Separated : 0u;
            ss = sv;
            s = nb;
            changed = true;
        }
        if (!changed) break;
    }
    const CMConvexHullFace& face = def.pFaces[s];
    // If the third vertex lies lower over the face, this edge is not the triangle's closest part
    // there and is left to the other tests.
    if (ss > HfFaceHeight(face, vg)) return 0;
    const BUVector3 Plo = face.vNormal.Dot(H) >= 0.0f ? M - H : M + H;
    float T = w.fBestSeparation + 0.0001f;
    bool found = false;
    BUVector3 X;
    const uint32_t ring = face.uiRingLength;
    for (uint32_t c = 0, p = ring - 1; ring && c < ring; p = c++) {
        const CMConvexHullRing& rp = HfRing(def, s, p);
        if (HfDist(rp.plane, Plo) < 0.0f) continue;
        const BUVector3& hc = HfVertex(def, HfRing(def, s, c));
        BUVector3 x = (hc - HfVertex(def, rp)) ^ H;
        const float xx = x.LengthSq();
        // Nearly parallel edges have no usable cross product, and dividing by its length would
        // blow up rounding errors.
        if (xx < 1e-8f) continue;
        x = x / std::sqrt(xx);
        // Turns the axis against the face normal so that it points from triangle to hull. It must
        // then also agree with A and not point out over the ring edge, or the two edges are not
        // the facing features.
        if (face.vNormal.Dot(x) > 0.0f) x = -x;
        if (x.Dot(A) < 0.0f || x.Dot(rp.plane.normal) > 0.0f) continue;
        // x is perpendicular to both edges, so any point on either one gives the same gap.
        const float Q = (hc - Plo).Dot(x);
        if (Q > in.fMargin) return kHullSub_Separated;
        if (Q >= T) {
            X = x;
            found = true;
            T = Q;
        }
    }
    if (!found) return 0;
    w.fBestSeparation = T;
    // On a one-sided triangle a direction out of the back still wins the comparison but yields no
    // contacts. Reporting it as found stops the front plane from adding contacts that push the
    // wrong way.
    if (!(tri.uiFlags & PSEnvColTriangle::kTwoSided) && X.Dot(n) < 0.0f) {
        w.uiContactCount = 0;
        return kHullSub_Found;
    }
    const float nd = face.vNormal.Dot(D);
    // Finds where the triangle edge, shifted by the gap along X, meets the hull face's plane. If
    // the edge runs parallel to that plane there is no single crossing and the middle is taken.
    const float u = nd != 0.0f ? HfClamp01(-(HfFaceHeight(face, ve) + X.Dot(face.vNormal) * T) / nd) : 0.5f;
    HfWrite(out[0], T, HfRotate(in.mWorld, X), tri.av[e] + (tri.av[fi] - tri.av[e]) * u);
    w.uiContactCount = 1;
    return kHullSub_Found;
}

// Runs all tests in hull space, sharing through w the largest separation found so far. The two
// plane sides come first, then hull faces, triangle edges and interior vertices; each must beat
// the earlier ones to replace them, and any proven separation ends with 0 contacts. Plane contacts
// are built only at the end, if no other feature has won. Later winners overwrite out, so only the
// returned count is valid.
uint32_t TestConvexHullStaticColWithEnvSearch(const HfIn& in, PSColTestContactInfo* out) {
    if (!in.pDef || !in.pTriangle || in.pDef->uiFaceCount == 0 || in.pDef->uiVertexCount == 0) return 0;
    const PSEnvColTriangle& tri = *in.pTriangle;
    const bool twoSided = (tri.uiFlags & PSEnvColTriangle::kTwoSided) != 0;
    HfWork w;
    for (int k = 0; k < 3; ++k) w.av[k] = HfPoint(in.mInvWorld, tri.av[k]);
    BUVector3 n = HfRotate(in.mInvWorld, tri.vNormal);
    const float l = n.Length();
    if (l > 0.0f) n = n / l;
    w.plane = BUPlane(n, -n.Dot(w.av[0]));
    // Low enough that the front plane always takes the lead, whatever the overlap.
    w.fBestSeparation = -1000000.0f;
    w.uiContactCount = 0;
    w.uiBestFace = 0;
    enum { kFront, kBack, kFeature, kNone } state = kFront;
    uint32_t r = TestConvexHullStaticColWithEnvPlane(in, w, w.plane, out);
    if (r == kHullSub_Separated) return 0;
    r = TestConvexHullStaticColWithEnvPlane(in, w, BUPlane(-w.plane.normal, -w.plane.d), out);
    if (r == kHullSub_Separated) return 0;
    // When the back side wins on a one-sided triangle, neither side may produce plane contacts,
    // but later tests can still win with a contact of their own.
    if (r == kHullSub_Found) state = twoSided ? kBack : kNone;
    // Must be cleared before the face and edge tests, which set these flags for the vertex loop
    // below.
    for (int k = 0; k < 3; ++k) w.auiVertexFlags[k] = w.auiVertexFaces[k] = 0;
    r = TestConvexHullStaticColWithEnvFace(in, w, out);
    if (r == kHullSub_Separated) return 0;
    if (r == kHullSub_Found) {
        state = kFeature;
        if (!twoSided && out[0].vNormal.Dot(tri.vNormal) < 0.0f) {
            state = kNone;
            w.uiContactCount = 0;
        }
    }
    bool edgeFound = false;
    for (uint32_t e = 0; e < 3; ++e) {
        r = HfInteriorEdge(tri, e) ? TestConvexHullStaticColWithEnvTriEdgeInterior(in, w, e, out)
                                   : TestConvexHullStaticColWithEnvTriEdge(in, w, e, out);
        if (r == kHullSub_Separated) return 0;
        if (r == kHullSub_Found) {
            state = kFeature;
            edgeFound = true;
        }
    }
    // Interior vertices are only a last resort: no edge may have won, and the face test or an
    // interior edge test must have passed the vertex on.
    for (uint32_t v = 0; v < 3 && !edgeFound; ++v) {
        if (!w.auiVertexFlags[v] || !HfInteriorVertex(tri, v)) continue;
        r = TestConvexHullStaticColWithEnvPointInterior(in, w, v, out);
        if (r == kHullSub_Separated) return 0;
        if (r == kHullSub_Found) state = kFeature;
    }
    if (state == kFront) return TestConvexHullStaticColWithEnvComputeTriPlaneContacts(in, w, 1.0f, out);
    if (state == kBack) return TestConvexHullStaticColWithEnvComputeTriPlaneContacts(in, w, -1.0f, out);
    return w.uiContactCount;
}

namespace {

constexpr uint32_t kMaxRing = 32;
// Sizes the set of visited faces, one bit each, so 256 faces take eight words. Hulls with more
// faces get no interior edge contacts.
constexpr uint32_t kMaxFaces = 256;

// Heights of face f's ring vertices over plane; false when the ring is longer than the list.
bool HfRingHeights(const CMConvexHullDef& def, uint32_t f, const BUPlane& plane, float* h, uint32_t& n,
                   uint32_t& lowest) {
    // n is written even when the result is false, so the heights must not be used after a failure.
    n = def.pFaces[f].uiRingLength;
    if (n == 0 || n > kMaxRing) return false;
    lowest = 0;
    for (uint32_t k = 0; k < n; ++k) {
        h[k] = HfDist(plane, HfVertex(def, HfRing(def, f, k)));
        if (h[k] < h[lowest]) lowest = k;
    }
    return true;
}

}  // namespace

// Cuts the hull with a plane and finds the cut face that looks most toward dir, returning 2 with
// the two points where the plane crosses its outline, or 0 if no such face is reached. It starts
// on the side away from dir, walks until a face is cut, then climbs from cut face to cut face.
uint32_t TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(const CMConvexHullDef& def,
                                                                         const BUPlane& planeIn, const BUVector3& dir,
                                                                         HullPlaneEdgeIntersectionOut& out) {
    if (def.uiFaceCount == 0 || def.uiFaceCount > kMaxFaces) return 0;
    const int axis = HfDominant(dir);
    uint32_t f = HfStart(def, axis, HfAxis(dir, axis) <= 0.0f);
    float h[kMaxRing];
    uint32_t n = 0, lo = 0;
    BUPlane plane = planeIn;
    if (def.pFaces[f].uiRingLength == 0 || def.pFaces[f].uiRingLength > kMaxRing) return 0;
    // Puts the first ring vertex on the positive side, so a negative lowest height means that the
    // face is cut. Flipping the plane does not move the crossing points.
    if (HfDist(plane, HfVertex(def, HfRing(def, f, 0))) < 0.0f) plane = BUPlane(-plane.normal, -plane.d);
    if (!HfRingHeights(def, f, plane, h, n, lo)) return 0;
    if (!(h[lo] < 0.0f)) {
        // Walk toward the plane over the faces beside the lowest ring vertex.
        uint32_t visited[kMaxFaces / 32] = {};
        visited[f >> 5] |= 1u << (f & 31);
        bool cut = false;
        for (uint32_t step = 0; step < def.uiFaceCount && !cut; ++step) {
            // The two ring edges that meet at the lowest vertex are the entry before it and its
            // own.
            const uint32_t across[2] = {HfNeighbour(def, HfRing(def, f, (lo + n - 1) % n), f),
                                        HfNeighbour(def, HfRing(def, f, lo), f)};
            int pick = -1;
            float pickH = 0.0f;
            uint32_t pickLo = 0;
            for (int c = 0; c < 2; ++c) {
                const uint32_t g = across[c];
                if (visited[g >> 5] & (1u << (g & 31))) continue;
                float hg[kMaxRing];
                uint32_t ng = 0, lg = 0;
                if (!HfRingHeights(def, g, plane, hg, ng, lg)) continue;
                // A neighbour may be level with or slightly above the current lowest height, which
                // lets the walk go round a shared vertex. The visited bits keep it from circling
                // there.
                if (!(hg[lg] < h[lo] + 0.0001f)) continue;
                if (pick < 0 || hg[lg] < pickH) {
                    pick = c;
                    pickH = hg[lg];
                    pickLo = lg;
                }
            }
            if (pick < 0) return 0;
            f = across[pick];
            visited[f >> 5] |= 1u << (f & 31);
            if (!HfRingHeights(def, f, plane, h, n, lo)) return 0;
            (void)pickLo;
            cut = h[lo] < 0.0f;
        }
        if (!cut) return 0;
    }
    // Climb over cut faces toward dir.
    for (uint32_t step = 0; step < def.uiFaceCount; ++step) {
        uint32_t found = 0, ringAt[2] = {0, 0};
        for (uint32_t c = 0, p = n - 1; c < n && found < 2; p = c++)
            if ((h[p] < 0.0f) != (h[c] < 0.0f)) ringAt[found++] = p;
        if (found < 2) return 0;
        const float here = def.pFaces[f].vNormal.Dot(dir);
        const uint32_t g0 = HfNeighbour(def, HfRing(def, f, ringAt[0]), f);
        const uint32_t g1 = HfNeighbour(def, HfRing(def, f, ringAt[1]), f);
        const float d0 = def.pFaces[g0].vNormal.Dot(dir), d1 = def.pFaces[g1].vNormal.Dot(dir);
        // Neighbours across a crossed edge share that edge and so are cut too. When neither looks
        // more toward dir, this face is the top of the cut.
        if (!(d0 > here) && !(d1 > here)) {
            BUVector3 pts[2];
            for (int i = 0; i < 2; ++i) {
                const uint32_t p = ringAt[i], c = (p + 1) % n;
                const BUVector3& a = HfVertex(def, HfRing(def, f, p));
                const BUVector3& b = HfVertex(def, HfRing(def, f, c));
                const float den = h[p] - h[c];
                // The signs differ, so the heights give the crossing directly: 0.3 and -0.1 place
                // it 0.75 of the way from a to b.
                pts[i] = den != 0.0f ? a + (b - a) * (h[p] / den) : a;
            }
            out.vFirst = pts[0];
            out.vSecond = pts[1];
            out.uiFace = f;
            out.uiRing = ringAt[0];
            return 2;
        }
        f = d1 > d0 ? g1 : g0;
        if (!HfRingHeights(def, f, plane, h, n, lo)) return 0;
    }
    return 0;
}

// Handles an edge shared with another triangle, where only the triangle's own normal may serve as
// the contact normal. It slices the hull with the upright plane through the edge and compares the
// bottom and top of the slice with the triangle's plane, for the front and back side in turn.
uint32_t TestConvexHullStaticColWithEnvTriEdgeInterior(const HfIn& in, HfWork& w, unsigned int e,
                                                       PSColTestContactInfo* out) {
    const CMConvexHullDef& def = *in.pDef;
    const PSEnvColTriangle& tri = *in.pTriangle;
    const uint32_t fi = (e + 1) % 3;
    const BUVector3 ve = w.av[e], D = w.av[fi] - ve;
    const BUVector3& n = w.plane.normal;
    const float dd = D.LengthSq();
    BUVector3 m = D ^ n;
    const float ml = m.Length();
    if (ml == 0.0f || dd == 0.0f) return 0;
    m = m / ml;
    const BUPlane edgePlane(m, -m.Dot(ve));
    HullPlaneEdgeIntersectionOut cuts[2];
    if (TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(def, edgePlane, -n, cuts[0]) != 2) return 0;
    if (TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(def, edgePlane, n, cuts[1]) != 2) return 0;
    const float thr = 0.1f * def.vBoxHalfExtents.Length();
    float T = w.fBestSeparation + 0.0001f;
    BUVector3 pts[2];
    float dist[2];
    uint32_t count = 0;
    float winner = 0.0f;
    for (int s = 0; s < 2; ++s) {
        const float sigma = s == 0 ? 1.0f : -1.0f;
        const HullPlaneEdgeIntersectionOut& cut = cuts[s];
        if (def.pFaces[cut.uiFace].vNormal.Dot(m) > 0.0f) continue;
        // sigma mirrors the heights for the back side, so in both rounds a larger value means less
        // overlap.
        const float hA = sigma * HfDist(w.plane, cut.vFirst), hB = sigma * HfDist(w.plane, cut.vSecond);
        const bool aLow = hA <= hB;
        const BUVector3 Pk = aLow ? cut.vFirst : cut.vSecond, Po = aLow ? cut.vSecond : cut.vFirst;
        const float hk = aLow ? hA : hB, ho = aLow ? hB : hA;
        if (hk <= T) continue;
        if (hk > in.fMargin) return kHullSub_Separated;
        const float tk = (Pk - ve).Dot(D) / dd, to = (Po - ve).Dot(D) / dd;
        // The point of the cut where the edge parameter reaches t.
        auto along = [&](float t) { return to != tk ? Pk + (Po - Pk) * ((t - tk) / (to - tk)) : Pk; };
        // One end of the cut is clearly deeper. If it lies past the end of the edge, the edge
        // makes no contact and the vertex there is flagged for the interior vertex test.
        if (ho >= hk + 0.0001f) {
            if (tk < 0.0f || tk > 1.0f) {
                const uint32_t v = tk < 0.0f ? e : fi;
                w.auiVertexFlags[v] = 1;
                w.auiVertexFaces[v] = cut.uiFace;
                continue;
            }
            pts[0] = Pk;
            dist[0] = hk;
            count = 1;
            T = hk;
            // The higher end adds a second contact only if it is within reach, not much higher,
            // and still far enough away after being limited to the edge.
            if (ho < in.fMargin && ho < hk + thr) {
                const BUVector3 P2 = (to >= 0.0f && to <= 1.0f) ? Po : along(HfClamp01(to));
                if ((P2 - Pk).Length() > thr) {
                    pts[1] = P2;
                    dist[1] = sigma * HfDist(w.plane, P2);
                    count = 2;
                }
            }
        } else {
            const float ck = HfClamp01(tk), co = HfClamp01(to);
            // Both ends clamp to the same value when the cut lies wholly past one end of the edge:
            // 1.2 and 1.5 both become 1, leaving nothing over the edge.
            if (ck == co) continue;
            const BUVector3 P1 = ck == tk ? Pk : along(ck);
            const BUVector3 P2 = co == to ? Po : along(co);
            if ((P2 - P1).Length() >= thr) {
                pts[0] = P1;
                pts[1] = P2;
                dist[0] = dist[1] = hk;
                count = 2;
            } else {
                pts[0] = (P1 + P2) * 0.5f;
                dist[0] = hk;
                count = 1;
            }
            T = hk;
        }
        winner = sigma;
    }
    if (winner == 0.0f) return 0;
    w.fBestSeparation = T;
    if (winner < 0.0f && !(tri.uiFlags & PSEnvColTriangle::kTwoSided)) {
        w.uiContactCount = 0;
        return kHullSub_Found;
    }
    const BUVector3 normal = tri.vNormal * winner;
    // The points lie on the hull, so each is moved back along the normal by its own distance to
    // land on the triangle.
    for (uint32_t i = 0; i < count; ++i) HfWrite(out[i], dist[i], normal, HfPoint(in.mWorld, pts[i]) - normal * dist[i]);
    w.uiContactCount = count;
    return kHullSub_Found;
}

// Finds where the line through origin along dir enters the hull, walking over faces that look
// against dir. It returns 1 with the parameter and the face, or 0 on a miss. t can be negative
// when the origin is already below the face, and that value measures the overlap.
uint32_t TestConvexHullStaticColWithEnvPointInteriorTestRay(const CMConvexHullDef& def, const BUVector3& origin,
                                                            const BUVector3& dir, float& t, unsigned int& face) {
    if (def.uiFaceCount == 0) return 0;
    const int axis = HfDominant(dir);
    uint32_t f = HfStart(def, axis, HfAxis(dir, axis) < 0.0f);
    for (uint32_t step = 0; step < def.uiFaceCount; ++step) {
        const CMConvexHullFace& F = def.pFaces[f];
        const float dn = F.vNormal.Dot(dir);
        if (dn >= 0.0f) return 0;
        const float h = HfFaceHeight(F, origin);
        // Even the far end of dir is still outside this face, so the hull is not reached within
        // its length.
        if (h + dn > 0.0f) return 0;
        const float tt = h / -dn;
        const BUVector3 p = origin + dir * tt;
        float worst = 0.0f;
        int across = -1;
        for (uint32_t k = 0; k < F.uiRingLength; ++k) {
            // If the hit point on the plane is outside the face, the walk crosses the ring edge it
            // violates most. No violated edge means the point is on the face itself.
            const float d = HfDist(HfRing(def, f, k).plane, p);
            if (d > worst) {
                worst = d;
                across = int(k);
            }
        }
        if (across < 0) {
            t = tt;
            face = f;
            return 1;
        }
        f = HfNeighbour(def, HfRing(def, f, uint32_t(across)), f);
    }
    return 0;
}

// Gives an interior vertex a contact along the triangle normal, with one ray to the front and one
// to the back. A miss on the first ray ends the test.
uint32_t TestConvexHullStaticColWithEnvPointInterior(const HfIn& in, HfWork& w, unsigned int v,
                                                     PSColTestContactInfo* out) {
    const CMConvexHullDef& def = *in.pDef;
    const PSEnvColTriangle& tri = *in.pTriangle;
    // The unit normal is scaled by this, so t times reach is a distance again. With a margin of
    // 0.04, reach is 1.04, and a vertex 0.05 inside a face met head on gives t of about -0.048 and
    // s = -0.05.
    const float reach = in.fMargin + 1.0f;
    const BUVector3 dir = w.plane.normal * reach;
    const BUVector3& pv = w.av[v];
    // The hit only counts when no other corner of the triangle lies lower over that face, because
    // otherwise the overlap there is deeper than at this vertex.
    auto lowestFor = [&](uint32_t f) {
        const BUVector3& N = def.pFaces[f].vNormal;
        return N.Dot(pv) <= N.Dot(w.av[(v + 1) % 3]) && N.Dot(pv) <= N.Dot(w.av[(v + 2) % 3]);
    };
    float t = 0.0f;
    unsigned int f = 0;
    if (!TestConvexHullStaticColWithEnvPointInteriorTestRay(def, pv, dir, t, f)) return 0;
    bool found = false;
    const float s = t * reach;
    if (lowestFor(f) && s > w.fBestSeparation) {
        if (s > in.fMargin) return kHullSub_Separated;
        w.fBestSeparation = s;
        HfWrite(out[0], s, tri.vNormal, tri.av[v]);
        w.uiContactCount = 1;
        found = true;
    }
    if (!TestConvexHullStaticColWithEnvPointInteriorTestRay(def, pv, -dir, t, f)) return found ? kHullSub_Found : 0u;
    const float s2 = t * reach;
    if (lowestFor(f) && s2 > w.fBestSeparation) {
        if (s2 > in.fMargin) return kHullSub_Separated;
        w.fBestSeparation = s2;
        // A back side win on a one-sided triangle also drops the contact the front ray may have
        // written.
        if (tri.uiFlags & PSEnvColTriangle::kTwoSided) {
            HfWrite(out[0], s2, -tri.vNormal, tri.av[v]);
            w.uiContactCount = 1;
        } else {
            w.uiContactCount = 0;
        }
    }
    return kHullSub_Found;
}
