// Stand-ins of the game ROM's arena until the real classes exist:
// - DemoHero: the player on the crate model; registers as hero 0 and walks on the ground plane
//   from the gameplay move inputs (circle pad up = +Z, right = +X) at 4 m/s at full deflection,
//   turning to face its motion at 360 degrees a second. When it enters the fountain's zone it
//   asks for a black transition (0.3 s in, 0.4 s held, 0.3 s out), is put back at its start
//   while the screen covers the game and stands still until the screen has cleared.
// - DemoFollowCamera: keeps the scene's render camera, and itself, behind and above the hero;
//   universe 0's camera holder and the audio listener.
// - DemoLevelControl: on its level's activation pushes the gameplay input mask 0x141 at
//   priority 1 (removed when it goes), places the hero at the start area and watches the
//   fountain zone with the placed zone watcher; shows the button help bar with the move and
//   jump labels; once the hero is placed it tells the respawn listeners (kMsg_RespawnDone to
//   group 0x8000).
// - DemoLevelBoot: asks the level manager for the arena on frame 2.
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
};

class DemoFollowCamera : public BaseLogic {
public:
    explicit DemoFollowCamera(void* paramData);
    ~DemoFollowCamera() override;
    void Init() override;

private:
    void Update(float dt);
};

class DemoLevelControl : public BaseLogic {
public:
    explicit DemoLevelControl(void* paramData);
    ~DemoLevelControl() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Begin();
    void PlaceHero();
    void Update(float dt);
    uint32_t muiInputMask;
    bool mbBegun;
    bool mbPlaced;
};

class DemoLevelBoot : public BaseLogic {
public:
    static constexpr uint32_t kArenaPackage = 10;
    explicit DemoLevelBoot(void* paramData);

private:
    void Update(float dt);
    bool mbAsked;
};
