// Softens the collisions of a moving body: the velocity pointing into each contact loses the
// share (1 - kept ratio); the kept ratio falls to what the contacts left of the speed and
// recovers at its rate up to the owner's cap. It also tracks the support the body stands on
// (the other body of its floor contacts) and that support's velocity, which the hero rides.
// The owner calls PreUpdate, Update and PostUpdate from its physics redirector messages; they
// act on the calling logic's own body. Main thread, inside the physics step.
//
// Normals are taken pointing toward the owner (the engine's manifold normal points toward its
// first object, so it is negated when the owner is the second one); a contact whose normal the
// velocity already follows (v . n > 0) is left alone.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct PSRedirector_Update_MsgData;

class ContactVelocityHelper {
public:
    static constexpr uint32_t kMaxContacts = 4;

    ContactVelocityHelper() = default;

    // Clears the contact flag; the kept ratio recovers toward maxRatio (never above it). The
    // support's velocity for this step is read, times maxRatio.
    void PreUpdate(float dt, float maxRatio);
    // One manifold of the owner: each contact point (at most 4) is softened and noted for the
    // support. Nothing when the manifold's first object is -1 for the softening.
    void Update(const PSRedirector_Update_MsgData* msg);
    // The kept ratio after the step's contacts; the next support.
    void PostUpdate();

    // The softening of one contact on a velocity (normal toward the owner); true when the
    // velocity changed. Non-finite values are left alone.
    bool Soften(BXVector3& velocity, const BXVector3& normal);
    // The ratio's update from the owner's speed squared after the step.
    void FinishStep(float speedSq);
    // A contact of the owner with `other` (-1: the level) for the support.
    void NoteSupport(GameObjHandle other, const BXVector3& normal);

    float GetRatio() const { return mfRatio; }
    void SetRatio(float ratio) { mfRatio = ratio; }
    float GetSpeedSqBeforeContact() const { return mfSpeedSqBeforeContact; }
    bool HadContact() const { return mbContact != 0; }
    const BXVector3& GetVelocity() const { return mvVelocity; }
    GameObjHandle GetSupport() const { return mhSupport; }

    float mfSpeedSqBeforeContact = 0.0f;
    float mfRatio = 0.0f;
    float mfRecoveryRate = 2.0f;
    uint8_t mbContact = 0;

private:
    GameObjHandle mhSupport = kInvalidGameObjHandle;
    GameObjHandle mhCandidate = kInvalidGameObjHandle;
    bool mbGroundSeen = false;
    BXVector3 mvVelocity;
};
