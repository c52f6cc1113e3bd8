// Play validation: the clamps applied to play requests, and the validation of a play request
// into an AnimPlayInfo (what plays, for how long, at which speed and start, with which
// transition).
#pragma once

#include <cstdint>

#include "Engine/Animation/Utils/ANAnimParams.h"

class RZResource;
class RZAnimationCue;
class RZAnimTree;
class ANAnimationHandler;
class ANAnimSlot;
class AnimPlayInfo;
class ANCutSceneObject;
class ANAnimCue;
using ResourceHandle = uint32_t;

class ANValidation {
public:
    // Non-finite: fallback; below 0: 0; above max: max.
    static float ValidateTime(float max, float value, float fallback);
    // Non-finite: old; above 0: value; else 0.
    static float ValidateSpeed(float value, float old);
    // Non-finite: old; clamped to [0, 1].
    static float ValidateAdditiveFactor(float value, float old);
    static uint32_t ValidateAnimFlags(uint32_t flags) { return (flags & 1) ? flags & ~8u : flags; }
    static bool ValidateBone(const ANAnimationHandler& handler, uint32_t bone);
    // The resource with a reference when the handle resolves and it is loaded, else null.
    static RZResource* ValidateResourceLoaded(ANAnimationHandler& handler, ResourceHandle handle);
    // The resource with a reference when it is a playable animation: a key-frame animation
    // with key data and a positive duration, a procedural resource, or an animation tree
    // (ValidateAnimTreeResource); duration and additive set. Else null, nothing held.
    static RZResource* ValidateResourceType(ANAnimationHandler& handler, ResourceHandle handle, bool fromCutscene,
                                            float& duration, bool& additive);
    // Duration and additivity of a tree from its cues' validated animations. Answers 1.
    static int ValidateAnimTreeResource(ANAnimationHandler& handler, RZAnimTree* tree, float& duration, bool& additive);
    // Picks an animation of the cue resource (avoiding info's previous one) and validates it
    // into info (animation, duration, additive). 0, with them cleared, when none plays.
    static int ValidateAnimCueResource(ANAnimationHandler& handler, RZAnimationCue* cue, AnimPlayInfo& info);
};

// What play validation needs of the cue it plays on: its own cue resource, the slot it plays and,
// when that slot is a transition, the slot of the first cue of the transition's sub-tree. Made
// from a cue by View(cue).
struct ANCueView {
    RZAnimationCue* pResource = nullptr;
    ANAnimSlot* pSlot = nullptr;
    ANAnimSlot* pTransitionFirst = nullptr;
    int32_t iPlayingIndex = -1;      // index in pResource of the animation the cue plays, -1 none
    static ANCueView View(const ANAnimCue& cue);
};

// The slot a transition starts from, as the validation sees it.
struct AnimPlaySlotView {
    bool bPresent = false;
    bool bAdditive = false;
    bool bLoop = false;
    bool bHasHandle = true;     // its resource has a ResourceHandle (procedural kinds have none)
    float fDuration = 0.0f;
    float fTime = 0.0f;
};

// A validation request: the record and what the new animation resolved to.
struct AnimPlayRequest {
    const AnimCuePlayParams* pRecord = nullptr;
    float fDuration = 0.0f;     // of the chosen animation
    bool bAdditive = false;
    bool bTree = false;         // the animation is a tree (a 0 duration then means no limit)
    AnimPlaySlotView mSlot;     // the compared cue's slot
};

class AnimPlayInfo {
public:
    explicit AnimPlayInfo(bool reuse = false) : uiReuse(reuse ? 1 : 0) {}
    ~AnimPlayInfo() {
        if (uiPending) Free();
    }
    AnimPlayInfo(const AnimPlayInfo&) = delete;
    AnimPlayInfo& operator=(const AnimPlayInfo&) = delete;

    // Releases both references.
    void Free();
    // True for the procedural kinds' tags.
    static bool CheckAnimProc(const AnimCueParams* record);
    // Hands this info over to `to` for a transition.
    void SetupTransition(AnimPlayInfo& to);
    // A cue play: which animation, for how long, speed, factor, start, transition. 1 when the
    // play may go on (pending cleared), 0 when refused.
    int ValidateAnimCue(ANAnimationHandler& handler, const ANCueView& cue, const AnimCueParams* record);
    int ValidateAnimCue(ANAnimationHandler& handler, const ANAnimCue& cue, const AnimCueParams* record) {
        return ValidateAnimCue(handler, ANCueView::View(cue), record);
    }
    // A cutscene play: the record's animation as it stands, values clamped. 0 when the
    // animation is refused.
    int ValidateCutscene(ANAnimationHandler& handler, const ANCueView& cue, const AnimCueParams* record);
    int ValidateCutscene(ANAnimationHandler& handler, const ANAnimCue& cue, const AnimCueParams* record) {
        return ValidateCutscene(handler, ANCueView::View(cue), record);
    }
    // Steps 4, 6 and 7 of a cue play: values from the record, then transition or refusal.
    // Answers 1 when the play may go on (pending cleared), 0 when refused.
    int ValidateValues(const AnimPlayRequest& request);
    // Duration and additivity of a tree from its cues' (duration, additive, flags) triples:
    // the first valid main cue's duration, else the largest (looping counts 3,153,600,000 s);
    // additive only when every valid cue is.
    static void TreeDuration(const float* durations, const bool* additive, const uint32_t* cueFlags, uint32_t count,
                             float& duration, bool& treeAdditive);

    RZAnimationCue* pCueRes = nullptr;
    RZResource* pAnim = nullptr;
    uint8_t uiPending = 1;
    float fFactor = 1.0f;
    float fSpeed = 1.0f;
    float fStartTime = 0.0f;
    float fDuration = 0.0f;
    uint8_t uiAdditive = 0;
    uint8_t uiReuse = 0;
    uint8_t uiLenient = 1;
    uint32_t uiFlags = 0;
    uint32_t uiTransFlags = 0;
    // The cutscene object whose streamed key blocks a cutscene play reads (null otherwise).
    const ANCutSceneObject* pCutscene = nullptr;
    uint8_t uiTransKind = 0;
    float fTransTime = 0.0f;
    uint32_t uiHasTransition = 0;
    uint32_t uiUnused = 0xFFFFFFFFu;
    int32_t iAnimIndex = -1;
    uint32_t uiPrevAnim = 0xFFFFFFFFu;
    void* pSyncCue = nullptr;
};

constexpr float kANForever = 3153600000.0f;
