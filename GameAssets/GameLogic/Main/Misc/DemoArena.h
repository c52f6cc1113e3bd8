// Stand-ins of the game ROM's arena until the real classes exist:
// - DemoDummy: a plain crate that stands where it is placed; the hero names the nearest one
//   within 8 m as its combat target.
// (The arena's player is the 3150 hero, VK3150; the level control, DemoLevelControl, has
// a file of its own.)
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoDummy : public BaseLogic {
public:
    static constexpr uint32_t kMaxDummies = 16;
    static constexpr float kCombatRange = 8.0f;

    explicit DemoDummy(void* paramData);
    ~DemoDummy() override;
    void Init() override;
    // The nearest dummy within kCombatRange of `pos`, or -1.
    static GameObjHandle Nearest(float x, float y, float z);

private:
    GameObjHandle mhSelf;
    static GameObjHandle smahDummies[kMaxDummies];
    static uint32_t smuiCount;
};
