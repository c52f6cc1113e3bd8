// One query of TargetManager::FindTargets: the type searched, class filters, how many results,
// the current target (in and out), the results array, and the query's own scoring options.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct TargetInfo;

struct FindTargetParams {
    // Flag bits.
    static constexpr uint32_t kFlag_InputAlignment = 0x01;  // score the alignment with the input direction
    static constexpr uint32_t kFlag_OwnDistance = 0x02;     // use the query's own distance range
    static constexpr uint32_t kFlag_RemoveExtra = 0x04;     // remove the extra scoring flags (else add them)
    static constexpr uint32_t kFlag_NoCone = 0x08;          // no cone test

    uint32_t uiPriorityType = 5;
    uint32_t uiClassExcludeMask = 0;
    uint32_t uiClassRequireMask = 1;  // 1: no requirement
    uint32_t uiResultCount = 1;
    TargetInfo* pCurrentTarget = nullptr;
    TargetInfo** ppResults = nullptr;  // an array of uiResultCount entries, or null
    uint32_t uiFlags = 0;
    uint32_t uiExtraScoringFlags = 0;
    BXVector3 vInputDir;
    float fMinDistanceSq = 0.0f;
    float fMaxDistanceSq = 0.0f;
};
