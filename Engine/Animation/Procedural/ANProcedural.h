// Procedural animation slots: bone transforms computed each frame (aiming, two-bone IK,
// banking, bones driven by game code) instead of read from key frames. A procedural slot runs
// inside the blend-tree update like any slot or, with flag 0x400, after the physics step
// through the handler's post-physics list, where it bends the final pose.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Resources/RZHierarchy.h"

class ANAnimationHandler;
class ANAnimCue;
class ANAnimBuffer;
class ANConstraint;
struct ANUpdateNode;

// Tags of the procedural play records and the slot types they make.
enum AnimProcTags_e : uint32_t {
    kTag_ProcBoneTrack = 0xD4E50009u,
    kTag_ProcIK = 0xD4E5000Au,
    kTag_ProcBanking = 0xD4E5000Bu,
    kTag_ProcInertia = 0xD4E5000Cu,
    kTag_ProcAutoAdd = 0xD4E5000Du,
    kTag_ProcAutoAddInertia = 0xD4E5000Eu,
    kTag_ProcRigidBody = 0xD4E5000Fu,
    kTag_ProcMultiBoneTrack = 0xD4E50010u,
    kTag_ProcTransition = 0xD4E50011u,
    kTag_ProcUserMsg = 0xD4E50014u,
    kTag_ProcUser = 0xD4E50015u,
    kTag_ProcTransitionBone = 0xD4E50016u
};

enum AnimProcTypes_e : uint8_t {
    kProcType_BoneTrack = 4, kProcType_IK = 5, kProcType_Banking = 7, kProcType_Inertia = 8, kProcType_AutoAdd = 9,
    kProcType_AutoAddInertia = 10, kProcType_MultiBoneTrack = 12, kProcType_User = 15, kProcType_TransitionBone = 16
};

// What a procedural aims at (32 bytes inside the aiming records).
struct ProceduralTarget {
    enum : uint8_t { kMode_Position = 0, kMode_Offset = 1, kMode_World = 2, kMode_Matrix = 3 };
    static constexpr uint32_t kNoObject = 0xFFFFFFFFu;
    static constexpr uint32_t kOwnObject = 0x80000001u;
    uint32_t uiWord = 0;
    uint32_t hObject = kNoObject;
    uint32_t uiBone = 255;
    uint8_t uiMode = kMode_Position;
    BUVector3 vOffset{0, 0, 0};
    float fReactionSpeed = 0.0f;
};
static_assert(sizeof(ProceduralTarget) == 32, "the procedural target is 32 bytes");

// Bone track and multi-bone track record (92 bytes).
struct AnimCueProcBoneTrack : AnimCuePlayParams {
    int32_t iConstraintSet = -1;
    uint32_t uiBone = 255;
    uint32_t uiPointerBone = 255;  // multi-bone track: the chain's bone count
    ProceduralTarget mTarget;
    AnimCueProcBoneTrack() { uiTag = kTag_ProcBoneTrack, uiSize = 92; }
};
static_assert(sizeof(AnimCueProcBoneTrack) == 92, "the bone track record is 92 bytes");

// Two-bone IK record, one per chain (88 bytes).
struct AnimCueProcIK : AnimCuePlayParams {
    uint32_t uiWord = 0;
    uint32_t uiEndBone = 255;
    ProceduralTarget mTarget;
    AnimCueProcIK() { uiTag = kTag_ProcIK, uiSize = 88; }
};
static_assert(sizeof(AnimCueProcIK) == 88, "the IK record is 88 bytes");

// Banking record (72 bytes).
struct AnimCueProcBanking : AnimCuePlayParams {
    enum : uint32_t { kFlag_Bank = 0x1, kFlag_Pitch = 0x2 };
    int32_t iWord = -1;
    uint32_t uiBone = 255;
    uint32_t uiBankFlags = 3;
    float fTurnRate = 0.19634955f;
    float fMaxPitch = 0.7853982f;
    float fMaxBank = 0.7853982f;
    AnimCueProcBanking() { uiTag = kTag_ProcBanking, uiSize = 72; }
};
static_assert(sizeof(AnimCueProcBanking) == 72, "the banking record is 72 bytes");

// User-driven bones record: 48 bytes (user id 0) or 56 with the user id.
struct AnimCueProcUser : AnimCuePlayParams {
    uint32_t uiWord = 0xFFFFFFFFu;
    uint32_t uiUserId = 0xFFFFFFFFu;
    AnimCueProcUser() { uiTag = kTag_ProcUser, uiSize = 56; }
};
static_assert(sizeof(AnimCueProcUser) == 56, "the user record is 56 bytes");

// The work order handed to a kind's update.
struct ANProcUpdate {
    enum : uint32_t { kPass_Tree = 2, kPass_PostPhysic = 3 };
    uint32_t uiPass = kPass_Tree;
    float fDt = 0.0f;
    float fWeight = 0.0f;
    const ANAnimBuffer* pSource = nullptr;
    ANAnimBuffer* pDest = nullptr;
};

// Aim kept between frames per aimed bone.
struct ANProcTargetSaved {
    BUVector3 vDir;
    BUVector3 vOrigin;
};

// Per bone per update: the bone, its pose and the target point, with lazily computed matrices.
class ANProcTargetInfo {
public:
    enum : uint32_t { kHave_BoneWorld = 0x1, kHave_BoneRest = 0x2, kHave_ParentWorld = 0x4, kHave_PointerWorld = 0x8 };
    ANProcTargetInfo(ANAnimationHandler& handler, uint32_t bone, const ANAnimBuffer* source, uint32_t pointerBone = 255);

    // Whether a target names something that can be resolved now.
    static bool ValidateTarget(ANAnimationHandler& handler, const ProceduralTarget& target);
    // The target's world point; matrix: the caller's (mode 3 without object). False when none.
    static bool ComputeTargetWorld(ANAnimationHandler& handler, const ProceduralTarget& target, float dt, BUVector3& out,
                                   const BUMatrix* matrix);
    bool ComputeTargetWorld(ANAnimationHandler& handler, const ProceduralTarget& target, float dt);
    // Turns the saved aim toward the target by at most reaction speed x dt (moving the target).
    void AdjustTargetToReactionSpeed(ANAnimationHandler& handler, const ProceduralTarget& target, float dt,
                                     ANProcTargetSaved& saved);
    const BUMatrix& GetBoneMatWS(ANAnimationHandler& handler);
    const BUMatrix& GetBoneModelMatWS(ANAnimationHandler& handler);
    const BUMatrix& GetParentMatWS(ANAnimationHandler& handler);
    const BUMatrix& GetPointerMatWS(ANAnimationHandler& handler);

    // Rotation of transform toward the target: through a cone constraint (at mode or child
    // mode) or freely (shortest arc of axis). False when nothing was done.
    bool RotateAt(ANAnimationHandler& handler, ANConstraint& constraint, CMTransforms& transform);
    bool RotateChild(ANAnimationHandler& handler, ANConstraint& constraint, CMTransforms& transform);
    bool RotateToTarget(ANAnimationHandler& handler, CMTransforms& transform, uint32_t axis);

    uint32_t uiFlags = 0;
    uint32_t uiBone;
    uint32_t uiPointerBone;
    const ANAnimBuffer* pSource;
    BUVector3 vTarget{0, 0, 0};
    BUVector3 vTarget2{0, 0, 0};
    BUMatrix mBoneWorld, mBoneRest, mParentWorld, mPointerWorld;

private:
    bool Rotate(ANAnimationHandler& handler, ANConstraint& constraint, CMTransforms& transform, bool atMode);
};

class ANProcedural : public ANAnimSlot {
public:
    enum : uint32_t { kFlag_PostPhysic = 0x400, kFlag_BlendByWeight = 0x800 };
    static constexpr float kDuration = 3.4028235e38f;

    explicit ANProcedural(uint8_t type);
    ~ANProcedural() override;

    // The slot a procedural record array plays, or null (one "anim" line says why).
    static ANProcedural* Create(ANAnimationHandler& handler, ANAnimCue& cue, AnimCueParams* records, uint32_t count);
    static bool IsProceduralType(uint8_t type);

    void Play(ANAnimationHandler&, AnimPlayInfo&) override {}
    void Stop(ANAnimationHandler& handler) override;
    float GetDuration() const override { return kDuration; }
    int UpdateBSphere(ANAnimationHandler&, BUSphere&) override { return 0; }
    virtual int UpdateTarget(ANAnimationHandler&, AnimCueParams*, uint32_t) { return 0; }

    // Tree pass: whether bones were written into the node's buffer.
    int Update(ANAnimationHandler& handler, ANUpdateNode& node);
    // Post-physics pass: whether the tree's pose was changed.
    int UpdatePostPhysic(ANAnimationHandler& handler, float dt);
    int UpdateAnim(ANAnimationHandler& handler, ANProcUpdate& update);
    ANAnimBuffer* GetBufferProc(ANAnimationHandler& handler);

    // The rotation angle from a to b.
    static float GetAngle(const BUQuaternion& a, const BUQuaternion& b);

    // Handlers with post-physics slots (at most 16); run after the physics step.
    // With a game object side (spfnObjectPostPhysic set and the handler's object found there),
    // the handler's object goes on the game object manager's post-physics list instead, so that
    // its pause rule applies; handlers without an object stay on this list.
    static bool AddPostPhysicAnim(ANAnimationHandler* handler);
    static bool RemovePostPhysicAnim(ANAnimationHandler* handler);
    // Adds (true) or removes (false) the object of a handler on the game object manager's list;
    // false when no object owns the handler. Set by the game object manager. Main thread.
    static inline bool (*spfnObjectPostPhysic)(ANAnimationHandler* handler, bool add) = nullptr;
    static uint32_t GetPostPhysicAnimCount();
    static void UpdatePostPhysicAnim(float dt);
    // The frame counter the stamps compare (the engine's; tests may set their own).
    static uint32_t CurrentFrame();
    static void SetFrameOverride(int64_t frame) { msiFrameOverride = frame; }

    float mfWeight = 0.0f;
    uint32_t muiFrameStamp = 0;
    ANAnimBuffer* mpOwnBuffer = nullptr;
    ANAnimationHandler* mpOwnerHandler = nullptr;
    ANProcedural* mpNext = nullptr;

protected:
    // Common play: the kind's shared resource, state 0 and the record's flags.
    void PlayProc(ANAnimationHandler& handler, const AnimCuePlayParams& record);
    virtual int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) = 0;
    void ReleaseAll();

private:
    static int64_t msiFrameOverride;
};

// Writes a transform into a pose buffer and marks it (bit 0, bones written, written range).
void ANProcWriteBone(ANAnimBuffer& dest, uint32_t bone, const CMTransforms& t);
// The bone's starting transform: dest's when written, else source's, else the rest pose.
CMTransforms ANProcStartTransform(const ANAnimationHandler& handler, const ANAnimBuffer* dest,
                                  const ANAnimBuffer* source, uint32_t bone);
// Parent bone index of a skeleton bone, 255 for a root.
uint32_t ANProcParent(const ANAnimationHandler& handler, uint32_t bone);
// The animated object's world matrix: the owner's local matrix on its parent frame.
void ANProcOwnerWorld(const ANAnimationHandler& handler, BUMatrix& out);
// v normalised; the zero vector stays zero.
inline BUVector3 ANProcUnit(const BUVector3& v) {
    const float l = v.Length();
    return l > 0.0f ? v * (1.0f / l) : BUVector3(0, 0, 0);
}
