// The environment force-field manager's address and the record of a hit on a force field. The
// manager (the ripples where projectiles and the hero touch force-field walls and floors) puts
// its handle in smhManagerHandle while it lives; while there is none the handle is -1 and the
// senders send nothing.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// The payload of kMsg_ForceFieldHit (40 bytes, filled by the sender).
struct ForceFieldColInfo {
    static constexpr uint32_t kSize = 40;
    // 0 and 1: wall hits (1 a projectile's), 2: a floor hit.
    static constexpr uint8_t kKind_Wall = 0, kKind_ShotWall = 1, kKind_Floor = 2;
    BXVector3 vPosition;
    BXVector3 vNormal;
    BXVector3 vUp;
    uint8_t ucKind = kKind_Wall;
    uint8_t aucPad[3] = {0, 0, 0};
};
static_assert(sizeof(ForceFieldColInfo) == ForceFieldColInfo::kSize, "a force-field hit is 40 bytes");

// The ripples where shots and the hero touch force-field walls and floors: one effect per hit,
// then none of either kind until the cooldown of the hit's kind has passed.
class FXEnvForceFieldManager : public BaseLogic {
public:
    // The surface type of force fields in the collision materials.
    static constexpr uint32_t kForceFieldSurface = 13;
    // The name of the level's manager.
    static constexpr uint32_t kManagerName = 0xFE513EE6u;
    static constexpr uint32_t kOffWallFx = 12;
    static constexpr uint32_t kOffShotWallFx = 16;
    static constexpr uint32_t kOffWallCooldown = 20;
    static constexpr uint32_t kOffFloorFx = 24;
    static constexpr uint32_t kOffFloorCooldown = 28;
    static constexpr uint32_t kBlockSize = 32;
    static constexpr uint32_t kTimerMessage = 5;
    static constexpr uint32_t kTimer_Wall = 0, kTimer_Floor = 1;
    static constexpr uint32_t kFlag_Cooldown = 0x2;

    static GameObjHandle smhManagerHandle;

    explicit FXEnvForceFieldManager(void* paramData);
    ~FXEnvForceFieldManager() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    bool CoolingDown() const { return (muiFlags & kFlag_Cooldown) != 0; }

private:
    void Hit(const ForceFieldColInfo& hit);

    uint32_t muiFlags;
};
