// The weighted decision table.
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"

#include "Engine/GameLogic/GLAPIUtil.h"
#include "Platform/Os/Log.h"

// Keeps decisions with weights and draws one by summing the weights still allowed, scaling a
// random number to that sum and walking the entries until the running total reaches it. Filling
// appends, so list order fixes which entry a given random number lands on. A forced decision goes
// before the draw and is cleared once used.
void DecisionsHelper::SetFromDecisionGenericParams(const GLArgBlockArray<GenericDecisionArgs>& list,
                                                   const void* blockBegin, const void* blockEnd) {
    if (!list.IsInside(blockBegin, blockEnd)) return;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        GenericDecisionArgs args;
        if (!list.GetElement(i, args) || !(args.fWeight > 0.0f)) continue;
        if (!Add(args.uiDecision, args.fWeight)) {
            VK_LOG("logic", "decision table full: decision %u and later ones left out", args.uiDecision);
            return;
        }
    }
}

bool DecisionsHelper::Add(uint32_t decision, float weight) {
    if (muiCount >= kMaxDecisions) return false;
    mEntries[muiCount++] = DecisionInfo{decision, weight};
    return true;
}

DecisionInfo DecisionsHelper::PickDecision(uint32_t* index) {
    // With a forced decision or fewer than two entries the engine's random sequence does not
    // advance.
    if (muiForced != 0xFFFFFFFFu || muiCount < 2) return PickDecisionWith(0, index);
    return PickDecisionWith(gpAPIUtil != nullptr ? gpAPIUtil->Rand() & 0x7FFFu : 0u, index);
}

DecisionInfo DecisionsHelper::PickDecisionWith(uint32_t random, uint32_t* index) {
    if (muiForced != 0xFFFFFFFFu) {
        const DecisionInfo forced{muiForced, 1.0f};
        muiForced = 0xFFFFFFFFu;
        return forced;
    }
    if (index != nullptr) *index = 0;
    if (muiCount == 1) return Excluded(mEntries[0].uiDecision) ? DecisionInfo{} : mEntries[0];
    float sum = 0.0f;
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (!Excluded(mEntries[i].uiDecision)) sum += mEntries[i].fWeight;
    }
    if (!(sum > 0.0f)) return DecisionInfo{};
    // Weights 1 and 3 give sum 4: random 8191 scales to 0.99991 and picks the first, 8192 to
    // 1.00003 and picks the second.
    const float r = float(random) * (1.0f / 32767.0f) * sum;
    float total = 0.0f;
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (Excluded(mEntries[i].uiDecision)) continue;
        total += mEntries[i].fWeight;
        // The weight test keeps a leading zero-weight entry from winning when r is 0.
        if (r <= total && mEntries[i].fWeight > 0.0f) {
            if (index != nullptr) *index = i;
            return mEntries[i];
        }
    }
    return DecisionInfo{};
}
