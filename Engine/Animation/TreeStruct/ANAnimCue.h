// ANAnimCue: a leaf of a blend tree, the place where one animation plays. It owns the playing
// slot, advances its time each update, and handles the end: loop, end notification (whose reply
// chains the next animation), transition end, hold or stop. Cues can follow a sync source.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Animation/TreeStruct/ANBufferAnimCue.h"
#include "Engine/Animation/TreeStruct/ANTree.h"

class ANAnimSlot;
class AnimPlayInfo;
class RZResource;
struct AnimCueParams;
struct AnimCuePlayParams;
struct ANUpdateNode;
using ResourceHandle = uint32_t;

// Message 0: the end of a cue's animation. The receiver may write reply (and rewrite the first
// eleven fields, laid out as a play request) to chain the next animation.
struct AnimCueEnd_MsgData {
    uint32_t uiTag = 0xD4E50006u;
    uint32_t uiSize = 64;
    uint32_t uiFlags = 0;
    uint32_t hResource = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    float fTime = 0.0f;
    float fSpeed = 1.0f;
    float fFactor = 1.0f;
    uint8_t uiTransKind = 0;
    float fTransTime = 0.0f;
    uint32_t uiThree = 3;
    uint32_t uiCueId = 0xFFFFFFFFu;
    uint32_t uiTreeCRC = 0;
    uint32_t uiZero = 0;
    uint32_t hReply = 0xFFFFFFFFu;
    uint32_t hPlaying = 0xFFFFFFFFu;
};
static_assert(sizeof(AnimCueEnd_MsgData) == 64, "cue-end message is 64 bytes");

// Message 118: a transition is over.
struct AnimationTransitionEnd_MsgData {
    uint32_t uiTag = 0xD4E50007u;
    uint32_t uiSize = 24;
    uint32_t uiCueId = 0xFFFFFFFFu;
    uint32_t uiTreeCRC = 0;
    uint32_t hResource = 0xFFFFFFFFu;
    uint32_t uiFlags = 0;
};

enum : uint32_t { kAnimMsg_CueEnd = 0, kAnimMsg_TransitionEnd = 118 };

// How a transition sets its two sides: the new animation (cue 0) and the old one (cue 1).
enum Transitions_e : uint8_t {
    kTrans_None = 0, kTrans_BothPlay = 1, kTrans_OldHolds = 2, kTrans_NewHolds = 3, kTrans_BothHold = 4
};

// What moves between cues when a transition takes an animation over.
struct ANTransitionInfo {
    RZResource* pResource = nullptr;
    ANAnimSlot* pSlot = nullptr;
    class ANAnimCue* pSync = nullptr;
};

class ANAnimCue : public ANNode {
public:
    enum : uint32_t { kCue_Events = 0x1, kCue_HasFollowers = 0x2, kCue_Synced = 0x4 };
    enum : uint32_t {
        kPlay_Loop = 0x1, kPlay_OwnBuffer = 0x2, kPlay_Hold = 0x8, kPlay_NotifyEnd = 0x10, kPlay_Replay = 0x200,
        kPlay_NotifyTransEnd = 0x1000, kPlay_RealTime = 0x2000, kPlay_RunPast = 0x20000
    };

    ANAnimCue() : ANNode(kKind_Cue | kFlag_Updated | kFlag_Moves) {}
    ~ANAnimCue();
    ANAnimCue(const ANAnimCue&) = delete;
    ANAnimCue& operator=(const ANAnimCue&) = delete;

    // A play request (validated here against the cue). 1 when something now plays.
    int Play(ANAnimationHandler& handler, ANTree& tree, AnimCueParams* params, uint32_t count, bool allowAdditiveChange);
    // An already validated request, without transition.
    int PlayValidated(ANAnimationHandler& handler, AnimPlayInfo& info);
    // Chooses and starts the slot for info's animation. 0 when it is missing or no slot plays it.
    int PlayNewAnim(ANAnimationHandler& handler, AnimPlayInfo& info);
    // Installs a slot as it stands (frozen poses, procedural transitions).
    void PlayStaticAnim(ANAnimationHandler& handler, ANAnimSlot* slot);
    // A cutscene's play request (its animation as it stands, no procedural kinds). 1 when it plays.
    int PlayCutScene(ANAnimationHandler& handler, AnimCuePlayParams& params);
    // Installs a procedural transition slot, holding (state 4).
    void PlayProceduralTransition(ANAnimationHandler& handler, ANAnimSlot* slot);
    // New targets for the procedural slot the cue plays; 0 when it plays none.
    int AnimProcUpdateTarget(ANAnimationHandler& handler, ANTree& tree, AnimCueParams* params, uint32_t count);
    // The handle of the cue resource, else of the slot's animation (not through a transition).
    ResourceHandle GetPlayingCue() const;
    // The persistent buffer into out; without one and without slot, the object's current bones.
    void CopyCurrentBuffer(ANAnimationHandler& handler, ANAnimBuffer* out);
    void Stop(ANAnimationHandler& handler, bool releaseFollowers);
    int IsActive(ANAnimationHandler& handler, ANTreeUpdate& update, bool recompute, bool deep);
    int Update(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& node, uint8_t state, bool recompute);  // state: ANUpdateStates_e
    int UpdateLoop(ANAnimationHandler& handler);
    int UpdateNotifyEnd(ANAnimationHandler& handler, ANTree& tree);
    int UpdateStopTransition(ANAnimationHandler& handler, ANTree& tree);
    void AttachTransitionInfo(ANAnimationHandler& handler, ANTransitionInfo& info);
    void DetachTransitionInfo(ANAnimationHandler& handler, ANTransitionInfo& info, bool procedural);
    void LinkSync(ANAnimCue* source);
    int UpdateBSphere(ANAnimationHandler& handler, BUSphere& sphere);
    // The resource the slot plays, through transitions; its handle (-1 none).
    RZResource* GetPlayingAnimRes() const;
    ResourceHandle GetPlayingAnim() const;
    // Handle of the nested tree the cue plays (through one transition); -1 otherwise.
    AnimTreeHandle TreeGetHandle() const;
    float InTransitionGetTime() const;
    bool IsLeftBranchNeeded() const;
    bool HasPlayingSlot() const;
    ANAnimSlot* GetSlot() const { return pSlot; }
    RZResource* GetResource() const { return pResource; }

    // The value of the last play request's end-message version (4: the cue-end message
    // carries -1 as the playing animation).
    static uint32_t msuiAnimCueMsgEndVersion;

    ANAnimSlot* pSlot = nullptr;
    RZResource* pResource = nullptr;
    ANBufferAnimCue mBuffer;
    uint32_t uiCueFlags = kCue_Events;
    ANAnimCue* pNext = nullptr;
    ANAnimCue* pSync = nullptr;
    ANTree* pTree = nullptr;  // the tree the cue belongs to

private:
    void Unlink();
    void ReleaseCueResource();
};
