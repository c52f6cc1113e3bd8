// Object collision primitives.
#include "Engine/Physic/Collision/PSObjColPrim.h"

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/Collision/PSShape.h"

// Keeps a collision shape attached to a frame and turns frame, optional parent and local transform
// into world data. RefreshFrame or SetFrame picks the frame, then PrecalcColPrim updates the shape
// and the world box, which GetWorldCentre and GetDynamicData hand out as last computed. The
// primitive owns its shape, so SetShape, Copy and the destructor manage its lifetime.
BU_POOLED_CLASS_DEFINE(PSObjColPrimDynamicData, 16);
BU_POOLED_CLASS_DEFINE(PSObjColPrim, 16);

bool PSObjColPrimDynamicData::StaticInit() {
    static bool sDone = false;
    // The flag latches only on success, so a failed pool setup is tried again on the next call.
    if (!sDone) sDone = sPool.StaticInit(24, 8);
    return sDone;
}

bool PSObjColPrim::StaticInit() {
    static bool sDone = false;
    if (!sDone) sDone = sPool.StaticInit(96, 32);
    return sDone;
}

PSObjColPrim::PSObjColPrim(const BUFrame* frame) : mpFrame(frame), mpDynamic(&mDynamic) { mLocal.SetIdentity(); }

// Shapes living in a model's block must be detached with DropShape first, or this would delete
// them.
PSObjColPrim::~PSObjColPrim() { delete mpShape; }

void PSObjColPrim::SetShape(PSShape* shape) {
    // Setting the shape already held must not delete it.
    if (shape == mpShape) return;
    delete mpShape;
    mpShape = shape;
}

uint8_t PSObjColPrim::GetShapeType() const { return mpShape ? uint8_t(mpShape->GetType()) : uint8_t(4); }

BUVector3 PSObjColPrim::GetBodyOffset() const {
    BUVector3 o = mLocal.GetPosition() + vCentreOfMassTurned;
    if (mpFrame) o += mpFrame->mLocalMatrix.GetPosition();
    return o;
}

BUVector3 PSObjColPrim::GetWorldCentre() const {
    if (mpShape) return mpShape->GetTransform().GetPosition();
    return mpFrame ? mpFrame->mMatrix.GetPosition() : BUVector3(0.0f, 0.0f, 0.0f);
}

void PSObjColPrim::RefreshFrame(const BUFrame* frames) {
    // A null array leaves the frame null, which FetchWorldTransform treats as identity.
    mpFrame = uiFrameIndex < kNoFrameIndex && frames ? frames + uiFrameIndex : frames;
}

void PSObjColPrim::FetchWorldTransform(const BUMatrix* parent, BUMatrix& out) const {
    BUMatrix f;
    if (mpFrame)
        f = mpFrame->mMatrix;
    else
        f.SetIdentity();
    if (parent) f.Multiply(f, *parent);
    mLocal.Multiply(out, f);
    if (uiFlags & kFlag_ScaledFrame) out.Normalize();
}

void PSObjColPrim::PrecalcColPrim(const BUMatrix* parent) {
    if (!mpShape) return;
    mpShape->PrecalcData(mpFrame, parent, mLocal, (uiFlags & kFlag_ScaledFrame) != 0);
    // The box is built from the transform PrecalcData has just refreshed, so the order matters.
    mpShape->CalculateAabb(mpShape->GetTransform(), mpDynamic->vAabbMin, mpDynamic->vAabbMax);
}

bool PSObjColPrim::HasContactResponse(const PSEnvColAttrib* attrib) const {
    if (!(uiFlags & kFlag_NoEnvResponse) || !attrib) return true;
    // One shared bit suppresses the response: flags 0x6 against mask 0x4 give 0x4, hence false.
    return (uiEnvNoResponseFlags & attrib->uiCollisionMask) == 0;
}

PSObjColPrim* PSObjColPrim::Copy(PSObjColPrim* dst, void* mem) const {
    if (!dst) return nullptr;
    // The shape may be rebuilt in place; an unchanged pointer then skips the delete.
    PSShape* shape = mpShape ? mpShape->Copy(dst->mpShape, mem) : nullptr;
    if (shape != dst->mpShape) {
        // The old shape goes unless the new one was built in its place.
        if (!mem) delete dst->mpShape;
        dst->mpShape = shape;
    }
    dst->mLocal = mLocal;
    dst->uiObjColFlags = uiObjColFlags;
    dst->uiEnvColFlags = uiEnvColFlags;
    dst->uiDisableFlags = uiDisableFlags;
    dst->uiObjNoResponseFlags = uiObjNoResponseFlags;
    dst->uiEnvNoResponseFlags = uiEnvNoResponseFlags;
    dst->uiFlags = uiFlags;
    dst->fMassWeight = fMassWeight;
    dst->fMass = fMass;
    dst->uiFrameIndex = uiFrameIndex;
    return dst;
}
