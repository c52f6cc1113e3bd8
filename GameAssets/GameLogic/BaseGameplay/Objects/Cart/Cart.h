// An escorted cart that rolls along a spline from node to node. It stops at obstacle nodes until
// the level clears them, while combat enemies are near and when something blocks its way; only
// enemy hits (group id 14) take its hit points, shown on the boss health bar; at the end of the
// run it waits for its plug and is plugged in. When its hit points run out it explodes, tells the
// enemies and returns to its last checkpoint. Log channel "cart" ("F<n> <cart> state <a> -> <b>",
// "node <i> d <d> speed <v>", "hit dmg <d> hp <h> code <c>"). Main thread.
//
// Data faults mended: a negative damage is taken as 0 (hit points never rise above the maximum),
// and a negative top speed as 0 (the cart would otherwise never stop accelerating).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

class Cart : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle, kState_Moving, kState_Obstacle, kState_WaitingToPlug, kState_Plugged, kState_Dying, kStateCount };
    // What a spline node asks of the cart (word at 12 of the node's data).
    enum CartAction_e : uint32_t { kAction_KeepGoing = 0, kAction_Stop, kAction_Obstacle, kAction_WaitForPlug, kAction_Plugged };
    enum CartMaterialState_e : uint32_t { kMaterial_Idle = 0, kMaterial_Moving, kMaterial_Obstacle, kMaterial_Plugged };
    enum CartLightState_e : uint32_t { kLight_Moving = 0, kLight_Obstacle, kLight_Plugged, kLight_AllOff };
    static constexpr uint32_t kMaxObstacles = 20;
    static constexpr uint8_t kObstacle_Active = 0x1, kObstacle_Cleared = 0x2;
    static constexpr uint8_t kObstacle_SavedActive = 0x4, kObstacle_SavedCleared = 0x8;
    static constexpr uint32_t kEnemyGroupId = 14;
    static constexpr float kObstacleWait = 1.5f;
    static constexpr float kAcceleration = 1.0f;
    // The parameter block's fields (offsets from the block's start).
    static constexpr uint32_t kOffSpline = 12, kOffNoSplineAction = 16, kOffHitPoints = 20, kOffTopSpeed = 24;
    static constexpr uint32_t kOffEnemyRadius = 28, kOffPluggedActions = 36, kOffPlug = 40, kOffDestroyedActions = 44;
    static constexpr uint32_t kOffMovingSound = 48, kOffObstacleSound = 52, kOffPluggedCheckpoint = 56;
    static constexpr uint32_t kOffObstacleLight = 60, kOffMovingLight = 64, kOffPluggedLight = 68;

    struct Obstacle {
        uint32_t uiNode = 0;
        uint8_t ucFlags = 0;
    };

    explicit Cart(void* paramData);
    ~Cart() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t HitPoints() const { return muiHitPoints; }
    uint32_t Node() const { return muiNode; }
    float Distance() const { return mfDistance; }
    float Speed() const { return mfSpeed; }
    uint32_t ObstacleCount() const { return muiObstacleCount; }
    const Obstacle& ObstacleAt(uint32_t i) const { return maObstacles[i < kMaxObstacles ? i : 0]; }

private:
    void EnterIdle(uint32_t previous);
    void EnterMoving(uint32_t previous);
    void UpdateMoving(float dt);
    void ExitMoving(uint32_t next);
    void EnterObstacle(uint32_t previous);
    void UpdateObstacle(float dt);
    void ExitObstacle(uint32_t next);
    void EnterWaitingToPlug(uint32_t previous);
    void EnterPlugged(uint32_t previous);
    void EnterDying(uint32_t previous);

    void Go(uint32_t state);
    void ApplyAction(uint32_t action);
    uint32_t NodeAction(uint32_t node) const;
    uint32_t NodeCount() const;
    bool EnemyNear() const;
    void PlaceAt(float distance);
    void RefreshNavLock();
    void HandleHit(const void* data);
    void BlockingContact(const void* data);
    void Reset();
    void SetupArt();
    void SetupObstacles();
    void SetLights(uint32_t state);
    void SetMaterials(uint32_t state);
    void ShowHealthBar(bool show);
    float TopSpeed() const;
    const char* Name();

    PathfindingConflictRegisteredObject mConflict;
    Obstacle maObstacles[kMaxObstacles];
    uint32_t muiObstacleCount;
    GameObjHandle mhSpline;
    AnimTreeHelper mTree;
    int32_t maiMaterials[2][4];
    uint32_t muiLightBone;
    GameObjHandle mahLights[3];  // moving, obstacle, plugged
    uint32_t muiSavedHitPoints;
    uint32_t muiSavedNode;
    uint32_t mhMovingSound;
    uint32_t mhObstacleSound;
    uint32_t muiHitPoints;
    uint32_t muiNode;
    float mfDistance;
    float mfSpeed;
    float mfObstacleTimer;
    float mfContactHeight;
    GameObjHandle mhExplosion;
    ResourceHandle mhAnimation;
    char mszName[48];
};
