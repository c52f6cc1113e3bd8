// The box shape: placement, bounds, inertia, ray, sphere-overlap and arc tests, and the
// separating-axis box-against-box test with face clipping.
#include "Engine/Physic/Collision/PSColBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/Collision/PSEnvColTests.h"
#include "BaseUtils/Math/BUPlane.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"

// Answers ray, sphere, arc, triangle and box tests for an oriented box. SetHalfExtents gives the
// local size; PrecalcData must then run before the tests, as it builds the world matrix, its
// inverse and the scaled half extents they read. Ray and sphere tests work in the box's own space,
// where the faces lie at plus and minus the half extents, and turn results back to world space.
// Box against box looks for the axis of least overlap, then hands on one point for crossing edges
// or the clipped area of two faces, thinned to four points at most.
BU_POOLED_CLASS_DEFINE(PSColBox, 16);

namespace {

float Comp(const BUVector3& v, uint32_t i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void SetComp(BUVector3& v, uint32_t i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }
BUVector3 ClampHalf(const BUVector3& h) {
    return BUVector3(std::max(h.x, PSColBox::kMinHalfExtent), std::max(h.y, PSColBox::kMinHalfExtent),
                     std::max(h.z, PSColBox::kMinHalfExtent));
}

}  // namespace

bool PSColBox::StaticInit() {
    static bool sDone = false;
    if (!sDone) sDone = sPool.StaticInit(64, 16);
    return sDone;
}

PSColBox::PSColBox() : PSConvexPrim(kCMColPrimType_Box) {
    mInvWorld.SetIdentity();
    SetHalfExtents(BUVector3(kMinHalfExtent, kMinHalfExtent, kMinHalfExtent));
}

// The world half extents restart without scale until the next PrecalcData. The bounding radius
// reaches a corner and the inner one the nearest face: half extents 1, 2, 2 give 3 and 1.
void PSColBox::SetHalfExtents(const BUVector3& half) {
    mvHalf = ClampHalf(half);
    mvWorldHalf = mvHalf;
    mfBoundingRadius = mvWorldHalf.Length();
    mfInnerRadius = std::min(mvWorldHalf.x, std::min(mvWorldHalf.y, mvWorldHalf.z));
}

// Projects the three box axes onto each world axis and adds up their absolute lengths. A box of
// half extents 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 in x and y, and 1 in z,
// before the margin. It works from m and mvHalf alone, so any scale must be in m's rows.
void PSColBox::CalculateAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const {
    BUVector3 e;
    for (int j = 0; j < 3; ++j)
        SetComp(e, uint32_t(j),
                std::fabs(m.m[0][j]) * mvHalf.x + std::fabs(m.m[1][j]) * mvHalf.y + std::fabs(m.m[2][j]) * mvHalf.z);
    const BUVector3 c = m.GetPosition();
    const BUVector3 g(kMargin, kMargin, kMargin);
    min = c - e - g;
    max = c + e + g;
}

void PSColBox::PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) {
    ComposeWorld(mWorld, frame, parent, local);
    // Moves the scale from the matrix into the half extents: a row of length 2 with a half extent
    // of 1.5 gives 3. The lengths must be read before Normalize makes them 1. The inverse below
    // then carries no scale, so local distances equal world distances.
    if (normalise) {
        mvWorldHalf = BUVector3(mWorld.GetRow(0).Length() * mvHalf.x, mWorld.GetRow(1).Length() * mvHalf.y,
                                mWorld.GetRow(2).Length() * mvHalf.z);
        mWorld.Normalize();
    } else {
        mvWorldHalf = mvHalf;
    }
    mfBoundingRadius = mvWorldHalf.Length();
    mfInnerRadius = std::min(mvWorldHalf.x, std::min(mvWorldHalf.y, mvWorldHalf.z));
    mWorld.Invert(mInvWorld);
}

uint32_t PSColBox::CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) {
    TestBoxStaticColWithEnvData in;
    in.afHalfExtents[0] = mvWorldHalf.x;
    in.afHalfExtents[1] = mvWorldHalf.y;
    in.afHalfExtents[2] = mvWorldHalf.z;
    in.mWorld = mWorld;
    in.mInvWorld = mInvWorld;
    in.pTriangle = triangle;
    in.fMargin = margin;
    return TestBoxStaticColWithEnv(in, contacts);
}

PSShape* PSColBox::Copy(PSShape*, void* mem) const {
    if (!mem) mem = sPool.New(sizeof(PSColBox));
    if (!mem) return nullptr;
    PSColBox* b = new (mem) PSColBox;
    b->mvHalf = ClampHalf(mvHalf);
    b->mvWorldHalf = b->mvHalf;
    PSShape::Copy(b, nullptr);
    return b;
}

// Works in the box's own axes; d is not transformed. A zero component picks the positive side, so
// (0, -1, 2) gives the corner at +x, -y, +z, drawn in by kMargin.
BUVector3 PSColBox::GetSupportVertexWithoutMargin(const BUVector3& d) const {
    return BUVector3(d.x >= 0.0f ? mvWorldHalf.x - kMargin : -(mvWorldHalf.x - kMargin),
                     d.y >= 0.0f ? mvWorldHalf.y - kMargin : -(mvWorldHalf.y - kMargin),
                     d.z >= 0.0f ? mvWorldHalf.z - kMargin : -(mvWorldHalf.z - kMargin));
}

void PSColBox::CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const {
    float a = 2.0f * mvWorldHalf.x, b = 2.0f * mvWorldHalf.y, c = 2.0f * mvWorldHalf.z;
    // A box much longer in one direction is treated as a cube of its longest edge, which keeps the
    // inertia about the long axis from becoming tiny.
    if (a / b > kLongBoxRatio && a / c > kLongBoxRatio)
        b = c = a;
    else if (b / a > kLongBoxRatio && b / c > kLongBoxRatio)
        a = c = b;
    else if (c / a > kLongBoxRatio && c / b > kLongBoxRatio)
        a = b = c;
    // One twelfth of the mass. Mass 12 with edges 1, 2 and 3 gives k = 1 and the diagonal 13, 10
    // and 5.
    const float k = mass * 0.083333336f;
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    out.m[0][0] = k * (b * b + c * c);
    out.m[1][1] = k * (a * a + c * c);
    out.m[2][2] = k * (a * a + b * b);
    PSAddParallelAxis(out, mass, offset);
}

// Narrows the range t0 to t1 to the part where den * t >= num. A positive den raises the entry t0
// and notes its axis, a negative one lowers the exit t1, and zero leaves a test that does not
// depend on t. Comparing products first avoids dividing unless a bound really moves.
bool PSColBox::Clip(float den, float num, float& t0, float& t1, uint32_t axis, uint32_t& axisOut) const {
    if (den > 0.0f) {
        if (t1 * den < num) return false;
        if (t0 * den < num) {
            t0 = num / den;
            axisOut = axis;
        }
        return true;
    }
    if (den < 0.0f) {
        if (t0 * den < num) return false;
        if (t1 * den < num) t1 = num / den;
        return true;
    }
    return num <= 0.0f;
}

// The distances are negative beyond a face. Ties go to x before y and y before z. Half extents 1,
// 2, 3 and the point (0.5, 0, 0) give axis 0 and distance 0.5.
uint32_t PSColBox::NearestFace(const BUVector3& o, float& faceDistance) const {
    const float dx = mvWorldHalf.x - std::fabs(o.x);
    const float dy = mvWorldHalf.y - std::fabs(o.y);
    const float dz = mvWorldHalf.z - std::fabs(o.z);
    if (dx <= dy && dx <= dz) {
        faceDistance = dx;
        return 0;
    }
    if (dx >= dy && dy <= dz) {
        faceDistance = dy;
        return 1;
    }
    faceDistance = dz;
    return 2;
}

// t comes in as the farthest fraction of vDelta that still counts and goes out as the hit; a
// rejected ray leaves it and out untouched. A ray with a radius is tested against the box grown by
// that radius on each axis, so the grown corners stay square.
bool PSColBox::TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) {
    const float r = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    BUVector3 o, d;
    mInvWorld.TransformPoint(o, in.vOrigin);
    mInvWorld.TransformVector(d, in.vDelta);
    float t0 = 0.0f, t1 = 1.0f;
    uint32_t axis = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const float e = Comp(mvWorldHalf, i) + r;
        const float oi = Comp(o, i), di = Comp(d, i);
        // With e = 1, start -3 and delta 4 the first call has num = 2 and sets t0 to 0.5; the
        // second has num = -4 and leaves t1 at 1.
        if (!Clip(di, -oi - e, t0, t1, i, axis)) return false;
        if (!Clip(-di, oi - e, t0, t1, i, axis)) return false;
    }
    if (t < t0) return false;
    // axis is the one entered last. A start inside enters none, so it stays 0 and gives the first
    // axis, turned against the ray.
    BUVector3 normal = mWorld.GetRow(int(axis));
    if (normal.Dot(in.vDelta) > 0.0f) normal = -normal;
    BUVector3 point;
    // A start inside the grown box is pushed out through the nearest face. With half extent 1,
    // radius 0.5 and local x 0.75 the distance is 0.25, and moving 0.75 puts the point at 1.5.
    if (t0 == 0.0f && (in.uiFlags & PSRayIntersectIn::kFlag_NearestFace)) {
        float faceDistance;
        const uint32_t f = NearestFace(o, faceDistance);
        normal = mWorld.GetRow(int(f));
        if (Comp(o, f) <= 0.0f) normal = -normal;
        point = in.vOrigin + normal * (faceDistance + r);
    } else {
        point = in.vOrigin + in.vDelta * t0;
    }
    // The point so far is the centre of the swept sphere; clamping it in local space gives the
    // nearest point of the box itself.
    if (r > 0.0001f && (in.uiFlags & PSRayIntersectIn::kFlag_SurfacePoint)) {
        BUVector3 l;
        mInvWorld.TransformPoint(l, point);
        bool clamped = false;
        for (uint32_t i = 0; i < 3; ++i) {
            const float h = Comp(mvWorldHalf, i), v = Comp(l, i);
            if (v >= h) {
                SetComp(l, i, h);
                clamped = true;
            } else if (v <= -h) {
                SetComp(l, i, -h);
                clamped = true;
            }
        }
        if (!clamped) {
            float faceDistance;
            const uint32_t f = NearestFace(l, faceDistance);
            const float h = Comp(mvWorldHalf, f);
            SetComp(l, f, Comp(l, f) > 0.0f ? h : -h);
        }
        mWorld.TransformPoint(point, l);
    }
    out.vPoint = point;
    out.vNormal = normal;
    t = t0;
    return true;
}

bool PSColBox::TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) {
    BUVector3 l;
    mInvWorld.TransformPoint(l, in.vCentre);
    const float r = in.fRadius;
    // Yes-or-no answer: the centre is clamped to the box and the distance to that closest point
    // compared with the radius. Touching counts, and out is not written.
    if (!(in.uiFlags & PSSphereCastIn::kFlag_WantContact) || !out) {
        const BUVector3 c(std::clamp(l.x, -mvWorldHalf.x, mvWorldHalf.x), std::clamp(l.y, -mvWorldHalf.y, mvWorldHalf.y),
                          std::clamp(l.z, -mvWorldHalf.z, mvWorldHalf.z));
        return (l - c).LengthSq() <= r * r;
    }
    const float dx = mvWorldHalf.x - std::fabs(l.x);
    const float dy = mvWorldHalf.y - std::fabs(l.y);
    const float dz = mvWorldHalf.z - std::fabs(l.z);
    uint32_t f;
    float fd;
    // Contact is reported for a centre inside the box: the smallest face distance must be above
    // zero, which makes the other two positive as well.
    if (dx <= dy && dx <= dz && dx > 0.0f) {
        f = 0;
        fd = dx;
    } else if (dy <= dx && dy <= dz && dy > 0.0f) {
        f = 1;
        fd = dy;
    } else if (dz <= dx && dz <= dy && dz > 0.0f) {
        f = 2;
        fd = dz;
    } else {
        return false;
    }
    BUVector3 n = mWorld.GetRow(int(f));
    if (Comp(l, f) <= 0.0f) n = -n;
    out->vNormal = n;
    out->vPoint = in.vCentre + n * (fd + r);
    return true;
}

bool PSColBox::TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point) {
    const BUVector3 c = mWorld.GetPosition();
    const BUVector3 X = mWorld.GetRow(0) * mvWorldHalf.x;
    const BUVector3 Y = mWorld.GetRow(1) * mvWorldHalf.y;
    const BUVector3 Z = mWorld.GetRow(2) * mvWorldHalf.z;
    const BUVector3 k[8] = {c + X + Y + Z, c - X + Y + Z, c - X + Y - Z, c + X + Y - Z,
                            c + X - Y + Z, c - X - Y + Z, c - X - Y - Z, c + X - Y - Z};
    struct Face {
        int axis;
        float sign;
        int planePoint;
        int tri[2][3];
    };
    static const Face kFaces[6] = {
        {1, 1.0f, 0, {{0, 1, 2}, {0, 2, 3}}},   // top
        {1, -1.0f, 4, {{4, 7, 6}, {4, 6, 5}}},  // bottom
        {2, 1.0f, 0, {{0, 4, 5}, {0, 5, 1}}},   // front
        {2, -1.0f, 3, {{3, 2, 6}, {3, 6, 7}}},  // back
        {0, 1.0f, 0, {{0, 3, 7}, {0, 7, 4}}},   // right
        {0, -1.0f, 1, {{1, 5, 6}, {1, 6, 2}}},  // left
    };
    bool hit = false;
    for (const Face& f : kFaces) {
        BUPlane plane;
        plane.FromPointNormal(k[f.planePoint], mWorld.GetRow(f.axis) * f.sign);
        // Faces whose world normal has a y strictly between the two bounds are skipped. With
        // bounds -0.5 and 0.5, an upright box keeps its top and bottom and loses its four sides.
        if (!(plane.normal.y <= in.fLowerNormalBound || plane.normal.y >= in.fUpperNormalBound)) continue;
        for (const auto& t : f.tri)
            if (PSRequestUtils::TestArcVsTriangle(in, k[t[0]], k[t[1]], k[t[2]], distance, point)) hit = true;
    }
    return hit;
}

// ---- Box against box -------------------------------------------------------------------------

void LineClosestApproach(const BUVector3& pa, const BUVector3& ua, const BUVector3& pb, const BUVector3& ub,
                         float& alpha, float& beta) {
    // Both directions must be of unit length. For ua along x, ub along y and p = (2, -3, 1) the
    // result is alpha = 2 and beta = 3, which leaves the two points 1 apart in z.
    const BUVector3 p = pb - pa;
    const float uaub = ua.Dot(ub);
    const float q1 = ua.Dot(p);
    const float q2 = -ub.Dot(p);
    const float d = 1.0f - uaub * uaub;
    // d is the squared sine of the angle between the lines. Near zero they are almost parallel and
    // the division would blow up, so the starting points serve as they are.
    if (d <= 0.0001f) {
        alpha = 0.0f;
        beta = 0.0f;
        return;
    }
    alpha = (q1 + uaub * q2) / d;
    beta = (uaub * q1 + q2) / d;
}

// Clips a quad against the rectangle from -h to h, one side per pass, and returns the number of
// points in out. Each pass reads the polygon of the last and writes the other of two arrays. Both
// hold 8 points, hence the stop at 8.
int GetNbIntersectRectQuad(const float* h, const float* quad, float* out) {
    float buffer[16];
    float first[8];
    std::copy(quad, quad + 8, first);
    const float* q = first;
    float* r = out;
    int nq = 4, nr = 0;
    for (int dir = 0; dir <= 1; ++dir) {
        for (int sign = -1; sign <= 1; sign += 2) {
            const float* pq = q;
            float* pr = r;
            nr = 0;
            for (int i = nq; i > 0; --i) {
                const bool inside = float(sign) * pq[dir] < h[dir];
                if (inside) {
                    pr[0] = pq[0];
                    pr[1] = pq[1];
                    pr += 2;
                    if (++nr == 8) {
                        q = r;
                        goto done;
                    }
                }
                const float* next = i > 1 ? pq + 2 : q;
                // The edge crosses the side, so the crossing is added: from (0, 0) to (2, 1) with
                // h[0] = 1 it is (1, 0.5).
                if ((float(sign) * next[dir] < h[dir]) != inside) {
                    pr[1 - dir] = pq[1 - dir] + (next[1 - dir] - pq[1 - dir]) / (next[dir] - pq[dir]) *
                                                    (float(sign) * h[dir] - pq[dir]);
                    pr[dir] = float(sign) * h[dir];
                    pr += 2;
                    if (++nr == 8) {
                        q = r;
                        goto done;
                    }
                }
                pq += 2;
            }
            q = r;
            r = q == out ? buffer : out;
            nq = nr;
        }
    }
done:
    if (q != out) std::copy(q, q + 2 * nr, out);
    return nr;
}

// Picks m of n points, i0 first, spread as evenly as possible by angle around the centre of the
// polygon. The points must be in order around it for the area sums, and i0 must be below both n
// and 8.
void CullPoints(unsigned n, const float* p, unsigned m, unsigned i0, unsigned* out) {
    float cx, cy;
    if (n == 1) {
        cx = p[0];
        cy = p[1];
    } else if (n == 2) {
        cx = 0.5f * (p[0] + p[2]);
        cy = 0.5f * (p[1] + p[3]);
    } else {
        float a = 0.0f;
        cx = 0.0f;
        cy = 0.0f;
        for (unsigned i = 0; i + 1 < n; ++i) {
            const float q = p[i * 2] * p[i * 2 + 3] - p[i * 2 + 2] * p[i * 2 + 1];
            a += q;
            cx += q * (p[i * 2] + p[i * 2 + 2]);
            cy += q * (p[i * 2 + 1] + p[i * 2 + 3]);
        }
        const float q = p[n * 2 - 2] * p[1] - p[0] * p[n * 2 - 1];
        const float sum = a + q;
        if (std::fabs(sum) > 1e-30f) {
            a = 1.0f / (3.0f * sum);
            cx = a * (cx + q * (p[n * 2 - 2] + p[0]));
            cy = a * (cy + q * (p[n * 2 - 1] + p[1]));
        } else {
            // A polygon of no area: the mean of its points.
            cx = cy = 0.0f;
            for (unsigned i = 0; i < n; ++i) {
                cx += p[i * 2];
                cy += p[i * 2 + 1];
            }
            cx /= float(n);
            cy /= float(n);
        }
    }
    float angle[8];
    bool avail[8];
    for (unsigned i = 0; i < n && i < 8; ++i) {
        angle[i] = std::atan2(p[i * 2 + 1] - cy, p[i * 2] - cx);
        avail[i] = true;
    }
    avail[i0] = false;
    out[0] = i0;
    constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
    for (unsigned j = 1; j < m; ++j) {
        float a = angle[i0] + float(j) * (kTwoPi / float(m));
        if (a > kPi) a -= kTwoPi;
        float best = FLT_MAX;
        out[j] = i0;
        for (unsigned i = 0; i < n && i < 8; ++i) {
            if (!avail[i]) continue;
            float diff = std::fabs(angle[i] - a);
            // Goes the short way round: 170 and -170 degrees differ by 20, not 340.
            if (diff > kPi) diff = kTwoPi - diff;
            if (diff < best) {
                best = diff;
                out[j] = i;
            }
        }
        avail[out[j]] = false;
    }
}

// Tests the 15 possible separating axes, six face directions and nine edge pairs, and stops at the
// first that separates the boxes. s holds the largest, least negative separation so far, and code
// its axis: 1 to 3 this box's faces, 4 to 6 the other's, 7 to 15 edge i against edge j as 7 + 3i +
// j. Contacts are passed on with a normal pointing from other towards this box and a negative
// depth for overlap.
bool PSColBox::CheckCollisionRB(PSColBox* other, PSCheckColPrimVsPrim& info) {
    const BUVector3 ax1[3] = {mWorld.GetRow(0), mWorld.GetRow(1), mWorld.GetRow(2)};
    const BUVector3 ax2[3] = {other->mWorld.GetRow(0), other->mWorld.GetRow(1), other->mWorld.GetRow(2)};
    const BUVector3 c1 = mWorld.GetPosition(), c2 = other->mWorld.GetPosition();
    const BUVector3 p = c2 - c1;
    const float pp[3] = {ax1[0].Dot(p), ax1[1].Dot(p), ax1[2].Dot(p)};
    const float A[3] = {mvWorldHalf.x, mvWorldHalf.y, mvWorldHalf.z};
    const float B[3] = {other->mvWorldHalf.x, other->mvWorldHalf.y, other->mvWorldHalf.z};
    float R[3][3], Q[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = ax1[i].Dot(ax2[j]);
            Q[i][j] = std::fabs(R[i][j]);
        }

    float s = -FLT_MAX;
    int code = 0;
    bool invert = false;
    BUVector3 normal(0.0f, 0.0f, 0.0f);  // world (faces) or box 1's frame (edges)

    // Face axes.
    auto face = [&](float e1, float e2, const BUVector3& axis, int c) {
        // Two aligned boxes of half extent 1 with centres 1.5 apart in x give 1.5 - 2 = -0.5 on x
        // and -2 on y, so x is kept. An equal later axis does not replace it.
        const float s2 = std::fabs(e1) - e2;
        if (s2 > 1e-6f) return false;
        if (s2 > s) {
            s = s2;
            normal = axis;
            invert = e1 < 0.0f;
            code = c;
        }
        return true;
    };
    if (!face(pp[0], A[0] + B[0] * Q[0][0] + B[1] * Q[0][1] + B[2] * Q[0][2], ax1[0], 1)) return false;
    if (!face(pp[1], A[1] + B[0] * Q[1][0] + B[1] * Q[1][1] + B[2] * Q[1][2], ax1[1], 2)) return false;
    if (!face(pp[2], A[2] + B[0] * Q[2][0] + B[1] * Q[2][1] + B[2] * Q[2][2], ax1[2], 3)) return false;
    if (!face(ax2[0].Dot(p), B[0] + A[0] * Q[0][0] + A[1] * Q[1][0] + A[2] * Q[2][0], ax2[0], 4)) return false;
    if (!face(ax2[1].Dot(p), B[1] + A[0] * Q[0][1] + A[1] * Q[1][1] + A[2] * Q[2][1], ax2[1], 5)) return false;
    if (!face(ax2[2].Dot(p), B[2] + A[0] * Q[0][2] + A[1] * Q[1][2] + A[2] * Q[2][2], ax2[2], 6)) return false;

    // Edge axes, kept only when they separate 5% better than the best so far. Two nearly
    // parallel edges give a cross product of rounding noise, and dividing the noise by its own
    // length made any direction look like the least separating axis (a tilted face resting on
    // a face then lost all but one contact). The choice is therefore made with every cosine
    // padded by 1e-5 (which pushes such axes far down) and axes shorter than the float epsilon
    // are passed over; the depth kept for the contact is the unpadded one.
    float depth = s;
    const float sumA = A[0] + A[1] + A[2], sumB = B[0] + B[1] + B[2];
    auto edge = [&](float e1, float e2, float n1, float n2, float n3, int c) {
        float s2 = std::fabs(e1) - e2;
        if (s2 > 1e-6f) return false;
        const float l = std::sqrt(n1 * n1 + n2 * n2 + n3 * n3);
        if (l > FLT_EPSILON) {
            const float pad = 1e-5f * ((sumA - A[(c - 7) / 3]) + (sumB - B[(c - 7) % 3]));
            const float chosen = (s2 - pad) / l;
            // For overlapping boxes both values are negative, so the factor handicaps the edge:
            // against s = -0.5, -0.48 becomes -0.504 and loses, while -0.47 becomes -0.4935 and
            // wins.
            if (chosen * 1.05f > s) {
                s = chosen;
                depth = s2 / l;
                normal = BUVector3(n1 / l, n2 / l, n3 / l);
                invert = e1 < 0.0f;
                code = c;
            }
        }
        return true;
    };
    if (!edge(pp[2] * R[1][0] - pp[1] * R[2][0], A[1] * Q[2][0] + A[2] * Q[1][0] + B[1] * Q[0][2] + B[2] * Q[0][1],
              0.0f, -R[2][0], R[1][0], 7))
        return false;
    if (!edge(pp[2] * R[1][1] - pp[1] * R[2][1], A[1] * Q[2][1] + A[2] * Q[1][1] + B[0] * Q[0][2] + B[2] * Q[0][0],
              0.0f, -R[2][1], R[1][1], 8))
        return false;
    if (!edge(pp[2] * R[1][2] - pp[1] * R[2][2], A[1] * Q[2][2] + A[2] * Q[1][2] + B[0] * Q[0][1] + B[1] * Q[0][0],
              0.0f, -R[2][2], R[1][2], 9))
        return false;
    if (!edge(pp[0] * R[2][0] - pp[2] * R[0][0], A[0] * Q[2][0] + A[2] * Q[0][0] + B[1] * Q[1][2] + B[2] * Q[1][1],
              R[2][0], 0.0f, -R[0][0], 10))
        return false;
    if (!edge(pp[0] * R[2][1] - pp[2] * R[0][1], A[0] * Q[2][1] + A[2] * Q[0][1] + B[0] * Q[1][2] + B[2] * Q[1][0],
              R[2][1], 0.0f, -R[0][1], 11))
        return false;
    if (!edge(pp[0] * R[2][2] - pp[2] * R[0][2], A[0] * Q[2][2] + A[2] * Q[0][2] + B[0] * Q[1][1] + B[1] * Q[1][0],
              R[2][2], 0.0f, -R[0][2], 12))
        return false;
    if (!edge(pp[1] * R[0][0] - pp[0] * R[1][0], A[0] * Q[1][0] + A[1] * Q[0][0] + B[1] * Q[2][2] + B[2] * Q[2][1],
              -R[1][0], R[0][0], 0.0f, 13))
        return false;
    if (!edge(pp[1] * R[0][1] - pp[0] * R[1][1], A[0] * Q[1][1] + A[1] * Q[0][1] + B[0] * Q[2][2] + B[2] * Q[2][0],
              -R[1][1], R[0][1], 0.0f, 14))
        return false;
    if (!edge(pp[1] * R[0][2] - pp[0] * R[1][2], A[0] * Q[1][2] + A[1] * Q[0][2] + B[0] * Q[2][1] + B[1] * Q[2][0],
              -R[1][2], R[0][2], 0.0f, 15))
        return false;

    if (code == 0) return false;
    // Edge normals are still in this box's frame. After these two lines n is in world space and
    // points from this box towards other.
    BUVector3 n = code > 6 ? ax1[0] * normal.x + ax1[1] * normal.y + ax1[2] * normal.z : normal;
    if (invert) n = -n;

    if (code > 6) {
        // Edge against edge: the closest points of the two edges.
        BUVector3 pa = c1;
        // Starts at the corner of this box farthest along n, and below at the corner of other
        // farthest against it. Along the edge itself the sign hardly matters, since the
        // closest-approach step slides along that line.
        for (int j = 0; j < 3; ++j) pa += ax1[j] * (n.Dot(ax1[j]) > 0.0f ? A[j] : -A[j]);
        BUVector3 pb = c2;
        for (int j = 0; j < 3; ++j) pb += ax2[j] * (n.Dot(ax2[j]) > 0.0f ? -B[j] : B[j]);
        // Undoes the numbering: code 12 gives 5 / 3 = 1 and 5 % 3 = 2.
        const BUVector3& ua = ax1[(code - 7) / 3];
        const BUVector3& ub = ax2[(code - 7) % 3];
        float alpha, beta;
        LineClosestApproach(pa, ua, pb, ub, alpha, beta);
        pb += ub * beta;
        BUVector3 cn = -n;
        cn.Normalize();
        info.HandContact(cn, pb, depth);
        return true;
    }

    // Face case: clip the incident face against the reference face.
    const BUVector3 *Ra, *Rb;
    // From here on a is the reference box, whose face gave the axis, and b the incident one; nf
    // points from a to b in both cases.
    const float *Sa, *Sb;
    BUVector3 pa, pb, nf;
    if (code <= 3) {
        Ra = ax1;
        Rb = ax2;
        Sa = A;
        Sb = B;
        pa = c1;
        pb = c2;
        nf = n;
    } else {
        Ra = ax2;
        Rb = ax1;
        Sa = B;
        Sb = A;
        pa = c2;
        pb = c1;
        nf = -n;
    }
    // The incident face is the one turned most directly against nf: lanr is its axis, while a1 and
    // a2 span it.
    const float nr[3] = {nf.Dot(Rb[0]), nf.Dot(Rb[1]), nf.Dot(Rb[2])};
    const float anr[3] = {std::fabs(nr[0]), std::fabs(nr[1]), std::fabs(nr[2])};
    int lanr, a1, a2;
    if (anr[1] > anr[0]) {
        if (anr[1] > anr[2]) {
            lanr = 1;
            a1 = 0;
            a2 = 2;
        } else {
            lanr = 2;
            a1 = 0;
            a2 = 1;
        }
    } else if (anr[0] > anr[2]) {
        lanr = 0;
        a1 = 1;
        a2 = 2;
    } else {
        lanr = 2;
        a1 = 0;
        a2 = 1;
    }
    // Centre of the incident face, relative to the reference box's centre. A negative nr means the
    // positive side of that axis faces the reference box.
    const BUVector3 center =
        nr[lanr] < 0.0f ? pb - pa + Rb[lanr] * Sb[lanr] : pb - pa - Rb[lanr] * Sb[lanr];
    const int codeN = code <= 3 ? code - 1 : code - 4;
    const int code1 = codeN == 0 ? 1 : 0;
    const int code2 = codeN == 2 ? 1 : 2;
    // Flattens the incident face into the reference face's plane: its centre goes to (fc1, fc2),
    // and m holds its two axes as columns.
    const float fc1 = center.Dot(Ra[code1]), fc2 = center.Dot(Ra[code2]);
    float m11 = Ra[code1].Dot(Rb[a1]), m12 = Ra[code1].Dot(Rb[a2]);
    float m21 = Ra[code2].Dot(Rb[a1]), m22 = Ra[code2].Dot(Rb[a2]);
    {
        const float k1 = m11 * Sb[a1], k2 = m21 * Sb[a1], k3 = m12 * Sb[a2], k4 = m22 * Sb[a2];
        const float quad[8] = {fc1 - k1 - k3, fc2 - k2 - k4, fc1 - k1 + k3, fc2 - k2 + k4,
                               fc1 + k1 + k3, fc2 + k2 + k4, fc1 + k1 - k3, fc2 + k2 - k4};
        const float rect[2] = {Sa[code1], Sa[code2]};
        float ret[16];
        const int count = GetNbIntersectRectQuad(rect, quad, ret);
        if (count == 0) return false;
        // Inverting m takes clipped points back onto the incident face, recovering the height lost
        // in flattening. The determinant is zero when the incident face stands edge-on to the
        // reference plane.
        const float det = m11 * m22 - m12 * m21;
        if (det == 0.0f) return false;
        const float inv = 1.0f / det;
        m11 *= inv;
        m12 *= inv;
        m21 *= inv;
        m22 *= inv;
        BUVector3 point[8];
        float dep[8];
        int cnum = 0;
        for (int j = 0; j < count; ++j) {
            const float x = ret[j * 2] - fc1, y = ret[j * 2 + 1] - fc2;
            const float k1b = m22 * x - m12 * y;
            const float k2b = -m21 * x + m11 * y;
            const BUVector3 pt = center + Rb[a1] * k1b + Rb[a2] * k2b;
            // Depth below the reference face: with a half extent of 1 and a height of 0.8 it is
            // 0.2. Points above the face are dropped.
            const float d = Sa[codeN] - nf.Dot(pt);
            if (d >= 0.0f) {
                point[cnum] = pt;
                dep[cnum] = d;
                // ret is packed along with point and dep, so that the indices CullPoints returns
                // fit all three.
                ret[cnum * 2] = ret[j * 2];
                ret[cnum * 2 + 1] = ret[j * 2 + 1];
                ++cnum;
            }
        }
        if (cnum == 0) return false;
        BUVector3 cn = -n;
        cn.Normalize();
        // The clipped points lie on the incident face: box 2's for codes 1 to 3, box 1's for
        // codes 4 to 6. A contact's point lies on the second box, so box 1's points move by
        // their depth along the normal onto box 2's reference face.
        auto onSecond = [&](int j) { return code <= 3 ? point[j] + pa : point[j] + pa + cn * dep[j]; };
        if (cnum <= 4) {
            const int hand = info.ucResponse ? cnum : 1;
            for (int j = 0; j < hand; ++j) info.HandContact(cn, onSecond(j), -dep[j]);
            return true;
        }
        int deepest = 0;
        for (int j = 1; j < cnum; ++j)
            if (dep[j] > dep[deepest]) deepest = j;
        if (!info.ucResponse) {
            info.HandContact(cn, onSecond(deepest), -dep[deepest]);
            return true;
        }
        unsigned chosen[4];
        // Starting from the deepest point makes sure the thinning keeps it.
        CullPoints(unsigned(cnum), ret, 4, unsigned(deepest), chosen);
        for (unsigned j : chosen) info.HandContact(cn, onSecond(int(j)), -dep[j]);
    }
    return true;
}
