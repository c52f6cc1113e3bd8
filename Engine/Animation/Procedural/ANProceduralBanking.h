// Banking: tilts one bone of a moving object by its velocity (pitch about x for motion along
// its front axis, bank about z for sideways motion), smoothed over frames and limited in turn
// rate; the bone gives its tilt back when the object stops.
#pragma once

#include "Engine/Animation/Procedural/ANProcedural.h"

struct ANBankingInfo {
    BUVector3 vFront, vSide, vPosition, vDisplacement, vVelocity;
    float fDistance = 0.0f;
};

class ANProceduralBanking : public ANProcedural {
public:
    ANProceduralBanking() : ANProcedural(kProcType_Banking) {}
    void PlayProc(ANAnimationHandler& handler, const AnimCueProcBanking& record);
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;
    bool GetPitchRotation(ANAnimationHandler& handler, ANBankingInfo& info, BUQuaternion& out);
    bool GetBankRotation(ANAnimationHandler& handler, ANBankingInfo& info, BUQuaternion& out);
    // The animated object's world matrix (its owner's; identity without one).
    static void ObjectWorld(const ANAnimationHandler& handler, BUMatrix& out);

    AnimCueProcBanking mRecord;
    BUVector3 mvLastPosition{0, 0, 0};
    BUVector3 mvLastVelocity{0, 0, 0};
    BUQuaternion mqPitch{0, 0, 0, 1};
    BUQuaternion mqBank{0, 0, 0, 1};
    BUQuaternion mqLast{0, 0, 0, 1};
};
