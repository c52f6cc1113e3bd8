// The animation job entry point and the per-update work list. Every push runs its job at once
// on the calling thread and marks its update node done, so jobs complete in the order the tree
// walk pushes them.
#pragma once

#include <cstdint>

class ANAnimationHandler;
class ANAnimationKF;
class ANAnimBuffer;
class RZHAnim;
class MMWorkBuffer;
struct ANBuffersInfo;
struct ANJobBlendBuffers;
struct ANJobReadKF_IN;
struct ANJobReadKF_OUT;

// One node of a tree update: what a tree node produces in this update.
class ANAnimCue;
class ANBlender;
class ANTree;

// State of an update node: 0 nothing new, 1 changed (passed down from the root), 2 nothing produced.
enum ANUpdateStates_e : uint8_t { kUpdateState_Same = 0, kUpdateState_Changed = 1, kUpdateState_Nothing = 2 };

struct ANUpdateNode {
    enum : uint32_t {
        kFlag_Looped = 0x1, kFlag_EndNotify = 0x2, kFlag_TransOver = 0x4, kFlag_Additive = 0x8, kKind_Events = 0x10,
        kFlag_NoOutput = 0x20, kKind_Tree = 0x40, kFlag_RealTime = 0x40
    };
    enum : uint32_t {
        kJob_Done = 0x2000000, kJob_KeepMask = 0xF0000000u, kJob_Pending = 0x1000000, kJob_CueNode = 0x10000000,
        kJob_BlenderNode = 0x20000000
    };
    enum : uint8_t { kState_Changed = 1, kState_Nothing = 2 };
    static constexpr uint32_t kMaxChildren = 8;
    uint8_t uiState = 0;
    uint8_t uiOwnBuffer = 0;       // the node holds a buffer of its own
    uint32_t uiKindFlags = 0;
    uint32_t uiJobWord = 0;
    ANAnimBuffer* pDest = nullptr;
    float fPrevTime = 0.0f, fTime = 0.0f;
    float fDeltaT = 0.0f;
    float fWeight = 1.0f, fMoveWeight = 1.0f;
    // Cue nodes: the slot's duration and the time left over past its end.
    float fDuration = 0.0f, fLeftOver = 0.0f;
    ANAnimBuffer* pLeft = nullptr;      // the pose of the parent's children before this one
    ANBlender* pParent = nullptr;
    ANTree* pTree = nullptr;
    ANBlender* pBlender = nullptr;      // blender nodes
    ANAnimCue* pCue = nullptr;          // cue nodes
    float fFadeWeight = 1.0f;
    uint32_t uiChildCount = 0;
    ANUpdateNode* apChildren[kMaxChildren] = {};
    bool IsAdditive() const { return (uiKindFlags & kFlag_Additive) != 0; }
    // After a job ran: the top four bits stay, the rest becomes 0x2000000.
    void MarkDone() { uiJobWord = (uiJobWord & kJob_KeepMask) | kJob_Done; }
    bool IsDone() const { return (uiJobWord & ~kJob_KeepMask) == kJob_Done; }
};

// The handler's finalisation: the update's result and the tree's own buffer.
struct ANJobFinalizeUpdate {
    ANAnimationHandler* pHandler = nullptr;
    ANAnimBuffer* pResult = nullptr;
    ANAnimBuffer* pRoot = nullptr;
};

enum ANJobReadKStates_e : uint32_t { kReadKState_Read = 0, kReadKState_Evaluate = 1 };

class ANJobsMgrBC {
public:
    // Takes the update's result into the tree's own buffer (the handler's finalisation).
    static void PushJobFinalizeUpdate(ANJobFinalizeUpdate& job);
    // Marks the node done; blends unless B is null and the destination is A.
    static void PushJobBlend(ANUpdateNode& node, ANJobBlendBuffers& job);
    // Reads (in given) and evaluates key frames, marks the node done, then hands the output's
    // camera channels to its slot.
    static void PushJobReadKF(ANUpdateNode& node, const ANJobReadKF_IN* in, ANJobReadKF_OUT& out,
                              ANJobReadKStates_e state = kReadKState_Read);
    // Events of (previous time, time] of the node: only when the node wants events, the
    // animation has some and the owner has logic. Answers the number sent.
    static uint32_t PushJobSendMsg(ANAnimationHandler& handler, ANUpdateNode& node, const RZHAnim* anim);
    // Root motion of a key-frame slot from the node's previous time to its time.
    static void PushJobMoveByAnim(ANAnimationHandler& handler, ANUpdateNode& node, ANAnimationKF* slot, ANAnimBuffer* buffer);
};

// The work list of one handler update: up to 128 update nodes taken from the scratch work
// buffer.
class ANTreeUpdate {
public:
    static constexpr uint32_t kCapacity = 128;
    // work null: the calling thread's scratch buffer; without one the nodes come from the heap.
    ANTreeUpdate(float dt, ANBuffersInfo* info, MMWorkBuffer* work = nullptr);
    ~ANTreeUpdate() { Terminate(); }
    ANTreeUpdate(const ANTreeUpdate&) = delete;
    ANTreeUpdate& operator=(const ANTreeUpdate&) = delete;
    // Gives the node array back.
    void Terminate();
    // The next free node, reset; null when all 128 are taken.
    ANUpdateNode* GetUpdateNode();
    // Gives the last node taken back (and its buffer's count when it held one).
    void ReleaseUpdateNode(ANUpdateNode& node);

    uint32_t uiCapacity = kCapacity;
    uint32_t uiNodeCount = 0;
    uint32_t uiBufferCount = 0;
    ANUpdateNode* pNodes = nullptr;
    ANBuffersInfo* pBuffersInfo = nullptr;
    float fDeltaT = 0.0f;

private:
    MMWorkBuffer* mpWork = nullptr;
    bool mbHeap = false;
};
