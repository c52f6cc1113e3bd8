// PSSoftBody: a body of point particles joined by distance links, stepped by position-based
// dynamics. Each step predicts the particles from their velocities, gravity and wind, projects
// them onto the constraints (anchors to game objects, contacts with rigid-body primitives,
// links) a few times, then derives the velocities from the motion. A plain soft body (type 0) is
// filled particle by particle by its user:
//
//   h = gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Plain, nullptr, 0);
//   PSSoftBody* sb = gpSoftBodyMgrPtr->Resolve(h);
//   sb->AllocSpringParticles(n);  sb->SetParticle(i, pos, mass) ...;  sb->CreateNewLink(a, b) ...;
//   sb->FinalizeInit();  ...  sb->SetLinkDistance(lengths, count);  ...
//   gpSoftBodyMgrPtr->DestroySpringSystem(h);
//
// Links and anchors keep particle indices, so growing the particle array never invalidates them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Bodies/PSBody.h"
#include "Engine/Physic/PSCollidable.h"

class GOGameObj;
class PSRigidBody;
class PSObjColPrim;
struct GetObjParams;
struct SBMeshDynamicParticle;

enum SBSpringSystemTypes_e : uint8_t {
    kSBSpringSystem_Plain = 0,
    kSBSpringSystem_Rope = 1,
    kSBSpringSystem_Cloth = 2,
    kSBSpringSystem_Mesh = 3,
};

struct SBSpringParticle {
    BUVector3 vPosition;
    BUVector3 vPrevPosition;
    BUVector3 vNormal;  // used by mesh contacts only
    BUVector3 vVelocity;
    BUVector3 vForce;
    float fMass;
    float fInvMass;  // 0 pins the particle
    uint16_t usAnchorCount;
    uint32_t uiWord;    // mesh per-vertex word, kept
    BUVector3 vVector;  // mesh per-vertex vector, kept
};

struct SBLink {
    uint32_t uiFirst;
    uint32_t uiSecond;
    float fRestLengthSq;
    float fWeight;  // (first + second inverse mass) / link stiffness
};

struct SBAnchor {
    uint32_t uiParticle;
    BUVector3 vOffset;  // in the object's frame
    GOGameObj* pObject;
    BUMatrix3 mImpulse;
    BUVector3 vLever;
    float fParticleFactor;
    uint32_t uiBone;   // 255: none
    uint32_t uiFlags;  // bit 0 one-way
};

// One contact of a particle with a rigid body's primitive; normal points out of the primitive,
// depth is negative when penetrating.
struct SBRigidCollision {
    uint32_t uiParticle;
    PSRigidBody* pBody;
    PSObjColPrim* pPrim;
    float fRadius;
    BUVector3 vNormal;
    float fDepth;
};

// The world-space data of a shape a particle is tested against.
struct SBContactShape {
    uint8_t ucType = 4;  // CMColPrimTypes_e: 0 sphere, 1 swept sphere, 2 box, 5 plane
    BUVector3 vCentre{0, 0, 0};
    BUVector3 vAxis{0, 0, 0};  // swept sphere half-axis
    float fRadius = 0.0f;
    BUMatrix mWorld;  // box
    BUMatrix mInvWorld;
    BUVector3 vHalf{0, 0, 0};
    BUVector3 vPlaneNormal{0, 1, 0};
    float fPlaneD = 0.0f;
    uint32_t uiPrimFlags = 0;
};

// The request that ties a particle to a game object.
struct SBParticleChildParams {
    uint32_t uiObject;  // GameObjHandle; 0x80000001 own object, 0x80000006 the query's object
    GetObjParams* pQuery;
    uint32_t uiFlags;  // bit 0 one-way
    uint32_t uiParticle;
    uint32_t uiBone;  // 255: none
    BUVector3 vOffset;
    GOGameObj* pSelf = nullptr;  // the running logic's own object (0x80000001)
};

// The runtime parameters logic reads and writes.
struct SBSpringSystemParams {
    BUVector3 vGravity;
    float fDamping;
    uint32_t uiIterations;
    float fLinkStiffness;
    float fExtra0;
    float fExtra1;
};

// One particle's state for logic.
struct SBSpringParticleInfo {
    BUVector3 vPosition;
    BUVector3 vPrevPosition;
    BUVector3 vVelocity;
};

// Pooled (first block 8, then 4); the rope, cloth and mesh kinds add no fields. Main thread.
class PSSoftBody : public PSBody, public PSCollidable {
    BU_POOLED_CLASS(PSSoftBody, 8)

public:
    static constexpr uint32_t kFlag_Quick = 0x1;
    static constexpr uint32_t kFlag_NoFallDamping = 0x2;
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kMaxParticles = 65536;
    static constexpr uint32_t kMaxIterations = 64;

    // Creates the pool's first block. Once; later calls do nothing.
    static bool StaticInit();

    PSSoftBody(uint32_t flags, SBSpringSystemTypes_e type);
    ~PSSoftBody() override;

    // Particles: the count becomes n (capacity 16 + 8k, never shrinking; new ones zeroed).
    // False (nothing changes) above kMaxParticles or when memory runs out.
    bool AllocSpringParticles(uint32_t n);
    uint32_t GetParticleCount() const { return mParticles.GetCount(); }
    SBSpringParticle* GetParticle(uint32_t i) { return i < mParticles.GetCount() ? &mParticles[i] : nullptr; }
    const SBSpringParticle* GetParticle(uint32_t i) const {
        return i < mParticles.GetCount() ? &mParticles[i] : nullptr;
    }
    // Places particle i at rest at pos with a mass (0 or less pins it). False for a bad index.
    bool SetParticle(uint32_t i, const BUVector3& pos, float mass);
    bool GetParticleInfo(uint32_t i, SBSpringParticleInfo& out) const;
    bool SetParticleInfo(uint32_t i, const SBSpringParticleInfo& in);
    bool ApplyImpulse(uint32_t i, const BUVector3& impulse);

    // Links: a link between particles a and b (refused, false, when either is not a particle).
    bool CreateNewLink(uint32_t a, uint32_t b);
    uint32_t GetLinkCount() const { return mLinks.GetCount(); }
    const SBLink& GetLink(uint32_t i) const { return mLinks[i]; }
    // One length per link (count values at most): -1 keeps a link, L sets its rest length to L.
    void SetLinkDistance(const float* lengths, uint32_t count);
    void SetLinksNeedRefresh() { mucLinksNeedRefresh = 1; }

    // Bounding box, environment cache sphere, broad-phase box, identity transform.
    void FinalizeInit();
    void UpdateAabbAndEnvCache();

    // Anchors: returns the anchor count, 0 when the object is not found or the particle index
    // is not a particle.
    uint32_t ParticleAddChild(SBParticleChildParams* p);
    uint32_t AddAnchor(uint32_t particle, GOGameObj* object, const BUVector3& offset, uint32_t bone, uint32_t flags);
    void ParticleRemoveChild(SBParticleChildParams* p);
    void RemoveAnchorPoint(uint32_t index);
    void RemoveAnchorsOf(GOGameObj* object);
    uint32_t GetAnchorCount() const { return mAnchors.GetCount(); }
    const SBAnchor& GetAnchor(uint32_t i) const { return mAnchors[i]; }

    // The step.
    void ResetCollisions() { mCollisions.SetCount(0); }
    void PredictMotion(float dt, float timeScale);
    void SolveConstraints();
    void SolveAnchors();
    void SolveRigidBodiesCollision(float fraction);
    void SolveLinks();
    void CheckRigidCollision(PSRigidBody* body);
    // Environment contacts are not simulated for particles.
    void CheckEnvCollision() {}
    void CreateNewCollision(PSRigidBody* body, uint32_t particle, const BUVector3& normal, float depth,
                            PSObjColPrim* prim, float radius);
    uint32_t GetCollisionCount() const { return mCollisions.GetCount(); }
    const SBRigidCollision& GetCollision(uint32_t i) const { return mCollisions[i]; }

    // Contact test of a particle (p, r) with a shape: normal out of the shape and signed depth.
    static bool TestParticleShape(const SBContactShape& s, const BUVector3& p, float r, BUVector3& normal,
                                  float& depth);
    // The shape of a primitive (after its precalculation); false for shapes without a test.
    static bool ShapeFromPrim(const PSObjColPrim* prim, SBContactShape& out);
    // The exit distance t along N of the particle sphere from the swept sphere; result = -t.
    void TestParticleSweptSphereCollisionUsingNormal(const BUVector3& p, float r, const BUVector3& c,
                                                     const BUVector3& a, float R, float& result,
                                                     const BUVector3& N) const;
    // Re-tests one contact record and pushes its particle out.
    void ResolveContact(const SBRigidCollision& c, const SBContactShape& s);

    // Anchor matrices: out = [r] Ib [r] (the body's term), and the impulse matrix
    // ((mp + mb) I - [r] Ib [r])^-1 / dt, zero when singular.
    static void MassMatrix(BUMatrix3& out, const BUMatrix3& invInertia, const BUVector3& r);
    static void ImpulseMatrix(BUMatrix3& out, float particleInvMass, float bodyInvMass, const BUMatrix3& invInertia,
                              const BUVector3& r, float dt);

    // Parameters.
    void GetParams(SBSpringSystemParams& out) const;
    // False (nothing stored) for a non-finite value, damping outside 0..1 or iterations above 64.
    bool SetParams(const SBSpringSystemParams& in);
    void SetWind(int32_t wind) { miWind = wind; }
    int32_t GetWind() const { return miWind; }
    void SetParticleRadius(float r) { mfParticleRadius = r; }
    float GetParticleRadius() const { return mfParticleRadius; }
    void SetObjCollisionMask(uint32_t m) { muiObjColFlags = m; }

    // Mesh soft bodies follow their owner's skin: pinnedOnly true moves the pinned particles
    // only (the world's call before each solve), false moves every particle (a reset).
    void SynchParticlePositionFromGO(bool pinnedOnly);

    // Activation.
    void UpdateDeactivation(float dt, float scale) override;
    void ResetForces() override {}
    void UpdateTransform(float dt) override { (void)dt; }
    bool HasInfiniteMass() const override { return true; }
    void SetSolverBodyId(int id) override { miSolverBodyId = id; }
    void SetSolverBodyIndex(int id) { miSolverBodyId = id; }
    uint32_t GetCollisionFlagsObj() const override { return muiObjColFlags; }
    uint32_t GetCollisionFlagsEnv() const { return muiEnvColFlags; }
    uint32_t GetDisableCollisionFlags() const override { return muiDisableFlags; }
    bool IsActive() const override;
    void UpdateActivationState(float dt, float scale) override;
    void SetActivationState(PSActivationState_e state, bool reset) override;
    PSActivationState_e GetActivationState() const override { return PSActivationState_e(mucActivationState); }
    bool IsStatic() const override { return false; }
    void GetAabb(BUVector3& min, BUVector3& max) override {
        min = mvAabbMin;
        max = mvAabbMax;
    }

    uint32_t GetType() const { return mucType; }
    uint32_t GetFlags() const { return muiFlags; }
    void SetOwnerObject(GOGameObj* o) { mpOwner = o; }

    // Mesh fields (kind 3 only).
    struct MeshFields {
        const uint8_t* pData = nullptr;
        uint32_t uiStaticCount = 0;
        uint32_t uiDynamicCount = 0;
        SBMeshDynamicParticle* pDynamic = nullptr;  // native copies of the 40-byte records (owned)
        uint32_t uiLowestPinned = 0;
        uint32_t uiHighestPinned = 0;
        uint32_t uiFinalWord = 0;
        uint32_t uiPrimIndex = 0;
        uint32_t uiEntryCount = 0;
        uint8_t ucHalve = 0;
    };
    const MeshFields& GetMeshFields() const { return mMesh; }

protected:
    // The box of every particle grown by the particle radius.
    void AddNodesToDynBoundingVolumeTree();
    BUVector3 AnchorTarget(const SBAnchor& a) const;

    BUArray<SBSpringParticle> mParticles;
    BUArray<SBLink> mLinks;
    BUArray<SBRigidCollision> mCollisions;
    BUArray<SBAnchor> mAnchors;
    MeshFields mMesh;
    uint32_t muiFlags;
    uint8_t mucType;
    BUVector3 mvGravity{0.0f, -10.0f, 0.0f};
    float mfDamping = 0.005f;
    uint32_t muiIterations = 4;
    float mfLinkStiffness = 1.0f;
    float mfExtra0 = 0.2f;
    float mfExtra1 = 1.0f;
    uint8_t mucLinksNeedRefresh = 1;
    BUVector3 mvAabbMin{0, 0, 0};
    BUVector3 mvAabbMax{0, 0, 0};
    uint32_t muiDisableFlags = 0;
    float mfParticleRadius = 0.15f;
    float mfStep = 0.0f;
    float mfInvStep = 0.0f;
    float mfTimeScale = 1.0f;
    int32_t miWind = -1;
};
