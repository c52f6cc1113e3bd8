// The flame thrower: during Attack a flame on the nozzle, and after a 0.3 s start delay a hit
// on the target whose aim bone lies in a box 2 units ahead (half extents 0.5, 0.5 and 4.0 along
// the weapon's side, up and facing), at most once per fHitInterval (+ 0.05 s). Only copies (no
// name CRC) do anything.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/BaseCannon.h"

struct FlameThrowerParams {
    static constexpr uint32_t kOffHitDefinition = 0x18, kOffFlameFX = 0x1C, kOffHitInterval = 0x20;
    static constexpr uint32_t kSize = 0x24;
    uint32_t uiHitDefinitionCRC = 0xFFFFFFFFu;
    uint32_t uiFlameFXCRC = 0xFFFFFFFFu;
    float fHitInterval = 0.0f;
    static FlameThrowerParams Read(const void* block);
};

class FlameThrower : public BaseCannon {
public:
    static constexpr float kStartDelay = 0.3f;
    static constexpr float kBoxAhead = 2.0f;
    static constexpr float kHalfSide = 0.5f, kHalfUp = 0.5f, kHalfAhead = 4.0f;

    explicit FlameThrower(void* paramData);

    void StartAttack() override;
    void StopAttack() override;
    void UpdateWeapon(float dt) override;
    float GetHitInterval() override;

    float StartDelay() const { return mfStartDelay; }

private:
    FlameThrowerParams mFlameParams;
    HitDefinition mHitDefinition;
    GameObjHandle mhFlameFXObj = kInvalidGameObjHandle;
    GameObjHandle mhFlameFX = kInvalidGameObjHandle;
    float mfStartDelay = 0.0f;
};
