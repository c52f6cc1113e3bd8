// PSShape and PSConvexPrim: the collision shape every primitive places in the world, the
// shape-against-shape dispatch, the two contact records and the shared geometric functions.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class BUFrame;
class PSEnvColTriangle;
class PSManifold;
class PSShape;
struct PSRayIntersectIn;
struct PSSphereSphereColIn;
struct PSSphereVectorColIn;
struct PSSphereVectorColOut;
struct PSRayIntersectOut;
struct PSSphereCastIn;
struct PSSphereCastOut;
struct TestArcCircleCollisionIn;

// The kind of a shape. Kinds 4 and above make no shape and take part in no test.
enum CMColPrimTypes_e : uint8_t {
    kCMColPrimType_Sphere = 0,
    kCMColPrimType_SweptSphere = 1,
    kCMColPrimType_Box = 2,
    kCMColPrimType_ConvexHull = 3,
    kCMColPrimType_None = 4,
    kCMColPrimType_Plane = 5,
};

// What a shape-against-shape test receives: where its contacts go.
struct PSCheckColPrimVsPrim {
    // Set to 1 by the dispatch when the test runs with the shapes' roles exchanged.
    int8_t cSwapped = 0;
    PSManifold* pManifold = nullptr;
    uint32_t uiFirstPrim = 0xFFFFFFFFu;
    uint32_t uiSecondPrim = 0xFFFFFFFFu;
    // 1: contacts are added; 0: one contact is only notified (no contact response).
    uint8_t ucResponse = 1;

    // The manifold's breaking threshold (0 without a manifold).
    float GetBreakingThreshold() const;
    // Hands one contact (normal from the other shape toward the testing one, point on the
    // other shape, signed distance) to the manifold: added, or notified without response.
    void HandContact(const BUVector3& normal, const BUVector3& point, float distance) const;
};

// One contact of a shape with an environment triangle (fields start undefined).
struct PSColTestContactInfo {
    float fDistance;     // negative when the shape penetrates
    BUVector3 vNormal;   // from the triangle toward the shape
    BUVector3 vPoint;    // on the triangle's side
};

// A shape-against-shape test: `first` runs its test against `second`.
using PSPairTestFn = bool (*)(PSShape* first, PSShape* second, PSCheckColPrimVsPrim& info);

// Not pooled itself; each shape class has its own pool. Main thread (queries build shapes on
// their own stacks).
class PSShape {
public:
    explicit PSShape(CMColPrimTypes_e type);
    virtual ~PSShape() = default;
    PSShape(const PSShape&) = delete;
    PSShape& operator=(const PSShape&) = delete;

    // The axis-aligned box of the shape placed at world, widened by its margin.
    virtual void CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const = 0;
    // World transform = local x frame matrix (x parent) and the derived world data.
    virtual void PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) = 0;
    // Tests this shape against another placed shape; contacts go to info's manifold. True when
    // the shapes touch (or are within the breaking threshold for the tests that use it).
    virtual bool CheckCollisionRB(PSShape* other, PSCheckColPrimVsPrim& info) = 0;
    // Contacts with one environment triangle into contacts[0..7]; their number.
    virtual uint32_t CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) = 0;
    // Ray (or fat ray) test; t holds the best parameter so far and takes the new one on a hit.
    virtual bool TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) = 0;
    // Whether the query sphere overlaps the shape; with output, where its centre must go.
    virtual bool TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) = 0;
    // Whether the arc meets the shape nearer than distance. The base answers false.
    virtual bool TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point);
    // Copies the shared part into dst and returns dst; the shape classes make a new shape of
    // their own class in mem (or in their pool when mem is null) instead.
    virtual PSShape* Copy(PSShape* dst, void* mem) const;

    CMColPrimTypes_e GetType() const { return CMColPrimTypes_e(mucType); }
    const BUMatrix& GetTransform() const { return mWorld; }
    void SetTransform(const BUMatrix& m) { mWorld = m; }
    float GetBoundingRadius() const { return mfBoundingRadius; }
    float GetInnerRadius() const { return mfInnerRadius; }

    // The dispatch of every solid shape's CheckCollisionRB: picks the pair test by the two
    // kinds, exchanging the roles (and setting info's swapped flag) where the test is written
    // for the other order. False for kinds 4 and above and for pairs without a test yet.
    bool DispatchCollision(PSShape* other, PSCheckColPrimVsPrim& info);
    // The pair test run for (first kind, second kind), keeping the table's role exchange;
    // swept spheres and hulls fill their entries here. Kinds below 4 only.
    static void SetPairTest(CMColPrimTypes_e first, CMColPrimTypes_e second, PSPairTestFn fn);
    // Whether the dispatch from kind a to kind b exchanges the roles; false when the pair runs
    // no test at all.
    static bool IsPairSwapped(uint32_t a, uint32_t b);
    static PSPairTestFn GetPairTest(uint32_t a, uint32_t b);

    // Whether the line through p along dir passes through triangle (a, b, c) from its front.
    static bool IntersectLineTriangle(const BUVector3& p, const BUVector3& dir, const BUVector3& a, const BUVector3& b,
                                      const BUVector3& c);
    // Whether the segment p + s dir, 0 <= s <= t, hits the triangle; t takes the hit parameter.
    // A segment lying in the triangle's plane hits where it first enters the triangle.
    static bool IntersectLineSegmentTriangle(const BUVector3& p, const BUVector3& dir, const BUVector3& a,
                                             const BUVector3& b, const BUVector3& c, float& t);
    // Squared distance from p to segment a-b; t (may be null) takes the parameter in [0, 1].
    static float PointSegmentDistanceSq(float* t, const BUVector3& p, const BUVector3& a, const BUVector3& b);
    // Squared distance between segments p0-p1 and q0-q1; s and t (may be null) take the
    // closest points' parameters in [0, 1].
    static float SegmentSegmentDistanceSq(float* s, float* t, const BUVector3& p0, const BUVector3& p1,
                                          const BUVector3& q0, const BUVector3& q1);

    // Sphere sweeps (result codes of PSSphereSweep.h): a moving sphere against a fixed sphere,
    // an infinite line and a segment. lineResult 0 makes the segment test run the line test
    // itself; otherwise it is that test's result (1 or 32) with its parameter lineT.
    static uint32_t CheckSphereSphereCol(PSSphereSphereColIn& in, float& t);
    static uint32_t CheckSphereVectorCol(PSSphereVectorColIn& in, float& t);
    static uint32_t CheckSphereSegmentCol(PSSphereVectorColIn& in, PSSphereVectorColOut& out, unsigned int lineResult,
                                          float lineT);

protected:
    // World transform from a frame, a parent and a local transform (local first).
    static void ComposeWorld(BUMatrix& out, const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local);

    uint8_t mucType;
    BUMatrix mWorld;
    float mfBoundingRadius = 0.0f;
    float mfInnerRadius = 0.0f;
};

// The interface of the solid shapes the convex pair test needs.
class PSConvexPrim : public PSShape {
public:
    explicit PSConvexPrim(CMColPrimTypes_e type) : PSShape(type) {}

    // The collision margin.
    virtual float GetMargin() const = 0;
    // The point of the shape shrunk by its margin furthest along dir, in local space.
    virtual BUVector3 GetSupportVertexWithoutMargin(const BUVector3& dir) const = 0;
    // The support point of the whole shape (margin included) in local space; a zero
    // direction stands for (-1, -1, -1).
    BUVector3 GetSupportVertexNonVirtual(const BUVector3& dir) const;
};

// Adds the parallel-axis terms of a mass at offset o to an inertia tensor.
class BUMatrix3;
void PSAddParallelAxis(BUMatrix3& out, float mass, const BUVector3& offset);
