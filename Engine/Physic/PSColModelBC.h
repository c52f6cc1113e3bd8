// PSColModelBC and PSColModelPrim: a body's collision model and its primitives: one box or
// sphere built in code, or the primitives read from collision-volume records (boxes, spheres;
// capsules, hulls, planes and other types as primitives without shape until their shapes
// exist), enough to give a body a mass, an inertia, a box and a bounding sphere. Only primitives
// 0 to 31 have an active bit and so take part in precalculation, bounds and contacts; the rest
// still count in the mass sums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // From a collision-volume record: the other masks, the local transform and its frame.
    uint32_t uiObjColFlags = 0xFFFFFFFFu;
    uint32_t uiEnvColFlags = 0xFFFFFFFFu;
    uint32_t uiObjNoResponseFlags = 0;
    uint32_t uiEnvNoResponseFlags = 0;
    uint32_t uiDisableFlags = 0;
    int32_t iFrameIndex = -1;
    float fHalfLength = 0.0f;                  // swept sphere
    bool bHasShape = true;                     // false: a record type without shape

    bool IsActive() const { return (uiFlags & kFlag_Active) != 0; }
    // The shape's inertia tensor about its centre for a mass.
    void CalculateInertiaTensor(float mass, BUMatrix3& out) const;
};

class PSColModelBC {
public:
    // Primitives AddBox and AddSphere may build; records may give any number.
    static constexpr uint32_t kMaxPrims = 1;
    // Primitives with an active bit.
    static constexpr uint32_t kMaxActiveBits = 32;
    // A CRC table entry: a primitive's name CRC and its index.
    struct CRCEntry {
        uint32_t uiCRC;
        uint32_t uiIndex;
    };

    PSColModelBC() = default;
    PSColModelBC(const PSColModelBC&) = delete;
    PSColModelBC& operator=(const PSColModelBC&) = delete;

    // Builds the one primitive; false when the model has one already.
    bool AddBox(const BUVector3& halfExtents, const BUVector3& offset, float massWeight);
    bool AddSphere(float radius, const BUVector3& offset, float massWeight);

    // Builds the primitives from count collision-volume records in data (size bytes), with the
    // CRC table (copied; sorted by CRC); on an empty model only. The number of bytes read, or 0
    // with one line in the gameobj channel when a record does not fit its data (nothing built).
    size_t InitCollisionVolumes(uint32_t count, const uint8_t* data, size_t size, const CRCEntry* table,
                                uint32_t tableCount);
    // Empties the model (primitives, CRC table, sphere, flag unions); the active bits stay.
    void ReleaseCollisionVolumes();
    // The primitive index of a name CRC, or -1.
    int32_t FindColPrimIndexFromCRC(uint32_t crc) const;
    // Rebuilds the active bits from the primitives' flag 0x1 (primitives 0 to 31 only).
    void CalculateBitFields();
    uint32_t GetActiveBits() const { return muiActiveBits; }
    // The environment manifold (0 to 5: -x, +x, -y, +y, -z, +z) of a contact normal: the dominant
    // axis, ties keeping the earlier axis, a zero component counting as negative.
    static uint32_t EnvManifoldIndex(const BUVector3& normal);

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
    std::vector<PSColModelPrim> maPrims = std::vector<PSColModelPrim>(kMaxPrims);
    uint32_t muiNbPrims = 0;
    uint32_t muiActiveBits = 0;
    std::vector<CRCEntry> mCRCs;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t muiObjFlags = 0xFFFFFFFFu;
    uint32_t muiEnvFlags = 0xFFFFFFFFu;
    uint32_t muiDisableFlags = 0;
};
