// A trigger that fires its list once per start, after a random interval between its minimum
// and maximum. Writes "F<frame> trigger <name> time".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class RandomTimerTrigger : public BaseLogic {
public:
    static constexpr uint32_t kOffMinInterval = 12;
    static constexpr uint32_t kOffMaxInterval = 16;
    static constexpr uint32_t kOffActions = 20;

    explicit RandomTimerTrigger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void Start();
    void Stop();

    trigger::Block mBlock;
    uint32_t muiTimer;
};
