// The environment force-field manager's address and the record of a hit on a force field. The
// manager (the ripples where projectiles and the hero touch force-field walls and floors) puts
// its handle in smhManagerHandle while it lives; while there is none the handle is -1 and the
// senders send nothing.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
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

class FXEnvForceFieldManager {
public:
    // The surface type of force fields in the collision materials.
    static constexpr uint32_t kForceFieldSurface = 13;
    static GameObjHandle smhManagerHandle;
};
