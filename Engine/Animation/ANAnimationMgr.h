// ANAnimationMgr: the one way game code changes the animation of a 3D object. It owns the table
// of blend-tree handles, the two built-in trees, the shared procedural resources, the stack of
// operations recorded during the animation pass and the slot stops deferred to its end.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUHandle.h"
#include "Engine/Animation/ANAPIStack.h"
#include "Engine/Animation/ANMgrTreeOps.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class MMWorkBuffer;
class ANAnimSlot;
class ANTree;
class GO3dObj;
class RZAnimProc;
class RZAnimTree;
struct GetObjParams;

using AnimTreeHandle = uint32_t;
using ResourceHandle = uint32_t;

// Constructed in static storage by the engine manager; main thread.
class ANAnimationMgr {
public:
    static constexpr uint32_t kMaxTrees = 8192;
    static constexpr uint32_t kDeferredStops = 256;
    static constexpr uint32_t kMaxOperations = 256;
    static constexpr uint32_t kOperationData = 0x3000;
    static constexpr uint32_t kProcResources = 12;
    static constexpr uint32_t kFlag_Queueable = 0x1000000;  // the object is in the update list

    ANAnimationMgr();
    ~ANAnimationMgr();
    ANAnimationMgr(const ANAnimationMgr&) = delete;
    ANAnimationMgr& operator=(const ANAnimationMgr&) = delete;

    // Builds the two built-in trees (the result is not tested by the engine).
    bool Init();

    // Bracket the 3D object updates of the game object pass: Start updates the cutscenes and
    // starts recording; End runs the deferred slot stops, then the recorded operations, then
    // the cutscenes' post-update.
    void AnimUpdateStart(float dt);
    void AnimUpdateEnd();
    // A cue stopping its slot: at once outside the pass, else at the end of the pass.
    void StopAnim(ANAnimationHandler& handler, ANAnimSlot* slot);
    bool IsCollecting() const { return miDeferredCount >= 0; }

    // Tree handles.
    static void TreeRegister(ANTree* tree);
    static void TreeUnregister(ANTree* tree);
    static ANTree* TreeGetFromHandle(AnimTreeHandle handle);

    // Shared procedural resource of an animation type (4 to 13, 15, 16), made on first request.
    RZAnimProc* GetAnimProcRes(uint32_t animationType);
    // Copies a handler's bone matrices into its 3D object's bone frames (user: the GO3dObj)
    // after the post-physics pass changed the pose.
    static void ApplyPosedToObject(void* user, ANAnimationHandler& handler);
    RZAnimTree* GetDefaultTree(uint32_t i) const { return i < 2 ? mapDefaultTrees[i] : nullptr; }

    // Object resolution for the facade's getters (0x80000001 and 0x80000006 accepted).
    ANAnimCue* AnimCueGet(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, bool needSlot,
                          ANOperationFastAccess* access = nullptr);
    ANBlender* BlenderGet(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                          ANOperationFastAccess* access = nullptr);
    GO3dObj* ResolveObj(GameObjHandle h, GetObjParams* p);
    static ANAnimationHandler* ValidateAnimHandler(GO3dObj* obj, bool needTree, bool unused = true);
    // A handler owned by a skinned 3D object that has none (its messages go to the object's
    // logic); null for any other object.
    static ANAnimationHandler* CreateAnimHandler(GO3dObj* obj);

    // Manager calls: at once, or recorded while the pass runs on an object of the update list.
    uint32_t TreeInitializeFromResourceID(GO3dObj* obj, ResourceHandle res);
    uint32_t AnimCuePlay(GO3dObj* obj, const AnimCueGetParams& sel, AnimCuePlayParams* params);
    uint32_t AnimCuePlayProc(GO3dObj* obj, const AnimCueGetParams& sel, AnimCuePlayParams* params, uint32_t update);
    void AnimCueStop(GO3dObj* obj, const AnimCueGetParams& sel);
    void AnimCuePause(GO3dObj* obj, const AnimCueGetParams& sel, bool pause);
    void AnimCueSetAddFactor(GO3dObj* obj, const AnimCueGetParams& sel, float factor);
    void AnimCueSetTime(GO3dObj* obj, const AnimCueGetParams& sel, float time);
    void AnimCueSetSpeed(GO3dObj* obj, const AnimCueGetParams& sel, float speed);
    uint32_t BlenderSetUpdateChildren(GO3dObj* obj, const BlenderGetParams& sel, uint32_t mask);
    uint32_t BlenderSetMoveChildren(GO3dObj* obj, const BlenderGetParams& sel, uint32_t mask);
    uint32_t BlenderSetBlendMode(GO3dObj* obj, const BlenderGetParams& sel, uint32_t mode);
    uint32_t BlenderSetFade(GO3dObj* obj, const BlenderGetParams& sel, BlenderFadeParams* fade);
    void AnimCueSetAddFade(GO3dObj* obj, const AnimCueGetParams& sel, AnimFade* fade);
    void AnimCueChangeFlags(GO3dObj* obj, const AnimCueGetParams& sel, uint32_t flags);
    void AnimCueUpdateTarget(GO3dObj* obj, const AnimCueGetParams& sel, AnimCuePlayParams* params, uint32_t update);
    void AnimCueAllStop(GO3dObj* obj, const AnimCueGetParams& sel);
    float AnimCueAllSetSpeed(GO3dObj* obj, const AnimCueGetParams& sel, float speed);

    // Records one operation with copies of its records; data tagged 0xD4E5000C is never queued
    // (the tag is returned). Unknown tags and short records are refused with an "anim" line.
    uint32_t OperationAdd(GO3dObj* obj, ANOperations_e op, const AnimCueParams* select, uint32_t value, float number,
                          const AnimCueParams* data);
    ANAPIStack& GetStack() { return mStack; }

    // Hooks around the pass, filled by the cutscene manager: Update(dt) before, PostUpdate after.
    static void (*spfnCutsceneUpdate)(float dt);
    static void (*spfnCutscenePostUpdate)();

    bool LogsOperations() const { return mbLogOps; }

private:
    bool Queued(GO3dObj* obj) const;

    RZAnimTree* mapDefaultTrees[2] = {nullptr, nullptr};
    struct DeferredStop {
        ANAnimSlot* pSlot;
        ANAnimationHandler* pHandler;
    };
    DeferredStop* mpDeferredStops = nullptr;
    int32_t miDeferredCount = -1;
    ANAPIStack mStack;
    // Whether the "anim" channel takes the lines of recorded and replayed operations, read at
    // the start of the pass and of its replay rather than once per operation.
    bool mbLogOps = false;
    MMWorkBuffer* mpOwnScratch = nullptr;  // the main thread's scratch when Init gave it storage
    RZAnimProc* mapProcRes[kProcResources] = {};
};

// The animation manager's replay of one recorded operation.
void APICallbackAnim(ANOperationNode* node);

// The two array-carrying play records: their layouts as copied by the operation stack.
struct ANBoneOverride {
    uint32_t uiBone;
    float afMatrix[12];
};
struct AnimPoseTransitionParams : AnimCuePlayParams {
    uint32_t uiUnread = 0;
    uint32_t hCueRes2 = 0xFFFFFFFFu;
    float fTime = 0.0f;
    uint8_t ucMode = 4;
    const uint32_t* puiExcluded = nullptr;
    uint32_t uiExcludedCount = 0;
};
struct AnimBoneTransitionParams : AnimCuePlayParams {
    uint32_t uiUnread = 0;
    float afWorld[12] = {};
    uint32_t uiOverrideCount = 0;
    const ANBoneOverride* pOverrides = nullptr;
};
enum : uint32_t {
    kTag_AnimPoseTransition = 0xD4E50011u,
    kTag_AnimProcInertia = 0xD4E5000Cu,
    kTag_AnimBoneTransition = 0xD4E50016u,
};

// Static storage of the animation manager and its published pointer.
extern unsigned char guiAnimationMgrBuf[];
extern ANAnimationMgr* gpAnimationMgrPtr;
