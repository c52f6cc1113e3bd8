// Slots that play a blend tree of their own: a nested animation tree (kind 2) and a transition
// (kind 3), which cross-fades a cue from its old animation to a new one on a one-blender,
// two-cue tree.
#pragma once

#include <cstdint>

#include "Engine/Animation/AnimType/ANAnimSlot.h"

class ANTree;
class ANAnimCue;
class RZAnimTree;

class ANAnimationTree : public ANAnimSlot {
public:
    // A nested tree slot (kind 2) with its tree.
    explicit ANAnimationTree(ANAnimationHandler& handler);
    ~ANAnimationTree() override;
    void Play(ANAnimationHandler& handler, AnimPlayInfo& info) override;
    void Stop(ANAnimationHandler& handler) override;
    int UpdateBSphere(ANAnimationHandler& handler, BUSphere& sphere) override;
    float GetDuration() const override { return pResource ? fDuration : 0.0f; }
    // Builds the tree from the slot's resource and starts each leaf's default cue.
    void InitTree(ANAnimationHandler& handler);
    // Sets time on every cue's slot.
    void SetTreeTime(float time);
    RZAnimTree* GetTreeResource() const;

    ANTree* pTree = nullptr;
    float fDuration = 0.0f;

protected:
    // Transition slots (kind 3), tree made by the derived class.
    ANAnimationTree();
};

class ANAnimationTrans : public ANAnimationTree {
public:
    explicit ANAnimationTrans(ANAnimationHandler& handler);
    ~ANAnimationTrans() override;
    void Stop(ANAnimationHandler& handler) override;
    // Starts the transition of cue to request (cue 0 new, cue 1 old). 1.
    int PlayTransition(ANAnimationHandler& handler, AnimPlayInfo& request, ANAnimCue& cue, ANAnimBuffer* current);
    // Times (shortened to end before the new animation), states by kind, fade of the blender.
    void PrepareTree(ANAnimationHandler& handler, AnimPlayInfo& request);
    // The built-in one-blender, two-cue tree.
    static RZAnimTree* BuiltinTree();

    uint8_t uiTransKind = 0;
};
