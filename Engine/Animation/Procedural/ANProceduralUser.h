// User-driven bones: once per update the owner's logic gets message 131 and, inside it, reads
// and writes bone matrices through a lazily evaluated per-bone cache, then applies or drops
// its changes. The two-bone IK kind drives the same cache itself.
#pragma once

#include "Engine/Animation/Procedural/ANProcedural.h"

struct GLAPIMatrix3;

// The per-update bone cache of a user session.
class ANProcUserData {
public:
    enum : uint32_t {
        kStale_Local = 0x1, kStale_ObjSpace = 0x2, kStale_World = 0x4, kStale_WorldInv = 0x8, kSetByUser = 0x10
    };
    struct Bone {
        uint32_t uiFlags;
        uint32_t uiParent;
        BUMatrix mLocal, mObjSpace, mWorld, mWorldInv;
    };
    static constexpr uint32_t kMaxBones = 255;

    // Bones 0 to the last listed bone; false when it is beyond the skeleton or scratch memory
    // is short.
    bool Init(ANAnimationHandler& handler, const uint32_t* bones, uint32_t count, ANAnimBuffer* own);
    void Terminate(ANAnimationHandler& handler, bool apply);
    bool Active() const { return mpBones != nullptr; }

    const BUMatrix* GetLocal(uint32_t b);
    const BUMatrix* GetObjSpace(uint32_t b);
    const BUMatrix* GetWorld(uint32_t b);
    const BUMatrix* GetWorldInv(uint32_t b);
    void SetLocal(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos);
    void SetWorld(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos);
    void SetObjSpace(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos);
    void SetWorld(uint32_t b, const BUMatrix& m);
    void SetDirtyChildren(uint32_t b);
    // Before bone b changes: every descendant set by the user whose local matrix is still to be
    // derived from its own world or object-space matrix gets it now, against the ancestors as
    // they stand, so that it keeps its turn relative to its parent and follows b's change.
    void KeepDescendantLocals(uint32_t b);

    uint32_t muiCount = 0;
    Bone* mpBones = nullptr;
    ANAnimBuffer* mpOwn = nullptr;
    ANAnimationHandler* mpHandler = nullptr;
};

class ANProceduralUser : public ANProcedural {
public:
    enum : uint32_t { kMsg_AnimProcUser = 131 };
    explicit ANProceduralUser(uint8_t type = kProcType_User) : ANProcedural(type) {}

    void PlayProc(ANAnimationHandler& handler, const AnimCueProcUser& record);
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;
    virtual bool UpdateUser(ANAnimationHandler&, float) { return false; }

    // ---- inside message 131 ----
    bool UserInit(const uint32_t* bones, uint32_t count);
    const BUMatrix* UserGetLocalMat(uint32_t bone);
    const BUMatrix* UserGetWorldMat(uint32_t bone);
    const BUMatrix* UserGetObjSpaceMat(uint32_t bone);
    const BUMatrix* UserGetWorldInvMat(uint32_t bone);
    void UserSetLocalMat(uint32_t bone, const GLAPIMatrix3* rotation, const BUVector3* position);
    void UserSetWorldMat(uint32_t bone, const GLAPIMatrix3* rotation, const BUVector3* position);
    void UserSetObjSpaceMat(uint32_t bone, const GLAPIMatrix3* rotation, const BUVector3* position);
    void UserSetWorldMat(uint32_t bone, const BUMatrix& m);
    const BUMatrix* UserGetLocalModelMat(uint32_t bone);
    bool UserGetObjSpaceModelMat(uint32_t bone, BUMatrix& out);
    void UserUseResultBuffer();
    void UserTerminate(bool apply);
    // Whether a bone is inside the open session.
    bool UserHasBone(uint32_t bone) const { return mpUserData && mpUserData->Active() && bone < mpUserData->muiCount; }

    uint32_t muiResult = 0;
    uint32_t muiUserId = 0xFFFFFFFFu;
    ANAnimationHandler* mpHandler = nullptr;
    ANProcUserData* mpUserData = nullptr;
    ANAnimBuffer* mpDest = nullptr;
};

class ANProceduralIK : public ANProceduralUser {
public:
    static constexpr uint32_t kMaxChains = 4;
    ANProceduralIK() : ANProceduralUser(kProcType_IK) { muiUserId = 0xFFFFFFFFu; }
    void PlayProc(ANAnimationHandler& handler, const AnimCueProcIK* records, uint32_t count);
    int UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) override;
    bool UpdateUser(ANAnimationHandler& handler, float dt) override;
    // Solves one chain [upper, middle, end] toward a world point.
    bool ComputeIK(ANAnimationHandler& handler, const uint32_t* bones, const BUVector3& target);
    // The solver on world positions. SolveUpper: the turn of the upper bone about R (upper at R,
    // middle at M, end at E; upperX the upper bone's x axis, for a straight chain) that puts the
    // middle where the chain reaches T, and the lower bone's length; false leaves the chain as it
    // is. SolveMiddle: the turn of the middle bone, moved to M2 with the end at E2, toward T;
    // false leaves the middle bone as it is.
    static bool SolveUpper(const BUVector3& R, const BUVector3& M, const BUVector3& E, const BUVector3& T,
                           const BUVector3& upperX, BUQuaternion& q, float& lowerLength);
    static bool SolveMiddle(const BUVector3& M2, const BUVector3& E2, const BUVector3& T, float lowerLength,
                            BUQuaternion& q);

    uint32_t maBones[kMaxChains][3] = {};
    ProceduralTarget maTargets[kMaxChains];
    uint32_t muiChains = 0;
};
