// Plays a sequence of up to four animations on one animation tree: phases 0, 1, 2 (looping until
// the owner moves it on) and 3, empty phases skipped, each end of the current phase's animation
// either chaining the next one through the end message or, when the owner's callback answers
// false or no phase is left, ending the sequence (phase 4). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

struct AnimCueEnd_MsgData;
namespace paramrecord {
class RecordView;
}

// A sequence's four animation CRCs by their record's byte offsets (12 phase 0, 16 phase 1,
// 20 phase 3, 24 phase 2; resource type 23).
struct AnimationSequenceArgs {
    uint32_t auiPhaseCRC[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // by phase
    // The record at `record` (its size word first); fields past its size stay none.
    static AnimationSequenceArgs FromRecord(const void* record);
    static AnimationSequenceArgs FromView(const paramrecord::RecordView& record);
};

enum StateAnimPhase_e : uint8_t { kStateAnimPhase_0 = 0, kStateAnimPhase_1, kStateAnimPhase_2, kStateAnimPhase_3, kStateAnimPhase_None };

class StateAnimTreeHelper : public AnimTreeHelper {
public:
    static constexpr uint32_t kPhaseCount = 4;
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kAnimationType = 23;
    // The owner's answer at each phase end: false stops the sequence.
    using Callback = bool (*)(void* owner, AnimCueEnd_MsgData* message, uint32_t phase);

    StateAnimTreeHelper();
    void SetCallback(void* owner, Callback callback) { mpOwner = owner, mpCallback = callback; }

    // Starts the sequence; false when no phase has an animation.
    bool PlaySequence(uint32_t cueId, const AnimationSequenceArgs& args, uint8_t transition, float blend);
    // Starts the next phase (chained through `message` when given); false when none is left.
    bool PlayNextElementInSequence(AnimCueEnd_MsgData* message, uint32_t cueId, uint8_t transition, float blend);
    // An animation's end: true when it was the current phase's (the sequence moved on or ended).
    bool OnAnimEnd(AnimCueEnd_MsgData* message);

    uint32_t GetCurrentPhase() const { return mucPhase; }
    // Bit p: phase p was started (passed over when empty) / has ended.
    uint32_t GetStartedMask() const { return muiStarted; }
    uint32_t GetEndedMask() const { return muiEnded; }
    uint32_t GetStartState() const { return muiStartState; }

private:
    uint32_t muiStartState;
    uint8_t mucPhase;
    uint32_t muiStarted;
    uint32_t muiEnded;
    uint32_t mahPhaseAnim[kPhaseCount];
    void* mpOwner;
    Callback mpCallback;
};
