// DemoLevelControl: the game ROM arena's level control, standing in for the streamed level
// control until it exists. It publishes itself as the main (and section) level control,
// collects the arena's checkpoints into the checkpoint tree, and when the level manager
// activates its level it makes universe 0 controlled, pushes the player's input mask (0x141 at
// priority 1; the respawn pushes it again after the despawn took it; removed when the control
// goes), reads the game manager's data tables
// and places the hero at the start point of the area the input script names (an object named
// after the area; "Start" when the script names none). Once the hero exists it watches the
// zones: the fountain (through the placed watcher), each checkpoint's zone (the checkpoint's
// name followed by "Zone"), reached when the hero enters it and told with a "CHECKPOINT"
// notification, the hazard, which kills the hero, and the slow zone, where the hero's entry
// asks for slow motion (0.3 in 0.1 s, held 1 s, out in 0.5 s) and sparks at the top bone of the
// scene's arm. The SAVE touch button comes with the level; its action asks for a save. It
// shows the button help bar with the move and jump labels. A hero below the level's kill height
// (its parameter at byte 12; when the level gives none, the floor under the start less 10 m) has
// fallen out of the level: he is put back at the last checkpoint, or at his area's start, and
// respawned there. It prepares the hero's footstep cue ("DemoStep") once the level's sounds are
// in, so that its samples are loaded before his first step and stay while the level lives.
// Main thread.
//
// What the streamed level control adds later and this one leaves out: level sections and the
// section streaming, the hero's own spawn, the HUD elements and cameras of the respawn.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOCamera.h"
#include "GameAssets/GameLogic/Common/Base/BaseLevelControl.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

class DemoLevelControl : public BaseLevelControl {
public:
    static constexpr uint32_t kMaxCheckpoints = 16;
    static constexpr uint32_t kMaxWatchers = kMaxCheckpoints + 2;
    // The trigger action of the arena's SAVE touch button: asks the save-game manager for a
    // save (answered to this control).
    static constexpr const char* kSaveActionName = "DemoSaveGame";

    explicit DemoLevelControl(void* paramData);
    ~DemoLevelControl() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void BeginLevel() override;

    uint32_t GetCheckpointCount() const { return muiCheckpointCount; }
    // How far the floor under the start lies above the fallback kill height.
    static constexpr float kKillDepth = 10.0f;
    float GetKillHeight() const { return mfKillHeight; }
    // A scene camera's fog (its far plane sceneFar; 0: kept at its distances) as a lens with
    // other clip distances shows it, scaled to the lens's far plane.
    static PostFx_Fog LensFog(const PostFx_Fog& scene, float sceneFar, float lensNear, float lensFar);

private:
    void Update(float dt);
    void TakeCameras();
    // Fits the scene's fog to the lens's clip range when that changed since the last fit
    // (the lens's own range is replaced by the camera properties' once they take the lens),
    // unless something else gave the lens another fog meanwhile.
    void FitLensFog(GameObjHandle lens);
    void RegisterCheckpoint(uint32_t index, GameObjHandle checkpoint);
    // Places the hero at the start area and starts the zone watchers; false until the hero
    // exists.
    bool PlaceHero(GameObjHandle hero);
    // The universe whose level holds the start area the script names: 1 for a start point in
    // universe 1's level (package 11), else 0.
    uint32_t StartUniverse() const;
    // Registers the meshes of the level's nav mesh with the path finder once it exists; true
    // when done (or there is none).
    bool RegisterNavMeshes();
    void WatchZones(GameObjHandle hero);
    // Sends the button help bar the arena's labels on layer 1 (0 clears them).
    void ShowHelp(uint32_t mask);
    void ZoneEntered(GameObjHandle zone);
    // The kill height the level gives, or the fallback under the start; logged once.
    void SetKillHeight(const BUVector3& start);
    // Puts a hero below the kill height back at the respawn point and respawns him there.
    void CheckFallOut(GameObjHandle hero);
    // Prepares the footstep cue on the frame after the one it is found on (the level's own sound
    // objects start their cues first).
    void PrepareStepCue();

    CheckpointRef maCheckpoints[kMaxCheckpoints];
    GameObjHandle mahCheckpointZones[kMaxCheckpoints];
    uint32_t muiCheckpointCount;
    GameObjHandle mhHazardZone;
    GameObjHandle mhSlowZone;
    FXResultSlot mSparkSlot;
    GameObjHandle mahWatchers[kMaxWatchers];
    uint32_t muiWatcherCount;
    bool mbBegun;
    bool mbPlaced;
    bool mbNavMeshes = false;
    bool mbCamerasTaken;
    // The start point the hero was placed at, the level's kill height (NaN: none given) and
    // whether the respawn point itself lies below it (then nobody is caught).
    GameObjHandle mhStart = kInvalidGameObjHandle;
    float mfKillHeight;
    bool mbKillBroken = false;
    // The universe the level started in (the start area's).
    uint32_t muiStartUniverse = 0;
    // The scene camera's fog carried over to the lens and that camera's far plane, the clip
    // range it was last fitted to and the record the lens was given (mbLensFog: there is one).
    bool mbLensFog = false;
    PostFx_Fog mSceneFog{};
    PostFx_Fog mLensFog{};
    float mfSceneFar = 0.0f;
    float mfFogNear = 0.0f, mfFogFar = 0.0f;
    // The footstep cue: found, and prepared (never played).
    bool mbStepCueFound = false;
    bool mbStepCuePrepared = false;
};
