// Stand-ins of the game ROM's arena until the real classes exist:
// - DemoHero: the player on the crate model; registers as hero 0 and walks on the ground plane
//   from the gameplay move inputs (circle pad up = +Z, right = +X) at 4 m/s at full deflection,
//   turning to face its motion at 360 degrees a second. When it enters the fountain's zone it
//   asks for a black transition (0.3 s in, 0.4 s held, 0.3 s out), is put back at its start
//   while the screen covers the game and stands still until the screen has cleared.
//   When killed or deactivated (the despawn) it stands still; on kMsg_Respawned it moves to its
//   respawn transform (the checkpoint's, in the player data) and walks again.
//   Once in play (the level's kMsg_Respawned) it registers its third-person camera (the object "DemoHeroCam") with its
//   universe's camera manager at priority 1, layer 0, and makes itself the cameras' focus. It
//   answers the cameras' questions (no target bone, no external controller, no combat target)
//   and, when it starts to walk, asks the camera it was given to unregister (as a hero does
//   when it acts after a cutscene's last view). Its move cameras and their questions:
//   DemoHeroCamSet (DemoHeroCams.h). Its body moves at its walking velocity.
// - DemoDummy: a plain crate that stands where it is placed; the hero names the nearest one
//   within 8 m as its combat target.
// (The arena's level control, DemoLevelControl, has a file of its own.)
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Main/Misc/DemoHeroCams.h"

// The arena's player for the run. Level 10 places two players: `Hero`, the stand-in DemoHero
// every earlier demo's input script was made for, and `HeroVK`, the hero class (DemoHeroVK),
// placed last so that every other object keeps its place. The parameter block
// "HeroClassAreas" (u32 count at byte 12, the areas' name CRCs from byte 16) lists the
// areas made for the hero class. The level's blocks are read once the level is active, so the
// choice is made then, by the level control before it places player 0: when the input script
// starts in a listed area ("# start AREA", the debug variable the hero is placed by), the
// stand-in is killed and HeroVK is told kMsg_DemoArenaPlayer {u8 1}: it sets itself up,
// registers as player 0 and plays; otherwise HeroVK is told {u8 0} and kills itself. Until
// then HeroVK waits without setting anything up (no camera, no player record), so the runs of
// the stand-in see what they saw before it existed.
constexpr uint32_t kMsg_DemoArenaPlayer = 0x30138B84;
// True when the level lists hero-class areas (its players wait for the choice).
bool DemoArenaHasPlayerChoice();
// True when the run's start area is one of the listed ones (once the level is active).
bool DemoArenaStartsWithHeroClass();
// Makes the choice (the level control's activation; nothing without the list).
void DemoArenaChoosePlayer();

class DemoHero : public BaseLogic {
public:
    static constexpr float kSpeed = 4.0f;
    static constexpr float kTurnRate = 6.2831853f;
    static constexpr float kTransitionIn = 0.3f;
    static constexpr float kTransitionHold = 0.4f;
    static constexpr float kTransitionOut = 0.3f;

    explicit DemoHero(void* paramData);
    ~DemoHero() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    float mfYaw;
    // Seconds the hero still stands while its transition runs.
    float mfHeld;
    bool mbDead;
    bool mbCameraRegistered;
    DemoHeroCamSet mCams;
    bool mbWalking;
    bool mbInPlay;
    // The camera to unregister when the hero starts to act (kMsg_SetCameraToUnregister).
    GameObjHandle mhCameraToUnregister;
};

class DemoDummy : public BaseLogic {
public:
    static constexpr uint32_t kMaxDummies = 16;
    static constexpr float kCombatRange = 8.0f;

    explicit DemoDummy(void* paramData);
    ~DemoDummy() override;
    void Init() override;
    // The nearest dummy within kCombatRange of `pos`, or -1.
    static GameObjHandle Nearest(float x, float y, float z);

private:
    GameObjHandle mhSelf;
    static GameObjHandle smahDummies[kMaxDummies];
    static uint32_t smuiCount;
};
