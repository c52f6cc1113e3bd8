// The facade's physics operations the physics world relies on, as plain functions: pausing,
// the world's lowest limit and frame count, physic parameters, physic flags and collidable
// flags of the objects a handle selects. The facade table's entries call these.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;
class PSRigidBodyGO;

namespace PSPhysicFacade {

// Physic flags game code may touch, and collidable flags likewise.
inline constexpr uint32_t kPhysicFlagsMask = 0x6003FFFF;
inline constexpr uint32_t kCollidableFlagsMask = 0x0FFFFFFF;

// Manager flag 0x2: the step does nothing while set.
void PausePhysic(bool paused);
// Manager flag 0x40: soft bodies are neither collected nor simulated while set.
void PauseAllSoftBodies(bool paused);
void SetWorldLowestLimit(float y);
// Substeps run since start.
uint32_t GetPhysicFrameCount();

// PSRigidBody::SetPhysicParams on the body of every matched object; the count of bodies that
// took the record (a refused record counts none).
uint32_t SetPhysicParams(GameObjHandle h, GetObjParams* p, const PSPhysicParams& params);
// Copies the first matched body's record; false when no matched object has a body.
bool GetPhysicParams(GameObjHandle h, GetObjParams* p, PSPhysicParams& out);

// Physic flags, masked with 0x6003FFFF: a change of 0x2 recomputes the inertia; 0x200000 then
// follows the mass rule.
void AddFlags(GameObjHandle h, GetObjParams* p, uint32_t flags);
void RemoveFlags(GameObjHandle h, GetObjParams* p, uint32_t flags);
void AddBodyFlags(PSRigidBodyGO& body, uint32_t flags);
void RemoveBodyFlags(PSRigidBodyGO& body, uint32_t flags);

// Collidable entity flags, masked with 0x0FFFFFFF.
void CollidableFlagsAdd(GameObjHandle h, GetObjParams* p, uint32_t flags);
void CollidableFlagsRemove(GameObjHandle h, GetObjParams* p, uint32_t flags);

// Update-frequency distances (0 or less: never).
void SetUpdateFrequencyParams(GameObjHandle h, GetObjParams* p, const PSUpdateFrequencyParams& params);

}  // namespace PSPhysicFacade
