// Bone tracking: up to 4 bones each aimed at its own target, limited by its cone constraint
// and reaction speed; the multi-bone track aims a chain of up to 4 bones at one target, the
// chain's cones summed, every bone but the last turning part of the way.
#pragma once

#include "Engine/Animation/Procedural/ANConstraint.h"
#include "Engine/Animation/Procedural/ANProcedural.h"

class ANProceduralBoneTrack : public ANProcedural {
public:
    static constexpr uint32_t kMaxBones = 4;
    explicit ANProceduralBoneTrack(uint8_t type = kProcType_BoneTrack) : ANProcedural(type) {}

    void PlayProc(ANAnimationHandler& handler, const AnimCueProcBoneTrack* records, uint32_t count);
    void PlayBoneTrack(ANAnimationHandler& handler, const AnimCueProcBoneTrack* records, uint32_t count);
    int UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) override;
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;
    bool BoneUpdate(ANAnimationHandler& handler, ANProcUpdate& update, uint32_t index);

    AnimCueProcBoneTrack maRecords[kMaxBones];
    uint32_t muiCount = 0;
    ANProcTargetSaved maSaved[kMaxBones] = {};
    BUVector3 mvLastTarget{0, 0, 0};
    ANConstraint maConstraints[kMaxBones];
};

class ANProceduralMultiBoneTrack : public ANProceduralBoneTrack {
public:
    ANProceduralMultiBoneTrack() : ANProceduralBoneTrack(kProcType_MultiBoneTrack) {}
    void PlayProc(ANAnimationHandler& handler, const AnimCueProcBoneTrack* record, uint32_t count);
    int UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) override;
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;

    ProceduralTarget mTarget;
    ANConstraint mChain;
};
