// ANBlender: an inner node of a blend tree. It decides which children run, updates them into
// scratch buffers and combines their poses: layered one over another, or two neighbours of a row
// blended by a weight that can fade. ANBuffersInfo lends the scratch buffers of one handler
// update (at most 8, last in first out); ANAutoBuffer holds one of them for one child.
#pragma once

#include <cstdint>

#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANTree.h"

struct ANUpdateNode;
struct BlenderFadeParams;

struct ANBuffersInfo {
    static constexpr uint32_t kMax = 8;
    ANAnimBuffer* apBuffers[kMax] = {};
    uint32_t uiLent = 0;
    uint32_t uiInUse = 0;
    ANBufferSizes mSizes;
    // Lends min(8, what the scratch memory holds beside reserve bytes) buffers.
    void Init(ANAnimationHandler& handler, uint32_t reserve = 0);
    void Terminate(ANAnimationHandler& handler);
    // The next free buffer (marks cleared), null when all are in use.
    ANAnimBuffer* Take();
    void Give() {
        if (uiInUse) --uiInUse;
    }
};

class ANAnimCue;

struct ANAutoBuffer {
    uint8_t bOwned = 0;
    uint8_t bPooled = 0;
    ANAnimBuffer* pBuffer = nullptr;
    ANAnimCue* pCue = nullptr;
    ANBuffersInfo* pInfo = nullptr;
    ANAutoBuffer() = default;
    ANAutoBuffer(const ANAutoBuffer&) = delete;
    ANAutoBuffer& operator=(const ANAutoBuffer&) = delete;
    ~ANAutoBuffer() { Terminate(); }
    ANAnimBuffer* InitFromAnimCue(ANAnimationHandler& handler, ANBuffersInfo& info, ANUpdateNode& node, ANAnimCue* cue,
                                  ANAnimBuffer* given);
    ANAnimBuffer* InitFromBlender(ANAnimationHandler& handler, ANBuffersInfo& info, ANUpdateNode& node);
    ANAnimBuffer* VerifyBlenderBuffer(ANAnimationHandler& handler, ANBuffersInfo& info, ANUpdateNode& node);
    void Terminate();
};

class ANBlender : public ANNode {
public:
    enum : uint32_t {
        kMode_UpdateMask = 0xFF, kMode_MoveMask = 0xFF00, kMode_Layered = 0x200000, kMode_Row = 0x400000,
        kMode_LayeredAdd = 0x800000, kMode_BlendMask = 0xE00000, kMode_OptSubtree = 0x2000000, kMode_OptPerUnit = 0x4000000,
        kMode_OptMask = 0x7000000
    };
    static constexpr uint32_t kMaxChildren = 8;

    ANBlender() : ANNode(kKind_Blender | kFlag_Updated | kFlag_Moves) {}

    // From the tree resource's blender record `index`.
    void Initialize(ANAnimationHandler& handler, uint32_t index, ANTree& tree);
    int Update(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& node, ANAnimBuffer* buffer, bool recompute);
    int UpdateChild(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& parent, ANAutoBuffer& ab,
                    uint32_t child, float weight, float moveWeight, ANAnimBuffer* buffer, ANAnimBuffer* left,
                    bool wantOutput);
    void Replace(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& node, ANUpdateNode* first,
                 ANUpdateNode* second);
    int IsActive(ANAnimationHandler& handler, ANTreeUpdate& update, bool recompute, bool deep);
    void SetUpdateChildren(ANAnimationHandler& handler, uint32_t mask, bool propagate);
    void SetMoveChildren(uint32_t mask);
    void ChildTurnOff(uint32_t index, uint32_t bits, bool recursive);
    void SetFade(ANAnimationHandler& handler, const BlenderFadeParams* params);
    void SetFadeParameters(float from, float to, float elapsed, float time, uint32_t options);
    float StepFade(ANAnimationHandler& handler, float dt);
    uint32_t GetBlendMode() const { return (uiMode & kMode_BlendMask) >> 21; }
    void SetBlendMode(uint32_t mode) { uiMode = (uiMode & ~kMode_BlendMask) | ((mode & 7) << 21); }
    // The pair and weight inside it of a weighted row of m active children at weight w.
    static void RowPair(uint32_t m, float w, uint32_t& k, float& u);

    ANNode* apChildren[kMaxChildren] = {};
    uint32_t uiChildCount = 0;
    uint32_t uiMode = kMode_Layered;
    float fFadeTime = 0.0f;
    float fFadeElapsed = 0.0f;
    float fTarget = 1.0f;
    float fWeight = 1.0f;
    ANTree* pTree = nullptr;
};
