// Transitions from a frozen snapshot of the current pose: the pose is copied as it stands into
// a static slot, and a regular transition slot blends from it to the new animation. The pose
// kind (tag 0xD4E50011) may leave bones out of the snapshot so that they follow the new
// animation at once; the bone kind (tag 0xD4E50016, slot type 16) forces chosen bones to given
// world matrices and re-expresses the snapshot relative to a new placement of the object,
// which it applies on its first update.
#pragma once

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/Procedural/ANProcedural.h"

class ANTree;
class ANAnimStatic;
class AnimPlayInfo;

class ANProceduralTransition {
public:
    // The transition slot the cue plays from now on, or null (the cue keeps what it played).
    static ANAnimSlot* CreateTransition(ANAnimationHandler& handler, ANTree& tree, ANAnimCue& cue, AnimCueParams* record);
    // The snapshot slot of a pose transition, with info filled for the new animation; null
    // when the record is refused.
    static ANAnimStatic* InitTransition(ANAnimationHandler& handler, AnimCueParams& record, AnimPlayInfo& info);
};

class ANProceduralTransitionBone : public ANProcedural {
public:
    ANProceduralTransitionBone() : ANProcedural(kProcType_TransitionBone) {}
    // Snapshot of the cue's pose with the overrides, relative to the record's new object
    // matrix; info filled for the new animation. False when the record is refused.
    bool InitTransition(ANAnimationHandler& handler, ANAnimCue* cue, AnimCueParams& record, AnimPlayInfo& info);
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;
    float GetDuration() const override { return kDuration; }

    BUMatrix mNewWorld;
    bool mbMovePending = false;
};
