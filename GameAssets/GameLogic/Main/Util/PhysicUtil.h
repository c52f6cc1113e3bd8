// Static wrappers of the physics facade for game logic: the calling object's gravity, collision
// flags of collision primitives, the follow-position and move-by-animation module records, a
// ballistic launch direction for a fixed speed, a floor test, a ray cast and a throw impulse.
// No state; main thread (inside logic updates).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct GetObjParams;
struct PSRayIntersectionOut;

// Twelve collision-flag masks; a zero mask changes nothing.
struct SetAllObjColPrimData {
    uint32_t uiFlagsAdd = 0;
    uint32_t uiFlagsRemove = 0;
    uint32_t uiColObjAdd = 0;
    uint32_t uiColObjRemove = 0;
    uint32_t uiNoCRObjAdd = 0;
    uint32_t uiNoCRObjRemove = 0;
    uint32_t uiColEnvAdd = 0;
    uint32_t uiColEnvRemove = 0;
    uint32_t uiNoCREnvAdd = 0;
    uint32_t uiNoCREnvRemove = 0;
    uint32_t uiDisableColAdd = 0;
    uint32_t uiDisableColRemove = 0;
};

class PhysicUtil {
public:
    // Replaces the gravity of the calling object's physics parameters.
    static void SetGravity(const BXVector3& gravity);
    static void SetGravity(float x, float y, float z);
    // Applies the masks to primitive `index` (removals before additions, object before
    // environment); nothing for -1, a killed object, one without physics or an index past the
    // primitives (a debug line).
    static void SetObjColPrim(GameObjHandle object, GetObjParams* query, uint32_t index,
                              const SetAllObjColPrimData* data);
    // The same on every primitive of the object.
    static void SetAllObjColPrim(GameObjHandle object, GetObjParams* query, const SetAllObjColPrimData* data);
    // The follow-position module's target and offset (zero when not given).
    static void SetFollowPositionParams(uint32_t module, const BXVector3& target, const BXVector3* offset = nullptr);
    // The move-by-animation module: enabled bit and, when given, its first two vectors.
    static void SetMoveByAnimationParams(uint32_t module, bool enabled, const BXVector3* first = nullptr,
                                         const BXVector3* second = nullptr);
    // The move-by-animation module's residual velocities.
    static void SetMoveByAnimResidualVelocity(uint32_t module, const BXVector3* third, const BXVector3* fourth);
    // normal·up > 0.6 (up (0, 1, 0) when not given).
    static bool IsFloor(const BXVector3& normal, const BXVector3* up = nullptr);
    // A ray (or swept sphere of `radius`) from origin to origin + vector; `object` 0x80000001
    // is the calling object. The facade's result.
    static uint32_t Raycast(const BXVector3& origin, const BXVector3& vector, float radius, uint32_t mask1,
                            uint32_t mask2, GameObjHandle object, PSRayIntersectionOut& out, uint32_t extra1 = 0,
                            uint32_t extra2 = 0, uint32_t extra3 = 0);
    // The unit launch direction that reaches `to` from `from` at `speed` under `gravity`; zero
    // when no flight reaches it (also for a zero speed or zero gravity).
    static BXVector3 GetIdealVelocityForFixedSpeed(const BXVector3& from, const BXVector3& to, float speed,
                                                   const BXVector3& gravity, bool preferShortFlight,
                                                   bool requireTwoSolutions);
    // Throws the object: impulse direction·speed at `point` (world), or with `spinAxis` and no
    // usable point half a turn about the axis from direction·(0.05·radius).
    static void ThrowObj(GameObjHandle object, const BXVector3& direction, float speed, const BXVector3* point = nullptr,
                         const BXVector3* spinAxis = nullptr);
};
