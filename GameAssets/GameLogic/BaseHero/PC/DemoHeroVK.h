// The hero the arena places until the game's own heroes exist: a BaseHeroVK of the 85 hero
// states with its per-state tables and input channel 0x100, adding no state of its own.
//
// For demos and scenarios it also takes kMsg_DemoHeroVKSetState {u32 state, u8 perched, u8
// stunned, u8 control kind, u8 0, f32 ground distance}: the flags and the distance the ground
// detection answers from then on are set first (a NaN distance lets the ground probe measure
// again), then the state is requested (0xFFFFFFFF: none).
// kMsg_DemoWebshotAim {u32 projectile, u32 bone} asks where a web shot from that bone would fly
// (the aim's "webshot target" line; answers 1 when it locked on an object, else 2).
//
// In the arena (DemoArenaChoosePlayer, DemoArena.h) it is the player of the areas made for the
// hero class: it waits, set up no further than a plain logic object, until the level chooses;
// chosen, it sets itself up, registers as player 0, joins the group the level's "in play"
// message reaches (kMsg_Respawned, group 0x8000) and becomes active on it; not chosen, it kills
// itself.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

class DemoHeroVK : public BaseHeroVK {
public:
    static constexpr uint32_t kInputChannel = 0x100;

    explicit DemoHeroVK(void* paramData);
    ~DemoHeroVK() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessageImp(uint32_t message, void* data) override;

private:
    bool mbAwaitingChoice = false;  // in the arena until the level chooses its player
    bool mbLeftRun = false;         // the arena's run plays the stand-in: killed
};
