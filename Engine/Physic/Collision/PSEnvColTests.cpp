// Environment triangle tests: the box entry and its sub-tests.
#include "Engine/Physic/Collision/PSEnvColTests.h"

#include <cmath>

#include "Engine/Physic/PSCollisionMap.h"

// Finds the contacts of an oriented box with one triangle by trying separating directions and
// keeping the one with the largest separation. The setup routine builds the box frame and its
// inverse, and the entry moves the triangle into box space and starts from the separation along
// the face normal. Box faces are tried next, then the three triangle edges, all sharing one work
// record whose best value each must beat by the hysteresis. Separated stops the call with no
// contact. If none of them wins, the face normal stands and the box's lowest corner, edge or face
// is clipped against the triangle.
const uint8_t suiVertexTotalToEdgeIdx[4] = {0, 0, 2, 1};

namespace {

// Cap on the contacts written for a box face lying on the triangle, so the caller's array needs
// room for this many.
constexpr uint32_t kMaxContacts = 8;
constexpr uint32_t kMaxPierce = 8;

BUVector3 BoxRow(const BUMatrix& m, uint32_t i) { return BUVector3(m.m[i][0], m.m[i][1], m.m[i][2]); }
float BoxComp(const BUVector3& v, uint32_t i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void BoxSetComp(BUVector3& v, uint32_t i, float f) {
    if (i == 0)
        v.x = f;
    else if (i == 1)
        v.y = f;
    else
        v.z = f;
}
bool BoxTwoSided(const PSEnvColTriangle& t) { return (t.uiFlags & PSEnvColTriangle::kTwoSided) != 0; }
bool InteriorEdge(const PSEnvColTriangle& t, uint32_t e) {
    return (t.uiFlags >> (PSEnvColTriangle::kInteriorEdgeShift + e)) & 1u;
}
bool InteriorVertex(const PSEnvColTriangle& t, uint32_t v) {
    return (t.uiFlags >> (PSEnvColTriangle::kInteriorVertexShift + v)) & 1u;
}
// Positive outside the edge, zero or negative on the triangle's side.
float BoxEdgeDist(const PSEnvColTriangle& t, uint32_t e, const BUVector3& p) {
    return t.aEdgePlanes[e].normal.Dot(p) + t.aEdgePlanes[e].d;
}
void BoxWrite(PSColTestContactInfo& c, float d, const BUVector3& n, const BUVector3& p) {
    c.fDistance = d;
    c.vNormal = n;
    c.vPoint = p;
}

struct IntersectionResult {
    IntersectionResult() {}
    BUVector3 vPoint;
    float fHeight;
    uint32_t uiAxis;
};

}  // namespace

void PSMakeBoxEnvTestData(TestBoxStaticColWithEnvData& in, const BUVector3& half, const BUMatrix& world,
                          const PSEnvColTriangle* triangle, float margin) {
    in.afHalfExtents[0] = half.x;
    in.afHalfExtents[1] = half.y;
    in.afHalfExtents[2] = half.z;
    in.mWorld = world;
    // Rigid inverse: the transposed axes and the centre taken back.
    BUMatrix inv;
    inv.SetIdentity();
    const BUVector3 c = BoxRow(world, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) inv.m[i][j] = world.m[j][i];
        inv.m[i][3] = 0.0f;
    }
    // Points are row vectors, with the translation in row 3. The inverse translation is the centre
    // measured along each box axis and negated: an unrotated box at x = 5 gets -5.
    for (uint32_t j = 0; j < 3; ++j) inv.m[3][j] = -c.Dot(BoxRow(world, j));
    inv.m[3][3] = 1.0f;
    in.mInvWorld = inv;
    in.pTriangle = triangle;
    in.fMargin = margin;
}

uint32_t TestBoxStaticColWithEnv(const TestBoxStaticColWithEnvData& in, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const BUVector3 c = BoxRow(in.mWorld, 3);
    const BUVector3& n = tri.vNormal;
    TestBoxStaticColWithEnvWorkData w;
    w.fCentreHeight = n.Dot(c) + tri.fD;
    w.fRadius = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        // Signed reach of each half axis along the normal. The absolute values add up to the box's
        // half thickness in that direction, while the signs later tell which corner is lowest.
        w.afProjExtents[i] = BoxRow(in.mWorld, i).Dot(n) * in.afHalfExtents[i];
        w.fRadius += std::fabs(w.afProjExtents[i]);
    }
    const float s0 = std::fabs(w.fCentreHeight) - w.fRadius;
    if (s0 > in.fMargin) return 0;
    // Separation along the face normal. A half thickness of 3 with the centre 2.5 away gives -0.5,
    // and the other directions have to improve on that.
    w.fBestSeparation = s0;
    w.uiBestContactCount = 1;
    in.mInvWorld.TransformVector(w.vLocalNormal, n);
    for (uint32_t v = 0; v < 3; ++v) in.mInvWorld.TransformPoint(w.avLocalVertices[v], tri.av[v]);

    uint32_t found = 0;
    uint32_t r = TestBoxStaticColWithEnvBoxFaces(in, w, out);
    if (r & kPSEnvTest_Separated) return 0;
    found |= r;
    for (uint32_t e = 0; e < 3; ++e) {
        r = InteriorEdge(tri, e) ? TestBoxStaticColWithEnvEdgeEdgeInterior(in, w, e, out)
                                 : TestBoxStaticColWithEnvEdgeEdge(in, w, e, out);
        if (r & kPSEnvTest_Separated) return 0;
        found |= r;
    }
    // Found can come with a count of zero, when the winning direction allows no contact. The
    // result is then no contact, not a return to the face normal.
    if (found & kPSEnvTest_Found) return w.uiBestContactCount;
    if (w.fCentreHeight >= 0.0f || BoxTwoSided(tri)) return TestBoxStaticColWithEnvComputeTriPlaneContacts(in, w, out);
    return 0;
}

// Tries the three box axes. For each, the triangle's nearest vertex is measured against the box
// face it meets, and the axis with the largest separation wins.
uint32_t TestBoxStaticColWithEnvBoxFaces(const TestBoxStaticColWithEnvData& in, TestBoxStaticColWithEnvWorkData& w,
                                         PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const bool twoSided = BoxTwoSided(tri);
    float T = w.fBestSeparation + kPSEnvTest_Hysteresis;
    uint32_t positives = 0, count = 0;
    bool found = false;
    for (uint32_t i = 0; i < 3; ++i) {
        const float ext = in.afHalfExtents[i];
        uint32_t kLo = 0, kHi = 0;
        float lo = BoxComp(w.avLocalVertices[0], i), hi = lo;
        for (uint32_t v = 1; v < 3; ++v) {
            const float x = BoxComp(w.avLocalVertices[v], i);
            if (x < lo) lo = x, kLo = v;
            if (x > hi) hi = x, kHi = v;
        }
        float s, sign;
        uint32_t k;
        if (lo + hi > 0.0f) {
            // The triangle is on the positive side: its lowest vertex meets the face at +ext.
            s = lo - ext;
            sign = -1.0f;
            k = kLo;
        } else {
            s = -hi - ext;
            sign = 1.0f;
            k = kHi;
        }
        if (s > in.fMargin) return kPSEnvTest_Separated;
        // Gaps on two box axes at once put the triangle off past a box edge, which counts as
        // separated even when each gap is within the margin.
        if (s > 0.0f && ++positives >= 2) return kPSEnvTest_Separated;
        if (s < T) continue;
        found = true;
        const float prevT = T;
        // The axis takes the lead before it is known to give a contact. Each continue below leaves
        // the count at zero, so an earlier axis's contact is dropped as well.
        T = s;
        count = 0;
        const float nli = BoxComp(w.vLocalNormal, i);
        const BUVector3 axis = BoxRow(in.mWorld, i);
        if (!InteriorVertex(tri, k)) {
            // The push would point to the back of a one-sided triangle, so the axis leads without
            // a contact.
            if (!twoSided && nli * sign < 0.0f) continue;
            BoxWrite(out[0], s, axis * sign, tri.av[k]);
            count = 1;
            continue;
        }
        if (std::fabs(nli) < 0.0001f) continue;
        // An interior vertex may push along the face normal alone, and a slanted push is longer.
        // With s = -0.1 and a normal component of 0.5, the move is 0.2 and sN = -0.2. If that no
        // longer beats the earlier best, no contact is written.
        const float sN = s / std::fabs(nli);
        if (sN < prevT) continue;
        // The move along the local normal that brings vertex k onto the face it meets (the face
        // at -ext on the negative side, at +ext on the positive side).
        const float t = sign * s / nli;
        bool inside = true;
        for (uint32_t step = 1; step <= 2; ++step) {
            const uint32_t j = (i + step) % 3;
            const float x = BoxComp(w.avLocalVertices[k], j) + BoxComp(w.vLocalNormal, j) * t;
            // The moved vertex must land on the box face itself and not beside it, with a small
            // tolerance at the rim.
            if (std::fabs(x) > in.afHalfExtents[j] + 0.0001f) inside = false;
        }
        if (!inside) continue;
        if (sN > in.fMargin) return kPSEnvTest_Separated;
        T = sN;
        if (!twoSided && nli * sign < 0.0f) continue;
        BoxWrite(out[0], sN, sign * nli >= 0.0f ? tri.vNormal : -tri.vNormal, tri.av[k]);
        count = 1;
    }
    if (!found) return 0;
    w.fBestSeparation = T;
    w.uiBestContactCount = count;
    return kPSEnvTest_Found;
}

// Tries the cross products of an exposed triangle edge with the three box axes, in box space. The
// contact lies on the triangle edge, opposite the box edge that comes nearest.
uint32_t TestBoxStaticColWithEnvEdgeEdge(const TestBoxStaticColWithEnvData& in, TestBoxStaticColWithEnvWorkData& w,
                                         unsigned int e, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const uint32_t f = (e + 1) % 3, g = (f + 1) % 3;
    const BUVector3& ve = w.avLocalVertices[e];
    const BUVector3 D = w.avLocalVertices[f] - ve;
    const BUVector3 W = w.avLocalVertices[g] - ve;
    const BUVector3 axes[3] = {BUVector3(0.0f, -D.z, D.y), BUVector3(D.z, 0.0f, -D.x), BUVector3(-D.y, D.x, 0.0f)};
    float T = w.fBestSeparation + kPSEnvTest_Hysteresis;
    bool found = false;
    uint32_t count = 0;
    BUVector3 bestA(0.0f, 0.0f, 0.0f);
    float bestT = 0.0f;
    for (uint32_t k = 0; k < 3; ++k) {
        BUVector3 A = axes[k];
        const float a = A.Dot(W);
        // The third vertex is level with the edge along this direction, so it cannot tell which
        // way is out of the triangle.
        if (std::fabs(a) < 0.0001f) continue;
        A.Normalize();
        // The third vertex ends up on the negative side, so A points out of the triangle. The box
        // centre is the origin here, which makes -ve.Dot(A) its distance from the edge along A.
        if (a > 0.0f) A = -A;
        float r = 0.0f;
        for (uint32_t j = 0; j < 3; ++j) r += std::fabs(in.afHalfExtents[j] * BoxComp(A, j));
        const float s = -ve.Dot(A) - r;
        if (s < T) continue;
        if (s > in.fMargin) return kPSEnvTest_Separated;
        T = s;
        found = true;
        count = 0;
        if (!BoxTwoSided(tri) && w.vLocalNormal.Dot(A) < 0.0f) continue;
        BUVector3 m(0.0f, 0.0f, 0.0f);
        float hm = w.fCentreHeight;
        for (uint32_t j = 0; j < 3; ++j) {
            if (j == k) continue;
            const bool pos = BoxComp(A, j) >= 0.0f;
            // Midpoint of the box edge parallel to axis k that reaches farthest against A. hm
            // follows it as the height of that midpoint above the triangle's plane.
            BoxSetComp(m, j, pos ? -in.afHalfExtents[j] : in.afHalfExtents[j]);
            hm -= pos ? w.afProjExtents[j] : -w.afProjExtents[j];
        }
        const float pk = w.afProjExtents[k];
        // Both ends of the box edge are on one side of the plane, so it does not cross the
        // triangle's level and gives no contact.
        if (std::fabs(hm) > std::fabs(pk)) continue;
        // Where the box edge meets the triangle's plane (its midpoint when it lies in the
        // plane), taken onto the triangle edge.
        const float u = pk != 0.0f ? -hm * in.afHalfExtents[k] / pk : 0.0f;
        BoxSetComp(m, k, u);
        const float dd = D.Dot(D);
        if (dd <= 0.0f) continue;
        const float t = (m - ve).Dot(D) / dd;
        if (t < 0.0f || t > 1.0f) continue;
        bestA = A;
        bestT = t;
        count = 1;
    }
    if (!found) return 0;
    w.fBestSeparation = T;
    w.uiBestContactCount = count;
    if (count == 1) {
        BUVector3 n;
        in.mWorld.TransformVector(n, bestA);
        BoxWrite(out[0], T, n, tri.av[e] + (tri.av[f] - tri.av[e]) * bestT);
    }
    return kPSEnvTest_Found;
}

// Interior edge: the edge's plane cuts a polygon through the box, and its lowest or highest
// corners give contacts along the face normal. The polygon's corners are the points where box
// edges pierce that plane.
uint32_t TestBoxStaticColWithEnvEdgeEdgeInterior(const TestBoxStaticColWithEnvData& in,
                                                 TestBoxStaticColWithEnvWorkData& w, unsigned int e,
                                                 PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const uint32_t f = (e + 1) % 3;
    const BUVector3 c = BoxRow(in.mWorld, 3);
    const BUVector3& m = tri.aEdgePlanes[e].normal;
    const float hE = m.Dot(c) + tri.aEdgePlanes[e].d;
    float p[3], rE = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        p[i] = m.Dot(BoxRow(in.mWorld, i)) * in.afHalfExtents[i];
        rE += std::fabs(p[i]);
    }
    if (hE - rE > 0.0f) return kPSEnvTest_Separated;

    IntersectionResult pts[kMaxPierce];
    uint32_t np = 0;
    float hmax = -100000.0f, hmin = 100000.0f;
    static const float kSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
    for (uint32_t i = 0; i < 3 && np < kMaxPierce; ++i) {
        if (p[i] == 0.0f) continue;
        const uint32_t j = (i + 1) % 3, k = (j + 1) % 3;
        for (uint32_t q = 0; q < 4 && np < kMaxPierce; ++q) {
            const float sj = kSigns[q][0], sk = kSigns[q][1];
            // Four box edges run along axis i, one per sign pair. tau is where such an edge
            // reaches the plane, and beyond 1 in size it ends before getting there.
            const float tau = -(hE + p[j] * sj + p[k] * sk) / p[i];
            if (std::fabs(tau) > 1.0f) continue;
            IntersectionResult& r = pts[np++];
            r.vPoint = c + BoxRow(in.mWorld, i) * (in.afHalfExtents[i] * tau) +
                       BoxRow(in.mWorld, j) * (in.afHalfExtents[j] * sj) +
                       BoxRow(in.mWorld, k) * (in.afHalfExtents[k] * sk);
            r.fHeight = tri.vNormal.Dot(r.vPoint) + tri.fD;
            r.uiAxis = i;
            if (r.fHeight > hmax) hmax = r.fHeight;
            if (r.fHeight < hmin) hmin = r.fHeight;
        }
    }
    if (np == 0) return 0;
    float kappa = 0.0f;
    // hE + kappa is the edge distance of the box's lowest corner and hE - kappa that of its
    // highest. If that corner is inside the edge, the side is left to the other tests.
    for (uint32_t i = 0; i < 3; ++i) kappa += w.afProjExtents[i] > 0.0f ? -p[i] : p[i];

    const BUVector3 we = tri.av[e], ef = tri.av[f] - tri.av[e];
    const float ef2 = ef.Dot(ef);
    float T = w.fBestSeparation + kPSEnvTest_Hysteresis;
    bool found = false;
    uint32_t count = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        // Separation for a push to the front is the lowest pierce point, and for a push to the
        // back the highest one negated.
        const float v = side == 0 ? hmin : -hmax;
        const float cornerDist = side == 0 ? hE + kappa : hE - kappa;
        if (cornerDist < 0.0f || v < T) continue;
        if (v > in.fMargin) return kPSEnvTest_Separated;
        float keptH[6], keptT[6];
        uint32_t kept = 0;
        bool rejected = false;
        for (uint32_t q = 0; q < np && kept < 6; ++q) {
            const float hs = side == 0 ? pts[q].fHeight : -pts[q].fHeight;
            if (hs > v + 0.0001f) continue;
            const float t = ef2 > 0.0f ? (pts[q].vPoint - we).Dot(ef) / ef2 : 0.0f;
            // One of the extreme points lies past an end of the edge, so this side is given up as
            // a whole and the best stays as it was.
            if (t < 0.0f || t > 1.0f) {
                rejected = true;
                break;
            }
            keptH[kept] = hs;
            keptT[kept] = t;
            ++kept;
        }
        if (rejected) continue;
        found = true;
        T = v;
        // Winning on the back of a one-sided triangle clears the front's contacts too.
        if (side == 1 && !BoxTwoSided(tri)) {
            count = 0;
            break;
        }
        const BUVector3 n = side == 0 ? tri.vNormal : -tri.vNormal;
        for (uint32_t q = 0; q < kept; ++q) BoxWrite(out[q], keptH[q], n, we + ef * keptT[q]);
        count = kept;
    }
    if (!found) return 0;
    w.fBestSeparation = T;
    w.uiBestContactCount = count;
    return kPSEnvTest_Found;
}

// Builds contacts along the face normal from the part of the box nearest the plane. Axis a is the
// one most in line with the normal. Each of the other two counts as lying flat if its reach along
// the normal is small, so none flat gives a corner, one an edge and two a face.
uint32_t TestBoxStaticColWithEnvComputeTriPlaneContacts(const TestBoxStaticColWithEnvData& in,
                                                        TestBoxStaticColWithEnvWorkData& w, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const float* ext = in.afHalfExtents;
    const float* proj = w.afProjExtents;
    const float a0 = std::fabs(proj[0]), a1 = std::fabs(proj[1]), a2 = std::fabs(proj[2]);
    const uint32_t a = (a0 > a1 && a0 > a2) ? 0 : (a1 > a2 ? 1 : 2);
    const uint32_t b = (a + 1) % 3, cc = (b + 1) % 3;
    const float F = 0.05f * (ext[0] + ext[1] + ext[2]);
    const float sigma = w.fCentreHeight < 0.0f ? -1.0f : 1.0f;
    const BUVector3 N = tri.vNormal * sigma;
    const float Nd = tri.fD * sigma;
    const BUVector3 axA = BoxRow(in.mWorld, a) * ext[a];
    const BUVector3 axB = BoxRow(in.mWorld, b) * ext[b];
    const BUVector3 axC = BoxRow(in.mWorld, cc) * ext[cc];
    BUVector3 P = BoxRow(in.mWorld, 3) + (proj[a] * sigma >= 0.0f ? -axA : axA);
    const bool spanB = std::fabs(proj[b]) < F, spanC = std::fabs(proj[cc]) < F;
    if (!spanB) P += proj[b] * sigma >= 0.0f ? -axB : axB;
    if (!spanC) P += proj[cc] * sigma >= 0.0f ? -axC : axC;
    const float margin = in.fMargin;

    if (!spanB && !spanC) {
        // No other direction beat the starting value, so the best still equals the lowest corner's
        // height above the plane. The corner must be over the triangle only while there is a gap,
        // since a penetrating one has had its other directions ruled out.
        const float dist = w.fBestSeparation;
        BoxWrite(out[0], dist, N, P - N * dist);
        if (dist > 0.0001f) {
            for (uint32_t e = 0; e < 3; ++e)
                if (BoxEdgeDist(tri, e, P) > 0.0001f) return 0;
        }
        return 1;
    }
    if (spanB != spanC) {
        const BUVector3 span = spanB ? axB : axC;
        const BUVector3 P0 = P - span, P1 = P + span;
        float tIn = -100000.0f, tOut = 100000.0f;
        for (uint32_t e = 0; e < 3; ++e) {
            const float d0 = BoxEdgeDist(tri, e, P0), d1 = BoxEdgeDist(tri, e, P1);
            // Clips the box edge to the triangle. Edge distances of 1 at the start and -3 at the
            // end put the crossing at t = 0.25.
            if (d0 > 0.0f) {
                if (d1 > 0.0f) return 0;
                const float t = d0 / (d0 - d1);
                if (t > tIn) tIn = t;
            } else if (d1 > 0.0f) {
                const float t = d0 / (d0 - d1);
                if (t < tOut) tOut = t;
            }
        }
        tIn = tIn < 0.0f ? 0.0f : (tIn > 1.0f ? 1.0f : tIn);
        tOut = tOut < 0.0f ? 0.0f : (tOut > 1.0f ? 1.0f : tOut);
        if (tIn > tOut) return 0;
        uint32_t n = 0;
        for (float t : {tIn, tOut}) {
            const BUVector3 Q = P0 + (P1 - P0) * t;
            const float hq = N.Dot(Q) + Nd;
            if (hq <= margin) BoxWrite(out[n++], hq, N, Q - N * hq);
        }
        return n;
    }
    // A face: its corners in the order (-b,-c), (+b,-c), (+b,+c), (-b,+c).
    const BUVector3 corner[4] = {P - axB - axC, P + axB - axC, P + axB + axC, P - axB + axC};
    float dq[4][3];
    uint32_t insideBits[4];
    uint32_t outMask = 0;
    for (uint32_t q = 0; q < 4; ++q) {
        insideBits[q] = 0;
        for (uint32_t e = 0; e < 3; ++e) {
            dq[q][e] = BoxEdgeDist(tri, e, corner[q]);
            if (dq[q][e] <= 0.0f)
                insideBits[q] |= 1u << e;
            else
                outMask |= 1u << e;
        }
    }
    uint32_t n = 0;
    auto emit = [&](const BUVector3& Q) {
        const float hq = N.Dot(Q) + Nd;
        if (hq <= margin && n < kMaxContacts) BoxWrite(out[n++], hq, N, Q - N * hq);
    };
    for (uint32_t q = 0; q < 4; ++q) {
        if (insideBits[q] == 7u) {
            emit(corner[q]);
            continue;
        }
        uint32_t es = 0;
        while (insideBits[q] & (1u << es)) ++es;
        for (uint32_t qq : {(q + 3) % 4, (q + 1) % 4}) {
            // The neighbour must be inside each edge this corner is outside of, or the side
            // between them cannot enter the triangle. It also keeps the divisor below positive.
            if ((insideBits[q] | insideBits[qq]) != 7u) continue;
            const float tau = dq[q][es] / (dq[q][es] - dq[qq][es]);
            bool ok = true;
            for (uint32_t j = 0; j < 3; ++j) {
                if (j == es) continue;
                if ((1.0f - tau) * dq[q][j] + tau * dq[qq][j] > 0.0f) ok = false;
            }
            if (ok) emit(corner[q] + (corner[qq] - corner[q]) * tau);
        }
    }
    for (uint32_t v = 0; v < 3; ++v) {
        const uint32_t prev = (v + 2) % 3;
        // A triangle vertex can lie under the box face only if box corners stick out past both
        // edges that meet there.
        if (!((outMask >> prev) & 1u) || !((outMask >> v) & 1u)) continue;
        const BUVector3& lv = w.avLocalVertices[v];
        const float nu = BoxComp(w.vLocalNormal, a) * sigma;
        if (nu == 0.0f) continue;
        // Distance from the vertex along N to the box face it meets. With a half extent of 1, nu =
        // 1 and the vertex at -0.9, tau = -0.1, a penetration.
        const float tau = nu > 0.0f ? (-ext[a] - BoxComp(lv, a)) / nu : (ext[a] - BoxComp(lv, a)) / nu;
        if (tau > margin) continue;
        if (std::fabs(BoxComp(lv, b) + BoxComp(w.vLocalNormal, b) * tau * sigma) > ext[b]) continue;
        if (std::fabs(BoxComp(lv, cc) + BoxComp(w.vLocalNormal, cc) * tau * sigma) > ext[cc]) continue;
        if (n < kMaxContacts) BoxWrite(out[n++], tau, N, tri.av[v]);
    }
    return n;
}
