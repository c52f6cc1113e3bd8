// A weighted random decision table (the bosses' choices): up to 45 (decision, weight) entries,
// a mask of excluded decisions and a decision forced once. Random numbers come from the
// engine's seeded 15-bit generator, so a run repeats with its seed.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLArgBlockArray.h"

struct DecisionInfo {
    uint32_t uiDecision = 0xFFFFFFFFu;  // -1: none
    float fWeight = 1.0f;
};

// An element of a decision list in level data: three words, then the decision and its weight.
struct GenericDecisionArgs {
    uint32_t auiHeader[3];
    uint32_t uiDecision;
    float fWeight;
};

class DecisionsHelper {
public:
    static constexpr uint32_t kMaxDecisions = 45;

    DecisionsHelper() = default;

    // Appends every element of positive weight in list order; entries past 45 are left out.
    // The array must lie inside [blockBegin, blockEnd) or nothing is read.
    void SetFromDecisionGenericParams(const GLArgBlockArray<GenericDecisionArgs>& list, const void* blockBegin,
                                      const void* blockEnd);
    // Adds one entry; false when the table is full.
    bool Add(uint32_t decision, float weight);
    // The forced decision (once), else a weighted pick among the entries not excluded;
    // (-1, 1.0) when nothing can be picked. *index gets the picked entry's position.
    DecisionInfo PickDecision(uint32_t* index);
    // With a given random number 0..32767 instead of the engine's (tests).
    DecisionInfo PickDecisionWith(uint32_t random, uint32_t* index);

    uint32_t GetCount() const { return muiCount; }
    uint32_t muiExcludedMask = 0;  // bit d excludes decision d (d < 32)
    uint32_t muiForced = 0xFFFFFFFFu;

private:
    bool Excluded(uint32_t decision) const { return decision < 32 && (muiExcludedMask >> decision & 1u) != 0; }

    DecisionInfo mEntries[kMaxDecisions];
    uint32_t muiCount = 0;
};
