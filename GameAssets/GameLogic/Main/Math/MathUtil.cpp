// MathUtil: the game's shared math helpers.
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

#include <climits>
#include <cmath>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GetObjParams.h"

namespace {

// Moves values and directions toward targets, blends rotations, answers geometric queries, maps
// between screen and world, and supplies random numbers and a whole/fraction split for floats. The
// functions keep no state between calls; lens data, object poses and random numbers come through
// the engine's facade pointers, with fixed fallbacks when a pointer is null. The richer helpers
// are built on the simpler ones: proportional steps on linear ones, matrix blending on quaternion
// blending, both 3D and 2D segment distances on one template. Angles are in radians, and normals
// or axes used for projection must have unit length.
constexpr float kOneDegree = 0.017453292f;
// From here up to π the cross product of two directions is too short to give a dependable rotation
// axis.
constexpr float kHalfTurnLessOneDegree = 3.1241395f;

// The z component of the 3D cross product: twice the signed area of the triangle spanned by a and
// b, negative when the order is swapped.
float Cross2(const BXVector2& a, const BXVector2& b) { return a.x * b.y - a.y * b.x; }

float Dot(const BXVector2& a, const BXVector2& b) { return a.x * b.x + a.y * b.y; }
// Overloaded beside the 2D version so that the segment template compiles for both vector types.
float Dot(const BXVector3& a, const BXVector3& b) { return a * b; }

// The vector from the closest point of segment ab to p, in 2D or 3D.
template <class V>
V DistanceVectorToSegment(const V& a, const V& b, const V& p, float* t) {
    const V ab = b - a;
    const V ap = p - a;
    const float d = Dot(ap, ab);
    const float length2 = Dot(ab, ab);
    // d is the projection scaled by the segment's length, so it can be compared without dividing.
    // A segment with a == b has d = 0 and leaves here, which keeps the division below away from
    // zero.
    if (d <= 0.0f) {
        if (t != nullptr) *t = 0.0f;
        return ap;
    }
    // Beyond the far end the closest point is b, and ap - ab equals p - b.
    if (d >= length2) {
        if (t != nullptr) *t = 1.0f;
        return ap - ab;
    }
    // For a = (0, 0), b = (4, 0), p = (1, 3): d = 4, length2 = 16, f = 0.25, and the result is (1,
    // 3) - (1, 0) = (0, 3).
    const float f = d / length2;
    if (t != nullptr) *t = f;
    return ap - ab * f;
}

// The engine's 15-bit random number (0 when no facade is up).
uint32_t EngineRand() { return gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u; }

// The field of view of `camera`, then the aspect ratio of the object the query record holds.
void ReadCameraLens(GameObjHandle camera, float* fov, float* aspect) {
    // Both calls share this record: the field of view call receives it first, and the aspect call
    // then passes the held handle with it. Their order must therefore stay as it is.
    GetObjParams query;
    *fov = gpAPICamera != nullptr ? gpAPICamera->GetFOVAngle(camera, &query) : 0.0f;
    if (aspect != nullptr) *aspect = gpAPICamera != nullptr ? gpAPICamera->GetAspectRatio(kGameObjHandle_Held, &query) : 1.0f;
}

// The conversion toward zero of a float to a 32-bit integer, saturating as the console's does
// (NaN gives 0).
int32_t SaturatingInt(float x) {
    // NaN is the one value unequal to itself. These tests come before the cast because converting
    // an out-of-range float to an integer is undefined in C++.
    if (x != x) return 0;
    // INT_MAX has no exact float, so the limit is 2^31 with >=; -2^31 is exact and still fits,
    // hence the strict < below.
    if (x >= 2147483648.0f) return INT_MAX;
    if (x < -2147483648.0f) return INT_MIN;
    return int32_t(x);
}

}  // namespace

// Steps by rate * dt and stops at the target. With rate 2 and dt 0.5 the step is 1: 1 toward 5
// gives 2, while 4.5 toward 5 gives 5. The product must not be negative, or the value moves away
// from the target.
float MathUtil::DoLinearInterpolation(float rate, float current, float target, float dt) {
    if (current == target) return current;
    const float step = rate * dt;
    if (current < target) {
        const float next = current + step;
        return next < target ? next : target;
    }
    const float next = current - step;
    return next > target ? next : target;
}

// Passing the gap times dt as the time makes the step a share rate * dt of the gap: from 0 to 10
// with rate 2 and dt 0.1 it is 2. A share above 1 ends on the target.
float MathUtil::DoProportionalInterpolation(float rate, float current, float target, float dt) {
    return DoLinearInterpolation(rate, current, target, std::fabs(target - current) * dt);
}

BXVector3 MathUtil::DoLinearVector3Interpolation(float rate, const BXVector3& current, const BXVector3& target,
                                                 float dt) {
    BXVector3 d = target - current;
    // Gaps shorter than 0.001 snap to the target, which also keeps SetLength clear of its fallback
    // direction.
    if (d.SquaredLength() < 1e-6f) return target;
    // With the gap rescaled to length dt, the component steps add up to a straight move of length
    // rate * dt. A gap of (3, 0, 4) with dt 0.5 and rate 2 gives steps 0.6, 0 and 0.8, of length
    // 1.
    d.SetLength(dt);
    return BXVector3(DoLinearInterpolation(rate, current.x, target.x, std::fabs(d.x)),
                     DoLinearInterpolation(rate, current.y, target.y, std::fabs(d.y)),
                     DoLinearInterpolation(rate, current.z, target.z, std::fabs(d.z)));
}

BXVector3 MathUtil::DoProportionalVector3Interpolation(float rate, const BXVector3& current, const BXVector3& target,
                                                       float dt) {
    // The clamp stops a long frame from overshooting the target and a negative product from moving
    // backwards.
    const float f = Clamp(rate * dt, 0.0f, 1.0f);
    return current + (target - current) * f;
}

// Turns current toward target by the share rate * dt of the angle between them, keeping current's
// length. Below one degree it returns target itself, which is also the outcome when either vector
// is zero, as the angle is then 0.
BXVector3 MathUtil::DoProportionalInterpolationNormal(float rate, const BXVector3& current, const BXVector3& target,
                                                      float dt) {
    const float angle = Get3DVectorAngle(target, current);
    if (angle < kOneDegree) return target;
    // The linear helper shrinks the angle toward 0 and stops there, so the difference is the turn
    // for this frame and cannot exceed the whole angle.
    const float step = angle - DoLinearInterpolation(rate, angle, 0.0f, angle * dt);
    BXVector3 axis;
    if (angle >= kHalfTurnLessOneDegree) {
        axis = GetPerpendicularAxis(current);
    } else {
        // Operand order matters: swapping the two reverses the axis and with it the sense of the
        // turn.
        axis = target.UnitCross(current);
    }
    BXVector3 result = current;
    result.Rotate(axis, step);
    return result;
}

BXVector3 MathUtil::GetPerpendicularAxis(const BXVector3& v) {
    // Nearly opposite vectors have no usable cross product: any axis perpendicular to v turns it.
    // Y serves unless v runs along it, up or down (a leg pointing straight down included).
    BXVector3 axis = std::fabs(v * BXVector3::sUnitY) > 0.99f ? BXVector3::sUnitX : BXVector3::sUnitY;
    // Removing the part along v leaves a perpendicular axis, provided v has unit length; the 0.99
    // test relies on that too. For v = (0, -1, 0) the choice is X, which is already perpendicular.
    axis -= v * (axis * v);
    axis.Normalize();
    return axis;
}

float MathUtil::DoCubicSmoothing(float t, float c1, float c2, float start, float end) {
    const float u = 1.0f - t;
    return u * u * u * start + 3.0f * u * u * t * c1 + 3.0f * u * t * t * c2 + t * t * t * end;
}

// Eases in and out over t in [0, 1]; s in [0, 1] is the share of time spent on both ramps
// together. k is the slope of the middle part, chosen so that the curve ends at 1. With s = 0.5, h
// = 0.25 and k = 1.333, both the ramp and the line give 0.1667 at t = 0.25, so the pieces join.
float MathUtil::DoLinearSmoothing(float t, float s) {
    const float h = 0.5f * s;
    const float k = 1.0f / (1.0f - h);
    float r;
    if (t < h) {
        r = (t / h) * k * t * 0.5f;
    } else if (t <= 1.0f - h) {
        r = (t - 0.25f * s) * k;
    } else {
        const float u = t - (1.0f - h);
        r = (t - 0.25f * s) * k - (u / h) * k * u * 0.5f;
    }
    return Clamp(r, 0.0f, 1.0f);
}

float MathUtil::Get3DVectorAngle(const BXVector3& a, const BXVector3& b) {
    const float lengths = a.SquaredLength() * b.SquaredLength();
    if (lengths == 0.0f) return 0.0f;
    // Rounding can push the cosine of nearly parallel vectors just past 1, where acos returns NaN;
    // hence the clamp.
    return std::acos(Clamp((a * b) / std::sqrt(lengths), -1.0f, 1.0f));
}

// The signed angle from a to b about the unit normal n, after dropping their parts along n. For a
// = X and n = Y, a × n is Z, so b = Z gives -π/2 and b = -Z gives +π/2.
float MathUtil::Get2DVectorAngle(const BXVector3& a, const BXVector3& b, const BXVector3& n) {
    const BXVector3 pa = a - n * (a * n);
    const BXVector3 pb = b - n * (b * n);
    const float lengths = pa.SquaredLength() * pb.SquaredLength();
    if (lengths == 0.0f) return 0.0f;
    const float theta = std::acos(Clamp((pa * pb) / std::sqrt(lengths), -1.0f, 1.0f));
    return (a.Cross(n) * b) > 0.0f ? -theta : theta;
}

// Compares squared cosines to avoid a square root; dir must be unit length and vSquaredLength must
// belong to v. Squaring loses the sign, so arcs up to and beyond a quarter turn each side are
// handled apart. With cosHalfArc = -0.5, a vector 110 degrees off has a squared cosine of 0.117,
// below 0.25, and is inside.
bool MathUtil::IsVectorInArcOptimize(const BXVector3& v, float vSquaredLength, const BXVector3& dir, float,
                                     float cosHalfArc) {
    const float d = v * dir;
    const float cos2 = cosHalfArc * cosHalfArc;
    if (cosHalfArc >= 0.0f) return d >= 0.0f && cos2 < d * d / vSquaredLength;
    return d > 0.0f || cos2 > d * d / vSquaredLength;
}

BXVector3 MathUtil::GetDirectionFromCamera(const BXMatrix3& camera, const BXVector3& normal, float x, float y) {
    // Without this exit a centred input would normalise a zero vector and come back as (0, 0, 1),
    // a real direction.
    if (std::fabs(x) + std::fabs(y) < 1e-5f) return BXVector3();
    const BXVector3& side = camera.row[0];
    const BXVector3& up = camera.row[1];
    const BXVector3& at = camera.row[2];
    const float d0 = side * normal;
    const float d1 = up * normal;
    const float d2 = at * normal;
    const float a0 = std::fabs(d0);
    const float a1 = std::fabs(d1);
    const float a2 = std::fabs(d2);
    BXVector3 xAxis;
    BXVector3 yAxis;
    // The camera axis most nearly along the normal is almost lost in the plane, so another stands
    // in for it. A camera looking straight down on the surface has at dominant with d2 < 0, and y
    // then follows the camera's up.
    if (a0 > a1 && a0 > a2) {
        xAxis = d0 < 0.0f ? -at : at;
        yAxis = up;
    } else if (a1 > a0 && a1 > a2) {
        xAxis = side;
        yAxis = (d1 < 0.0f && normal.y > d1) ? -at : at;
    } else {
        xAxis = side;
        yAxis = d2 > 0.0f ? -up : up;
    }
    BXVector3 r = xAxis * x + yAxis * y;
    // Flattens the direction into the plane of the unit normal. After normalising, the size of the
    // input no longer shows in the result.
    r -= normal * (r * normal);
    r.Normalize();
    return r;
}

BXQuaternion MathUtil::SlerpQuaternion(BXQuaternion qa, const BXQuaternion& qb, float t) {
    float c = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // q and -q are the same rotation; flipping one when the dot product is negative takes the
    // shorter way round.
    if (c < 0.0f) {
        qa = BXQuaternion(-qa.x, -qa.y, -qa.z, -qa.w);
        c = -c;
    }
    float w0;
    float w1;
    // Nearly equal rotations blend linearly, as sin(omega) would approach zero as a divisor. A dot
    // product rounded just above 1 also lands here and never reaches acos.
    if (1.0f - c < 0.05f) {
        w0 = 1.0f - t;
        w1 = t;
    } else {
        const float omega = std::acos(c);
        const float s = std::sin(omega);
        w0 = std::sin((1.0f - t) * omega) / s;
        w1 = std::sin(t * omega) / s;
    }
    return BXQuaternion(w0 * qa.x + w1 * qb.x, w0 * qa.y + w1 * qb.y, w0 * qa.z + w1 * qb.z, w0 * qa.w + w1 * qb.w);
}

// Goes through quaternions because blending the rows directly would not keep them perpendicular
// and of unit length.
void MathUtil::SlerpRotMatrix(const BXMatrix3& a, const BXMatrix3& b, BXMatrix3& out, float t) {
    const BXQuaternion qa(a.row[0], a.row[1], a.row[2]);
    const BXQuaternion qb(b.row[0], b.row[1], b.row[2]);
    out = SlerpQuaternion(qa, qb, t).ToRotationMatrix();
}

// segment is the vector from start to the far end, not an end point. p is a distance along it: for
// segment (4, 0, 0), start at the origin and point (1, 3, 0), p = 4 / 4 = 1 and the result is (1,
// 0, 0).
BXVector3 MathUtil::GetClosestPtOnSegment(const BXVector3& segment, const BXVector3& start, const BXVector3& point) {
    const float length = segment.Length();
    if (length * length <= 1e-6f) return start;
    const float p = ((point - start) * segment) / length;
    if (p < 0.0f) return start;
    if (p > length) return start + segment;
    return start + (segment * (1.0f / length)) * p;
}

BXVector2 MathUtil::GetDistanceVectorBetweenSegmentAndPoint(const BXVector2& a, const BXVector2& b,
                                                            const BXVector2& p, float* t) {
    return DistanceVectorToSegment(a, b, p, t);
}

BXVector3 MathUtil::GetDistanceVectorBetweenSegmentAndPoint(const BXVector3& a, const BXVector3& b,
                                                            const BXVector3& p, float* t) {
    return DistanceVectorToSegment(a, b, p, t);
}

// Finds where two lines come closest, writing each fT in multiples of its own direction. True
// means only that they are not parallel: they may miss each other, and fT may be negative. X
// through the origin and Y through (3, -2, 5) give fT 3 and 2, though they pass 5 apart. On false
// neither fT is written.
bool MathUtil::TestRayIntersection(RayIntesectionData& r1, RayIntesectionData& r2) {
    const auto isNull = [](const BXVector3& d) {
        return std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f && std::fabs(d.z) < 1e-6f;
    };
    if (isNull(r1.vDirection) || isNull(r2.vDirection)) return false;
    const float a = r1.vDirection * r1.vDirection;
    const float b = r1.vDirection * r2.vDirection;
    const float c = r2.vDirection * r2.vDirection;
    const float den = a * c - b * b;
    if (std::fabs(den) < 1e-6f) return false;
    const BXVector3 w = r1.vOrigin - r2.vOrigin;
    const float e = w * r2.vDirection;
    const float f = w * r1.vDirection;
    r1.fT = (e * b - f * c) / den;
    r2.fT = (e + b * r1.fT) / c;
    return true;
}

bool MathUtil::SegmentSegmentIntersect(const BXVector2& a1, const BXVector2& a2, const BXVector2& b1,
                                       const BXVector2& b2, BXVector2* out) {
    // Zero when the directions are parallel, so overlapping segments on one line also count as not
    // meeting.
    const float den = (b2.y - b1.y) * (a2.x - a1.x) - (b2.x - b1.x) * (a2.y - a1.y);
    if (std::fabs(den) < 1e-6f) return false;
    const float ua = ((b2.x - b1.x) * (a1.y - b1.y) - (b2.y - b1.y) * (a1.x - b1.x)) / den;
    const float ub = ((a2.x - a1.x) * (a1.y - b1.y) - (a2.y - a1.y) * (a1.x - b1.x)) / den;
    // ua and ub are positions along each segment from 0 to 1; touching at an end point counts as a
    // hit.
    if (ua < 0.0f || ua > 1.0f || ub < 0.0f || ub > 1.0f) return false;
    if (out != nullptr) *out = a1 + (a2 - a1) * ua;
    return true;
}

// Counts the edges crossed to the left of the point; an odd count means inside. An empty polygon
// gives false, as the loop with its modulo never runs.
bool MathUtil::IsInPoly(const BXVector2& point, const BXVector2* polygon, uint32_t count) {
    bool inside = false;
    for (uint32_t i = 0; i < count; ++i) {
        const BXVector2& p = polygon[i];
        const BXVector2& q = polygon[(i + 1) % count];
        // One end is strictly below and the other level or above, so a vertex at the point's
        // height is not counted twice, and a horizontal edge never reaches the division by q.y -
        // p.y.
        const bool straddles = (p.y < point.y && q.y >= point.y) || (q.y < point.y && p.y >= point.y);
        if (!straddles) continue;
        const float crossing = p.x + (point.y - p.y) / (q.y - p.y) * (q.x - p.x);
        if (crossing < point.x) inside = !inside;
    }
    return inside;
}

bool MathUtil::IsInBox(const BXVector3& first, const BXVector3& second, const BXVector3& halfExtents,
                       const BXVector3& axis0, const BXVector3& axis1, const BXVector3& axis2) {
    // The box is centred on first and its axes must be unit vectors for the projections to be
    // distances; the faces count as inside.
    const BXVector3 d = second - first;
    return std::fabs(d * axis0) <= halfExtents.x && std::fabs(d * axis1) <= halfExtents.y &&
           std::fabs(d * axis2) <= halfExtents.z;
}

// Weights of a, b and c, which sum to 1; the signed area cancels the winding. For (0, 0), (4, 0),
// (0, 4) and p = (1, 1) they are 0.5, 0.25 and 0.25. The triangle must have a non-zero area.
BXVector3 MathUtil::GetTriangleBarycentricCoordinate(const BXVector2& a, const BXVector2& b, const BXVector2& c,
                                                     const BXVector2& p) {
    const float area = Cross2(b - a, c - a);
    return BXVector3(Cross2(b - p, c - p) / area, Cross2(c - p, a - p) / area, Cross2(a - p, b - p) / area);
}

// The pose comes from object, while camera supplies just the lens.
bool MathUtil::IsInFrustum(GameObjHandle object, GameObjHandle camera, const BXVector3& point) {
    BXMatrix3 orientation = BXMatrix3::sIdentity;
    BXVector3 position;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(object, nullptr, &orientation.row[0], &orientation.row[1], &orientation.row[2], &position);
    }
    return IsInFrustum(orientation, position, camera, point);
}

bool MathUtil::IsInFrustum(const BXMatrix3& orientation, const BXVector3& position, GameObjHandle camera,
                           const BXVector3& point) {
    const BXVector3& side = orientation.row[0];
    const BXVector3& up = orientation.row[1];
    const BXVector3& at = orientation.row[2];
    const BXVector3 d = point - position;
    if (d * at < 0.0f) return false;
    // Dropping the sideways part leaves the vertical angle to test against half the field of view;
    // dropping the up part below does the same for the horizontal one. A point with nothing left
    // after either step counts as outside.
    BXVector3 v = d - side * (d * side);
    if (v.SquaredLength() <= 1e-6f) return false;
    v.Normalize();
    float fov;
    ReadCameraLens(camera, &fov, nullptr);
    if (std::cos(fov * 0.5f) > v * at) return false;
    BXVector3 h = d - up * (d * up);
    if (h.SquaredLength() <= 1e-6f) return false;
    h.Normalize();
    float aspect;
    ReadCameraLens(camera, &fov, &aspect);
    // The aspect ratio scales the tangent, not the angle: a field of view of 90 degrees at aspect
    // 1.7778 gives a horizontal half angle of about 60.6 degrees.
    const float halfAngle = std::atan(aspect * std::tan(fov * 0.5f));
    return !(std::cos(halfAngle) > h * at);
}

BXVector3 MathUtil::ScreenToWorld(GameObjHandle camera, float distance, const BXVector2& screen) {
    float fov;
    float aspect;
    ReadCameraLens(camera, &fov, &aspect);
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), position;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(camera, nullptr, &side, &up, &at, &position);
    const float height = 2.0f * distance * std::tan(fov * 0.5f);
    const float width = height * aspect;
    // Screen coordinates run from 0 to 1 with y downward, hence -height. At distance 10 and 90
    // degrees the height is 20, so screen.y = 0 lies 10 above the centre. distance is measured
    // along at.
    return position + at * distance + side * ((screen.x - 0.5f) * width) + up * ((screen.y - 0.5f) * -height);
}

void MathUtil::GetScreenDimensionAtDistance(GameObjHandle camera, float distance, float& width, float& height) {
    float fov;
    float aspect;
    ReadCameraLens(camera, &fov, &aspect);
    height = 2.0f * distance * std::tan(fov * 0.5f);
    width = height * aspect;
}

// The reverse of ScreenToWorld, with the lens and pose taken from cam. When rel is given it
// replaces point - cam.vPos and point is not read. The depth along vAt must not be 0; behind the
// camera it is negative and mirrors both coordinates, so out alone does not tell front from back.
void MathUtil::WorldToVirtualScreen(const VirtualCamData& cam, const BXVector3& point, BXVector2& out,
                                    const BXVector3* rel) {
    const BXVector3 r = rel != nullptr ? *rel : point - cam.vPos;
    const float depth = r * cam.vAt;
    const float height = 2.0f * depth * std::tan(cam.fFov * 0.5f);
    const float width = height * cam.fAspectRatio;
    out.x = (r * cam.vSide) / width + 0.5f;
    out.y = 1.0f - ((r * cam.vUp) / height + 0.5f);
}

// The larger bound is never returned unless both are equal: RandNbr(1, 4) gives 1, 2 or 3. The
// bounds may come in either order.
int32_t MathUtil::RandNbr(int32_t a, int32_t b) {
    if (a == b) return b;
    const int32_t lo = a < b ? a : b;
    const int32_t hi = a < b ? b : a;
    // hi > lo here, so the modulo never divides by zero.
    return lo + int32_t(EngineRand() % uint32_t(int64_t(hi) - int64_t(lo)));
}

// The factor is 1 / 32767, so the 15-bit number spans 0 to 1 and both ends can occur.
float MathUtil::RandNbrf(float a, float b) { return a + (float(EngineRand()) * 3.0518509e-5f) * (b - a); }

float MathUtil::ModF(float x, float* integerPart) { return ModFScaled(x, integerPart, 0); }

// Splits x toward zero, so -2.25 gives -2 and -0.25. Values beyond the 32-bit range are divided by
// ten until they fit; that leading part is then subtracted and the remainder split again, with the
// whole parts added up.
float MathUtil::ModFScaled(float x, float* integerPart, uint32_t depth) {
    float scaled = x;
    float scale = 1.0f;
    int32_t i = SaturatingInt(scaled);
    uint32_t attempts = 0;
    while (scaled + 1.0f < float(i) || scaled - 1.0f > float(i)) {
        // Infinity never shrinks, so the cap is what ends the loop; both parts are then 0.
        if (++attempts > 10 || depth > 10) {
            if (integerPart != nullptr) *integerPart = 0.0f;
            return 0.0f;
        }
        scaled *= 0.1f;
        scale *= 10.0f;
        i = SaturatingInt(scaled);
    }
    if (scale == 1.0f) {
        if (integerPart != nullptr) *integerPart = float(i);
        return x - float(i);
    }
    const float whole = float(i) * scale;
    float inner = 0.0f;
    const float fraction = ModFScaled(x - whole, &inner, depth + 1);
    if (integerPart != nullptr) *integerPart = inner + whole;
    return fraction;
}
