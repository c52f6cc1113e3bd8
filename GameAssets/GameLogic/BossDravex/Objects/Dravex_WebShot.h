// The Dravex boss's web shot: a projectile that homes on a bone of its target (plus an offset)
// until it passes within 1 m of that point, then flies straight along its facing at its launch
// speed and ends once the point is more than 1 m away again. A dead or absent target leaves it
// flying straight. kMsg_WebShotTarget names the target, shooter, offset and bone; the rest is
// SimpleProjectile's. Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"

class Dravex_WebShot : public SimpleProjectile {
public:
    static constexpr uint32_t kStates = 5;
    static constexpr float kReachDistance = 1.0f;
    static constexpr uint32_t kNoBone = 255;
    // kMsg_WebShotTarget's record as read: target, shooter, offset, bone (the sender may add
    // more, which is not read).
    static constexpr uint32_t kTargetRecordSize = 24;

    explicit Dravex_WebShot(void* paramData);

    int32_t HandleMessage(uint32_t message, void* data) override;
    void EnterShotImp() override;
    void UpdateShotImp(float dt) override;

    // One steering step from the shot's position to the aimed point: the new velocity, and
    // whether the shot ends (it had reached the point and is farther than 1 m again). `reached`
    // is the shot's flag, set when the point is within 1 m.
    static BUVector3 Steer(const BUVector3& pos, const BUVector3& point, const BUVector3& facing, const BUVector3& velocity,
                           float launchSpeed, uint8_t& reached, bool* ends);

    GameObjHandle mhShooter = kInvalidGameObjHandle;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    uint32_t muiTargetBone = kNoBone;
    BUVector3 mvTargetOffset{0.0f, 0.0f, 0.0f};
    uint8_t mbReachedTarget = 0;
};
