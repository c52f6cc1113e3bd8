// PSColSphere: the sphere shape; also the shape ray queries build on their stacks to give a ray
// a radius.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Physic/Collision/PSShape.h"

class BUMatrix3;
class PSColBox;
struct PSCheckColIn;
struct PSCheckColOut;

// Main thread (queries may build spheres on their own stacks).
class PSColSphere : public PSConvexPrim {
    BU_POOLED_CLASS(PSColSphere, 16)

public:
    // Creates the pool's first block (96 spheres, then 32). Once; later calls do nothing.
    static bool StaticInit();

    PSColSphere();
    ~PSColSphere() override = default;

    // The radius (both the bounding and the inner radius).
    void SetRadius(float r) {
        mfBoundingRadius = r;
        mfInnerRadius = r;
    }
    float GetRadius() const { return mfBoundingRadius; }
    BUVector3 GetCentre() const { return mWorld.GetPosition(); }

    void CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const override;
    void PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) override;
    bool CheckCollisionRB(PSShape* other, PSCheckColPrimVsPrim& info) override { return DispatchCollision(other, info); }
    // At most one contact with the triangle.
    uint32_t CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) override;
    bool TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) override;
    bool TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) override;
    bool TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point) override;
    PSShape* Copy(PSShape* dst, void* mem) const override;
    float GetMargin() const override { return mfBoundingRadius; }
    BUVector3 GetSupportVertexWithoutMargin(const BUVector3&) const override { return BUVector3(0.0f, 0.0f, 0.0f); }
    virtual const BUMatrix& GetWorldTransform() const { return mWorld; }

    // The pair tests; true when a contact was handed to the manifold.
    bool CheckCollisionRB(PSColSphere* other, PSCheckColPrimVsPrim& info);
    bool CheckCollisionRB(PSColBox* box, PSCheckColPrimVsPrim& info);
    // Against a capsule of segment p0-p1 and world radius rc: the sphere-capsule entry the
    // swept sphere's dispatch calls.
    bool CheckCollisionSegment(const BUVector3& p0, const BUVector3& p1, float rc, PSCheckColPrimVsPrim& info);

    // Sweeps this sphere (radius, world centre + the request's offset) along the request's
    // motion against a triangle: 0 no contact, 1 a touch during the motion, 2 an overlap at
    // the start.
    uint32_t CheckEnvCol(const PSEnvColTriangle* triangle, const PSCheckColIn& in, PSCheckColOut& out) const;

    // The point of the placed box nearest to point.
    static void ClosestPtPointOBB(const BUVector3& point, const PSColBox* box, BUVector3& out);
    // normalise(point - centre), or -normalise(ray) when the two are too close.
    static void CalculateNormalFromIntersectionAndWorldPos(const BUVector3& point, const BUVector3& centre,
                                                           const BUVector3& ray, BUVector3& normal);
    // diag(0.2 m r^2) with the parallel-axis terms of the offset.
    void CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const;
};
