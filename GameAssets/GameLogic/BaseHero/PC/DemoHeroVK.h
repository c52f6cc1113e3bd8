// The hero the arena places until the game's own heroes exist: a BaseHeroVK of the 85 hero
// states with its per-state tables and input channel 0x100, adding no state of its own.
//
// For demos and scenarios it also takes kMsg_DemoHeroVKSetState {u32 state, u8 perched, u8
// stunned, u8 control kind, u8 0, f32 ground distance}: the flags and the distance the ground
// detection answers from then on are set first (a NaN distance lets the ground probe measure
// again), then the state is requested (0xFFFFFFFF: none).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

class DemoHeroVK : public BaseHeroVK {
public:
    static constexpr uint32_t kInputChannel = 0x100;

    explicit DemoHeroVK(void* paramData);
    ~DemoHeroVK() override;
    int32_t HandleMessageImp(uint32_t message, void* data) override;
};
