// PSRequestUtils: physics requests of the facade and the queries: the single-triangle ray, sphere
// and arc tests (PSRequestUtilsRay.cpp, PSRequestUtilsArc.cpp), and on bodies the anti-tunnelling
// test of key-physics bodies, the global primitive index, primitive flags and the quick body
// operations (PSRequestUtilsBody.cpp).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Bodies/PSBody.h"
#include "Engine/Physic/PSQueryRecords.h"

class PSRigidBody;
class PSObjColPrim;
class PSColPrimCache;
class GOGameObj;
class PSEnvColTriangle;
class PSEnvColPrim;
class PSEnvColPrimInstances;
struct PSEnvColMaterial;
class BUAABB;

// The game's ray result record (tag 0x4E3F0004, size 72).
struct PSRayIntersectionOut {
    static constexpr uint32_t kTag = 0x4E3F0004;

    uint32_t uiTag = kTag;
    uint32_t uiSize = 72;
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 0.0f, -1.0f};
    uint32_t hObject = 0xFFFFFFFFu;
    int32_t iPrimitive = 0;
    uint32_t uiMask = 0;
    int32_t iMaterial = -1;
    uint32_t hEnvironment = 0xFFFFFFFFu;
    float fFraction = 0.0f;
    int32_t iResult = 0;
    uint32_t uiRequest = 0;
    uint32_t uiTriangle = 0;
    uint32_t uiUser = 0;
};
static_assert(sizeof(PSRayIntersectionOut) == 72, "PSRayIntersectionOut is a 72-byte record");

// Payload of message 125 (kMsg_KeyPhysicsHit): the hit, and a byte the receiver sets to keep
// the body where it is.
struct KeyPhysicsHit_MsgData {
    PSRayIntersectionOut* pHit = nullptr;
    uint8_t ucHandled = 0;
};

inline constexpr uint32_t kMsg_KeyPhysicsHit = 125;
inline constexpr uint32_t kMsg_SphereCastHit = 108;
inline constexpr uint32_t kMsg_RayHitObject = 119;
inline constexpr uint32_t kMsg_DelayedRaycastResult = 127;
inline constexpr uint32_t kMsg_RayHitEnvPrim = 132;

class PSRequestUtils {
public:
    // Anti-tunnelling: the ray of the key primitive's move from `from` (to `to`, or to where the
    // body now puts it) against the environment and the environment-physics bodies. The result
    // kind (0 none, also for moves skipped as short), the movement in `movement`, the hit in
    // `hit`. The short threshold is 0.9 x the key shape's inner radius (x 0.2 when `shortThreshold`).
    static int32_t TestKeyPhysics(PSRigidBody* body, bool shortThreshold, bool skipShort, BUVector3& movement,
                                  PSRayIntersectOut& hit, const BUVector3& from, BUVector3* to);

    // The body's environment primitive cache (its collidable's, or a group member's).
    static PSColPrimCache* GetEnvPrimCache(PSRigidBody* b);

    // The global primitive index of an object: its own body's primitives, then its physics
    // primitives (the first primitive of each). Null when out of range.
    static PSObjColPrim* GetColPrim(GOGameObj* o, uint32_t index);
    static PSRigidBody* GetColPrimPhys(GOGameObj* o, uint32_t index);
    static PSRigidBody* GetPhysicPrim(GOGameObj* o, uint32_t index);
    // The primitive shape's world position from its local position.
    static void PrecalcPrim(uint32_t index, PSObjColPrim* p, GOGameObj* o);
    // Primitive flags; a change of the active bit recomputes the model's bits and spreads the
    // body's mass over the active primitives. True when the active bit changed.
    static bool AddPrimFlags(GOGameObj* o, uint32_t index, uint32_t flags);
    static bool RemovePrimFlags(GOGameObj* o, uint32_t index, uint32_t flags);
    static bool AddPrimFlagsAllPrimitives(GOGameObj* o, uint32_t flags);
    static bool RemovePrimFlagsAllPrimitives(GOGameObj* o, uint32_t flags);

    // Quick body operations (main thread, between steps).
    static float QuickGetMass(PSRigidBody* b);
    static void QuickSetMass(PSRigidBody* b, float mass);
    static void QuickApplyForce(PSRigidBody* b, const BUVector3& f);
    static void QuickApplyTorque(PSRigidBody* b, const BUVector3& t);
    static void QuickApplyImpulse(GOGameObj* o, PSRigidBody* b, const BUVector3* impulse, uint32_t impulseFlags,
                                  const BUVector3* point, uint32_t pointFlags);
    static void QuickSetCenterOfMass(PSRigidBody* b, const BUVector3* com);
    // Sets the velocity; wakes the body only above a squared length of 0.0001.
    static void QuickSetLinearVelocity(PSRigidBody* b, const BUVector3& v);
    static void QuickSetAngularVelocity(PSRigidBody* b, const BUVector3& w);
    static void QuickSetActivationState(PSRigidBody* b, PSActivationState_e state);

    // Whether the arc meets the triangle (v0, v1, v2) nearer than `distance`: on a hit the
    // distance and point take the hit's values. Any thread (reads only its arguments).
    static bool TestArcVsTriangle(const TestArcCircleCollisionIn& arc, const BUVector3& v0, const BUVector3& v1,
                                  const BUVector3& v2, float& distance, BUVector3& point);

    // The thin ray against one triangle: 1 on a hit at a fraction in [0, t] (t lowered, the
    // result, the material and the plane normal in `normalRef` filled), else 0. Flag 0x1 or a
    // two-sided triangle lets the ray hit the back; a ray within 1e-6 of parallel misses.
    static int32_t CheckRayIntersectionNoRadius(const PSEnvColTriangle& tri, const PSRayIntersectIn& in,
                                                PSRayIntersectOut& out, float& t, PSEnvColMaterial*& material,
                                                BUVector3& normalRef);
    // The ray with a radius against one triangle: the request's temporary sphere (or one of
    // the ray's radius at its origin) swept along the delta. Of two hits within 0.0001 the
    // triangle facing the ray more squarely wins.
    static int32_t CheckRayIntersectionWithRadius(const PSEnvColTriangle& tri, const PSRayIntersectIn& in,
                                                  PSRayIntersectOut& out, float& t, PSEnvColMaterial*& material,
                                                  BUVector3& normalRef);
    // The ray against a leaf's environment primitives, then its instances (each a scratch copy
    // of its template's shape placed at the instance). A hit sets the fraction, the material and
    // the normal reference; with 0x40 the first hit ends the test. 1 when any was hit.
    static int32_t CheckRayIntersectionEnvColPrim(const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                                  PSEnvColPrim** prims, uint32_t primCount,
                                                  PSEnvColPrimInstances** instances, uint32_t instanceCount, float& t,
                                                  PSEnvColMaterial*& material, BUVector3& normalRef);
    // Whether the sphere (centre, radius) touches the triangle: plane distance, the three edge
    // planes, then the nearest edge's segment.
    static bool TestSphereVsTriangle(const PSEnvColTriangle& tri, const BUVector3& centre, float radius);
    // The query sphere against one triangle (material skipped by flag 0x10000 or the query's
    // environment mask); with 0x100 the output takes the normal and the centre pushed out.
    static bool TestSphereCast(const PSEnvColTriangle& tri, const PSSphereCastIn& in, PSSphereCastOut& out);
    // The query sphere against primitives (statics, then instances brought to their place once,
    // recorded in the precalculation bits): true at the first one it overlaps.
    static bool TestSphereCastVsEnvColPrim(PSEnvColPrim** prims, uint32_t staticCount, uint32_t instanceCount,
                                           uint32_t& precalcBits, const PSSphereCastIn& in, PSSphereCastOut& out);
    // The triangle's box.
    static void GetAABB(const PSEnvColTriangle& tri, BUVector3& min, BUVector3& max);
    // The box of two points grown by `grow` on every side.
    static void FillRaycastVolume(BUAABB& box, const BUVector3& a, const BUVector3& b, float grow);
    // Casts one queued request and sends its requester message 127.
    static void ExecuteDelayedRaycast(PSRayIntersectIn& request);
};
