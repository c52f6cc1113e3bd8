// The hit a shot carries: a hit record followed by the attack's area values (start radius,
// radius, duration and the maximum area damage). 76 bytes, the layout kept as it travels in shot
// requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"

struct HitDamageDataAoE {
    static constexpr uint32_t kWireSize = 76;
    HitData oHit;  // type 2, second word 1, force 1.0, attacker and source -1, the rest 0
    float afArea[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiAreaWord = 0;

    // Words 0 to 18 as one record.
    static HitDamageDataAoE FromWords(const uint8_t* bytes);
};
static_assert(sizeof(HitDamageDataAoE) == HitDamageDataAoE::kWireSize, "the shot hit is 19 words");
static_assert(offsetof(HitDamageDataAoE, afArea) == 60, "the area words follow the hit record");
