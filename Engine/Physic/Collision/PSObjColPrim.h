// PSObjColPrim: a primitive of a game object's collision model: a shape hung on a frame of the
// object's hierarchy through a local transform, with its masks, flags and share of the mass.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class BUFrame;
class PSShape;
struct PSEnvColAttrib;

// The frame matrix the moved-primitive check last saw, and the primitive's world box.
struct PSObjColPrimDynamicData {
    BU_POOLED_CLASS(PSObjColPrimDynamicData, 16)

public:
    // Creates the pool's first block (24 records, then 8). Once; later calls do nothing.
    static bool StaticInit();

    PSObjColPrimDynamicData() { mLastFrameMatrix.SetIdentity(); }

    BUMatrix mLastFrameMatrix;
    BUVector3 vAabbMin{0.0f, 0.0f, 0.0f};
    BUVector3 vAabbMax{0.0f, 0.0f, 0.0f};
};

// Owned by its collision model. Main thread.
class PSObjColPrim {
    BU_POOLED_CLASS(PSObjColPrim, 16)

public:
    static constexpr uint32_t kFlag_Active = 0x1;
    static constexpr uint32_t kFlag_NoEnvResponse = 0x2;
    static constexpr uint32_t kFlag_ScaledFrame = 0x4;
    static constexpr uint32_t kFlag_ReportObjToSelf = 0x10;
    static constexpr uint32_t kFlag_ReportObjToOther = 0x20;
    static constexpr uint32_t kFlag_ReportEnvToSelf = 0x40;
    static constexpr uint32_t kFlag_Moved = 0x10000000;
    static constexpr uint32_t kNoFrameIndex = 255;

    // Creates the pool's first block (96 primitives, then 32). Once; later calls do nothing.
    static bool StaticInit();

    explicit PSObjColPrim(const BUFrame* frame);
    // Destroys the shape.
    virtual ~PSObjColPrim();
    PSObjColPrim(const PSObjColPrim&) = delete;
    PSObjColPrim& operator=(const PSObjColPrim&) = delete;

    // Re-attaches to a frame array: frames + frame index, or the first frame for index 255.
    void RefreshFrame(const BUFrame* frames);
    // Hangs the primitive on one frame.
    void SetFrame(const BUFrame* frame) { mpFrame = frame; }
    // out = local x frame matrix (x parent), re-normalised when the frame may carry scale.
    void FetchWorldTransform(const BUMatrix* parent, BUMatrix& out) const;
    // Brings the shape's world data and the primitive's world box up to date.
    void PrecalcColPrim(const BUMatrix* parent);
    // False when the primitive asks for no response against this environment material.
    bool HasContactResponse(const PSEnvColAttrib* attrib) const;
    // Copies the shape (into mem, or a new pooled shape), the local transform, masks, flags,
    // masses and frame index into dst; not the frame pointer, the dynamic data, the centres of
    // mass nor the corresponding index. Returns dst.
    virtual PSObjColPrim* Copy(PSObjColPrim* dst, void* mem) const;

    bool IsActive() const { return (uiFlags & kFlag_Active) != 0; }
    // The shape's kind, kCMColPrimType_None for a primitive without shape.
    uint8_t GetShapeType() const;
    // Where the primitive's mass sits in the body's space: the frame's rest translation, the
    // local translation and the turned centre of mass.
    BUVector3 GetBodyOffset() const;
    // The shape's world centre (the last precalculation), or the frame's position without shape.
    BUVector3 GetWorldCentre() const;
    // Aims the dynamic-data pointer at the primitive's own embedded record.
    void UseOwnDynamicData() { mpDynamic = &mDynamic; }
    // Forgets the shape without destroying it (shapes that live in their model's block).
    void DropShape() { mpShape = nullptr; }
    PSObjColPrimDynamicData& GetDynamicData() { return *mpDynamic; }
    PSShape* GetShape() const { return mpShape; }
    // Takes ownership of a shape (the old one is destroyed).
    void SetShape(PSShape* shape);
    const BUFrame* GetFrame() const { return mpFrame; }
    const PSObjColPrimDynamicData& GetDynamicData() const { return *mpDynamic; }

    uint32_t uiFlags = 0;
    uint32_t uiObjColFlags = 0;
    uint32_t uiEnvColFlags = 0;
    uint32_t uiDisableFlags = 0;
    uint32_t uiObjNoResponseFlags = 0;
    uint32_t uiEnvNoResponseFlags = 0;
    float fMassWeight = 0.0f;
    float fMass = 0.0f;
    BUMatrix mLocal;
    BUVector3 vCentreOfMass{0.0f, 0.0f, 0.0f};
    BUVector3 vCentreOfMassTurned{0.0f, 0.0f, 0.0f};
    uint32_t uiFrameIndex = kNoFrameIndex;
    int32_t iCorrespondingPrim = -1;

private:
    PSShape* mpShape = nullptr;
    const BUFrame* mpFrame;
    PSObjColPrimDynamicData* mpDynamic;
    PSObjColPrimDynamicData mDynamic;
};
