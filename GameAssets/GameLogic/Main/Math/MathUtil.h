// Static math helpers shared by the game: moving toward targets, smoothing curves, angles,
// intersection and containment tests, view frustum and screen projection, stick input relative
// to a camera, orientation interpolation, random numbers, clamping. Main thread (the camera
// queries and the random numbers go through the facade).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXQuaternion.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// One line of TestRayIntersection: its direction and origin, and the parameter written back.
struct RayIntesectionData {
    BXVector3 vDirection;
    BXVector3 vOrigin;
    float fT = 0.0f;
};

// A camera given by value for WorldToVirtualScreen (field of view vertical, in radians).
struct VirtualCamData {
    BXVector3 vPos;
    BXVector3 vSide;
    BXVector3 vAt;
    BXVector3 vUp;
    float fFov = 0.0f;
    float fAspectRatio = 1.0f;
};

class MathUtil {
public:
    // current moved toward target by rate·dt, never past it.
    static float DoLinearInterpolation(float rate, float current, float target, float dt);
    // As DoLinearInterpolation with the step scaled by the distance still to go.
    static float DoProportionalInterpolation(float rate, float current, float target, float dt);
    // A straight-line step of length rate·dt toward target, each component stopping there.
    static BXVector3 DoLinearVector3Interpolation(float rate, const BXVector3& current, const BXVector3& target, float dt);
    // current + (target − current)·clamp(rate·dt, 0, 1).
    static BXVector3 DoProportionalVector3Interpolation(float rate, const BXVector3& current, const BXVector3& target,
                                                        float dt);
    // A unit axis perpendicular to the unit vector v: the turning axis when v must turn toward
    // its own opposite.
    static BXVector3 GetPerpendicularAxis(const BXVector3& v);
    // Turns the unit direction current toward target by rate·angle·dt.
    static BXVector3 DoProportionalInterpolationNormal(float rate, const BXVector3& current, const BXVector3& target,
                                                       float dt);
    template <class T>
    static T Interpolate(const T& a, const T& b, float t) {
        return a + (b - a) * t;
    }
    template <class T>
    static void Interpolate(const T& a, const T& b, float t, T& out) {
        out = a + (b - a) * t;
    }
    // Bilinear blend of c0 (−1, +1), c1 (−1, −1), c2 (+1, +1), c3 (+1, −1); uv outside [−1, 1]²
    // is held to the edges.
    template <class T>
    static void InterpolateRectangle(const BXVector2& uv, const T& c0, const T& c1, const T& c2, const T& c3, T& out);

    // Cubic Bézier of floats from start to end with controls c1, c2.
    static float DoCubicSmoothing(float t, float c1, float c2, float start, float end);
    template <class T>
    static T CalculatePosOnCubicBezier(float t, const T& p0, const T& p1, const T& p2, const T& p3) {
        const float u = 1.0f - t;
        return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
    }
    // Ease-in, constant speed, ease-out over [0, 1] with blend width s/2; clamped to [0, 1].
    static float DoLinearSmoothing(float t, float s);

    // Angle in [0, π]; 0 when either vector is zero.
    static float Get3DVectorAngle(const BXVector3& a, const BXVector3& b);
    // Signed angle between a and b in the plane normal to the unit vector n.
    static float Get2DVectorAngle(const BXVector3& a, const BXVector3& b, const BXVector3& n);
    // Whether v lies within the arc about dir whose half-angle cosine is given (no square root;
    // the fourth argument is not read).
    static bool IsVectorInArcOptimize(const BXVector3& v, float vSquaredLength, const BXVector3& dir, float unused,
                                      float cosHalfArc);
    // A stick input (x right, y up on screen) as a unit world direction in the plane normal to
    // `normal`, relative to the camera orientation; (0, 0, 0) for no input.
    static BXVector3 GetDirectionFromCamera(const BXMatrix3& camera, const BXVector3& normal, float x, float y);
    // Quaternion interpolation between two orientations (shortest path, linear below a small
    // angle, not renormalised).
    static void SlerpRotMatrix(const BXMatrix3& a, const BXMatrix3& b, BXMatrix3& out, float t);
    // The quaternion steps of SlerpRotMatrix on two quaternions.
    static BXQuaternion SlerpQuaternion(BXQuaternion qa, const BXQuaternion& qb, float t);

    static BXVector3 GetClosestPtOnSegment(const BXVector3& segment, const BXVector3& start, const BXVector3& point);
    // The vector from the closest point of segment ab to p; *t (when given) its parameter.
    static BXVector2 GetDistanceVectorBetweenSegmentAndPoint(const BXVector2& a, const BXVector2& b, const BXVector2& p,
                                                             float* t);
    static BXVector3 GetDistanceVectorBetweenSegmentAndPoint(const BXVector3& a, const BXVector3& b, const BXVector3& p,
                                                             float* t);
    // Closest points of two lines (their parameters written back); false for a null direction
    // or parallel lines.
    static bool TestRayIntersection(RayIntesectionData& r1, RayIntesectionData& r2);
    // 2D segments; touching ends count; *out (when given) the crossing.
    static bool SegmentSegmentIntersect(const BXVector2& a1, const BXVector2& a2, const BXVector2& b1,
                                        const BXVector2& b2, BXVector2* out);
    // Even-odd rule; false for no vertices.
    static bool IsInPoly(const BXVector2& point, const BXVector2* polygon, uint32_t count);
    // Oriented box about first (or second) with the given half extents along three axes.
    static bool IsInBox(const BXVector3& first, const BXVector3& second, const BXVector3& halfExtents,
                        const BXVector3& axis0, const BXVector3& axis1, const BXVector3& axis2);
    // 2D barycentric coordinates of p in a non-degenerate triangle.
    static BXVector3 GetTriangleBarycentricCoordinate(const BXVector2& a, const BXVector2& b, const BXVector2& c,
                                                      const BXVector2& p);

    // Whether the point is inside the camera's view pyramid seen from an object's pose.
    static bool IsInFrustum(GameObjHandle object, GameObjHandle camera, const BXVector3& point);
    static bool IsInFrustum(const BXMatrix3& orientation, const BXVector3& position, GameObjHandle camera,
                            const BXVector3& point);
    // The world point at `distance` in front of the camera for a screen position in [0, 1]²
    // (x right, y down).
    static BXVector3 ScreenToWorld(GameObjHandle camera, float distance, const BXVector2& screen);
    static void GetScreenDimensionAtDistance(GameObjHandle camera, float distance, float& width, float& height);
    // Screen position of a point (rel: the camera-to-point vector when given); depth > 0.
    static void WorldToVirtualScreen(const VirtualCamData& cam, const BXVector3& point, BXVector2& out,
                                     const BXVector3* rel);

    // From the engine's seeded generator: b when a == b, else min..max−1 (the upper bound is
    // excluded).
    static int32_t RandNbr(int32_t a, int32_t b);
    // a..b inclusive.
    static float RandNbrf(float a, float b);
    // Splits x into its integer part (*integerPart) and returns the fractional part (the sign
    // of x); values beyond the 32-bit range are scaled down by tens, up to 10 times, else 0.
    static float ModF(float x, float* integerPart);

    template <class T>
    static T Max(T a, T b) {
        return a <= b ? b : a;
    }
    template <class T>
    static T Min(T a, T b) {
        return a >= b ? b : a;
    }
    template <class T>
    static T Clamp(T v, T lo, T hi) {
        return v > hi ? hi : (v >= lo ? v : lo);
    }

private:
    static float ModFScaled(float x, float* integerPart, uint32_t attempts);
};

template <class T>
void MathUtil::InterpolateRectangle(const BXVector2& uv, const T& c0, const T& c1, const T& c2, const T& c3, T& out) {
    const float u = (uv.x + 1.0f) * 0.5f;
    const float v = (uv.y + 1.0f) * 0.5f;
    if (uv.x <= -1.0f) {
        out = uv.y >= 1.0f ? c0 : (uv.y <= -1.0f ? c1 : c1 + (c0 - c1) * v);
    } else if (uv.x >= 1.0f) {
        out = uv.y >= 1.0f ? c2 : (uv.y <= -1.0f ? c3 : c3 + (c2 - c3) * v);
    } else if (uv.y <= -1.0f) {
        out = c1 + (c3 - c1) * u;
    } else if (uv.y >= 1.0f) {
        out = c0 + (c2 - c0) * u;
    } else {
        const T top = c0 + (c2 - c0) * u;
        const T bottom = c1 + (c3 - c1) * u;
        out = bottom + (top - bottom) * v;
    }
}
