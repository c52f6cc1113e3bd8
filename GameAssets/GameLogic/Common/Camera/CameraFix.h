// A level camera with a fixed pose taken from its own object (or from the view when it becomes
// active). Mode 0 stays as it is, mode 1 turns in place to look at its target (plus a world
// offset), mode 2 moves with the target along its fixed axes (with collision). The target is an
// object named by the block (a spawner's spawned object instead) or the hero; the camera refuses
// to register while a named target is missing or dead and unregisters itself when it goes. It
// may impose a field of view while active. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

class CameraFix : public BaseCameraControllerVK3380 {
public:
    enum Mode_e : uint32_t { kMode_Still = 0, kMode_Look = 1, kMode_Follow = 2, kMode_Unread = 3 };
    static constexpr float kFarAway = 3.0000001e37f;

    explicit CameraFix(void* paramData);
    ~CameraFix() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void OnUnregistered() override;
    void HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos, float& ratio) override;

    void UpdateFixPosOri(float dt);

    uint32_t GetMode() const { return muiMode; }
    GameObjHandle GetTarget() const { return mhTarget; }
    bool IsTargetLost() const { return mbTargetLost; }
    uint32_t GetFovPriority() const { return muiFovPriority; }
    const BXVector3& GetFixedPos() const { return mvFixedPos; }

private:
    // The named target (a spawner's spawned object instead); -1 with target lost set when it
    // cannot be found. Without a name: -1, nothing lost.
    GameObjHandle ResolveTarget();
    bool NamesTarget() const;
    void ClearFov();

    uint32_t muiFovPriority;
    GameObjHandle mhFovLens;  // the lens the field of view was asked for
    BXMatrix3 mFixedOri;
    BXVector3 mvFixedPos;
    BXVector3 mvWantedUp;
    uint32_t muiMode;
    GameObjHandle mhTarget;
    BXVector3 mvTargetOffset;
    uint32_t muiTargetBone;
    bool mbTargetLost;
    bool mbLostLogged;
};
