// A stand that carries its weapons back and forth along a spline (or the straight line from its
// node 0 towards node 1), resting fEndPause seconds at each end. A stand of a SyncObjGroup moves
// only in frames its group answers "all active". Writes "F<frame> <stand> turn -1|+1" on channel
// turret when it reverses at an end.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"

class SplineStand : public BaseStand {
public:
    // SplineStandParams after the stand's: uiSplineCRC, fSpeed, fEndPause, bStraightLine.
    static constexpr uint32_t kOffSpline = 0x14, kOffSpeed = 0x18, kOffEndPause = 0x1C, kOffStraightLine = 0x20;
    static constexpr uint32_t kSplineType = 0x107;

    explicit SplineStand(void* paramData);

    void Init() override;
    void Reset() override;
    void UpdateMovement(float dt) override;
    void ResetMovement() override;

    float Distance() const { return mfDistance; }
    float Direction() const { return mfDirection; }
    float Length() const { return mfSplineLength; }
    const BUVector3& LineDir() const { return mvLineDir; }

private:
    void UpdatePos();

    float mfSpeed = 0.0f, mfEndPause = 0.0f;
    GameObjHandle mhSpline = kInvalidGameObjHandle;
    BUVector3 mvLineStart{0.0f, 0.0f, 0.0f};
    BUVector3 mvLineDir{0.0f, 0.0f, 0.0f};
    float mfDistance = 0.0f;
    float mfDirection = 1.0f;
    float mfSplineLength = 0.0f;
    bool mbStraightLine = false;
};
