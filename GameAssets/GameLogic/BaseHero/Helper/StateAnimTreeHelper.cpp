// StateAnimTreeHelper: the phases of an animation sequence.
#include "GameAssets/GameLogic/BaseHero/Helper/StateAnimTreeHelper.h"

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ParamRecordView.h"

namespace {
// The same all-ones value stands for a phase without a CRC in its record and for a phase without a
// resolved animation handle.
constexpr uint32_t kNoAnim = 0xFFFFFFFFu;
constexpr uint32_t kLoopMode = 1, kOnceMode = 24;
constexpr uint32_t kTransitionFlags = 1;
// Record offsets of phases 0, 1, 2 and 3.
constexpr uint32_t kPhaseOffsets[StateAnimTreeHelper::kPhaseCount] = {12, 16, 24, 20};
}  // namespace

AnimationSequenceArgs AnimationSequenceArgs::FromRecord(const void* record) { return FromView(paramrecord::BlockView(record)); }

AnimationSequenceArgs AnimationSequenceArgs::FromView(const paramrecord::RecordView& r) {
    AnimationSequenceArgs a;
    // Phases 2 and 3 are stored in swapped order (24 and 20). A field past the record's size reads
    // as kNoAnim, so a short record simply has empty phases.
    for (uint32_t p = 0; p < StateAnimTreeHelper::kPhaseCount; ++p) a.auiPhaseCRC[p] = r.U32(kPhaseOffsets[p], kNoAnim);
    return a;
}

StateAnimTreeHelper::StateAnimTreeHelper()
    : AnimTreeHelper(0, kGameObjHandle_Self),
      muiStartState(kNoState),
      mucPhase(kStateAnimPhase_None),
      muiStarted(0),
      muiEnded(0),
      mahPhaseAnim{kNoAnim, kNoAnim, kNoAnim, kNoAnim},
      mpOwner(nullptr),
      mpCallback(nullptr) {}

// Every handle is resolved before anything plays. Leading empty phases are passed over without
// asking the callback, since there is no end message yet.
bool StateAnimTreeHelper::PlaySequence(uint32_t cueId, const AnimationSequenceArgs& args, uint8_t transition, float blend) {
    muiStartState = kNoState;
    mucPhase = kStateAnimPhase_None;
    muiStarted = 0, muiEnded = 0;
    for (uint32_t p = 0; p < kPhaseCount; ++p) {
        const uint32_t crc = args.auiPhaseCRC[p];
        mahPhaseAnim[p] = gpAPIResource != nullptr && crc != kNoAnim ? gpAPIResource->FindResourceFromCRC(kAnimationType, crc) : kNoAnim;
    }
    if (gpAPILogic != nullptr) muiStartState = gpAPILogic->GetCurrentState(kGameObjHandle_Self, nullptr);
    return PlayNextElementInSequence(nullptr, cueId, transition, blend);
}

bool StateAnimTreeHelper::PlayNextElementInSequence(AnimCueEnd_MsgData* message, uint32_t cueId, uint8_t transition, float blend) {
    for (uint32_t p = 0; p < kPhaseCount; ++p) {
        // 1.–2. The lowest phase not started yet; an empty one is passed over.
        if ((muiStarted & (1u << p)) != 0) continue;
        // The bit is set before playing, so the next call looks only at later phases.
        muiStarted |= 1u << p;
        if (mahPhaseAnim[p] == kNoAnim) {
            // Phases go in rising order, so copying the mask is enough: with phase 0 ended and
            // phase 1 empty, both masks become 3.
            muiEnded = muiStarted;
            if (message != nullptr && mpCallback != nullptr && !mpCallback(mpOwner, message, p)) return false;
            continue;
        }
        // 3.–5.
        mucPhase = uint8_t(p);
        const uint32_t mode = p == kStateAnimPhase_2 ? kLoopMode : kOnceMode;
        if (message != nullptr) {
            AnimTreeHelper::Play(message, mahPhaseAnim[p], mode, transition, blend, 0.0f, 1.0f, 1.0f, kTransitionFlags);
        } else {
            Play(cueId, mahPhaseAnim[p], mode, transition, blend, 0.0f, 1.0f, 1.0f, kTransitionFlags);
        }
        return true;
    }
    return false;
}

// The phase is range-checked before it indexes the handles, because kStateAnimPhase_None is 4, one
// past the array. An end message for some other animation is left unhandled.
bool StateAnimTreeHelper::OnAnimEnd(AnimCueEnd_MsgData* message) {
    if (message == nullptr || mucPhase >= kPhaseCount || message->hResource != mahPhaseAnim[mucPhase]) return false;
    // Updated before the callback runs, so an owner asking for the ended mask there already sees
    // this phase in it.
    muiEnded = muiStarted;
    if (mpCallback != nullptr && !mpCallback(mpOwner, message, mucPhase)) {
        mucPhase = kStateAnimPhase_None;
        return true;
    }
    // A false answer covers both no phase left and a callback that refused at an empty phase;
    // either way the sequence is over.
    if (!PlayNextElementInSequence(message, 0xFFFFFFFFu, 0, 0.0f)) mucPhase = kStateAnimPhase_None;
    return true;
}
