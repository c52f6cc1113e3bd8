// The physics utility.
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Platform/Os/Log.h"

namespace {

// Step 4 of the collision-flag edit: removal before addition, object before environment.
void PhysicApplyColPrimMasks(GameObjHandle object, GetObjParams* query, uint32_t index,
                             const SetAllObjColPrimData& d) {
    // Dereferenced without a test: both callers return early when gpAPIPhysic is null, and a new
    // caller must do the same.
    APIPhysic& api = *gpAPIPhysic;
    // A zero mask skips its call. Each removal runs before the matching addition, so for a bit set
    // in both uiColObjRemove and uiColObjAdd the addition has the last word.
    if (d.uiColObjRemove != 0) api.ColPrimCollisionFlagsObjRemove(object, query, index, d.uiColObjRemove);
    if (d.uiColEnvRemove != 0) api.ColPrimCollisionFlagsEnvRemove(object, query, index, d.uiColEnvRemove);
    if (d.uiColObjAdd != 0) api.ColPrimCollisionFlagsObjAdd(object, query, index, d.uiColObjAdd);
    if (d.uiColEnvAdd != 0) api.ColPrimCollisionFlagsEnvAdd(object, query, index, d.uiColEnvAdd);
    if (d.uiFlagsRemove != 0) api.ColPrimFlagsRemove(object, query, index, d.uiFlagsRemove);
    if (d.uiFlagsAdd != 0) api.ColPrimFlagsAdd(object, query, index, d.uiFlagsAdd);
    if (d.uiNoCRObjRemove != 0) api.ColPrimNoCRFlagsObjRemove(object, query, index, d.uiNoCRObjRemove);
    if (d.uiNoCREnvRemove != 0) api.ColPrimNoCRFlagsEnvRemove(object, query, index, d.uiNoCREnvRemove);
    if (d.uiNoCRObjAdd != 0) api.ColPrimNoCRFlagsObjAdd(object, query, index, d.uiNoCRObjAdd);
    if (d.uiNoCREnvAdd != 0) api.ColPrimNoCRFlagsEnvAdd(object, query, index, d.uiNoCREnvAdd);
    if (d.uiDisableColRemove != 0) api.ColPrimDisableCollisionFlagsRemove(object, query, index, d.uiDisableColRemove);
    if (d.uiDisableColAdd != 0) api.ColPrimDisableCollisionFlagsAdd(object, query, index, d.uiDisableColAdd);
}

}  // namespace

// Reads the whole parameter record, replaces the gravity alone and writes the record back. Writing
// a fresh PSPhysicParams instead would overwrite the object's other physics parameters with
// defaults.
void PhysicUtil::SetGravity(const BXVector3& gravity) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = gravity;
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

void PhysicUtil::SetGravity(float x, float y, float z) { SetGravity(BXVector3(x, y, z)); }

// Checks the handle, the data, the object's state and the index in turn, then leaves the edit to
// PhysicApplyColPrimMasks. A null data pointer or a missing facade returns without a log line.
void PhysicUtil::SetObjColPrim(GameObjHandle object, GetObjParams* query, uint32_t index,
                               const SetAllObjColPrimData* data) {
    if (object == kInvalidGameObjHandle || data == nullptr || gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    if (gpAPIGameObj->IsKilled(object, query)) return;
    if (!gpAPIGameObj->HasPhysic(object, query)) {
        VK_LOG("physics", "SetAllObjColPrim: Object (0x%08x) has no physic.", object);
        return;
    }
    // The index is unsigned and zero-based: with 3 primitives 0 to 2 pass and 3 is refused. An
    // object without primitives refuses every index here, so it needs no test of its own.
    if (index >= gpAPIPhysic->ColPrimGetNb(object, query)) {
        VK_LOG("physics", "SetObjColPrim: Object (0x%08x) have no such colprim.", object);
        return;
    }
    PhysicApplyColPrimMasks(object, query, index, *data);
}

void PhysicUtil::SetAllObjColPrim(GameObjHandle object, GetObjParams* query, const SetAllObjColPrimData* data) {
    if (data == nullptr || gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    if (!gpAPIGameObj->HasPhysic(object, query)) {
        VK_LOG("physics", "SetAllObjColPrim: Object (0x%08x) has no physic", object);
        return;
    }
    // The count is read once, before the edits, and bounds the indices handed to
    // PhysicApplyColPrimMasks, which does not check them itself.
    const uint32_t count = gpAPIPhysic->ColPrimGetNb(object, query);
    if (count == 0) {
        VK_LOG("physics", "SetAllObjColPrim: Object (0x%08x) has no colprim", object);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) PhysicApplyColPrimMasks(object, query, i, *data);
}

// Builds a new record without reading the module's current one, so a call without an offset resets
// the earlier offset to zero. Callers that want to keep it must pass it again.
void PhysicUtil::SetFollowPositionParams(uint32_t module, const BXVector3& target, const BXVector3* offset) {
    if (gpAPIPhysic == nullptr) return;
    PSFollowPositionParams record;
    record.vTarget = target;
    record.vDirection = offset != nullptr ? *offset : BXVector3::sZero;
    gpAPIPhysic->ModuleSetParams(module, &record);
}

// Read, modify, write: a null vector keeps the value the module already holds, and so do the
// residual velocities that SetMoveByAnimResidualVelocity sets in the same record.
void PhysicUtil::SetMoveByAnimationParams(uint32_t module, bool enabled, const BXVector3* first,
                                          const BXVector3* second) {
    if (gpAPIPhysic == nullptr) return;
    PSMoveByAnimationParams record;
    gpAPIPhysic->ModuleGetParams(module, &record);
    // Only bit 0 changes: flags 6 become 7 when enabled, and 7 become 6 when disabled.
    record.uiFlags = enabled ? (record.uiFlags | 1u) : (record.uiFlags & ~1u);
    if (first != nullptr) record.vLinearOffset = *first;
    if (second != nullptr) record.vLinearScale = *second;
    gpAPIPhysic->ModuleSetParams(module, &record);
}

// Edits the other two vectors of the record used by SetMoveByAnimationParams, again by reading it
// first, so the enabled bit, offset and scale survive. A null argument leaves its vector as it
// was.
void PhysicUtil::SetMoveByAnimResidualVelocity(uint32_t module, const BXVector3* third, const BXVector3* fourth) {
    if (gpAPIPhysic == nullptr) return;
    PSMoveByAnimationParams record;
    gpAPIPhysic->ModuleGetParams(module, &record);
    if (third != nullptr) record.vResidualLinear = *third;
    if (fourth != nullptr) record.vResidualAngular = *fourth;
    gpAPIPhysic->ModuleSetParams(module, &record);
}

// The product is a dot product, so both vectors must have unit length for 0.6 to be a cosine. It
// then accepts slopes up to about 53 degrees; exactly 0.6 is not a floor.
bool PhysicUtil::IsFloor(const BXVector3& normal, const BXVector3* up) {
    return (up != nullptr ? normal * *up : normal.y) > 0.6f;
}

uint32_t PhysicUtil::Raycast(const BXVector3& origin, const BXVector3& vector, float radius, uint32_t mask1,
                             uint32_t mask2, GameObjHandle object, PSRayIntersectionOut& out, uint32_t extra1,
                             uint32_t extra2, uint32_t extra3) {
    if (gpAPIPhysic == nullptr) return 0;
    // The self alias is replaced by the real handle before it goes into both hIgnored and
    // hRequester below. Without gpAPIGameObj the alias is passed on unchanged.
    if (object == kGameObjHandle_Self && gpAPIGameObj != nullptr) {
        object = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    PSRayIntersectionIn in;
    in.vOrigin = origin;
    in.vDelta = vector;
    in.fRadius = radius;
    // The loosely named arguments get their meaning here: extra1 holds the flags, extra2 the
    // excluded mask and extra3 the excluded environment mask, while mask1 selects objects and
    // mask2 the environment.
    in.uiFlags = extra1;
    in.uiObjMask = mask1;
    in.uiEnvMask = mask2;
    in.uiExcludedMask = extra2;
    in.hIgnored = object;
    in.uiEnvExcludedMask = extra3;
    in.hRequester = object;
    return gpAPIPhysic->RayIntersect(in, out);
}

BXVector3 PhysicUtil::GetIdealVelocityForFixedSpeed(const BXVector3& from, const BXVector3& to, float speed,
                                                    const BXVector3& gravity, bool preferShortFlight,
                                                    bool requireTwoSolutions) {
    // Without speed or without gravity the quadratic in T degenerates: no flight is computed.
    const float a = gravity.SquaredLength();
    if (speed == 0.0f || a == 0.0f) return BXVector3::sZero;
    const BXVector3 d = to - from;
    // From d = v·speed·t + gravity·t²/2 with |v| = 1 and T = t² follows a·T² + b·T + c = 0. With d
    // (10, 0, 0), gravity (0, -10, 0) and speed 10: a = 100, b = -400, c = 400, so T = 2 and the
    // result is (0.707, 0.707, 0), a launch at 45 degrees.
    const float b = -4.0f * (gravity * d + speed * speed);
    const float c = 4.0f * d.SquaredLength();
    const float disc = b * b - 4.0f * a * c;
    // A negative discriminant means the target is out of reach at this speed: in the example
    // above, moving it from 10 to 11 makes c 484 and the discriminant -33600.
    if (disc < 0.0f) return BXVector3::sZero;
    const float root = std::sqrt(disc);
    const float t1 = (-b + root) / (2.0f * a);
    const float t2 = (-b - root) / (2.0f * a);
    float t;
    if (t1 >= 0.0f && t2 > 0.0f) {
        // T is the flight time squared, so the smaller root is also the shorter flight. A double
        // root, as in the example, lands here too and satisfies requireTwoSolutions.
        t = preferShortFlight ? std::fmin(t1, t2) : std::fmax(t1, t2);
    } else if (t1 >= 0.0f) {
        if (requireTwoSolutions) return BXVector3::sZero;
        t = t1;
    } else {
        if (t2 < 0.0f || requireTwoSolutions) return BXVector3::sZero;
        t = t2;
    }
    const float divisor = 2.0f * speed * std::sqrt(t);
    // Unlike the failures above, this returns the largest float in each component, not zero, so a
    // caller testing only for the zero vector will not notice it.
    if (divisor == 0.0f) {
        VK_LOG("physics", "Division by 0 using '/' operator");
        return BXVector3(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    }
    return (d * 2.0f - gravity * t) * (1.0f / divisor);
}

void PhysicUtil::ThrowObj(GameObjHandle object, const BXVector3& direction, float speed, const BXVector3* point,
                          const BXVector3* spinAxis) {
    if (gpAPIPhysic == nullptr) return;
    const BXVector3 impulse = direction * speed;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    float radius = 0.0f;
    // Without the facade the radius stays 0, which makes the closeness test below fail, so p keeps
    // its value even with a spin axis.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(object, nullptr, &centre, &radius);
    // The centre of mass in the world: the object's position and its local centre of mass.
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), position;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(object, nullptr, &side, &up, &at, &position);
    BUVector3 com(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetCenterOfMassLocal(object, nullptr, com);
    // The local centre of mass is turned into world space along the object's three axes, so it
    // follows the object's rotation.
    const BXVector3 massCentre = position + side * com.x + up * com.y + at * com.z;
    // The point relative to the centre of mass, in world axes.
    BXVector3 p(0.0f, 0.0f, 0.0f);
    // Without a point p stays zero, which counts as too close for any positive radius. With radius
    // 2 the limit is |p|² < 0.02, about 0.14 units from the centre of mass.
    if (point != nullptr) p = *point - massCentre;
    // A point too close to the centre of mass (|p|²/r < 0.01, compared without dividing) cannot
    // spin the object: take one behind it.
    if (spinAxis != nullptr && p.SquaredLength() < 0.01f * radius) {
        p = direction * (0.05f * radius);
        p.Rotate(*spinAxis, 3.1415927f);
    }
    // The impulse goes in at that point given in the world (pointFlags bit 0 clear), so a throw
    // without a point pushes through the centre of mass and does not spin the object.
    const BXVector3 world = massCentre + p;
    gpAPIPhysic->ApplyImpulse(object, nullptr, impulse, 2, &world, 2);
}
