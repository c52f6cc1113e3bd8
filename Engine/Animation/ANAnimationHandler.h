// ANAnimationHandler: the animation state of one animated 3D object. It is the root of the
// object's blend tree and keeps what belongs to the object as a whole: speed scale, the
// object-space bounding sphere of the animated skeleton, the move-by-animation accumulators, the
// bone frames the pose is applied to and the cutscene tree override.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/TreeStruct/ANTree.h"

class RZHierarchy;
class RZGeometry;
class MMWorkBuffer;
class ANAnimBuffer;
class ANAnimCue;
class ANCutSceneObject;
class ANProcedural;
struct CMHierarchyNode;
struct AnimCueGetParams;
struct AnimCuePlayParams;
struct BlenderGetParams;
using ResourceHandle = uint32_t;

// Payload of message 6 (animation event).
struct AnimEvent_MsgData {
    uint32_t hAnim;      // ResourceHandle of the animation
    uint32_t uiEventId;
    uint32_t uiZero;
    uint32_t uiData;     // first word of the event's data
    float fTime;         // the update's current time
};

// Payload of message 136 (camera channels of a camera animation).
struct CameraAnimUpdate_MsgData {
    uint32_t uiFlags;
    float fFov;
    float afChannels[6];
};

enum : uint32_t { kAnimMsg_Event = 6, kAnimMsg_CameraUpdate = 136 };

// One handler update: the scratch buffers and the finalisation record.
struct ANUpdateInfo {
    ANBuffersInfo mBuffers;
    ANJobFinalizeUpdate mFinal;
    float fFrameTime = 0.0f;
    float fStep = 0.0f;
    uint32_t uiSubStep = 0;
    uint32_t uiSubStepCount = 1;
};

class ANAnimationHandler : public ANTreeBlend {
public:
    enum : uint32_t {
        kFlag_SphereValid = 0x1, kFlag_Animating = 0x4, kFlag_HierarchyReset = 0x8, kFlag_Created = 0x10,
        kFlag_MoveTaken = 0x20, kFlag_MoveThisFrame = 0x40, kFlag_TempAccurate = 0x80, kFlag_InUpdate = 0x100
    };
    // Receives the messages a handler's slots send to the owner's logic (null: no logic).
    using MessageFn = void (*)(void* user, uint32_t message, const void* data, uint32_t size);

    // Registers the handler (its root tree) in the animation manager's tree table.
    ANAnimationHandler();
    ~ANAnimationHandler() override;
    ANAnimationHandler(const ANAnimationHandler&) = delete;
    ANAnimationHandler& operator=(const ANAnimationHandler&) = delete;

    RZHierarchy* pSkeleton = nullptr;
    RZGeometry* pGeometry = nullptr;
    MessageFn pfnMessage = nullptr;
    void* pMessageUser = nullptr;
    // Called with pMessageUser once the final substep's bones are placed (the owner's collision
    // primitives on those bones follow them). Null: nobody.
    void (*pfnBonesMoved)(void* user) = nullptr;
    bool bCutsceneSkipped = false;
    // Root motion accumulated since physics last took it. The rotation starts at the identity
    // (four zeros would turn every composed rotation into zero).
    BUVector3 vMoveDisplacement{0, 0, 0};
    BUQuaternion qMoveRotation{0, 0, 0, 1};
    float fMoveWeight = 1.0f;
    float fSpeedScale = 1.0f;
    BUSphere mSphere{BUVector3(0, 0, 0), 1.0f};
    uint32_t uiHandlerFlags = kFlag_Created;
    // Pause override: 1 makes the owner's animation play through pauses (its own and its
    // package's); the object update and the post-physics pass still run it.
    uint8_t uiPauseOverride = 0;
    int32_t iUpdateStamp = -1;
    // The object's accurate (per-bone) sphere flag.
    bool bAccurateSphere = false;
    // Stands in for the owner's source sphere (geometry); radius 0: none.
    BUSphere mSourceSphere{BUVector3(0, 0, 0), 0.0f};
    ANTree* pCutsceneTree = nullptr;
    // Scratch stack for temporary buffers; null: the calling thread's.
    MMWorkBuffer* pWork = nullptr;
    // The bone frames' current local matrices, one per skeleton bone; null: the bind pose.
    const BUMatrix* pBoneLocal = nullptr;
    // The owner's local matrix (relative to its parent when it hangs from another object);
    // null: identity.
    const BUMatrix* pOwnerLocal = nullptr;
    // World matrix of the frame the owner hangs from; null when it hangs from nothing.
    const BUMatrix* pParentWorld = nullptr;
    // The active tree's pose buffer (what a matrix request without buffer reads).
    const ANAnimBuffer* pActiveBuffer = nullptr;

    uint32_t GetBoneCount() const;
    uint32_t GetMorphCount() const;
    bool HasLogic() const { return pfnMessage != nullptr; }
    void SendMessage(uint32_t message, const void* data, uint32_t size) const {
        if (pfnMessage) pfnMessage(pMessageUser, message, data, size);
    }
    // pWork, else the calling thread's scratch buffer (given kWorkBytes when it has none).
    MMWorkBuffer* GetWorkBuffer() const;
    static constexpr uint32_t kWorkBytes = 192 * 1024;

    // ---- life ----
    // Sizes the bone frames for skeleton (bind pose) and the morph weights; once per object.
    void SetSkeleton(RZHierarchy* skeleton, RZGeometry* geometry = nullptr);
    // Builds the tree from tree once (nothing when the handler has a tree with cues). False when
    // the tree is refused.
    bool InitializeFromTree(RZAnimTree* tree);
    bool InitializeFromBlendTreeID(ResourceHandle tree);
    void Copy(const ANAnimationHandler& other);
    void Terminate();

    // ---- per frame ----
    void UpdateBegin(ANUpdateInfo& info);
    void Update(ANUpdateInfo& info);
    void JobFinalize(ANUpdateInfo& info);
    void UpdateEnd(ANUpdateInfo& info);
    // One whole frame: the move reset is the caller's; sub-steps as the object splits them.
    void UpdateFrame(float dt, uint32_t subSteps = 1);
    ANTree* GetActiveTree() { return pCutsceneTree ? pCutsceneTree : static_cast<ANTree*>(this); }
    void SetAnimating() { uiHandlerFlags |= kFlag_Animating; }

    // After the physics step: each post-physics procedural slot of the list bends the tree's
    // pose; when any wrote bones the pose is applied once.
    void PostPhysicUpdate(float dt);
    // Head of the post-physics procedural list (the slots are the cues').
    ANProcedural* pPostPhysic = nullptr;
    // Called after the post-physics pass applied a changed pose (the owner copies the bones into
    // its frames); null: nobody to tell.
    void (*pfnPosed)(void* user, ANAnimationHandler& handler) = nullptr;
    void* pPosedUser = nullptr;
    // Blends the active tree's pose toward pose by weight and applies it.
    void BlendRootBuffer(ANAnimBuffer* pose, float weight);

    // ---- cutscenes ----
    // A cutscene tree of one cue replaces the handler's tree until the cutscene stops; its cue 0
    // plays params.
    void CutSceneStart(ANCutSceneObject* object, AnimCuePlayParams& params);
    int CutSceneGetMainAnimCue(ANOperationFastAccess& out);
    void CutScenePrepareStop();
    void CutSceneStop();
    ANCutSceneObject* pCutsceneObject = nullptr;

    // ---- pose ----
    void ApplyTransforms(bool final);
    void HierarchyReset(bool stopCues);
    void HierarchyUpdate(uint32_t startBone, bool accurate);
    const BUMatrix* GetBoneWorld() const { return mWorld.empty() ? nullptr : mWorld.data(); }
    const BUMatrix* GetBoneLocal() const { return mLocal.empty() ? nullptr : mLocal.data(); }
    const float* GetMorphWeights() const { return mMorphs.empty() ? nullptr : mMorphs.data(); }
    // The local matrix of a transform (row-vector layout).
    static void TransformsToMatrix(const CMTransforms& t, BUMatrix& out);
    // A buffer's morph weights into out (count of them), unset weights (-1000) as 0.
    static void CopyMorphs(const ANAnimBuffer& buffer, float* out, uint32_t count);

    // ---- bounding sphere ----
    static void BSphereComputeBone(const CMHierarchyNode& node, const BUMatrix& world, BUSphere& sphere, bool& started);
    // Merges a bone sphere (centre, radius) with the rule of BSphereComputeBone.
    static void BSphereMerge(const BUVector3& centre, float radius, BUSphere& sphere, bool& started);
    void BSphereUpdate();
    void HierarchyComputeBSphere(uint32_t startBone);
    // Merges only while the merged radius stays below 30.
    void UpdateBSphereFromPrimGroup();
    void BSphereComputeWorld(const BUMatrix& world, BUSphere& out) const;
    void BSphereRemoveTemporaryAccurate();

    // ---- move by animation ----
    // timeScale: the engine's; body: the object has a rigid body (flag 0x40 of it: bodyFixed
    // weight, enabled: its move module).
    void MoveByAnimReset(float timeScale = 1.0f, bool body = false, bool bodyFixedWeight = false, bool moduleEnabled = true);
    void MoveByAnimAddDisplacement(const BUVector3& d, const BUQuaternion& r);

    // ---- selection ----
    ANTree* TreeGetFromHandle(AnimTreeHandle h);
    ANAnimCue* ValidateAnimCue(const AnimCueGetParams& p, ANOperationFastAccess& out, bool needSlot);
    ANBlender* ValidateBlender(const BlenderGetParams& p, ANOperationFastAccess& out);
    int AnimCuePlay(ANOperationFastAccess* access, AnimCuePlayParams* params, uint32_t update);
    void AnimCueStop(ANOperationFastAccess* access);
    ANAnimBuffer* BufferGetTemp();
    void BufferReleaseTemp(ANAnimBuffer* b);

private:
    std::vector<BUMatrix> mLocal;
    std::vector<BUMatrix> mWorld;
    std::vector<float> mMorphs;
};
