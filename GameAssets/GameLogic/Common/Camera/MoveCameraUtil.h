// Small helpers of the cameras of the hero's moves (swing, strike, aerial attack, running start,
// marketing): the controlled player's object, bone poses with the object's own as fallback, a
// finite parameter value, the sending of a record to a manager and a ray toward the ground's
// and walls' collision. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace movecam {

constexpr uint32_t kNoBone = 255;
// The type mask and environment mask of the strike cameras' rays (the walls and floors a hero
// stands against).
constexpr uint32_t kStrikeRayObjMask = 1;
constexpr uint32_t kStrikeRayEnvMask = 0x2000001u;

// A parameter value, 0 when not finite.
inline float Finite(float v) { return v - v == 0.0f ? v : 0.0f; }

// The controlled player's object; -1 when none or killed.
GameObjHandle ControlledPlayer();

// The world pose of a bone of an object; the object's own pose for bone 255 or a bone the
// object does not have. False (nothing written) for no object.
bool BonePose(GameObjHandle h, uint32_t bone, BXVector3* side, BXVector3* up, BXVector3* at, BXVector3* pos);

// A ray (no radius unless given) from `from` along `delta` skipping `ignored`; the hit's
// fraction in `fraction`. False when nothing is hit.
bool CastRay(const BXVector3& from, const BXVector3& delta, float radius, uint32_t objMask, uint32_t envMask,
             GameObjHandle ignored, float& fraction);

// The view at the hero's side: the side axis of `ori` against the direction to `viewPos`.
inline bool IsOnRightSide(const BXMatrix3& ori, const BXVector3& heroPos, const BXVector3& viewPos) {
    return ori.row[0] * (viewPos - heroPos) >= 0.0f;
}

// w = 3 a v² u + 3 b v u² + u³ with v = 1 − u (the cubic ease of the scripted cameras).
inline float CubicEase(float u, float a, float b) {
    const float v = 1.0f - u;
    return 3.0f * a * v * v * u + 3.0f * b * v * u * u + u * u * u;
}

}  // namespace movecam
