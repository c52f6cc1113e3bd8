// Delayed messages: timing and their pool.
#include "Engine/GameLogic/GLPostedDelayedMessage.h"

#include "BaseUtils/Containers/BUPool.h"

namespace {

// Adds timing to a posted message: a minimum frame and a countdown on one chosen clock. SetTiming
// stores both, CountDown lowers the delay, and IsDue looks at the delay alone, so the minimum
// frame has to be compared separately.
BUPool<GLPostedDelayedMessage, 16> sDelayedPool;

}  // namespace

GLPostedDelayedMessage::GLPostedDelayedMessage()
    : muiMinFrame(0), muiPostFrame(0), mfDelay(0.0f), muiCancelMask(0), muiClock(kMsgTimeDelay_None) {}

void* GLPostedDelayedMessage::operator new(size_t size) { return sDelayedPool.New(size); }
void GLPostedDelayedMessage::operator delete(void* p) { sDelayedPool.Delete(p); }

void GLPostedDelayedMessage::StaticInit() {
    if (sDelayedPool.GetTotalSlots() == 0) sDelayedPool.StaticInit(16, 8);
}

void GLPostedDelayedMessage::SetTiming(uint32_t frame, uint32_t frames, MsgTimeDelayTypes_e clock, float delay,
                                       uint32_t cancelMask) {
    // Posting at frame 100 with 3 frames gives 103. Keeping the post frame lets Rebase(200)
    // recover the 3 and give 203.
    muiMinFrame = frame + frames;
    muiPostFrame = frame;
    mfDelay = delay;
    muiClock = clock;
    muiCancelMask = cancelMask;
}

void GLPostedDelayedMessage::CountDown(float step, float measured, float timeScale) {
    switch (muiClock) {
        case kMsgTimeDelay_FrameTime: mfDelay -= step; break;
        case kMsgTimeDelay_MeasuredTime: mfDelay -= measured; break;
        // Dividing undoes the time scale: a step of 0.01 at scale 0.5 takes off 0.02. A scale of 0
        // or less uses the step as it is, avoiding a division by zero.
        case kMsgTimeDelay_UnscaledFrameTime: mfDelay -= timeScale > 0.0f ? step / timeScale : step; break;
        case kMsgTimeDelay_UnscaledMeasuredTime: mfDelay -= timeScale > 0.0f ? measured / timeScale : measured; break;
        default: break;
    }
}
