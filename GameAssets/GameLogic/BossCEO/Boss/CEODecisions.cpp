// The CEO boss: decisions by phase and distance band, phases by hit points, the pursuit and
// transition states, the turn and dash-direction choices and the evade with its afterimages.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

// Gives the index of the first threshold the distance lies below, so the thresholds are expected
// in ascending order. At most three are read, whatever count says. With thresholds 4, 8 and 15 a
// distance of 8 gives band 2, because a distance equal to a threshold belongs to the next band.
// Past the last threshold the answer is 3 even when count is 1 or 2, and a count of 0 gives 3 at
// once.
uint32_t CEO::DistanceBand(float distance, const float* thresholds, uint32_t count) {
    const uint32_t n = count < 3 ? count : 3;
    for (uint32_t i = 0; i < n; ++i) {
        if (distance < thresholds[i]) return i;
    }
    return 3;
}

uint32_t CEO::GetDistanceBand() const {
    return DistanceBand(mKnowledgeBank.mfTargetFlatDistance, mFight.afThresholds, mFight.uiThresholdCount);
}

// Builds a weighted list from the phase and the distance band, draws one entry and turns its index
// into a state through muiDecisionStates. Each early return leaves the next state as it was, so a
// phase or band without entries makes no request.
void CEO::TakeDecisionByDistance() {
    if (muiPhase >= mFight.uiPhaseCount) return;
    const CEOPhaseArgs& phase = mFight.aPhases[muiPhase];
    const uint32_t band = GetDistanceBand();
    if (band >= phase.uiBandCount) return;
    const CEOBandArgs& list = phase.aBands[band];
    if (list.uiCount == 0) return;
    // Start from an empty helper, or the entries of the previous draw would still take part in
    // this one.
    mDecisions = DecisionsHelper();
    for (uint32_t i = 0; i < list.uiCount; ++i) mDecisions.Add(list.aDecisions[i].uiIndex, list.aDecisions[i].fWeight);
    uint32_t entry = 0;
    const uint32_t d = mDecisions.PickDecision(&entry).uiDecision;
    const float dist = mKnowledgeBank.mfTargetFlatDistance;
    if (d == 0xFFFFFFFFu) return;
    // An index past the table names no state: the data's mistake changes nothing.
    if (d >= kDecisionCount) {
        VK_LOG("boss", "F%u %s decision %u band %u dist %.2f phase %u ignored: no such decision", camlog::Frame(), LogName(), d,
               band, dist, muiPhase);
        return;
    }
    VK_LOG("boss", "F%u %s decision %u band %u dist %.2f phase %u -> %u", camlog::Frame(), LogName(), d, band, dist, muiPhase,
           muiDecisionStates[d]);
    SetNextState(muiDecisionStates[d]);
}

// The product is taken in double and cut down to a whole number: ratio 0.5 of 1001 hit points
// gives 500. A NaN, infinite, zero or negative product gives 0, and a large one is clamped, since
// converting a double outside the range of uint32_t is undefined.
uint32_t CEO::PhaseThreshold(float ratio, uint32_t hitPoints) {
    const double t = double(ratio) * double(hitPoints);
    if (!std::isfinite(t) || t <= 0.0) return 0;
    return t >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(t);
}

// Moves the phase forward over each threshold the hit points have reached, and stops at the first
// one still below them. With 1000 hit points and a ratio of 0.5, the phase starts at exactly 500.
// One blow may cross several phases, yet the phase actions are sent once. At 0 hit points no
// threshold is below, so the last phase is reached, but no actions go out and the answer is false.
bool CEO::HandlePhases() {
    const uint32_t hp = HitPoints();
    bool changed = false;
    for (uint32_t p = muiPhase + 1; p < mFight.uiPhaseCount; ++p) {
        if (PhaseThreshold(mFight.aPhases[p].fRatio, mFight.uiHitPoints) < hp) break;
        muiPhase = p;
        changed = true;
        VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), p);
    }
    if (changed && hp != 0) SendActionList(CEOArgs::kOffPhaseActions);
    return hp != 0 && changed;
}

// The hero's answer has the last word: a nonzero byte leads to kState_Victory instead of the
// pursuit. Without a hero or the logic API the byte stays 0 and the pursuit goes on. A phase or
// decision outside its table falls back to kState_Walk.
void CEO::SetPursuitState() {
    const uint32_t decision = muiPhase < mFight.uiPhaseCount ? mFight.aPhases[muiPhase].uiPursuitDecision & 0xFFu : 0xFFu;
    const uint32_t pursuit = decision < kDecisionCount ? muiDecisionStates[decision] : kState_Walk;
    uint8_t unavailable = 0;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_QueryHeroUnavailable, &unavailable);
    }
    SetNextState(unavailable != 0 ? uint32_t(kState_Victory) : pursuit);
}

void CEO::SetTransitionState() {
    if (mucPendingState == kState_NonePending) {
        SetNextState(kState_Rotate);
        return;
    }
    // The pending state is copied first because the member is rewritten below. A pending
    // kState_WebShot takes three calls to run out: the first requests the web shot and queues
    // kState_StagedTentacle, the second requests that one and clears the queue, the third gets
    // kState_Rotate.
    const uint8_t pending = mucPendingState;
    SetNextState(pending);
    mucPendingState = pending == kState_WebShot ? uint8_t(kState_StagedTentacle) : uint8_t(kState_NonePending);
}

// Answers -1 when the target is close enough to straight ahead, about 41 degrees for unit vectors
// (cosine 0.75). Otherwise the sign of the projection on the side axis picks the turn: negative
// takes uiRotationAnims[1], zero or positive takes uiRotationAnims[0].
int32_t CEO::GetRotationAnimIndex() const {
    const BXVector3& d = mKnowledgeBank.mvTargetDir;
    if (d * AtAxis() > 0.75f) return -1;
    return int32_t(d * SideAxis() < 0.0f ? uiRotationAnims[1] : uiRotationAnims[0]);
}

namespace {

// A candidate replaces the choice when it is free and the choice is hit, or, both alike, when
// it reaches farther than the best so far.
void Examine(uint32_t candidate, const bool hit[3], const float fraction[3], uint32_t* choice, float* best) {
    if (uint32_t(hit[candidate]) < uint32_t(hit[*choice])) {
        *choice = candidate;
    } else if (hit[candidate] == hit[*choice] && fraction[candidate] > *best) {
        *choice = candidate;
        *best = fraction[candidate];
    }
}

}  // namespace

// Meant for a blocked entry 0, which is when ChooseDashDirection calls it. A free side then beats
// entry 0. If all three are hit, the longest ray wins: side fractions 0.3 and 0.6 end in choice 2.
uint32_t CEO::ChooseBestPrioritizeFirst(const bool hit[3], const float fraction[3], uint32_t random, bool* usedRandom) {
    uint32_t choice = 0;
    float best = 0.0f;
    Examine(1, hit, fraction, &choice, &best);
    Examine(2, hit, fraction, &choice, &best);
    *usedRandom = false;
    // With both sides free their fractions no longer count and the lowest random bit decides: even
    // gives 1, odd gives 2.
    if (choice != 0 && !hit[1] && !hit[2]) {
        *usedRandom = true;
        choice = (random & 1u) + 1;
    }
    return choice;
}

uint32_t CEO::ChooseBestPrioritizeSides(const bool hit[3], const float fraction[3], uint32_t random, bool* usedRandom) {
    uint32_t choice = 2;
    // Ray fractions are shares of the ray's length, so none exceeds 2000 and the reach never
    // decides here. The choice leaves 2 just for an entry that is free while the current one is
    // hit, and entry 0 is taken when both sides are hit and it is free.
    float best = 2000.0f;
    Examine(1, hit, fraction, &choice, &best);
    Examine(0, hit, fraction, &choice, &best);
    *usedRandom = false;
    if (!hit[1] && !hit[2]) {
        *usedRandom = true;
        choice = (random & 1u) + 1;
    }
    return choice;
}

uint32_t CEO::ChooseDashDirection() {
    const BXVector3 from = OwnPos() + BXVector3(0.0f, 1.0f, 0.0f);
    const BXVector3 at = AtAxis(), side = SideAxis();
    // The returned choice is an index into this array: 0 is backwards, 1 along the side axis, 2
    // against it. Both choosers rely on this order.
    const BXVector3 dirs[3] = {at * -20.0f, side * 20.0f, side * -20.0f};
    bool hit[3] = {false, false, false};
    float fraction[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        PSRayIntersectionOut out;
        hit[i] = PhysicUtil::Raycast(from, dirs[i], 0.0f, 0, 0x3000021u, kGameObjHandle_Self, out) != 0;
        fraction[i] = out.fFraction;
    }
    const uint32_t band = GetDistanceBand();
    uint32_t choice = 0;
    bool usedRandom = false;
    // Asked for only when a chooser needs it, so the draws of a run stay as they were.
    auto random = [&](auto chooser) {
        bool needs = false;
        // A trial run with random 0 that tells whether the chooser wants a draw; the second run
        // gives the real answer. This works because the choosers keep no state of their own. If a
        // draw is wanted but gpAPIUtil is null, 0 is used and the choice is 1.
        chooser(hit, fraction, 0u, &needs);
        const uint32_t r = needs && gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
        return chooser(hit, fraction, r, &usedRandom);
    };
    // In the two nearest bands the boss dashes straight back while that ray is clear, without any
    // draw. Farther out the sides come first.
    if (band <= 1) {
        if (hit[0]) choice = random(&CEO::ChooseBestPrioritizeFirst);
    } else {
        choice = random(&CEO::ChooseBestPrioritizeSides);
    }
    VK_LOG("boss", "F%u %s dash %u rays %u %u %u", camlog::Frame(), LogName(), choice, unsigned(hit[0]), unsigned(hit[1]),
           unsigned(hit[2]));
    return choice;
}

void CEO::DoEvade() {
    mfStateTimer = 0.0f;
    // HandleHit reads this count right after the call to choose between the evade and the web
    // shot, so it must be raised here and not on entering the state.
    ++muiEvadeCount;
    VK_LOG("boss", "F%u %s evade %u", camlog::Frame(), LogName(), muiEvadeCount);
    BUVector3 x, y, z, pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
    for (uint32_t i = 0; i < kAfterimageCount; ++i) {
        const GameObjHandle copy = mhAfterimages[muiAfterimageIndex];
        // The index moves on before the skip below, so an empty slot cannot hold up the ring.
        // After kAfterimageCount steps each slot has been visited once and the index is back where
        // it started.
        muiAfterimageIndex = (muiAfterimageIndex + 1) % kAfterimageCount;
        if (copy == kInvalidGameObjHandle || gpAPIGameObj == nullptr) continue;
        // The copy gets the boss's present position and axes before it is activated, so that it
        // does not appear at its old place first.
        gpAPIGameObj->SetPos(copy, nullptr, &y, &z, &pos);
        gpAPIGameObj->Activate(copy, nullptr, 1);
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(copy, nullptr, 0.0f);
        // kMsg_PlayAfterimage: the copy plays the afterimage clip where it stands.
        StartEvadeCloneData play;
        play.uiAnim = mhAnims[15];
        // The field is named hHero, but it receives the boss's own handle.
        play.hHero = mhOwnObject;
        play.uiBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(copy, nullptr, kAfterimageBoneCRC) : kNoBone;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(copy, nullptr, kMsg_StartEvadeClone, &play);
    }
}
