// Force fields of an emitter (gravity, fan, drag, radial, vortex and the inert base kind):
// their data, the volume that selects particles and the per-step velocity changes.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOEmitterTypes.h"

class GOEmitterData;
class RZParticleType;

enum EmitterField_FieldType_e : uint32_t {
    kEmitterField_Base = 0,
    kEmitterField_Gravity = 1,
    kEmitterField_Fan = 2,
    kEmitterField_Drag = 3,
    kEmitterField_Radial = 4,
    kEmitterField_Vortex = 5,
};

// Kind identifiers of the field sub-chunk (514): 1700 + the kind.
constexpr uint32_t kEmitterFieldChunkIdBase = 1700;

// Shape flags of a field's volume (the first set bit in this order wins).
enum GOEmitterFieldShape_e : uint32_t {
    kFieldShape_All = 0,
    kFieldShape_Box = 0x1,
    kFieldShape_Sphere = 0x2,
    kFieldShape_OrientedBox = 0x4,
};

// The data every field kind holds.
struct GOEmitterFieldData {
    uint8_t ucCoordMode = 0;  // 0 the group's frame, 1 world space
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    BUVector3 vDirection{0.0f, 1.0f, 0.0f};
    BUVector3 vSecondAxis{0.0f, 0.0f, 0.0f};
    uint32_t uiShape = kFieldShape_All;
    BUVector3 vBoxOffset{0.0f, 0.0f, 0.0f};
    BUVector3 vBoxHalf{0.0f, 0.0f, 0.0f};
    BUVector3 vSphereOffset{0.0f, 0.0f, 0.0f};
    float fSphereRadius = 0.0f;
    uint32_t uiGroupMask = 0;
};

// A field's volume in the particles' space for one group update.
struct GOEmitterBounds {
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vMin{0.0f, 0.0f, 0.0f};
    BUVector3 vMax{0.0f, 0.0f, 0.0f};
    BUVector3 vAxisA{0.0f, 1.0f, 0.0f};
    BUVector3 vAxisB{0.0f, 0.0f, 0.0f};
    BUVector3 vAxisAxB{0.0f, 0.0f, 0.0f};
    float fRadiusSq = 0.0f;
};

// The facade's field record: the kind (choosing the class when a slot is filled), the common
// data and the kind's values (gravity: strength; fan: maximum speed, strength, near, far;
// drag: x, y, z; radial: strength; vortex: swirl, pull, maximum speed).
struct APIEmitterField_Base {
    uint32_t uiKind = kEmitterField_Base;
    GOEmitterFieldData mData;
    float afValues[4] = {};
};

// How a field's frame relates to the particles' frame for one group: none, the group's world
// frame, or its inverse.
struct GOFieldTransform {
    bool bApply = false;
    BUMatrix mMatrix;
    // Chooses the transform for a field of the given mode and a group (worldParticles: the
    // group lacks kGroupFlag_Local).
    void Choose(uint8_t coordMode, bool worldParticles, const BUMatrix& groupWorld);
    BUVector3 Point(const BUVector3& p) const;
    BUVector3 Vector(const BUVector3& v) const;
};

// The volume of a field in the particles' space (axis A and B untransformed unless an oriented
// box is transformed).
void ComputeBounds(const GOEmitterFieldData* fd, GOEmitterBounds& b, const BUMatrix& groupWorld, bool worldParticles);
// Bit j of word w set when particle 32w + j is alive and inside the volume; ceil(n / 32) words.
void BatchCheckBound(const GOEmitterBounds& b, const GOEmitterFieldData& fd, const APIParticleData* particles,
                     unsigned n, uint32_t* masks);
void BatchCheckBoundObjBox(const GOEmitterBounds& b, const GOEmitterFieldData& fd, const APIParticleData* particles,
                           unsigned n, uint32_t* masks);

// The inert field and the base of every kind. Main thread; the per-step values are rewritten by
// each InitUpdate, so one field serves the groups of its emitter one after another.
class GOEmitterBaseField {
public:
    static constexpr uint32_t kCommonRecordSize = 76;

    // A new field of a kind (any other value: the base kind); null when out of memory.
    static GOEmitterBaseField* Create(uint32_t kind);

    GOEmitterBaseField() = default;
    virtual ~GOEmitterBaseField() = default;

    // Reads the kind's record (the sub-chunk payload after the kind identifier): the common
    // part, the direction normalised (a zero direction stays (0, 1, 0)), then the kind's values.
    // False when fewer bytes than the kind's record are given; enabled receives bit 0 of the
    // record's flags.
    bool LoadFromRecord(const uint8_t* data, uint32_t size, bool* enabled);
    // Copies the common data and the kind's values out of or into the facade record (nothing
    // for null; the direction is taken as given).
    void GetParams(APIEmitterField_Base* rec, bool) const;
    void SetParams(const APIEmitterField_Base* rec, bool);
    // A new field of the same kind and values; null for the base kind or without memory.
    virtual GOEmitterBaseField* Clone() const { return nullptr; }
    // Volume and per-step values for one group update of step `step`.
    virtual void InitUpdate(GOEmitterData* group, const RZParticleType* type, float step, const BUMatrix& groupWorld,
                            bool);
    // Changes the velocities of the particles the masks select.
    virtual void BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) { (void)particles, (void)n, (void)masks; }
    // Fills the masks for this field's volume (computed by InitUpdate).
    void CheckBounds(const APIParticleData* particles, unsigned n, uint32_t* masks) const;

    EmitterField_FieldType_e GetKind() const { return meKind; }
    GOEmitterFieldData& GetData() { return mData; }
    const GOEmitterFieldData& GetData() const { return mData; }
    const GOEmitterBounds& GetBounds() const { return mBounds; }
    // The kind's values in facade order.
    float* Values() { return mafValues; }
    const float* Values() const { return mafValues; }
    // Record size of the kind in sub-chunk 514.
    static uint32_t RecordSize(uint32_t kind);
    static uint32_t ValueCount(uint32_t kind);

protected:
    // Computes the volume for the group and returns the transform into the particles' space.
    GOFieldTransform BeginUpdate(const GOEmitterData* group, const BUMatrix& groupWorld);

    template <class T>
    GOEmitterBaseField* CloneAs() const {
        T* f = new T;
        if (f) {
            f->mData = mData;
            for (uint32_t i = 0; i < 4; ++i) f->mafValues[i] = mafValues[i];
        }
        return f;
    }

    EmitterField_FieldType_e meKind = kEmitterField_Base;
    GOEmitterFieldData mData;
    GOEmitterBounds mBounds;
    float mafValues[4] = {};
    // Per-step values: the field point, the force (kept apart from the volume's axes), scaled
    // strengths.
    BUVector3 mvPoint{0.0f, 0.0f, 0.0f};
    BUVector3 mvForce{0.0f, 0.0f, 0.0f};
    float mafStep[4] = {};
};

class GOEmitterField_Gravity : public GOEmitterBaseField {
public:
    GOEmitterField_Gravity() { meKind = kEmitterField_Gravity; }
    GOEmitterBaseField* Clone() const override { return CloneAs<GOEmitterField_Gravity>(); }
    void InitUpdate(GOEmitterData* group, const RZParticleType* type, float step, const BUMatrix& groupWorld,
                    bool) override;
    void BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) override;
};

class GOEmitterField_Fan : public GOEmitterBaseField {
public:
    GOEmitterField_Fan() { meKind = kEmitterField_Fan; }
    GOEmitterBaseField* Clone() const override { return CloneAs<GOEmitterField_Fan>(); }
    void InitUpdate(GOEmitterData* group, const RZParticleType* type, float step, const BUMatrix& groupWorld,
                    bool) override;
    void BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) override;
};

class GOEmitterField_Drag : public GOEmitterBaseField {
public:
    GOEmitterField_Drag() { meKind = kEmitterField_Drag; }
    GOEmitterBaseField* Clone() const override { return CloneAs<GOEmitterField_Drag>(); }
    void InitUpdate(GOEmitterData* group, const RZParticleType* type, float step, const BUMatrix& groupWorld,
                    bool) override;
    void BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) override;
};

class GOEmitterField_Radial : public GOEmitterBaseField {
public:
    GOEmitterField_Radial() { meKind = kEmitterField_Radial; }
    GOEmitterBaseField* Clone() const override { return CloneAs<GOEmitterField_Radial>(); }
    void InitUpdate(GOEmitterData* group, const RZParticleType* type, float step, const BUMatrix& groupWorld,
                    bool) override;
    void BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) override;
};

class GOEmitterField_Vortex : public GOEmitterBaseField {
public:
    GOEmitterField_Vortex() { meKind = kEmitterField_Vortex; }
    GOEmitterBaseField* Clone() const override { return CloneAs<GOEmitterField_Vortex>(); }
    void InitUpdate(GOEmitterData* group, const RZParticleType* type, float step, const BUMatrix& groupWorld,
                    bool) override;
    void BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) override;
};
