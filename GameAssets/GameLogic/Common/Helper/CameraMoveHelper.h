// Moves a camera object toward a wanted position along an arc around a centre (yaw, angle from
// the vertical and distance interpolated together rather than the straight line) at a set speed,
// and turns it with a look helper. Offsets are converted to (yaw, angle from +Y, length). Main
// thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class CameraMoveHelper {
public:
    static constexpr float kDefaultSpeed = 1.5707964f;
    static constexpr float kSnapLength = 0.01f;

    CameraMoveHelper();

    void SetMoveSpeed(float speed) { mfMoveSpeed = speed; }
    float GetMoveSpeed() const { return mfMoveSpeed; }
    void SetWantedPos(const BXVector3& pos) { mvWantedPos = pos; }
    // Also stops centring on the camera's own object.
    void SetMoveCenter(const BXVector3& centre);
    // One step of the camera object along the arc (position only).
    void UpdateMove(float dt, GameObjHandle camera);
    // The wanted look applied at once; 1.
    int32_t UpdateLook(float dt, GameObjHandle camera);
    void SetWantedLookPos(const BXVector3& pos, const BXVector3& up) { mLook.SetLookPos(pos, up); }
    void SetWantedLookOri(const BXMatrix3& ori) { mLook.SetLookOri(ori); }
    // The look helper's maximum look speed (both of its speeds).
    void SetLookSpeed(float speed) { mLook.SetLookMaxSpeed(speed, speed); }
    float GetLookSpeed() const { return mLook.mfTurnSpeedMax; }
    // The camera object's position while centring on it, else the move centre.
    BXVector3 GetCenter(GameObjHandle camera) const;

    // (x, y, z) becomes (yaw about +Y from +Z, angle from +Y, length).
    static void ConvertOffsetToAngle(BXVector3& v);
    // The length of the arc from `offset` (angles) by `delta` (angles).
    static float GetMoveLength(const BXVector3& offset, const BXVector3& delta);
    // The length of an arc of angle a whose radius goes from r0 to r1.
    static float GetAngleLength(float a, float r0, float r1);

private:
    float mfMoveSpeed;
    BXVector3 mvWantedPos;
    uint8_t mucCentreOnSelf;
    BXVector3 mvMoveCentre;
    MoveHelper mLook;
};
