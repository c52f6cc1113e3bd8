// The look part of the game's move helper: a wanted look (a point with a wanted up, or a whole
// orientation) and a maximum turning speed; TeleportLook turns an object to that look at once,
// leaving its position. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class MoveHelper {
public:
    MoveHelper();
    // The point to look at and the wanted up.
    void SetLookPos(const BXVector3& lookPos, const BXVector3& up);
    // A whole orientation (rows side, up, at) to take.
    void SetLookOri(const BXMatrix3& ori);
    void SetLookMaxSpeed(float speed) { mfLookMaxSpeed = speed; }
    float GetLookMaxSpeed() const { return mfLookMaxSpeed; }
    // Turns the object to the wanted look at once, at its world position.
    void TeleportLook(GameObjHandle object) const;
    // The orientation the wanted look gives an object standing at `pos`.
    BXMatrix3 WantedOri(const BXVector3& pos) const;

private:
    BXVector3 mvLookPos;
    BXVector3 mvLookUp;
    BXMatrix3 mLookOri;
    float mfLookMaxSpeed;
    bool mbByOri;
};
