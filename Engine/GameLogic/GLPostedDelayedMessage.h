// A posted message that falls due after a number of frames and a delay on one of four clocks.
#pragma once

#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"

class GLPostedDelayedMessage : public GLPostedMessage {
public:
    GLPostedDelayedMessage();

    // Pooled allocation (first chunk at start-up). Null on exhaustion.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void StaticInit();

    // Sets the timing: due no earlier than frame + frames, after `delay` seconds of `clock`.
    void SetTiming(uint32_t frame, uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask);
    // Lowers the remaining delay by the time of its clock.
    void CountDown(float step, float measured, float timeScale);
    // True when the clock says due (no clock, or no delay left).
    bool IsDue() const { return muiClock == kMsgTimeDelay_None || mfDelay <= 0.0f; }
    // Moves the minimum frame so that it keeps the frames it had left, counted from `frame`.
    void Rebase(uint32_t frame) {
        muiMinFrame = frame + (muiMinFrame - muiPostFrame);
        muiPostFrame = frame;
    }

    uint32_t GetMinFrame() const { return muiMinFrame; }
    uint32_t GetPostFrame() const { return muiPostFrame; }
    float GetDelay() const { return mfDelay; }
    uint32_t GetCancelMask() const { return muiCancelMask; }
    MsgTimeDelayTypes_e GetClock() const { return MsgTimeDelayTypes_e(muiClock); }

private:
    uint32_t muiMinFrame;
    uint32_t muiPostFrame;
    float mfDelay;
    uint32_t muiCancelMask;
    uint8_t muiClock;
};
