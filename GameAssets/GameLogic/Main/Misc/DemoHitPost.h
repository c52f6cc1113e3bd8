// A hittable post standing in for the level's destructible objects until they exist: it takes
// hits (group bit 0x20), writes "F<frame> <name> hit type <type> dmg <damage>" on the "hits"
// channel for each kMsg_HitData, answers kMsg_HitResult (outcome 1, taken) to the hit's attacker
// and then to its source when that is set and differs, and glows red for 0.3 s. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoHitPost : public BaseLogic {
public:
    static constexpr uint32_t kHittableGroup = 0x20;
    static constexpr float kRedSeconds = 0.3f;

    explicit DemoHitPost(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t HitCount() const { return muiHits; }

private:
    uint32_t muiHits;
};
