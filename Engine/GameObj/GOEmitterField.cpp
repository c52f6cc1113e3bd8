// Field records, volumes, masks and the per-kind velocity changes.
#include "Engine/GameObj/GOEmitterField.h"

#include <cmath>
#include <new>

#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameObj/GOEmitterData.h"

namespace {

// v normalised, or (0, 1, 0) when it has no usable length.
BUVector3 SafeNormal(const BUVector3& v) {
    const float len = v.Length();
    // The negated comparison also catches a not-a-number length, which a plain test for zero would
    // let through.
    if (!(len > 0.0f) || !std::isfinite(len)) return BUVector3(0.0f, 1.0f, 0.0f);
    return v * (1.0f / len);
}

// One bit per particle, 32 to a word: particle 37 is bit 5 of word 1.
bool Selected(const uint32_t* masks, unsigned i) { return (masks[i >> 5] >> (i & 31)) & 1u; }

// Holds |v| to at most `limit`.
void CapSpeed(BUVector3& v, float limit) {
    const float sq = v.LengthSq();
    // Comparing squares saves the root for slow particles. A velocity of (6, 8, 0) with limit 5
    // has square 100 against 25 and is scaled by 0.5 to (3, 4, 0).
    if (sq > limit * limit) v *= limit / std::sqrt(sq);
}

}  // namespace

// Brings field data into the frame the particles are stored in. Mode 0 is a field in the group's
// frame and mode 1 one in the world; a matrix is needed only when the particles use the other
// frame. Otherwise mMatrix stays unset and bApply keeps Point and Vector from using it.
void GOFieldTransform::Choose(uint8_t coordMode, bool worldParticles, const BUMatrix& groupWorld) {
    bApply = false;
    if (coordMode == 0 && worldParticles) {
        mMatrix = groupWorld;
        bApply = true;
    } else if (coordMode == 1 && !worldParticles) {
        groupWorld.Invert(mMatrix);
        bApply = true;
    }
}

BUVector3 GOFieldTransform::Point(const BUVector3& p) const {
    if (!bApply) return p;
    BUVector3 out;
    mMatrix.TransformPoint(out, p);
    return out;
}

BUVector3 GOFieldTransform::Vector(const BUVector3& v) const {
    if (!bApply) return v;
    BUVector3 out;
    mMatrix.TransformVector(out, v);
    return out;
}

// Fills only the bounds of the chosen shape, testing box, then sphere, then oriented box; the
// remaining members keep earlier values, so the tests must choose the shape in the same order.
void ComputeBounds(const GOEmitterFieldData* fd, GOEmitterBounds& b, const BUMatrix& groupWorld, bool worldParticles) {
    GOFieldTransform t;
    t.Choose(fd->ucCoordMode, worldParticles, groupWorld);
    b.vAxisA = fd->vDirection;
    b.vAxisB = fd->vSecondAxis;
    if (fd->uiShape & kFieldShape_Box) {
        b.vCentre = t.Point(fd->vBoxOffset + fd->vPosition);
        // Only the centre is transformed. The half sizes are used as they are, so this box stays
        // aligned with the axes of the particles' frame however the group is turned.
        b.vMin = b.vCentre - fd->vBoxHalf;
        b.vMax = b.vCentre + fd->vBoxHalf;
    } else if (fd->uiShape & kFieldShape_Sphere) {
        b.vCentre = t.Point(fd->vSphereOffset + fd->vPosition);
        b.fRadiusSq = fd->fSphereRadius * fd->fSphereRadius;
    } else if (fd->uiShape & kFieldShape_OrientedBox) {
        // The oriented box shares the sphere's offset for its centre. Its third axis is the cross
        // product of the other two, taken after they are transformed.
        b.vCentre = t.Point(fd->vSphereOffset + fd->vPosition);
        b.vAxisA = t.Vector(b.vAxisA);
        b.vAxisB = t.Vector(b.vAxisB);
        b.vAxisAxB = b.vAxisA ^ b.vAxisB;
    }
}

// Writes (n + 31) / 32 mask words, so the caller needs 2 words for 33 to 64 particles. A field
// with no shape bits selects every particle whose age is not negative.
void BatchCheckBound(const GOEmitterBounds& b, const GOEmitterFieldData& fd, const APIParticleData* particles,
                     unsigned n, uint32_t* masks) {
    if ((fd.uiShape & (kFieldShape_Box | kFieldShape_Sphere)) == 0 && (fd.uiShape & kFieldShape_OrientedBox) != 0) {
        BatchCheckBoundObjBox(b, fd, particles, n, masks);
        return;
    }
    for (unsigned w = 0; w < (n + 31) / 32; ++w) masks[w] = 0;
    for (unsigned i = 0; i < n; ++i) {
        const APIParticleData& p = particles[i];
        // A negative age marks a slot that is not live; its bit stays 0, so BatchProcess passes
        // over it.
        if (p.fAge < 0.0f) continue;
        bool in = true;
        if (fd.uiShape & kFieldShape_Box) {
            const BUVector3& q = p.vPosition;
            in = b.vMin.x <= q.x && q.x <= b.vMax.x && b.vMin.y <= q.y && q.y <= b.vMax.y && b.vMin.z <= q.z &&
                 q.z <= b.vMax.z;
        } else if (fd.uiShape & kFieldShape_Sphere) {
            in = (p.vPosition - b.vCentre).LengthSq() <= b.fRadiusSq;
        }
        if (in) masks[i >> 5] |= 1u << (i & 31);
    }
}

void BatchCheckBoundObjBox(const GOEmitterBounds& b, const GOEmitterFieldData& fd, const APIParticleData* particles,
                           unsigned n, uint32_t* masks) {
    for (unsigned w = 0; w < (n + 31) / 32; ++w) masks[w] = 0;
    for (unsigned i = 0; i < n; ++i) {
        const APIParticleData& p = particles[i];
        if (p.fAge < 0.0f) continue;
        const BUVector3 d = p.vPosition - b.vCentre;
        // The half sizes pair up in reverse: z along the direction, y along the second axis, x
        // along their cross product. The dot products are distances only for axes of length 1; a
        // longer axis shrinks the box along it.
        if (std::fabs(b.vAxisA.Dot(d)) <= fd.vBoxHalf.z && std::fabs(b.vAxisB.Dot(d)) <= fd.vBoxHalf.y &&
            std::fabs(b.vAxisAxB.Dot(d)) <= fd.vBoxHalf.x) {
            masks[i >> 5] |= 1u << (i & 31);
        }
    }
}

// The caller owns the result and must expect null when memory runs out. An unknown kind gives a
// plain base field, whose InitUpdate does nothing.
GOEmitterBaseField* GOEmitterBaseField::Create(uint32_t kind) {
    switch (kind) {
        case kEmitterField_Gravity: return new (std::nothrow) GOEmitterField_Gravity;
        case kEmitterField_Fan: return new (std::nothrow) GOEmitterField_Fan;
        case kEmitterField_Drag: return new (std::nothrow) GOEmitterField_Drag;
        case kEmitterField_Radial: return new (std::nothrow) GOEmitterField_Radial;
        case kEmitterField_Vortex: return new (std::nothrow) GOEmitterField_Vortex;
        default: return new (std::nothrow) GOEmitterBaseField;
    }
}

// The number of 4-byte floats after the common part. RecordSize, LoadFromRecord and SetParams all
// rely on it, so a new kind needs its count here.
uint32_t GOEmitterBaseField::ValueCount(uint32_t kind) {
    switch (kind) {
        case kEmitterField_Gravity:
        case kEmitterField_Radial: return 1;
        case kEmitterField_Fan: return 4;
        case kEmitterField_Drag:
        case kEmitterField_Vortex: return 3;
        default: return 0;
    }
}

uint32_t GOEmitterBaseField::RecordSize(uint32_t kind) { return kCommonRecordSize + 4 * ValueCount(kind); }

bool GOEmitterBaseField::LoadFromRecord(const uint8_t* data, uint32_t size, bool* enabled) {
    // Checked before anything is stored, so a short record leaves the field unchanged. Longer
    // records are accepted and the extra bytes ignored.
    if (data == nullptr || size < RecordSize(meKind)) return false;
    GOEmitterFieldData d;
    // Any stored mode other than 1 becomes 0, the group's frame.
    d.ucCoordMode = CMReadLe32(data) == 1 ? 1 : 0;
    d.vPosition = CMReadLeVec3(data + 0x04);
    d.vDirection = SafeNormal(CMReadLeVec3(data + 0x10));
    const uint32_t flags = uint32_t(data[0x1C]) | uint32_t(data[0x1D]) << 8;
    d.uiShape = uint32_t(data[0x1E]) | uint32_t(data[0x1F]) << 8;
    d.vBoxOffset = CMReadLeVec3(data + 0x20);
    d.vBoxHalf = CMReadLeVec3(data + 0x2C);
    d.vSphereOffset = CMReadLeVec3(data + 0x38);
    d.fSphereRadius = CMReadLeF32(data + 0x44);
    d.uiGroupMask = CMReadLe32(data + 0x48);
    mData = d;
    // Values the kind does not have are set to 0 rather than read, since the record may end before
    // them.
    for (uint32_t i = 0; i < 4; ++i) mafValues[i] = i < ValueCount(meKind) ? CMReadLeF32(data + 0x4C + 4 * i) : 0.0f;
    // The enabled bit is handed back and not kept in the field; a caller that passes null loses
    // it.
    if (enabled) *enabled = (flags & 1u) != 0;
    return true;
}

void GOEmitterBaseField::GetParams(APIEmitterField_Base* rec, bool) const {
    if (rec == nullptr) return;
    rec->uiKind = meKind;
    rec->mData = mData;
    for (uint32_t i = 0; i < 4; ++i) rec->afValues[i] = mafValues[i];
}

void GOEmitterBaseField::SetParams(const APIEmitterField_Base* rec, bool) {
    if (rec == nullptr) return;
    // The record's kind is not looked at: the values are taken as those of this field's kind.
    // Unlike in LoadFromRecord the direction is not normalised, so its length carries into the
    // force.
    mData = rec->mData;
    for (uint32_t i = 0; i < 4; ++i) mafValues[i] = i < ValueCount(meKind) ? rec->afValues[i] : 0.0f;
}

void GOEmitterBaseField::InitUpdate(GOEmitterData*, const RZParticleType*, float, const BUMatrix&, bool) {}

// Every kind's InitUpdate starts here, because CheckBounds tests against the mBounds refreshed by
// this call. The bounds depend on the group's matrix and particle frame, so the order for each
// group and step is InitUpdate, CheckBounds, then BatchProcess with the resulting masks.
GOFieldTransform GOEmitterBaseField::BeginUpdate(const GOEmitterData* group, const BUMatrix& groupWorld) {
    const bool worldParticles = (group->uiFlags & kGroupFlag_Local) == 0;
    ComputeBounds(&mData, mBounds, groupWorld, worldParticles);
    GOFieldTransform t;
    t.Choose(mData.ucCoordMode, worldParticles, groupWorld);
    return t;
}

void GOEmitterBaseField::CheckBounds(const APIParticleData* particles, unsigned n, uint32_t* masks) const {
    BatchCheckBound(mBounds, mData, particles, n, masks);
}

// Gravity: the force along the direction (in the particles' frame), or along world Y for a
// world field acting on world particles.
void GOEmitterField_Gravity::InitUpdate(GOEmitterData* group, const RZParticleType*, float step,
                                        const BUMatrix& groupWorld, bool) {
    const GOFieldTransform t = BeginUpdate(group, groupWorld);
    // The change of velocity for the whole step: strength -10, scale 1 and step 0.02 give -0.2.
    const float k = mafValues[0] * group->fScale * step;
    if (mData.ucCoordMode == 1 && (group->uiFlags & kGroupFlag_Local) == 0) {
        mvForce = BUVector3(0.0f, k, 0.0f);
        return;
    }
    // Normalised again after the transform, so that scale in the group's matrix does not change
    // the strength.
    const BUVector3 axis = t.bApply ? SafeNormal(t.Vector(mData.vDirection)) : mData.vDirection;
    mvForce = axis * k;
}

void GOEmitterField_Gravity::BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) {
    for (unsigned i = 0; i < n; ++i) {
        if (Selected(masks, i)) particles[i].vVelocity += mvForce;
    }
}

// Fan: a push along the direction, full up to the near distance, fading to none at the far
// distance (a hard step at the near distance when far is not beyond near), with a speed cap.
void GOEmitterField_Fan::InitUpdate(GOEmitterData* group, const RZParticleType*, float step,
                                    const BUMatrix& groupWorld, bool) {
    const GOFieldTransform t = BeginUpdate(group, groupWorld);
    const float s = group->fScale;
    mvPoint = t.Point(mData.vPosition);
    mafStep[0] = mafValues[2] * s;  // near
    mafStep[1] = mafValues[3] * s;  // far
    // 0 doubles as the sign that there is no fade range, which BatchProcess tests; it also avoids
    // dividing by zero when near equals far.
    mafStep[2] = mafStep[1] > mafStep[0] ? 1.0f / (mafStep[1] - mafStep[0]) : 0.0f;
    mvForce = t.Vector(mData.vDirection) * (mafValues[1] * s * step);
}

void GOEmitterField_Fan::BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) {
    const float nearD = mafStep[0], inverse = mafStep[2], maxSpeed = mafValues[0];
    for (unsigned i = 0; i < n; ++i) {
        if (!Selected(masks, i)) continue;
        APIParticleData& p = particles[i];
        const float r = (p.vPosition - mvPoint).Length();
        float f;
        if (inverse == 0.0f) {
            f = r < nearD ? 0.0f : 1.0f;
        } else {
            // With near 2 and far 6 the inverse is 0.25, so a particle at distance 3 gets f = 0.25
            // and three quarters of the push.
            f = (r - nearD) * inverse;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        }
        p.vVelocity += mvForce * (1.0f - f);
        // Caps the whole velocity, not just the fan's share, and does so for selected particles
        // beyond the far distance too. The limit is not multiplied by the group's scale.
        CapSpeed(p.vVelocity, maxSpeed);
    }
}

// Drag: each axis loses k x step of its velocity (all of it from k x step = 1 on).
void GOEmitterField_Drag::InitUpdate(GOEmitterData* group, const RZParticleType*, float step,
                                     const BUMatrix& groupWorld, bool) {
    // Called for the bounds alone; the transform is dropped because drag works on the velocity's
    // own components, in the particles' frame.
    BeginUpdate(group, groupWorld);
    for (uint32_t a = 0; a < 3; ++a) {
        const float k = mafValues[a] * step;
        // Strength 2 and step 0.1 keep 0.8 of the speed. Without the limit a long step would make
        // the factor negative and reverse the particle.
        mafStep[a] = 1.0f - (k < 1.0f ? k : 1.0f);
    }
}

void GOEmitterField_Drag::BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) {
    for (unsigned i = 0; i < n; ++i) {
        if (!Selected(masks, i)) continue;
        BUVector3& v = particles[i].vVelocity;
        v.x *= mafStep[0];
        v.y *= mafStep[1];
        v.z *= mafStep[2];
    }
}

// Radial: a pull toward the field point (a push for a negative strength).
void GOEmitterField_Radial::InitUpdate(GOEmitterData* group, const RZParticleType*, float step,
                                       const BUMatrix& groupWorld, bool) {
    const GOFieldTransform t = BeginUpdate(group, groupWorld);
    mvPoint = t.Point(mData.vPosition);
    mafStep[0] = mafValues[0] * group->fScale * step;
}

void GOEmitterField_Radial::BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) {
    const float k = mafStep[0];
    for (unsigned i = 0; i < n; ++i) {
        if (!Selected(masks, i)) continue;
        APIParticleData& p = particles[i];
        const BUVector3 d = p.vPosition - mvPoint;
        const float len = d.Length();
        // Dividing by the length makes the pull equally strong at any distance: d = (3, 4, 0) with
        // k = 0.5 adds (-0.3, -0.4, 0), of length 0.5. A particle exactly on the point has no
        // direction and is left alone.
        if (len != 0.0f) p.vVelocity += d * (-k / len);
    }
}

// Vortex: a swirl about the axis through the field point and a pull toward it, with a cap.
void GOEmitterField_Vortex::InitUpdate(GOEmitterData* group, const RZParticleType*, float step,
                                       const BUMatrix& groupWorld, bool) {
    const GOFieldTransform t = BeginUpdate(group, groupWorld);
    const float s = group->fScale;
    mvPoint = t.Point(mData.vPosition);
    // Here mvForce holds the swirl axis, not a force; the strengths are in mafStep.
    mvForce = t.Vector(mData.vDirection);
    mafStep[0] = mafValues[0] * s * step;
    mafStep[1] = mafValues[1] * s * step;
    // A speed limit, so unlike the two strengths it is not multiplied by the step.
    mafStep[2] = mafValues[2] * s;
}

void GOEmitterField_Vortex::BatchProcess(APIParticleData* particles, unsigned n, const uint32_t* masks) {
    for (unsigned i = 0; i < n; ++i) {
        if (!Selected(masks, i)) continue;
        APIParticleData& p = particles[i];
        const BUVector3 d = p.vPosition - mvPoint;
        const float len = d.Length();
        // Skips the cap as well as the forces, since no direction can be formed.
        if (len == 0.0f) continue;
        const BUVector3 nrm = d * (1.0f / len);
        // The cross product is at right angles to both the axis and the line from the point, which
        // makes particles circle. It shrinks to nothing for a particle on the axis, where only the
        // pull is left.
        p.vVelocity += (nrm ^ mvForce) * mafStep[0];
        p.vVelocity -= nrm * mafStep[1];
        CapSpeed(p.vVelocity, mafStep[2]);
    }
}
