// PSColBox: the oriented box shape, with its box-against-box contact generation.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Physic/Collision/PSShape.h"

class BUMatrix3;

// Main thread (queries may build boxes on their own stacks).
class PSColBox : public PSConvexPrim {
    BU_POOLED_CLASS(PSColBox, 16)

public:
    static constexpr float kMargin = 0.04f;
    static constexpr float kMinHalfExtent = 0.05f;
    // A side more than this many times each other side makes a long box (inertia of a cube).
    static constexpr float kLongBoxRatio = 5.0f;

    // Creates the pool's first block (64 boxes, then 16). Once; later calls do nothing.
    static bool StaticInit();

    PSColBox();
    ~PSColBox() override = default;

    // Sets the defined half extents (each at least 0.05) and, until the next PrecalcData, the
    // world half extents and radii with them.
    void SetHalfExtents(const BUVector3& half);
    const BUVector3& GetHalfExtents() const { return mvHalf; }
    const BUVector3& GetWorldHalfExtents() const { return mvWorldHalf; }
    const BUMatrix& GetInvTransform() const { return mInvWorld; }

    void CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const override;
    void PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) override;
    bool CheckCollisionRB(PSShape* other, PSCheckColPrimVsPrim& info) override { return DispatchCollision(other, info); }
    // Contacts with one environment triangle (the box's environment test).
    uint32_t CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) override;
    bool TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) override;
    bool TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) override;
    bool TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point) override;
    // A new box in mem (or in the pool when mem is null; null when the pool is exhausted).
    PSShape* Copy(PSShape* dst, void* mem) const override;
    float GetMargin() const override { return kMargin; }
    BUVector3 GetSupportVertexWithoutMargin(const BUVector3& dir) const override;

    // Box against box: up to four contacts; true when the boxes touch.
    bool CheckCollisionRB(PSColBox* other, PSCheckColPrimVsPrim& info);
    // The inertia tensor for a mass, shifted by an offset (long boxes as cubes of their long
    // side).
    void CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const;
    // One slab step of the ray test for den x t >= num; false when the ray misses.
    bool Clip(float den, float num, float& t0, float& t1, uint32_t axis, uint32_t& axisOut) const;

private:
    // Index of the face nearest to a box-space point inside (0 x, 1 y, 2 z) and its distance.
    uint32_t NearestFace(const BUVector3& local, float& faceDistance) const;

    BUMatrix mInvWorld;
    BUVector3 mvWorldHalf;
    BUVector3 mvHalf;
};

// Clips the quadrilateral quad (x, y interleaved) against |x| <= h[0], |y| <= h[1] into out
// (room for 8 points); the point count.
int GetNbIntersectRectQuad(const float* h, const float* quad, float* out);
// Chooses m of the n points (x, y interleaved), spread around their polygon, first index i0;
// writes their indices to out.
void CullPoints(unsigned n, const float* points, unsigned m, unsigned i0, unsigned* out);
// The parameters of the closest points of the lines pa + alpha ua and pb + beta ub (unit
// directions); both 0 for nearly parallel lines.
void LineClosestApproach(const BUVector3& pa, const BUVector3& ua, const BUVector3& pb, const BUVector3& ub,
                         float& alpha, float& beta);
