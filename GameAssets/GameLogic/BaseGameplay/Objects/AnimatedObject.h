// The level designers' scripted animated prop (a bridge that lowers, a crane that swings): up to
// 32 animations played one after another. Each may wait for an object (the hero by default) to
// enter a zone, wait for the previous one to end or blend from it, start at a random time, tell
// objects and send actions when it starts and ends, and end by deactivating the object, going on,
// holding or looping. The sequence resumes at checkpoints, restarts, stops or jumps ahead on
// actions. The object may also glide along a spline at a constant speed with a looping sound,
// play effects, switch its primitives and forward its animation events to a linked object.
// Main thread. Log channel props.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOSplineTypes.h"
#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

struct AnimCueEnd_MsgData;

class AnimatedObject : public BaseLogic {
public:
    // The block (AnimatedObjectArgs).
    static constexpr uint32_t kOffAnims = 12, kOffStartAtOnce = 16, kOffSplineSpeed = 20, kOffSpline = 24;
    static constexpr uint32_t kOffOrient = 28, kOffCueOverrides = 32, kOffUpdateFrequency = 36, kOffLoopCue = 40;
    static constexpr uint32_t kOffPrims = 44, kOffGroupId = 48, kOffFx = 52, kOffOnceCue = 56, kOffColsOn = 60;
    static constexpr uint32_t kOffGroupMask4100 = 68, kOffLinked = 80, kOffSoundBone = 84, kBlockSize = 88;
    // One animation (AnimatedObjectAnimArgs), offsets from the element's start.
    static constexpr uint32_t kAnimOffAnim = 12, kAnimOffEndMode = 16, kAnimOffStartList = 20, kAnimOffEndList = 24;
    static constexpr uint32_t kAnimOffZone = 28, kAnimOffZoneObject = 32, kAnimOffStartMode = 36, kAnimOffBlend = 40;
    static constexpr uint32_t kAnimOffRandom = 44, kAnimOffCheckpoints = 48, kAnimOffStartActions = 52;
    static constexpr uint32_t kAnimOffEndActions = 56, kAnimBytes = 60;
    // One cue override (AnimatedObjectCueOverrideArgs).
    static constexpr uint32_t kCueOffKey = 12, kCueOffCue = 16, kCueOffCurve = 20, kCueOffBone = 24, kCueBytes = 28;

    static constexpr uint32_t kMaxAnims = 32;
    static constexpr uint32_t kEnd_Deactivate = 0, kEnd_Next = 1, kEnd_Hold = 2, kEnd_Loop = 3;
    static constexpr uint32_t kStart_Blend = 1, kStart_AfterEnd = 2;
    static constexpr uint8_t kFlag_Resume = 0x1, kFlag_DelayPending = 0x2, kFlag_AnimEnded = 0x4;
    static constexpr uint32_t kState_Active = 0, kStateCount = 1, kNoState = 0xFFFF;
    static constexpr uint32_t kAnimEvent_CueOverride = 0x58E4CE67u;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu;
    static constexpr float kResumeBeforeEnd = 0.05f;
    static constexpr AudioHandle kNoAudio = 0xFFFFFFFFu;

    explicit AnimatedObject(void* paramData);
    ~AnimatedObject() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    virtual void Reset();
    virtual bool ValidateCheckpointMatch();
    virtual void ActivateCols(bool on, uint32_t objectCollisionFlags);
    virtual void AnimCursorUpdate();
    virtual void PlayAnimation(uint32_t index);
    virtual void HandleAnimEnd(const AnimCueEnd_MsgData& end);
    virtual void UpdateActive(float dt);

    // Read by tests.
    uint32_t Cursor() const { return muiCursor; }
    int32_t JumpTarget() const { return miJumpTarget; }
    uint32_t StartedMask() const { return muiStartedMask; }
    uint8_t Flags() const { return mucFlags; }
    uint32_t AnimCount() const { return muiAnimCount; }
    GameObjHandle Zone() const { return mhZone; }
    float SplineDistance() const { return mfSplineDistance; }

protected:
    // The element of animation i (null past the count or outside the block).
    const uint8_t* AnimElement(uint32_t i) const;
    uint32_t AnimU32(uint32_t i, uint32_t offset, uint32_t fallback) const;
    float AnimF32(uint32_t i, uint32_t offset, float fallback) const;
    void Activate(bool on);
    void FxOn();
    void FxOff();
    void StopFxObjects();
    void RegisterZoneOf(uint32_t i);
    void RemoveZone();
    bool DelayHoldsBack();
    void PostSelf(uint32_t message) const;
    void PostToList(uint32_t i, uint32_t listOffset, uint32_t message, uint32_t word) const;
    void SendActionList(uint32_t i, uint32_t listOffset) const;
    void PlayCueOverride(uint32_t key);
    void SetUpPhysics();
    void EnterActive(uint32_t previous);
    void UpdateActiveState(float dt);

    GameObjHandle mhSelf = kInvalidGameObjHandle;
    uint8_t mucConstructedInactive = 0;
    uint32_t muiCursor = 0;
    int32_t miJumpTarget = -1;
    uint32_t muiStartedMask = 0;
    AnimTreeHelper mTree;
    GameObjHandle mhZone = kInvalidGameObjHandle;
    // The animation whose zone counts the controlled hero, registered before there was one; -1
    // for none.
    int32_t miZoneWaitsForHero = -1;
    uint32_t muiAnimCount = 0;
    ResourceHandle mahAnims[kMaxAnims];
    BUVector3 mvInitUp, mvInitAt, mvInitPos;
    float mfSplineDistance = 0.0f;
    float mfSplineLength = 0.0f;
    BSplineCursor mSplineCursor{};
    GameObjHandle mhSpline = kInvalidGameObjHandle;
    uint8_t mucFlags = 0;
    GameObjHandle mhLinked = kInvalidGameObjHandle;
    static constexpr uint32_t kMaxFx = 8;
    FXResultSlot maFx[kMaxFx];
    AudioHandle mahFxSounds[kMaxFx];
    uint32_t muiFxCount = 0;
    AudioHandle mhLoopSound = kNoAudio;
    AudioHandle mhOnceSound = kNoAudio;
};

// An animated object whose current animation is scrubbed by where another object stands along a
// spline (block word 88 the followed object, 92 the spline) instead of by the clock.
class SplineAnimatedObject : public AnimatedObject {
public:
    static constexpr uint32_t kOffFollowed = 88, kOffFollowSpline = 92, kBlockSize = 96;
    static constexpr float kNoTime = 3.4028235e38f;

    explicit SplineAnimatedObject(void* paramData);
    ~SplineAnimatedObject() override;
    void Init() override;
    void Reset() override;
    void PlayAnimation(uint32_t index) override;
    void UpdateActive(float dt) override;

    float TimeRange() const { return mfTimeRange; }
    float StartTime() const { return mfStartTime; }
    float LastAppliedTime() const { return mfLastApplied; }

private:
    GameObjHandle mhFollowed = kInvalidGameObjHandle;
    GameObjHandle mhFollowSpline = kInvalidGameObjHandle;
    float mfTimeRange = 0.0f;
    float mfStartTime = 0.0f;
    float mfLastApplied = kNoTime;
};
