// Environment triangle tests of the sphere and the capsule.
#include "Engine/Physic/Collision/PSEnvColSphereTests.h"

#include <cmath>

#include "Engine/Physic/Collision/PSEnvColTests.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace {

using Work = TestSweptSphereStaticColWithEnvWorkData;
using In = TestSweptSphereStaticColWithEnvData;

// Finds where a sphere or a capsule touches one triangle. The sphere test stands alone, while the
// capsule entry fills one work record and passes it to a plane test, then to the edges that test
// marks, then to the vertices the edges mark. out[0].fDistance doubles as the running best
// separation, so a later feature takes over when its own is not smaller. A Separated result ends
// the call with no contact, and Final skips the features still to come. Edges and vertices flagged
// interior push along the face normal instead of away from the feature, which keeps seams between
// triangles smooth.
bool EnvTwoSided(const PSEnvColTriangle& t) { return (t.uiFlags & PSEnvColTriangle::kTwoSided) != 0; }
bool EnvInteriorEdge(const PSEnvColTriangle& t, uint32_t e) {
    // Edge e runs from vertex e to vertex (e + 1) % 3 in the tests below, and its flag is one bit
    // at the shift plus e.
    return (t.uiFlags >> (PSEnvColTriangle::kInteriorEdgeShift + e)) & 1u;
}
bool EnvInteriorVertex(const PSEnvColTriangle& t, uint32_t v) {
    return (t.uiFlags >> (PSEnvColTriangle::kInteriorVertexShift + v)) & 1u;
}
void EnvWrite(PSColTestContactInfo& c, float d, const BUVector3& n, const BUVector3& p) {
    c.fDistance = d;
    c.vNormal = n;
    c.vPoint = p;
}
float EnvClamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
// Two bits per vertex, ORed in so that marks from two edges add up. Vertex 2 with sides 3 sets
// bits 4 and 5.
void EnvMarkVertex(Work& w, uint32_t v, uint32_t sides) { w.uiVertexMask |= sides << (2 * v); }

}  // namespace

// Classifies the centre against the face, then the edge it is farthest outside of, then that
// edge's end vertices, and writes the contact of the first region that holds it. Returns 0 or 1,
// and out is written only when it returns 1.
uint32_t TestSphereStaticColWithEnv(const TestSphereStaticColWithEnvData& in, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const BUVector3& c = in.vCentre;
    const float r = in.fRadius;
    float h = tri.vNormal.Dot(c) + tri.fD;
    if (std::fabs(h) >= r + in.fMargin) return 0;
    BUVector3 N = tri.vNormal;
    // Behind a one-sided triangle there is no contact. For a two-sided one the normal and the
    // height are both reversed, so h is not negative from here on.
    if (h < 0.0f) {
        if (!EnvTwoSided(tri)) return 0;
        N = -N;
        h = -h;
    }
    int edge = -1;
    float e = 0.0f;
    // Edge distances are positive outside the triangle. The largest one picks the edge, and a
    // centre at zero or below on all three projects onto the face itself.
    for (uint32_t i = 0; i < 3; ++i) {
        const float ei = tri.aEdgePlanes[i].normal.Dot(c) + tri.aEdgePlanes[i].d;
        if (ei > 0.0f && ei > e) {
            e = ei;
            edge = int(i);
        }
    }
    if (edge < 0) {
        // With r = 1 and h = 0.9 the distance is -0.1, and the point is the centre dropped onto
        // the plane.
        EnvWrite(out[0], h - r, N, c - N * h);
        return 1;
    }
    // The margin is not added here. Passing this line means e <= r, which keeps the square root of
    // r * r - e * e real in the interior edge branch.
    if (e > r) return 0;
    const uint32_t i = uint32_t(edge);
    const bool interiorEdge = EnvInteriorEdge(tri, i);
    // Squared distance from the centre to the edge's line, as the height and the edge distance are
    // measured at right angles to each other.
    const float D2 = h * h + e * e;
    if (!interiorEdge && r * r < D2) return 0;
    const BUVector3& vi = tri.av[i];
    const BUVector3& vj = tri.av[(i + 1) % 3];
    const BUVector3 W = c - vi, E = vj - vi;
    // p / ee is the centre's position along the edge, 0 at vi and 1 at vj. Comparing p with 0 and
    // ee finds the nearest vertex without a division, and leaves vertex at -1 when the edge itself
    // is nearest.
    const float p = W.Dot(E), ee = E.LengthSq();
    int vertex = -1;
    if (p < 0.0f)
        vertex = int(i);
    else if (p > ee)
        vertex = int((i + 1) % 3);
    if (vertex < 0) {
        if (interiorEdge) {
            // Height of the sphere's surface straight above the edge, measured along the face
            // normal. With r = 1, e = 0.6 and h = 0.7 the surface hangs 0.8 below the centre's
            // level, so s = -0.1.
            const float s = h - std::sqrt(r * r - e * e);
            if (s > in.fMargin) return 0;
            // The point goes under the centre, on the triangle's plane: with the face normal, a
            // point beside the centre would read the ball's spin as motion along the normal.
            EnvWrite(out[0], s, N, c - N * h);
        } else {
            const float s = std::sqrt(D2) - r;
            if (s > in.fMargin) return 0;
            // Vector from the edge to the centre. The contact point needs it at full length, so it
            // is taken before Normalize.
            BUVector3 dir = N * h + tri.aEdgePlanes[i].normal * e;
            const BUVector3 point = c - dir;
            dir.Normalize();
            EnvWrite(out[0], s, dir, point);
        }
        return 1;
    }
    const BUVector3& vk = tri.av[vertex];
    const BUVector3 D = c - vk;
    const float dd = D.LengthSq();
    if ((r + in.fMargin) * (r + in.fMargin) < dd) return 0;
    if (EnvInteriorVertex(tri, uint32_t(vertex))) {
        // dd - h * h is the squared distance from the centre to the vertex within the plane, so q
        // plays the part r * r - e * e has for an interior edge. A negative q means the line
        // through the vertex along the normal misses the sphere.
        const float q = r * r - (dd - h * h);
        if (q < 0.0f) return 0;
        const float s = h - std::sqrt(q);
        if (s > in.fMargin) return 0;
        EnvWrite(out[0], s, N, c - N * h);
    } else {
        const float d = std::sqrt(dd);
        // A centre exactly on the vertex gives no direction to divide out, so the face normal
        // stands in.
        EnvWrite(out[0], d - r, d > 0.0f ? D / d : N, vk);
    }
    return 1;
}

// Solves the line against the endless cylinder around the segment, then solves again against an
// end sphere for each root that falls beyond the segment. The roots may be negative, since the
// whole line counts and not just the part ahead of origin. tIn and tOut are left untouched on a
// miss.
uint32_t TestVectorAgainstSweptSphere(const BUVector3& start, const BUVector3& dir, const BUVector3& origin,
                                      const BUVector3& rayDir, float radius, float& tIn, float& tOut) {
    const BUVector3 X = rayDir ^ dir;
    const BUVector3 Y = (origin - start) ^ dir;
    const float xx = X.LengthSq(), yy = Y.LengthSq(), dd = dir.LengthSq();
    float t[2];
    // The line runs along the segment, or the segment has no length. The huge parameters fall
    // beyond the ends, so the loop below replaces them with hits on the two end spheres. Segment z
    // = 0 to 2, radius 1, line from z = -5 upward: tIn = 4 and tOut = 8.
    if (xx < 1e-8f) {
        if (dd > 0.0f && yy / dd > radius * radius) return 0;
        t[0] = -1e10f;
        t[1] = 1e10f;
    } else {
        // |Y + X * t| squared equals radius squared times dd on the cylinder. That is a quadratic
        // in t with half linear term b, hence the roots (-b - sq) / xx and (-b + sq) / xx.
        const float b = Y.Dot(X);
        const float disc = b * b - xx * (yy - radius * radius * dd);
        if (disc < 0.0f) return 0;
        const float sq = std::sqrt(disc);
        t[0] = (-b - sq) / xx;
        t[1] = (sq - b) / xx;
    }
    const float rr = rayDir.LengthSq();
    for (int i = 0; i < 2; ++i) {
        const float u = dd > 0.0f ? (origin + rayDir * t[i] - start).Dot(dir) / dd : 0.0f;
        const float uc = EnvClamp(u, 0.0f, 1.0f);
        // A root past an end belongs to the sphere at that end. If the line misses that sphere it
        // misses the whole capsule, because getting in from beyond the end means passing through
        // the sphere.
        if (uc != u || dd == 0.0f) {
            const BUVector3 D = origin - (start + dir * uc);
            const float b2 = D.Dot(rayDir);
            const float disc2 = b2 * b2 - rr * (D.LengthSq() - radius * radius);
            if (disc2 < 0.0f || rr == 0.0f) return 0;
            t[i] = i == 0 ? (-std::sqrt(disc2) - b2) / rr : (std::sqrt(disc2) - b2) / rr;
        }
    }
    tIn = t[0];
    tOut = t[1];
    return 2;
}

// Handles an axis steep to the face. The caller has made k non-negative, so the end at -1 is the
// lower one, and k is above half the radius, so dividing by it is sound. One axis point stands for
// the capsule: where the axis crosses the plane, or the lower end if it does not cross.
uint32_t TestSweptSphereStaticColWithEnvPlane(const In& in, Work& w, PSColTestContactInfo* out) {
    const float h = w.fCentreHeight, k = w.fAxisHeight, r = in.fRadius;
    float tau;
    if (std::fabs(h) - k < 0.0f) {
        tau = -h / k;
    } else {
        // The axis stays on one side of the plane. Being behind it ends the whole test, since a
        // two-sided triangle has already been turned to face the centre.
        if (h <= 0.0f) return kPSEnvTest_Separated;
        tau = -1.0f;
    }
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 3; ++i)
        if (w.afEdgeDist[i] + w.afEdgeAxis[i] * tau > 0.0f) mask |= 1u << i;
    // The chosen point lies outside these edges, so the face gives no contact and only they are
    // tested.
    if (mask) {
        w.uiEdgeMask = mask;
        return 0;
    }
    if (h < 0.0f) {
        // The axis pierces the triangle with its centre behind it. Leaving through the back costs
        // h + k + r, and that is recorded as the best without a contact. An edge must offer a
        // separation no smaller than this to report one.
        out[0].fDistance = -h - k - r;
        w.uiEdgeMask = 7;
        return 0;
    }
    const BUVector3& n = w.plane.normal;
    EnvWrite(out[0], h - k - r, n, in.vCentre - n * h);
    w.uiContactCount = 1;
    // The axis goes through the triangle, so the face contact is deep. All the edges are tried as
    // well, because pushing out sideways may be shorter.
    if (h - k < 0.0f) {
        w.uiEdgeMask = 7;
        return kPSEnvTest_Found;
    }
    return kPSEnvTest_Final;
}

// Handles an axis that lies flat or nearly flat over the face. The axis is clipped to the three
// edge planes, and what is left rests on the face with one or two contacts. Edges that cut the
// axis go into the mask, for the case where the face cannot settle the result.
uint32_t TestSweptSphereStaticColWithEnvPlaneParallel(const In& in, Work& w, PSColTestContactInfo* out) {
    const float h = w.fCentreHeight, k = w.fAxisHeight, r = in.fRadius, m = in.fMargin;
    const BUVector3& c = in.vCentre;
    const BUVector3& a = w.vAxis;
    float tIn = -10000.0f, tOut = 10000.0f;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        // Along the axis t runs from 0 at the -1 end to 1 at the +1 end, and the edge distance is
        // g0 + delta * t. A distance of 1 with an axis part of -2 gives g0 = 3 and delta = -4, so
        // the axis enters at t = 0.75, which is 0.5 on the -1 to 1 scale.
        const float g0 = w.afEdgeDist[i] - w.afEdgeAxis[i];
        const float delta = 2.0f * w.afEdgeAxis[i];
        if (g0 > 0.0f) {
            mask |= 1u << i;
            if (delta >= 0.0f)
                tOut = -1000000.0f;
            else if (-g0 / delta > tIn)
                tIn = -g0 / delta;
        } else if (delta > 0.0f) {
            const float t = -g0 / delta;
            if (t <= 1.0f) mask |= 1u << i;
            if (t < tOut) tOut = t;
        }
    }
    w.uiEdgeMask = mask;
    if (tIn > tOut || tIn > 1.0f || tOut < 0.0f) return 0;
    const float sInRaw = 2.0f * tIn - 1.0f, sOutRaw = 2.0f * tOut - 1.0f;
    const float sIn = EnvClamp(sInRaw, -1.0f, 1.0f), sOut = EnvClamp(sOutRaw, -1.0f, 1.0f);
    float hIn = h + k * sIn, hOut = h + k * sOut;
    BUVector3 N = w.plane.normal;
    if (hIn + hOut < 0.0f) {
        if (w.uiSides == 1) return kPSEnvTest_Separated;
        N = -N;
        hIn = -hIn;
        hOut = -hOut;
    }
    const BUVector3 QIn = c + a * sIn, QOut = c + a * sOut;
    if (k < 0.0001f) {
        // A span longer than half the radius gets a contact at each end to stop the capsule
        // rocking. A shorter one gets a single contact in its middle, where two points would
        // nearly coincide.
        if ((QOut - QIn).LengthSq() > w.fHalfRadius * w.fHalfRadius) {
            if (hIn - r > m) return kPSEnvTest_Separated;
            EnvWrite(out[0], hIn - r, N, QIn - N * hIn);
            if (hOut - r > m) {
                w.uiContactCount = 1;
            } else {
                EnvWrite(out[1], hOut - r, N, QOut - N * hOut);
                w.uiContactCount = 2;
            }
        } else {
            const float d = (hIn + hOut) * 0.5f - r;
            if (d > m) return kPSEnvTest_Separated;
            EnvWrite(out[0], d, N, (QIn + QOut - N * (hIn + hOut)) * 0.5f);
            w.uiContactCount = 1;
        }
        return kPSEnvTest_Final;
    }
    const bool inLow = hIn < hOut;
    const float sLowRaw = inLow ? sInRaw : sOutRaw;
    const float sLow = inLow ? sIn : sOut;
    // The lower end of the span was cut by an edge and is not an end of the capsule. The deepest
    // spot is then at that edge, which is in the mask, so the edge tests take over.
    if (sLowRaw == sLow && sLow != -1.0f && sLow != 1.0f) return 0;
    const float hLow = inLow ? hIn : hOut, hHigh = inLow ? hOut : hIn;
    const BUVector3& QLow = inLow ? QIn : QOut;
    const BUVector3& QHigh = inLow ? QOut : QIn;
    uint32_t flag = kPSEnvTest_Final;
    if (hLow <= 0.0f) {
        w.uiEdgeMask = 7;
        flag = kPSEnvTest_Found;
    }
    EnvWrite(out[0], hLow - r, N, QLow - N * hLow);
    const BUVector3 highPoint = QHigh - N * hHigh;
    out[1].vPoint = highPoint;
    w.uiContactCount = 1;
    if ((highPoint - out[0].vPoint).LengthSq() > w.fHalfRadius * w.fHalfRadius) {
        const float aa = a.LengthSq();
        // One over the cosine of the tilt. Measured along the normal, the surface lies r * s below
        // the axis. With aa = 25 and k = 3, s is 1.25, so r = 8 and a high end at 11 give d1 = 1.
        const float s = std::sqrt(aa / (aa - k * k));
        const float d1 = hHigh - r * s;
        if (d1 < m && out[0].fDistance < d1) {
            EnvWrite(out[1], d1, N, highPoint);
            w.uiContactCount = 2;
        }
    }
    return flag;
}

// Exposed edge that the axis is not parallel to. It tests the direction square to both the axis
// and the edge, then falls back to the nearer capsule end, or queues a vertex when the nearest
// spot runs off the edge.
uint32_t TestSweptSphereEdgeCollision(const In& in, unsigned int i, Work& w, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const float r = in.fRadius, m = in.fMargin, h = w.fCentreHeight, k = w.fAxisHeight;
    const BUVector3& c = in.vCentre;
    const BUVector3& a = w.vAxis;
    const uint32_t e = i, f = (i + 1) % 3;
    const BUVector3& Ve = tri.av[e];
    const BUVector3 E = tri.av[f] - Ve;
    const BUVector3& mi = tri.aEdgePlanes[i].normal;
    const float g = w.afEdgeDist[i], q = w.afEdgeAxis[i];
    BUVector3 C = a ^ E;
    if (C.LengthSq() == 0.0f) return 0;
    C.Normalize();
    // Turned to point out of the triangle. The triangle then lies at or below zero along C, so dC
    // - r is a true separation and too large a value rules out contact altogether.
    if (C.Dot(mi) < 0.0f) C = -C;
    const float ce = C.Dot(mi);
    const float dC = (c - Ve).Dot(C);
    if (dC > r + m) return kPSEnvTest_Separated;
    // Axis position nearest the edge's line. That point lies dC along C from the line, so its edge
    // distance is ce * dC. Setting g + q * tau equal to it gives tau.
    const float tau = (ce * dC - g) / q;
    const float tauC = EnvClamp(tau, -1.0f, 1.0f);
    const BUVector3 S = c + a * tauC;
    const float ee = E.LengthSq();
    const float u = (S - Ve).Dot(E) / ee;
    if (tau == tauC) {
        if (u < 0.0f || u > 1.0f) {
            const uint32_t v = u < 0.0f ? e : f;
            // The other edge that meets at vertex v. If the axis pierces the plane on the inner
            // side of that edge, the vertex is not queued.
            const uint32_t other = u < 0.0f ? (i + 2) % 3 : f;
            if (std::fabs(h) - k < 0.0f) {
                const BUVector3 P = c + a * (-h / k);
                if (tri.aEdgePlanes[other].normal.Dot(P) + tri.aEdgePlanes[other].d < 0.0f) return 0;
            }
            EnvMarkVertex(w, v, w.uiSides);
            return 0;
        }
        if (out[0].fDistance <= dC - r) {
            EnvWrite(out[0], dC - r, C, Ve + E * u);
            w.uiContactCount = 1;
            // A positive dC means the axis passes outside the edge, which settles the result.
            // Otherwise the axis runs through the triangle, and another edge may still give a
            // shallower way out.
            return dC > 0.0f ? kPSEnvTest_Final : kPSEnvTest_Found;
        }
        return 0;
    }
    // The nearest end of the axis is on the inner side of this edge, so the edge is not the
    // feature it meets.
    if (g + q * tauC < 0.0f) return 0;
    if (u < 0.0f || u > 1.0f) {
        EnvMarkVertex(w, u < 0.0f ? e : f, w.uiSides);
        return 0;
    }
    const BUVector3 Q = Ve + E * u;
    const BUVector3 D = S - Q;
    const float dd = D.LengthSq();
    if (dd > (r + m) * (r + m)) return 0;
    const float d = std::sqrt(dd);
    if (out[0].fDistance >= d - r) return 0;
    EnvWrite(out[0], d - r, d > 0.0f ? D / d : w.plane.normal, Q);
    w.uiContactCount = 1;
    return kPSEnvTest_Final;
}

// Exposed edge with the axis parallel to it. The distance between the two lines is constant, so
// the contact spreads over the stretch of edge the axis covers.
uint32_t TestSweptSphereEdgeCollisionParallel(const In& in, unsigned int i, Work& w, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const float r = in.fRadius, m = in.fMargin, h = w.fCentreHeight;
    const uint32_t e = i, f = (i + 1) % 3;
    const BUVector3& Ve = tri.av[e];
    const BUVector3 E = tri.av[f] - Ve;
    const float ee = E.LengthSq();
    const float g = w.afEdgeDist[i];
    if (g * g + h * h > (r + m) * (r + m)) return kPSEnvTest_Separated;
    const float u0 = (in.vCentre - Ve).Dot(E) / ee, ua = w.vAxis.Dot(E) / ee;
    const float uLo = EnvClamp(u0 - ua, 0.0f, 1.0f), uHi = EnvClamp(u0 + ua, 0.0f, 1.0f);
    // Both axis ends clamp to the same edge end, so there is no overlap and the vertex there takes
    // over.
    if (uLo == uHi) {
        EnvMarkVertex(w, uLo == 0.0f ? e : f, w.uiSides);
        return 0;
    }
    if (h < 0.0f) return kPSEnvTest_Separated;
    const float d = std::sqrt(g * g + h * h);
    const BUVector3 N = d > 0.0f ? (tri.aEdgePlanes[i].normal * g + w.plane.normal * h) / d : w.plane.normal;
    if ((E * (uHi - uLo)).LengthSq() < w.fHalfRadius * w.fHalfRadius) {
        EnvWrite(out[0], d - r, N, Ve + E * ((uLo + uHi) * 0.5f));
        w.uiContactCount = 1;
    } else {
        EnvWrite(out[0], d - r, N, Ve + E * uLo);
        EnvWrite(out[1], d - r, N, Ve + E * uHi);
        w.uiContactCount = 2;
    }
    return kPSEnvTest_Final;
}

// Exposed edge with the axis parallel to the edge's upright plane but tilted to the face. The edge
// distance g is the same all along the axis, so the nearest axis point is the one closest to the
// face's level.
uint32_t TestSweptSphereEdgeCollisionPlaneParallel(const In& in, unsigned int i, Work& w,
                                                   PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const float r = in.fRadius, m = in.fMargin, h = w.fCentreHeight, k = w.fAxisHeight;
    const uint32_t e = i, f = (i + 1) % 3;
    const BUVector3& Ve = tri.av[e];
    const BUVector3 E = tri.av[f] - Ve;
    const float ee = E.LengthSq();
    const float g = w.afEdgeDist[i];
    const BUVector3& mi = tri.aEdgePlanes[i].normal;
    if (g < 0.0f && std::fabs(h) - k > 0.0f) return 0;
    if (g > r + m) return kPSEnvTest_Separated;
    if (g - r < out[0].fDistance) return 0;
    const float tau = k > 0.0f ? -h / k : -1.0f;
    const float tauC = EnvClamp(tau, -1.0f, 1.0f);
    const float u = (in.vCentre + w.vAxis * tauC - Ve).Dot(E);
    if (u < 0.0f || u > ee) {
        EnvMarkVertex(w, u < 0.0f ? e : f, w.uiSides);
        return 0;
    }
    // The axis crosses the face's level beside the edge, so the shortest way between them is g,
    // straight along the edge normal.
    if (tau == tauC) {
        EnvWrite(out[0], g - r, mi, Ve + E * (u / ee));
        w.uiContactCount = 1;
        return g <= 0.0f ? kPSEnvTest_Found : kPSEnvTest_Final;
    }
    const float hz = h + k * tauC;
    // Here a capsule end is nearest, hz above the plane and g outside the edge. With hz = 0.3, g =
    // 0.4 and r = 0.6 the distance is 0.5 - 0.6 = -0.1.
    const float d = std::sqrt(hz * hz + g * g) - r;
    if (d > m) return kPSEnvTest_Separated;
    if (out[0].fDistance <= d) {
        BUVector3 N = w.plane.normal * hz + mi * g;
        N = N.LengthSq() > 0.0f ? N / N.Length() : w.plane.normal;
        EnvWrite(out[0], d, N, Ve + E * (u / ee));
        w.uiContactCount = 1;
        return kPSEnvTest_Final;
    }
    return 0;
}

// Interior edge that the axis crosses at an angle. The edge's plane cuts a slice through the
// capsule, and the lowest point of that slice gives the separation along the normal. Side 0 does
// this for the front and side 1 mirrors it for the back.
uint32_t TestSweptSphereEdgeInteriorCollision(const In& in, unsigned int i, Work& w, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const float r = in.fRadius, m = in.fMargin, h = w.fCentreHeight, k = w.fAxisHeight;
    const BUVector3& c = in.vCentre;
    const BUVector3& a = w.vAxis;
    const BUVector3& n = w.plane.normal;
    const uint32_t e = i, f = (i + 1) % 3;
    const BUVector3& Ve = tri.av[e];
    const BUVector3 E = tri.av[f] - Ve;
    const float ee = E.LengthSq();
    const BUVector3& mi = tri.aEdgePlanes[i].normal;
    const float g = w.afEdgeDist[i], q = w.afEdgeAxis[i];
    if (g - std::fabs(q) >= r) return kPSEnvTest_Separated;
    if (std::fabs(q) + g <= 0.0f) return 0;
    uint32_t sides = 3;
    // If the upper end is inside the edge, the back is skipped, and if the lower end is inside,
    // the front is skipped. In those cases the extreme point on that side is over the face and not
    // at the edge.
    if (k > 0.0001f) {
        if (g + q < 0.0f) sides = 1;
        if (g - q < 0.0f) sides &= ~1u;
    }
    if (!sides) return 0;
    BUVector3 C = a ^ E;
    if (C.LengthSq() > 0.0f) C.SetLength(r);
    // C has the capsule's radius as its length and is turned downward, so c + a * tau + C runs
    // along the capsule's underside. The top side uses -C.
    if (n.Dot(C) > 0.0f) C = -C;
    const float nc = n.Dot(C);
    uint32_t result = 0;
    for (int side = 0; side < 2; ++side) {
        const uint32_t bit = 1u << side;
        if (!(sides & bit)) continue;
        const float sigma = side == 0 ? 1.0f : -1.0f;
        // Solves for the place where that surface line meets the edge's plane. Beyond -1 or 1 the
        // slice's lowest point lies on a round end, which is worked out further down, so the
        // comparison with the best is put off until then.
        float tau = (-g - sigma * C.Dot(mi)) / q;
        bool clamped = false;
        if (std::fabs(tau) > 1.0f) {
            tau = EnvClamp(tau, -1.0f, 1.0f);
            clamped = true;
        }
        const float hz = h + k * tau;
        const float sv = nc + sigma * hz;
        if (!clamped && !(out[0].fDistance < sv)) continue;
        if (sv > m) return kPSEnvTest_Separated;
        const float u = (c + C * sigma + a * tau - Ve).Dot(E) / ee;
        if (u < 0.0f || u > 1.0f) {
            EnvMarkVertex(w, u < 0.0f ? e : f, sides);
            continue;
        }
        // When the back of a one-sided triangle wins, the best separation is raised and the
        // contact count goes to zero, so an earlier contact is withdrawn.
        const bool keep = side == 0 || w.uiSides == 3;
        if (!clamped) {
            out[0].fDistance = sv;
            if (keep) {
                out[0].vNormal = n * sigma;
                out[0].vPoint = Ve + E * u;
                w.uiContactCount = 1;
            } else {
                w.uiContactCount = 0;
            }
            result = kPSEnvTest_Found;
            continue;
        }
        const float u2 = (c + a * tau - Ve).Dot(E) / ee;
        if (u2 < 0.0f || u2 > 1.0f) {
            EnvMarkVertex(w, u2 < 0.0f ? e : f, sides);
            continue;
        }
        // Distance from the end's centre to the edge's plane. The slice of the end sphere has
        // radius sqrt(r * r - wq * wq), as in the sphere's interior edge case.
        const float wq = g + q * tau;
        float s2 = sigma * hz;
        if (r * r - wq * wq > 0.0f) s2 -= std::sqrt(r * r - wq * wq);
        if (s2 <= out[0].fDistance) continue;
        if (s2 > m) return kPSEnvTest_Separated;
        out[0].fDistance = s2;
        if (keep) {
            out[0].vNormal = n * sigma;
            out[0].vPoint = Ve + E * u2;
            w.uiContactCount = 1;
        } else {
            w.uiContactCount = 0;
        }
        result = kPSEnvTest_Found;
    }
    return result;
}

// Interior edge with the axis parallel to its upright plane. The slice through the capsule is then
// a thinner capsule of radius w0, handled separately when it lies flat, stands upright or leans.
uint32_t TestSweptSphereEdgeInteriorCollisionParallel(const In& in, unsigned int i, Work& w,
                                                      PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const float r = in.fRadius, m = in.fMargin, h = w.fCentreHeight, k = w.fAxisHeight;
    const BUVector3& c = in.vCentre;
    const BUVector3& a = w.vAxis;
    const BUVector3& n = w.plane.normal;
    const uint32_t e = i, f = (i + 1) % 3;
    const BUVector3& Ve = tri.av[e];
    const BUVector3 E = tri.av[f] - Ve;
    const float ee = E.LengthSq();
    const float g = w.afEdgeDist[i], q = w.afEdgeAxis[i];
    if (g - r >= 0.0f) return kPSEnvTest_Separated;
    uint32_t sides = w.uiSides;
    if (k > 0.0001f) {
        if (g + q < 0.0f) sides &= ~1u;
        if (g - q < 0.0f) sides &= ~2u;
    }
    if (!sides) return 0;
    const float u0 = (c - Ve).Dot(E) / ee, ua = a.Dot(E) / ee;
    // With r = 1 and g = 0.6 the slice has radius 0.8. fmax keeps the root real when g is below
    // -r.
    const float w0 = std::sqrt(std::fmax(0.0f, r * r - g * g));
    if (k < 0.0001f) {
        if (h < 0.0f) return kPSEnvTest_Separated;
        if (std::fabs(ua) + u0 < 0.0f) EnvMarkVertex(w, e, sides);
        if (u0 - std::fabs(ua) > 1.0f) EnvMarkVertex(w, f, sides);
        const float uLo = EnvClamp(u0 - std::fabs(ua), 0.0f, 1.0f), uHi = EnvClamp(u0 + std::fabs(ua), 0.0f, 1.0f);
        if (std::fabs(ua) + u0 < 0.0f || u0 - std::fabs(ua) > 1.0f) return 0;
        const float s = h - w0;
        if (out[0].fDistance > s) return 0;
        if (s > m) return kPSEnvTest_Separated;
        if ((E * (uHi - uLo)).LengthSq() > w.fHalfRadius * w.fHalfRadius) {
            EnvWrite(out[0], s, n, Ve + E * uLo);
            EnvWrite(out[1], s, n, Ve + E * uHi);
            w.uiContactCount = 2;
        } else {
            EnvWrite(out[0], s, n, Ve + E * ((uLo + uHi) * 0.5f));
            w.uiContactCount = 1;
        }
        return kPSEnvTest_Final;
    }
    if (std::fabs(ua) < 0.0001f) {
        if (h < 0.0f) return kPSEnvTest_Separated;
        if (u0 < 0.0f || u0 > 1.0f) {
            EnvMarkVertex(w, u0 < 0.0f ? e : f, sides);
            return 0;
        }
        // Upright axis: the lower end sits at h - k and the slice reaches w0 further down.
        const float s = (h - k) - w0;
        if (out[0].fDistance > s) return 0;
        if (s <= m) {
            EnvWrite(out[0], s, n, Ve + E * u0);
            w.uiContactCount = 1;
            return kPSEnvTest_Final;
        }
        return kPSEnvTest_Separated;
    }
    BUVector3 W = E ^ a;
    if (W.LengthSq() > 0.0f) W.SetLength(w0);
    if (W.Dot(n) < 0.0f) W = -W;
    const float hW = W.Dot(n);
    const float du = W.Dot(E) / ee;
    const float uARaw = u0 + ua + du, uBRaw = u0 - ua - du;
    const float uA = EnvClamp(uARaw, 0.0f, 1.0f), uB = EnvClamp(uBRaw, 0.0f, 1.0f);
    const bool clampA = uA != uARaw, clampB = uB != uBRaw;
    if (uA == uB) {
        EnvMarkVertex(w, uA != 0.0f ? f : e, sides);
        return 0;
    }
    const float hA = !clampA ? h + k + w0 : h + hW + k * (uA - u0 - du) / ua;
    const float hB = !clampB ? h - k - w0 : h + hW + k * (uB - u0 + du) / ua;
    float sigma = 1.0f;
    bool farIsA = true;
    uint32_t thisSide = 1, otherSide = 2;
    if (hA + hB < 0.0f) {
        if (w.uiSides == 1) return kPSEnvTest_Separated;
        sigma = -1.0f;
        farIsA = false;
        thisSide = 2;
        otherSide = 1;
    }
    uint32_t flag = kPSEnvTest_Final;
    const bool farClamped = farIsA ? clampA : clampB;
    const float farU = farIsA ? uA : uB;
    if (farClamped && (sides & otherSide)) {
        EnvMarkVertex(w, farU == 0.0f ? e : f, otherSide);
        flag = kPSEnvTest_Found;
    }
    const bool nearClamped = farIsA ? clampB : clampA;
    const float nearU = farIsA ? uB : uA;
    const float nearH = farIsA ? hB : hA;
    // The end nearer the triangle lies past the edge, so the vertex there is queued for that side
    // and no contact is written here.
    if (nearClamped) {
        if (sides & thisSide) EnvMarkVertex(w, nearU == 0.0f ? e : f, thisSide);
        return 0;
    }
    const float d = sigma * nearH;
    if (out[0].fDistance > d) return 0;
    if (d > m) return kPSEnvTest_Separated;
    EnvWrite(out[0], d, n * sigma, Ve + E * nearU);
    w.uiContactCount = 1;
    const float u2Raw = (u0 - ua) + du * sigma;
    const float u2 = EnvClamp(u2Raw, 0.0f, 1.0f);
    const float h2 = u2 == u2Raw ? sigma * (h + k - w0) : sigma * (h - hW + k * (u2 - u0 + du) / ua);
    if (h2 <= w.fHalfRadius + d && (E * (u2 - nearU)).LengthSq() >= w.fHalfRadius * w.fHalfRadius) {
        EnvWrite(out[1], h2, n * sigma, Ve + E * u2);
        w.uiContactCount = 2;
    }
    return flag;
}

namespace {

// The contacts of the capsule with the triangle, their points as the feature tests give them.
uint32_t SweptSphereTriangleContacts(const In& in, PSColTestContactInfo* out) {
    // Prepares the shared record, then runs plane, edges and vertices in that order. Each sub-test
    // reads the signs fixed here: h not negative for a two-sided triangle, k not negative for both
    // kinds.
    const PSEnvColTriangle& tri = *in.pTriangle;
    const BUVector3& c = in.vCentre;
    const float r = in.fRadius, m = in.fMargin;
    Work w;
    w.plane = BUPlane(tri.vNormal, tri.fD);
    w.vAxis = in.vHalfAxis;
    float h = tri.vNormal.Dot(c) + tri.fD;
    float k = in.vHalfAxis.Dot(tri.vNormal);
    if (std::fabs(h) - std::fabs(k) > r + m) return 0;
    w.uiSides = 1;
    if (EnvTwoSided(tri)) {
        w.uiSides = 3;
        if (h < 0.0f) {
            w.plane.normal = -w.plane.normal;
            w.plane.d = -w.plane.d;
            h = -h;
            k = -k;
        }
    }
    // Turning the axis around leaves the capsule unchanged, so this costs nothing and lets the
    // sub-tests take the end at -1 as the lower one.
    if (k < 0.0f) {
        w.vAxis = -w.vAxis;
        k = -k;
    }
    // Starting value for the running best: the separation along the face normal, less the
    // hysteresis. It must be set before the sub-tests, because the edge and vertex tests compare
    // against it.
    out[0].fDistance = std::fabs(h) - k - r - kPSEnvTest_Hysteresis;
    w.uiContactCount = 0;
    w.uiVertexMask = 0;
    w.uiEdgeMask = 0;
    w.fHalfRadius = r * 0.5f;
    w.fCentreHeight = h;
    w.fAxisHeight = k;
    for (uint32_t i = 0; i < 3; ++i) {
        w.afEdgeDist[i] = tri.aEdgePlanes[i].normal.Dot(c) + tri.aEdgePlanes[i].d;
        w.afEdgeAxis[i] = tri.aEdgePlanes[i].normal.Dot(w.vAxis);
        if (w.afEdgeDist[i] - std::fabs(w.afEdgeAxis[i]) > r + m) return 0;
    }
    uint32_t flag = k <= w.fHalfRadius ? TestSweptSphereStaticColWithEnvPlaneParallel(in, w, out)
                                       : TestSweptSphereStaticColWithEnvPlane(in, w, out);
    if (flag & kPSEnvTest_Separated) return 0;
    if (!(flag & kPSEnvTest_Final)) {
        // The shift ends the loop once no marked edge is left. The limit 1e-8 is 0.0001 squared,
        // so exposed and interior edges share one measure of parallel.
        for (uint32_t i = 0; i < 3 && (w.uiEdgeMask >> i); ++i) {
            if (!((w.uiEdgeMask >> i) & 1u)) continue;
            const float q = w.afEdgeAxis[i];
            uint32_t f = 0;
            if (EnvInteriorEdge(tri, i)) {
                f = std::fabs(q) < 0.0001f ? TestSweptSphereEdgeInteriorCollisionParallel(in, i, w, out)
                                          : TestSweptSphereEdgeInteriorCollision(in, i, w, out);
            } else if (q * q + k * k < 1e-8f) {
                f = TestSweptSphereEdgeCollisionParallel(in, i, w, out);
            } else if (q * q >= 1e-8f) {
                f = TestSweptSphereEdgeCollision(in, i, w, out);
            } else if (h > 0.0f) {
                f = TestSweptSphereEdgeCollisionPlaneParallel(in, i, w, out);
            }
            if (f & kPSEnvTest_Separated) return 0;
            if (f & kPSEnvTest_Final) {
                flag = f;
                break;
            }
        }
        if (!(flag & kPSEnvTest_Final)) {
            if (w.uiVertexMask == 0) return w.uiContactCount;
            const BUVector3& n = w.plane.normal;
            for (uint32_t v = 0; v < 3; ++v) {
                const uint32_t bits = (w.uiVertexMask >> (2 * v)) & 3u;
                if (!bits) continue;
                const BUVector3& V = tri.av[v];
                if (EnvInteriorVertex(tri, v)) {
                    float tIn = 0.0f, tOut = 0.0f;
                    // The line from the vertex along the normal meets the capsule at tIn and tOut.
                    // tIn is the separation for a push to the front and -tOut for a push to the
                    // back.
                    if (!TestVectorAgainstSweptSphere(c - w.vAxis, w.vAxis * 2.0f, V, n, r, tIn, tOut)) return 0;
                    if ((bits & 1u) && tIn > out[0].fDistance) {
                        if (tIn > m) return 0;
                        EnvWrite(out[0], tIn, n, V);
                        w.uiContactCount = 1;
                    }
                    if ((bits & 2u) && -tOut > out[0].fDistance) {
                        if (-tOut > m) return 0;
                        EnvWrite(out[0], -tOut, -n, V);
                        w.uiContactCount = 1;
                    }
                } else {
                    const float aa = w.vAxis.LengthSq();
                    // Axis point nearest the vertex, held to the segment. An axis of no length
                    // leaves t at 0, which treats the capsule as a sphere.
                    const float t = aa > 0.0f ? EnvClamp((V - c).Dot(w.vAxis) / aa, -1.0f, 1.0f) : 0.0f;
                    const BUVector3 D = c + w.vAxis * t - V;
                    const float dd = D.LengthSq();
                    if (dd > (r + m) * (r + m)) return 0;
                    const float d = std::sqrt(dd);
                    if (d - r > out[0].fDistance) {
                        EnvWrite(out[0], d - r, d > 0.0f ? D / d : n, V);
                        w.uiContactCount = 1;
                    }
                }
            }
        }
    }
    if (w.uiSides == 3) return w.uiContactCount;
    // A one-sided triangle drops a contact whose normal does not point to its front. Vertices can
    // be marked for the back even here, and this removes the contacts they produce.
    if (w.uiContactCount != 0 && out[0].vNormal.Dot(tri.vNormal) <= 0.0f) return 0;
    return w.uiContactCount;
}

}  // namespace

uint32_t TestSweptSphereStaticColWithEnv(const In& in, PSColTestContactInfo* out) {
    const uint32_t n = SweptSphereTriangleContacts(in, out);
    // A contact carrying the face normal (the plane's, an interior edge's or vertex's) sits on the
    // triangle's plane under the axis: a point beside the axis, held by the rolling body, would
    // turn into the plane and read as penetration at the next refresh, so the capsule would hop
    // at floor seams.
    const PSEnvColTriangle& tri = *in.pTriangle;
    const BUVector3& a = in.vHalfAxis;
    const float aa = a.LengthSq();
    for (uint32_t j = 0; j < n; ++j) {
        PSColTestContactInfo& c = out[j];
        // The absolute value lets contacts on the back through too. Normals tilted by more than
        // about a quarter of a degree come from exposed features and keep their points.
        if (std::fabs(c.vNormal.Dot(tri.vNormal)) < 0.99999f) continue;
        const float t = aa > 0.0f ? EnvClamp((c.vPoint - in.vCentre).Dot(a) / aa, -1.0f, 1.0f) : 0.0f;
        const BUVector3 q = in.vCentre + a * t;
        // The axis point is dropped onto the plane along the normal. Distance and normal stay as
        // the tests gave them.
        c.vPoint = q - tri.vNormal * (tri.vNormal.Dot(q) + tri.fD);
    }
    return n;
}
