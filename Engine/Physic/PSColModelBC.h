// PSColModelBC: a body's collision model: its primitives (PSObjColPrim, each a shape hung on a
// frame of the owner), the active bit field, the bounding sphere, the flag unions, the name CRC
// table, and the queries and contact generation that walk the primitives. A model of one
// primitive takes it and its shape from their pools; a model of several keeps its primitives
// followed by their shapes in one heap block of at most kMaxBlockBytes. Only primitives 0 to 31
// have an active bit and so take part in precalculation, bounds, queries and contacts; the rest
// still count in the mass sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Collision/PSShape.h"

class BUFrame;
class PSEnvColPrim;
class PSEnvColTriangle;
class PSManifold;
class PSRigidBody;
struct PSEnvColMaterial;
struct PSRayIntersectIn;
struct PSRayIntersectOut;
struct PSSphereCastIn;
struct PSSphereCastOut;
struct TestArcCircleCollisionIn;

// Older name of the model's primitive, kept for callers.
using PSColModelPrim = PSObjColPrim;

// Payload of message 32: a primitive with flag 0x40 touched the environment.
struct PhysicPrimCollisionWithEnv_MsgData {
    BUVector3 vNormal;
    uint32_t uiPrimitiveId;
    uint32_t uiCollisionMask;
    uint16_t uiSurfaceId;
    BUVector3 vSurfaceNormal;
    BUVector3 vPoint;
};

// Owned by its rigid body. Main thread.
class PSColModelBC {
public:
    // Primitives with an active bit.
    static constexpr uint32_t kMaxActiveBits = 32;
    // Bytes of the block of a model of several primitives (primitives then shapes).
    static constexpr uint32_t kMaxBlockBytes = 32768;
    // Message sent to the owner's logic on a reported environment contact.
    static constexpr uint32_t kMsg_PhysicPrimCollisionWithEnv = 32;
    // Primitive flag: report environment contacts to the owner.
    static constexpr uint32_t kPrimFlag_ReportEnv = 0x40;
    // A CRC table entry: a primitive's name CRC and its index.
    struct CRCEntry {
        uint32_t uiCRC;
        uint32_t uiIndex;
    };

    PSColModelBC() = default;
    ~PSColModelBC();
    PSColModelBC(const PSColModelBC&) = delete;
    PSColModelBC& operator=(const PSColModelBC&) = delete;

    // One-primitive models built in code: a box or sphere on the identity frame at offset; false
    // when the model has a primitive already or the pools are empty.
    bool AddBox(const BUVector3& halfExtents, const BUVector3& offset, float massWeight);
    bool AddSphere(float radius, const BUVector3& offset, float massWeight);

    // Builds the primitives from count collision-volume records in data (size bytes), with the
    // CRC table (copied; sorted by CRC). frames (frameCount of them) are the owner's frames a
    // record's frame index names; without frames every primitive hangs on the identity frame.
    // frameIndexOut[table[k].uiIndex] receives record k's frame index (the table then has count
    // entries). A record with a corresponding CRC takes its corresponding primitive from
    // corresponding. On an empty model only. The number of bytes read, or 0 with one line in the
    // gameobj channel when a record does not fit its data, names a frame out of range, or the
    // model does not fit its block (nothing built).
    size_t InitCollisionVolumes(uint32_t count, const uint8_t* data, size_t size, const CRCEntry* table,
                                uint32_t tableCount, const BUFrame* frames = nullptr, uint32_t frameCount = 0,
                                uint32_t* frameIndexOut = nullptr, const PSColModelBC* corresponding = nullptr);
    // Empties the model (primitives, block, CRC table, sphere, flag unions); the active bits stay.
    void ReleaseCollisionVolumes();
    // Copies the model into an empty one: primitives on destFrames (same indices; the identity
    // frame for primitives on the identity frame or without destFrames), shapes, CRC table,
    // sphere and active bits. False (nothing copied) when to is not empty or memory runs out.
    bool Copy(PSColModelBC& to, const BUFrame* destFrames = nullptr) const;
    // The primitive index of a name CRC, or -1.
    int32_t FindColPrimIndexFromCRC(uint32_t crc) const;
    // Rebuilds the active bits from the primitives' flag 0x1 (primitives 0 to 31 only).
    void CalculateBitFields();
    uint32_t GetActiveBits() const { return muiActiveBits; }
    // Re-attaches every primitive to a new frame array.
    void RefreshFrames(const BUFrame* frames);
    // The environment manifold (0 to 5: -x, +x, -y, +y, -z, +z) of a contact normal: the dominant
    // axis, ties keeping the earlier axis, a zero component counting as negative.
    static uint32_t EnvManifoldIndex(const BUVector3& normal);

    uint32_t GetNbPrim() const { return muiNbPrims; }
    PSObjColPrim* GetPrim(uint32_t i) { return i < muiNbPrims ? mapPrims[i] : nullptr; }
    const PSObjColPrim* GetPrim(uint32_t i) const { return i < muiNbPrims ? mapPrims[i] : nullptr; }
    // Whether any primitive is active.
    bool HasActivePrim() const { return muiActiveBits != 0; }
    uint32_t GetBlockSize() const { return muiBlockSize; }

    // Places the active primitives under the matrix (may be null: the frames alone), refreshes
    // the flag unions and the bounding sphere.
    void PreCalcData(const BUMatrix* matrix);
    // The union of the active primitives' world boxes of the last precalculation; min = max =
    // fallback when none is active.
    void GetAabb(BUVector3& min, BUVector3& max, const BUVector3& fallback) const;
    // The box of the active primitives under a matrix; false (min = max = 0) when none is active.
    bool GetAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const;

    // The inertia tensor about com (body space) of the active primitives with a shape other than
    // a plane: each shape's tensor for its primitive's mass (fallbackMass when it has none)
    // moved by the parallel-axis terms of its offset.
    void SumInertiaTensor(const BUVector3& com, float fallbackMass, BUMatrix3& out) const;

    // Queries over the primitives whose bit is set in mask.
    bool TestRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t, uint32_t mask);
    bool TestSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out, uint32_t mask);
    bool TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point, uint32_t mask);

    // Contacts between this model's and other's active primitives into manifold.
    void CheckRBObjCol(PSColModelBC& other, PSManifold* manifold);
    // Contacts with environment triangles and primitives (plainCount map primitives, then
    // instanceCount instance primitives; bit j of precalcBits marks instance primitive j as
    // precalculated, instances from the 33rd on are precalculated every time) into the six
    // environment manifolds; body A of manifolds[0] is the body. False when a message handler
    // made the body static and the test stopped.
    bool CheckRBEnvCol(PSEnvColTriangle** triangles, uint32_t triangleCount, PSEnvColPrim** envPrims,
                       uint32_t plainCount, uint32_t instanceCount, uint32_t& precalcBits, PSManifold** manifolds);

    const BUSphere& GetSphere() const { return mSphere; }
    void SetSphere(const BUSphere& s) { mSphere = s; }
    uint32_t GetCollisionFlagsObj() const { return muiObjFlags; }
    uint32_t GetCollisionFlagsEnv() const { return muiEnvFlags; }
    uint32_t GetDisableFlags() const { return muiDisableFlags; }
    uint32_t GetCommonObjFlags() const { return muiCommonObjFlags; }

private:
    // Handles one environment contact of primitive i; false when the test must stop.
    bool HandleEnvContact(uint32_t i, const BUVector3& normal, float distance, const BUVector3& pointOnBody,
                          const BUVector3& pointOnEnv, const BUVector3& surfaceNormal, PSEnvColTriangle* triangle,
                          PSEnvColMaterial* material, PSManifold** manifolds);
    // Frees the primitive pointer array and the CRC table.
    void FreeArrays();

    PSObjColPrim** mapPrims = nullptr;
    PSObjColPrim* mpSingle = nullptr;  // the array of a one-primitive model
    uint8_t* mpBlock = nullptr;
    uint32_t muiActiveBits = 0;
    uint32_t muiNbPrims = 0;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.5f};
    uint32_t muiObjFlags = 0;
    uint32_t muiEnvFlags = 0;
    uint32_t muiDisableFlags = 0;
    uint32_t muiCommonObjFlags = 0;
    uint32_t muiBlockSize = 0;
    CRCEntry* mpCRCs = nullptr;
    uint32_t muiCRCCount = 0;
};
