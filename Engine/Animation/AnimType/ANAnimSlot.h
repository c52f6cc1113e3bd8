// Animation slots: what a cue plays. The base holds time, speed, factor and play flags and the
// rules by which time advances and jumps; ANAnimStatic is a frozen pose.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"

class ANAnimationHandler;
class ANAnimBuffer;
class AnimPlayInfo;
class RZResource;
class ANCutSceneObject;

enum AnimationType_e : uint8_t {
    kAnimType_KF = 0, kAnimType_KFAdd = 1, kAnimType_Tree = 2, kAnimType_Transition = 3, kAnimType_ProcAdditive = 9,
    kAnimType_Static = 14, kAnimType_ProcExtra = 15
};

class ANAnimSlot {
public:
    enum State_e : uint8_t { kState_Playing = 0, kState_Stopped = 1, kState_Holding = 4 };
    enum : uint32_t { kPlay_Loop = 0x1, kPlay_RealTime = 0x2000, kPlay_AdvanceWhileHolding = 0x20000 };

    explicit ANAnimSlot(AnimationType_e kind) : muiKind(kind) {}
    virtual ~ANAnimSlot() = default;
    virtual void Play(ANAnimationHandler& handler, AnimPlayInfo& info);
    virtual void Stop(ANAnimationHandler& handler) = 0;
    virtual int UpdateBSphere(ANAnimationHandler&, BUSphere&) { return 0; }
    virtual float GetDuration() const = 0;

    // Requests a jump to time (clamped to [0, duration]; not finite: nowhere; nothing on a
    // transition).
    void SetTime(float time);
    // Applies a pending jump; key-frame slots reposition their stream. Answers the time.
    virtual float SetTimeApply(ANAnimationHandler& handler, ANAnimBuffer* buffer);
    // The animation step for a frame step, and 1/speed (1 when not advancing).
    float GetDeltaT(float dt, bool realTimeAllowed, float& inverseSpeed, float realDt = 0.0f) const;
    bool IsAdditive() const;
    virtual bool IsBufferAdditive() const { return false; }

    RZResource* pResource = nullptr;
    uint8_t muiKind;
    uint8_t muiState = kState_Stopped;
    uint32_t muiFlags = 0;
    float mfTime = 0.0f;
    float mfPendingJump = 0.0f;
    float mfSpeed = 1.0f;
    float mfFactor = 1.0f;
    // A cutscene play takes its steps from its cutscene object's clock (held, paused and caught
    // up with the cutscene) instead of the tree's.
    const ANCutSceneObject* pCutsceneClock = nullptr;
};

// A frozen pose (kind 14): its own pose buffer, copied into the node's buffer each update.
class ANAnimStatic : public ANAnimSlot {
public:
    ANAnimStatic() : ANAnimSlot(kAnimType_Static) {}
    ~ANAnimStatic() override;
    // Takes a buffer of its own (first time) and copies source into it.
    void Init(ANAnimationHandler& handler, const ANAnimBuffer* source, RZResource* resource);
    // Uses buffer as its pose without copying (the caller keeps it) and references resource.
    void InitFromBuffer(ANAnimationHandler& handler, ANAnimBuffer* buffer, RZResource* resource);
    void Play(ANAnimationHandler&, AnimPlayInfo&) override {}
    void Stop(ANAnimationHandler& handler) override;
    int Update(ANAnimationHandler& handler, ANAnimBuffer& dest);
    float GetDuration() const override;
    bool IsBufferAdditive() const override;
    ANAnimBuffer* pBuffer = nullptr;
    ANAnimationHandler* pOwner = nullptr;  // set when the buffer is the slot's own
};
