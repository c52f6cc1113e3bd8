// A stand that turns about its own up axis at fRotationSpeed degrees a second while Active, with
// a looping cue; actions set or reverse the direction; a reset restores the first facing. Writes
// "F<frame> <stand> heading <degrees>" on channel turret once a second while Active.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"

class RotatingStand : public BaseStand {
public:
    // RotatingStandParams after the stand's: fRotationSpeed, uiRotationCueCRC, bReverse.
    static constexpr uint32_t kOffRotationSpeed = 0x14, kOffRotationCue = 0x18, kOffReverse = 0x1C;

    explicit RotatingStand(void* paramData);

    int32_t HandleAction(DoActionData* data) override;
    void Reset() override;
    void StartMovement() override;
    void UpdateMovement(float dt) override;
    void EndMovement() override;

    float Direction() const { return mfDirection; }
    uint32_t RotationSound() const { return mhRotationSound; }

private:
    float mfRotationSpeed = 0.0f;
    uint32_t muiRotationCueCRC = 0xFFFFFFFFu;
    bool mbReverse = false;
    uint32_t mhRotationSound = 0xFFFFFFFFu;
    float mfDirection = 1.0f;
    BUVector3 mvInitialFacing{0.0f, 0.0f, 1.0f};
    float mfHeadingClock = 0.0f;
};
