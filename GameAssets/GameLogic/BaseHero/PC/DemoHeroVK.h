// The hero the arena places until the game's own heroes exist: a BaseHeroVK of the 85 hero
// states with its per-state tables and input channel 0x100, adding no state of its own.
//
// For demos and scenarios it also takes kMsg_DemoHeroVKSetState {u32 state, u8 perched, u8
// stunned, u8 control kind, u8 0, f32 ground distance}: the flags and the distance the ground
// detection answers from then on are set first (a NaN distance lets the ground probe measure
// again), then the state is requested (0xFFFFFFFF: none).
// kMsg_DemoWebshotAim {u32 projectile, u32 bone} asks where a web shot from that bone would fly
// (the aim's "webshot target" line; answers 1 when it locked on an object, else 2).
// kMsg_DemoIKLimb {u32 limb, f32 x, y, z} solves that limb (0, 1 the right and left leg, 2, 3
// the arms) toward the point with the hero's limb solve and its default pole, and logs
// "ik limb <i> error <m> ref <m>": the end's distance to the point and to where the engine's
// two-bone slot (AnimCueProcIK) takes the same chain from the same pose; a point out of reach
// logs "ik limb <i> stretched bend <degrees> short <m>" (answers 1 when solved, else 0).
// kMsg_DemoWebStrike {u32 target, u32 forced} tries a web strike on that object as the combat
// target with the stand-in strike move (reach 3 to 10 m, lock 12 m) at their distance (answers 1
// when struck, else 0). The stand-in's strike refuses targets within 10 degrees of straight down.
//
// In the arena (level 10) it is the player, object `Hero`: set up at its Init, it registers as
// player 0 when no player is registered yet and joins the group the level's "in play" message
// reaches (kMsg_Respawned, group 0x8000), becoming active on it. Until the hero's own states
// register their move cameras it also answers the arena's demo messages:
// - kMsg_DemoHeroCamSlot {u32 slot, u32 on}: registers (on) or unregisters (off) that slot's
//   camera of its camera set with its camera manager, at the slot's priority on layer 0. The
//   swing slot (7) tells its camera the swing's side (+1) after registering; turned off it tells
//   it 0 at once and unregisters it 2 s later (real time), the swing's way out. A slot without
//   a camera is refused ("refuses camera slot N", answer 0).
// - kMsg_GetAerialAttackPoint outside the aerial attack and the eagle kick (whose own goal the
//   hero answers): 4 m ahead of the hero and 3 m up, in its frame.
// - kMsg_GetCombatTarget: the dummy named "DemoDummy" within 8 m, else the nearest DemoDummy
//   within 8 m (DemoArena.h), else none.
// - The fountain: when the zone "Fountain" tells it the hero entered, it asks for a black
//   transition (0.3 s in, 0.4 s held, 0.3 s out) and, once the screen covers the game, is put
//   back at the arena's start (0, 0, -4) facing +Z.
// Its web shots: the cue "HeroWebShotCue" for every situation, a shot lasting 0.6 s, the bullet
// type "DemoWebBullet" registered with the bullet manager object "BulletManager" (4 bullets)
// when the hero is first activated; none of them is required (no cue: the shot plays nothing).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

class DemoHeroVK : public BaseHeroVK {
public:
    static constexpr uint32_t kInputChannel = 0x100;
    static constexpr uint32_t kSwingSlot = 7;
    static constexpr float kSwingOutTime = 2.0f;
    static constexpr float kAerialAhead = 4.0f;
    static constexpr float kAerialUp = 3.0f;
    static constexpr float kCombatRange = 8.0f;
    static constexpr float kTransitionIn = 0.3f;
    static constexpr float kTransitionHold = 0.4f;
    static constexpr float kTransitionOut = 0.3f;

    explicit DemoHeroVK(void* paramData);
    ~DemoHeroVK() override;
    void Init() override;
    int32_t HandleMessageImp(uint32_t message, void* data) override;
    void InitWebshotData() override;
    static constexpr float kWebShotDuration = 0.6f;
    static constexpr uint32_t kWebBulletCount = 4;
    static constexpr uint32_t kWebShotCueType = 23;

protected:
    // For the heroes built on this one: their own state count and log name.
    DemoHeroVK(void* paramData, uint32_t stateCount, const char* logName);

private:
    int32_t HandleCamSlot(const void* data);
    void UnregisterSlotCamera(uint32_t slot);
    bool AnswerDemoQuestion(uint32_t message, void* data);
    int32_t CheckIKLimb(const void* data);  // DemoHeroVKIK.cpp
    int32_t DemoWebStrike(const void* data);
    static constexpr float kStrikeMinDownAngle = 10.0f;
    uint32_t muiSwingOutTimer = 0;     // the swing camera's way out (single shot), 0 when none
    bool mbTransitionAsked = false;    // the fountain's transition runs until the screen covers
};
