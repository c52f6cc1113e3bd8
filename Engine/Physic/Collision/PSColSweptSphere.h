// PSColSweptSphere: the capsule shape, all points within a radius of a segment along the
// shape's local y axis, symmetric about its centre.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Physic/Collision/PSShape.h"

class BUMatrix3;
class PSColBox;

// Main thread (queries may build capsules on their own stacks).
class PSColSweptSphere : public PSConvexPrim {
    BU_POOLED_CLASS(PSColSweptSphere, 16)

public:
    static constexpr float kMargin = 0.04f;

    // Creates the pool's first block (24 capsules, then 8). Once; later calls do nothing.
    static bool StaticInit();

    PSColSweptSphere();
    ~PSColSweptSphere() override = default;

    // The defined radius and half length; until the next PrecalcData also the world ones.
    void SetRadiusAndHalfLength(float radius, float halfLength);
    float GetRadius() const { return mfRadius; }
    float GetHalfLength() const { return mfHalfLength; }
    float GetWorldRadius() const { return mfWorldRadius; }
    float GetWorldHalfLength() const { return mfWorldHalfLength; }
    const BUVector3& GetWorldHalfAxis() const { return mvWorldHalfAxis; }
    BUVector3 GetCentre() const { return mWorld.GetPosition(); }
    // The segment's ends: centre - half axis and centre + half axis.
    BUVector3 GetP0() const { return GetCentre() - mvWorldHalfAxis; }
    BUVector3 GetP1() const { return GetCentre() + mvWorldHalfAxis; }

    void CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const override;
    void PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) override;
    bool CheckCollisionRB(PSShape* other, PSCheckColPrimVsPrim& info) override { return DispatchCollision(other, info); }
    uint32_t CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) override;
    bool TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) override;
    bool TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) override;
    PSShape* Copy(PSShape* dst, void* mem) const override;
    float GetMargin() const override { return kMargin; }
    BUVector3 GetSupportVertexWithoutMargin(const BUVector3& dir) const override;

    // The pair tests; true when a contact was handed to the manifold.
    bool CheckCollisionRB(PSColSweptSphere* other, PSCheckColPrimVsPrim& info);
    bool CheckCollisionRB(PSColBox* box, PSCheckColPrimVsPrim& info);
    // The capsule as a box of sides 2(r + margin), 2(r + h + margin), 2(r + margin).
    void CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const;

    // Squared distance between the infinite line p0 + t (p1 - p0) and the placed box (Eberly's
    // line-box method): t the line parameter of the closest point (any value), (b0, b1, b2) the
    // box-space coordinates of the box's closest point.
    static float SqrDistance(const BUVector3& p0, const BUVector3& p1, const PSColBox* box, float& t, float& b0,
                             float& b1, float& b2);
    // Squared distance from a point to the placed box, with the box-space closest point.
    static float SqrDistancePt(const BUVector3& point, const PSColBox* box, float& b0, float& b1, float& b2);

private:
    // The cases of SqrDistance, in the box frame reflected so that every component of the
    // direction v is at least 0: p moves onto the box's closest point, the squared distance is
    // added to sqr and t set. e holds the half extents.
    static void Face(int i0, int i1, int i2, float* p, const float* v, const float* pmE, const float* e, float& sqr,
                     float& t);
    static void CaseNoZeros(float* p, const float* v, const float* e, float& sqr, float& t);
    static void Case0(int i0, int i1, int i2, float* p, const float* v, const float* e, float& sqr, float& t);
    static void Case00(int i0, int i1, int i2, float* p, const float* v, const float* e, float& sqr, float& t);
    static void Case000(float* p, const float* e, float& sqr);

    float mfWorldRadius = 0.0f;
    float mfWorldHalfLength = 0.1f;
    BUVector3 mvWorldHalfAxis{0.0f, 0.1f, 0.0f};
    float mfRadius = 0.0f;
    float mfHalfLength = 0.1f;
};
