// Automatic additive aiming: up to four additive animations (lean toward the positive side,
// the negative side, up, down) are mixed so that the character faces a target. Each update
// measures the horizontal and vertical angles between the character's front and the target
// and plays the facing side and vertical animations at angle / that animation's largest angle.
// Runs in the blend-tree pass as an additive layer of the cue that plays it.
#pragma once

#include "Engine/Animation/Procedural/ANProcedural.h"

class RZHAnim;

// The play record (tag 0xD4E5000D): 140 bytes; a 136-byte record has no origin mode byte.
struct AnimCueProcAutoAdd : AnimCuePlayParams {
    enum : uint8_t { kOrigin_Bone = 0, kOrigin_ObjectOffset = 1, kOrigin_BonePlusOffset = 2, kOrigin_BoneOffset = 3 };
    enum : uint32_t { kFlag_FrontX = 0x1 };
    struct Anim {
        uint32_t hAnim = 0xFFFFFFFFu;
        float fMaxAngle = 1.5707964f;
    };
    int32_t iWord = -1;
    Anim aAnims[4];  // positive side, negative side, up, down
    BUVector3 vOriginOffset{0, 0, 0};
    uint32_t uiOriginBone = 255;
    ProceduralTarget mTarget;
    uint8_t uiOriginMode = kOrigin_Bone;
    uint32_t uiAimFlags = 0;
    AnimCueProcAutoAdd() { uiTag = kTag_ProcAutoAdd, uiSize = 140; }
};
static_assert(sizeof(AnimCueProcAutoAdd) == 140, "the auto-additive record is 140 bytes");

// The inertia kind's record (tag 0xD4E5000E, 72 bytes): four animation handles and flags.
struct AnimCueProcAutoAddInertia : AnimCuePlayParams {
    int32_t iWord = -1;
    uint32_t ahAnims[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t uiInertiaFlags = 0;
    AnimCueProcAutoAddInertia() { uiTag = kTag_ProcAutoAddInertia, uiSize = 72; }
};
static_assert(sizeof(AnimCueProcAutoAddInertia) == 72, "the auto-additive inertia record is 72 bytes");

struct ANProcAAInfo {
    RZHAnim* pAnim = nullptr;
    float fWeight = 0.0f;
    float fDuration = 0.0f;
};

class ANProceduralAutoAdd : public ANProcedural {
public:
    enum : uint32_t { kSide_Positive = 0, kSide_Negative = 1, kVertical_Up = 2, kVertical_Down = 3 };
    ANProceduralAutoAdd() : ANProcedural(kProcType_AutoAdd) {}
    ~ANProceduralAutoAdd() override;
    // The record was checked by Create (size 136 or 140).
    void PlayProc(ANAnimationHandler& handler, const AnimCuePlayParams& record);
    int UpdateProc(ANAnimationHandler& handler, ANProcUpdate& update) override;
    int UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) override;
    void Stop(ANAnimationHandler& handler) override;
    // Sets animation index from a loaded additive key-frame animation; false (slot empty) else.
    bool AddAnim(ANAnimationHandler& handler, uint32_t index, uint32_t hAnim);
    // Fills buffer with animation index at weight (kept as its last weight); false when the
    // animation is missing or the weight below 1e-4.
    bool UpdateAnimWithFactor(ANAnimationHandler& handler, ANAnimBuffer& buffer, uint32_t index, float weight);
    // World matrix of the aiming origin.
    void ComputeTargettingMatrix(ANAnimationHandler& handler, BUMatrix& out) const;
    void Free();

    AnimCueProcAutoAdd mRecord;
    ANProcAAInfo maAnims[4];
    ANProcTargetSaved mSaved;
    int32_t miLastSide = -1;
    int32_t miLastVertical = -1;

protected:
    explicit ANProceduralAutoAdd(uint8_t type) : ANProcedural(type) {}
};

// Same update over default settings (maxima pi/2, origin bone 255, front z); the target comes
// from UpdateTarget only. The inertia state stays at rest: nothing displaces it.
class ANProceduralAutoAddInertia : public ANProceduralAutoAdd {
public:
    ANProceduralAutoAddInertia() : ANProceduralAutoAdd(kProcType_AutoAddInertia) {}
    void PlayInertia(ANAnimationHandler& handler, const AnimCueProcAutoAddInertia& record);

    uint32_t muiInertiaFlags = 0;
    BUVector3 mvLastDisplacement{0, 0, 0};
    BUVector3 mvPendingDisplacement{0, 0, 0};
    BUVector3 mvImpulse{0, 0, 0};
    uint32_t muiCounter = 0;
    uint8_t mauiDirections[2] = {4, 4};
    float mafTimers[2] = {0, 0};
    float mfSpeedFactor = 1.0f;

private:
    void StepInertia(float dt);
};
