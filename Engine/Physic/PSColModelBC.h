// PSColModelBC and PSColModelPrim: a body's collision model and its primitives. This first
// version holds at most one primitive, a box or a sphere built in code, enough to give a body a
// mass, an inertia, a box and a bounding sphere; the models read from collision-volume records,
// with the shapes of the collision code, replace it.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSShape.h"


// The model's one primitive: a box or sphere placed in the owner's space (the collision model
// proper holds PSColModelPrim objects with their shapes instead).
struct PSColModelPrim {
    static constexpr uint32_t kFlag_Active = 0x1;

    uint32_t uiFlags = kFlag_Active;
    CMColPrimTypes_e eType = kCMColPrimType_None;
    BUVector3 vHalfExtents{0.5f, 0.5f, 0.5f};  // box
    float fRadius = 0.5f;                      // sphere
    BUVector3 vOffset{0.0f, 0.0f, 0.0f};       // centre in the owner's space
    float fMassWeight = 1.0f;
    float fMass = 0.0f;
    BUVector3 vWorldCentre{0.0f, 0.0f, 0.0f};  // set by PreCalcData

    bool IsActive() const { return (uiFlags & kFlag_Active) != 0; }
    // The shape's inertia tensor about its centre for a mass.
    void CalculateInertiaTensor(float mass, BUMatrix3& out) const;
};

class PSColModelBC {
public:
    static constexpr uint32_t kMaxPrims = 1;

    PSColModelBC() = default;
    PSColModelBC(const PSColModelBC&) = delete;
    PSColModelBC& operator=(const PSColModelBC&) = delete;

    // Builds the one primitive; false when the model has one already.
    bool AddBox(const BUVector3& halfExtents, const BUVector3& offset, float massWeight);
    bool AddSphere(float radius, const BUVector3& offset, float massWeight);

    uint32_t GetNbPrim() const { return muiNbPrims; }
    PSColModelPrim* GetPrim(uint32_t i) { return i < muiNbPrims ? &maPrims[i] : nullptr; }
    const PSColModelPrim* GetPrim(uint32_t i) const { return i < muiNbPrims ? &maPrims[i] : nullptr; }
    // Whether any primitive is active.
    bool HasActivePrim() const;

    // Places the primitives with the world matrix and refreshes the bounding sphere.
    void PreCalcData(const BUMatrix& world);
    // The box of the active primitives under a matrix; false when none is active.
    bool GetAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const;

    const BUSphere& GetSphere() const { return mSphere; }
    void SetSphere(const BUSphere& s) { mSphere = s; }
    uint32_t GetCollisionFlagsObj() const { return muiObjFlags; }
    uint32_t GetCollisionFlagsEnv() const { return muiEnvFlags; }
    uint32_t GetDisableFlags() const { return muiDisableFlags; }
    // Copies the primitives into another model.
    void Copy(PSColModelBC& to) const;

private:
    PSColModelPrim maPrims[kMaxPrims];
    uint32_t muiNbPrims = 0;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t muiObjFlags = 0xFFFFFFFFu;
    uint32_t muiEnvFlags = 0xFFFFFFFFu;
    uint32_t muiDisableFlags = 0;
};
