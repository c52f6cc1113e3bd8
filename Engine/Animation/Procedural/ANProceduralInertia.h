// Inertia chains: bones of a chain (tails, hair) follow simulated particles, one per bone, whose
// root is carried by the object and whose others are pulled by springs toward where the
// animation puts their bones; each bone turns to point at its child's particle. Each chain is a
// spring system of the soft-body manager, stepped by the physics world between updates (one
// particle per bone, links to the two previous particles, the root anchored to the object's
// bone). Where no soft-body manager runs (tools, tests without physics), a small chain
// integrator behind ANInertiaChainSim steps the particles itself.
#pragma once

#include "Engine/Animation/Procedural/ANConstraint.h"
#include "Engine/Animation/Procedural/ANProcedural.h"

// The play record (tag 0xD4E5000C): per-chain arrays the caller keeps alive during the play.
struct AnimCueProcInertia : AnimCuePlayParams {
    enum : uint32_t { kFlag_Constraints = 0x1 };
    uint32_t uiWord = 0;
    uint32_t uiInertiaFlags = 0;
    uint32_t uiChainCount = 0;
    const uint32_t* pBoneCounts = nullptr;
    const uint32_t* const* ppBones = nullptr;
    const float* const* ppLeashes = nullptr;
    const float* pSettingA = nullptr;
    const float* pSettingB = nullptr;
    const BUVector3* pGravity = nullptr;
    const uint32_t* pColObjects = nullptr;
    const uint32_t* pColEnv = nullptr;
    const float* pRadius = nullptr;
    AnimCueProcInertia() { uiTag = kTag_ProcInertia, uiSize = uint32_t(sizeof(AnimCueProcInertia)); }
};

// One chain's particles.
struct ANInertiaChainSim {
    static constexpr uint32_t kMaxParticles = 65;
    uint32_t uiCount = 0;
    BUVector3 avPos[kMaxParticles];
    BUVector3 avPrev[kMaxParticles];
    BUVector3 avForce[kMaxParticles];
    float afMass[kMaxParticles];
    float afLink[kMaxParticles];  // rest length to the previous particle
    BUVector3 vGravity{0, -9.8f, 0};
    float fRadius = 0.0f;
    float fDamping = 0.5f;
    // Moves the free particles by dt (verlet with damping), keeps each at its link length from
    // the one before and clears the forces.
    void Step(float dt);
};

struct ANInertiaConstraint {
    ANConstraint mConstraint;
    BUMatrix mModel;
    float fLeash = 0.0f;
};

struct ANInertiaObjects {
    uint32_t uiCount = 0;
    uint32_t* puiBones = nullptr;
    ANInertiaConstraint* pConstraints = nullptr;
    ANInertiaChainSim* pSim = nullptr;
    uint32_t hSpring = 0xFFFFFFFFu;  // the chain's spring system (SoftBodyHandle); none: pSim steps
    ~ANInertiaObjects();
};

class ANProceduralInertia : public ANProcedural {
public:
    static constexpr uint32_t kMaxChains = 8;
    static constexpr float sfConstantK = 80.0f;
    static constexpr float sfConstantB = 0.5f;
    ANProceduralInertia() : ANProcedural(kProcType_Inertia) {}
    ~ANProceduralInertia() override;
    // Links (0, 1), then two per further bone, gathered in one array per update.
    static constexpr uint32_t kMaxLinkLengths = 128;
    // False (nothing kept) when a chain is longer than the link array holds or names a bone
    // outside the skeleton.
    bool PlayProc(ANAnimationHandler& handler, const AnimCueProcInertia& record);
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;

    uint32_t muiChains = 0;
    ANInertiaObjects* mpChains = nullptr;
    uint32_t muiInertiaFlags = 0;
    bool mbAnimated = false;
};
