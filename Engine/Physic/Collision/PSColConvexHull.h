// PSColConvexHull: a convex polyhedron over a shared, read-only definition; PSColPlane: an
// infinite plane that only keeps its plane up to date and takes part in no test.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUPlane.h"
#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/Collision/PSShape.h"

class BUMatrix3;

// Main thread (queries may build hulls on their own stacks). Never scales.
class PSColConvexHull : public PSConvexPrim {
    BU_POOLED_CLASS(PSColConvexHull, 16)

public:
    static constexpr float kMargin = 0.04f;
    static constexpr float kInnerRadius = 0.05f;

    // Creates the pool's first block (24 hulls, then 8). Once; later calls do nothing.
    static bool StaticInit();

    PSColConvexHull();
    ~PSColConvexHull() override;

    // Stores the definition (not owned; it must outlive the hull); bounding radius = its radius.
    void SetHullDef(const CMConvexHullDef* def);
    // Bounding radius = |the definition's half extents|.
    void InitVerticesData();
    // Uses the definition of data, holding a reference to it until the hull (or its last copy)
    // goes.
    void SetHullDefData(PSConvexHullDefData* data);
    const CMConvexHullDef* GetHullDef() const { return mpDef; }
    const BUMatrix& GetInvTransform() const { return mInvWorld; }
    void SetDefDataSize(uint32_t n) { muiDefDataSize = n; }
    uint32_t GetDefDataSize() const { return muiDefDataSize; }

    void CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const override;
    void PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) override;
    bool CheckCollisionRB(PSShape* other, PSCheckColPrimVsPrim& info) override;
    uint32_t CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) override;
    bool TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) override;
    bool TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) override;
    PSShape* Copy(PSShape* dst, void* mem) const override;
    float GetMargin() const override { return kMargin; }
    BUVector3 GetSupportVertexWithoutMargin(const BUVector3& dir) const override;

    // The support point grown by margin along dir (a tiny dir stands for (-1, -1, -1)); hull space.
    BUVector3 GetSupportVertexWithMargin(const BUVector3& dir, float margin) const;
    // The convex pair test against another shape placed at its world transform.
    bool CheckCollisionRB(PSConvexPrim* other, const BUMatrix& otherWorld, PSCheckColPrimVsPrim& info);
    // The tensor of the definition's bounding box.
    void CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const;

private:
    const CMConvexHullDef* mpDef = nullptr;
    PSConvexHullDefData* mpDefData = nullptr;
    BUMatrix mInvWorld;
    uint32_t muiReserved = 0;
    uint32_t muiDefDataSize = 0;
};

class PSColPlane : public PSShape {
    BU_POOLED_CLASS(PSColPlane, 16)

public:
    // Creates the pool's first block (8 planes, then 4). Once; later calls do nothing.
    static bool StaticInit();

    PSColPlane();
    ~PSColPlane() override = default;

    const BUPlane& GetPlane() const { return mPlane; }

    void CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const override;
    void PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool normalise) override;
    bool CheckCollisionRB(PSShape*, PSCheckColPrimVsPrim&) override { return false; }
    uint32_t CheckEnvColRB(PSEnvColTriangle*, float, PSColTestContactInfo*) override { return 0; }
    bool TestColPrimRayIntersection(const PSRayIntersectIn&, PSRayIntersectOut&, float&) override { return false; }
    bool TestColPrimSphereCast(const PSSphereCastIn&, PSSphereCastOut*) override { return false; }
    PSShape* Copy(PSShape* dst, void* mem) const override;

private:
    BUPlane mPlane{BUVector3(0.0f, 1.0f, 0.0f), 0.0f};
};
