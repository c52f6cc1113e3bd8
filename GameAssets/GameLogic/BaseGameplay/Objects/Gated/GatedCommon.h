// What the doors, switches and keys share: their `doors` log lines, the tuning block carried by
// an object's own geometry, the solid, massless physics set-up, the primitives made solid or
// passable, auto-deactivation and name look-ups of resources and materials. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"

namespace gated {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kAnimCue = 0x8A289DE7u;      // the cue every door and switch animation plays on
constexpr uint32_t kBlendTreeCRC = 0xAC0AE35Eu;  // their blend tree (resource type 24)
constexpr uint32_t kTreeType = 24, kAnimType = 23, kCueType = 12, kDataType = 21;
constexpr uint32_t kType3dObj = 258, kTypeAny = 264, kTypeFx = 259;

// The physics set-up of a door or a switch.
struct PhysicsSetUp {
    uint32_t uiObjCollisionFlags = 0x40000285u;
    bool bActivationState0 = true;
    bool bPhysicFlag8 = true;
    bool bWallCrawl = true;
    float fFrequency0 = 15.0f, fFrequency1 = 5.0f;
};

uint32_t Frame();
// The own object's name for log lines (a copy's: its source's).
LogNames::Text SelfName();
// The parameter block of the own geometry when its type CRC (word 1) is `typeCrc`; a block of
// another type, or none, is null.
const void* GeometrySettings(GameObjHandle object, uint32_t typeCrc);
// The parameter block of the data resource (type 21) `crc` when its type CRC is `typeCrc`.
const void* DataSettings(uint32_t crc, uint32_t typeCrc);
ResourceHandle FindResource(uint32_t type, uint32_t crc);
// -1 for a CRC of -1 or a material the object lacks.
int32_t FindMaterial(GameObjHandle object, uint32_t crc);
// Only with a physics body. The destructor of a wall-crawl registrant calls ReleasePhysics.
void SetUpPhysics(const PhysicsSetUp& setUp);
void ReleasePhysics(bool wallCrawl);
// Primitive flag 1 (solid) on every primitive of the object, when it has a body.
void SetSolid(GameObjHandle object, bool on);
// Distance deactivation, only while the hero is spawned (fade 55 and clip 60 for objects
// without a clip distance).
void InitAutoDeactivate();
// The object of the Part's `type` named `crc` (-1 for a CRC of -1).
GameObjHandle FindObject(uint32_t type, uint32_t crc);

}  // namespace gated
