// PSSoftBody: a particle soft body the world steps. This first version is the interface the
// world step calls, with nothing to simulate; soft bodies proper replace it. The soft-body
// manager hands the world no spring system until then.
#pragma once

#include <cstdint>

class GOGameObj;
class PSRigidBody;

class PSSoftBody {
public:
    PSSoftBody() = default;
    virtual ~PSSoftBody() = default;
    PSSoftBody(const PSSoftBody&) = delete;
    PSSoftBody& operator=(const PSSoftBody&) = delete;

    void ResetCollisions() {}
    void PredictMotion(float dt, float timeScale) {
        (void)dt;
        (void)timeScale;
    }
    void CheckRigidCollision(PSRigidBody* body) { (void)body; }
    void CheckEnvCollision() {}
    void SolveConstraints() {}
    bool IsActive() const { return false; }
    bool IsStatic() const { return true; }
    void UpdateActivationState(float dt, float scale) {
        (void)dt;
        (void)scale;
    }
    uint8_t GetActivationState() const { return 4; }
    GOGameObj* GetOwner() const { return nullptr; }
    uint32_t GetType() const { return 0; }
    uint32_t GetFlags() const { return 0; }
    void SetSolverBodyIndex(int index) { (void)index; }
    void SetIslandTag(uint16_t tag) { (void)tag; }
    // Mesh soft bodies (type 3) follow their object's skin.
    void SynchParticlePositionFromGO(bool pinned) { (void)pinned; }
};
