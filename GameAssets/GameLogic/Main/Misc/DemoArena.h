// Stand-ins of the game ROM's arena until the real classes exist:
// - DemoHero: the player on the crate model; registers as hero 0 and walks on the ground plane
//   from the gameplay move inputs (circle pad up = +Z, right = +X) at 4 m/s at full deflection,
//   turning to face its motion at 360 degrees a second. When it enters the fountain's zone it
//   asks for a black transition (0.3 s in, 0.4 s held, 0.3 s out), is put back at its start
//   while the screen covers the game and stands still until the screen has cleared.
//   When killed or deactivated (the despawn) it stands still; on kMsg_Respawned it moves to its
//   respawn transform (the checkpoint's, in the player data) and walks again.
// - DemoFollowCamera: keeps the scene's render camera behind and above the hero.
// (The arena's level control, DemoLevelControl, has a file of its own.)
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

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
};

class DemoFollowCamera : public BaseLogic {
public:
    explicit DemoFollowCamera(void* paramData);

private:
    void Update(float dt);
};
