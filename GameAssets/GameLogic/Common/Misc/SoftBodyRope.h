// The game's handle on a rope of the engine's soft-body service: made with its parameters,
// a particle moved (with or without the velocity the move implies) and particles anchored to
// objects. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLAPISoftBody.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class PositionHelper;

class SoftBodyRope {
public:
    static constexpr uint32_t kNoRope = 0xFFFFFFFFu;
    static constexpr uint32_t kRopeType = 1;

    SoftBodyRope() = default;
    virtual ~SoftBodyRope();
    SoftBodyRope(const SoftBodyRope&) = delete;
    SoftBodyRope& operator=(const SoftBodyRope&) = delete;

    // A rope of `count` particles; the system parameters when given; collisions with objects
    // and the environment limited to `collisionFlags`.
    void Create(SBRopeParams& params, uint32_t count, const SBSpringSystemParams* systemParams, uint32_t collisionFlags);
    // Puts a particle at `pos`; with resetVelocity its previous position too, so it carries no
    // velocity.
    void SetRopePtPos(uint32_t index, const BXVector3& pos, bool resetVelocity);
    // Anchors a particle to the helper's object and bone; a helper without an object anchors
    // at its position (which the engine's anchors do not support: nothing is attached).
    void AttachTo(const PositionHelper& target, uint32_t particle, uint32_t anchorFlags);
    void AttachTo(const BXVector3& position, uint32_t particle, uint32_t anchorFlags);

    uint32_t GetHandle() const { return muiHandle; }

private:
    uint32_t muiHandle = kNoRope;
};
