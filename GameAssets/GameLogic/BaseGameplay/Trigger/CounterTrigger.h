// A counter moved by actions: each threshold whose value the count reaches sends its list, the
// count may wrap to 0 above the largest threshold or start just below a random one, and it is
// kept at a checkpoint when flagged. Writes "F<frame> counter <name> <count>" after each change
// and "F<frame> counter <name> check <count>" for a check.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class CounterTrigger : public BaseLogic {
public:
    static constexpr uint32_t kOffIncrementActions = 12;
    static constexpr uint32_t kOffDecrementActions = 16;
    static constexpr uint32_t kOffThresholds = 20;
    static constexpr uint32_t kOffWrap = 24;
    static constexpr uint32_t kOffRandomStart = 28;
    static constexpr uint32_t kOffSaveAtCheckpoint = 32;
    // A threshold: its value at 12, its action list at 16.
    struct CounterThresholdArgs {
        uint32_t auiHeader[3];
        int32_t iValue;
        uint32_t uiActions;
    };
    static_assert(sizeof(CounterThresholdArgs) == 20, "a threshold is 20 bytes");

    explicit CounterTrigger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    int32_t GetCount() const { return miCount; }

private:
    int32_t RandomStart() const;
    void Adjust(int32_t delta);
    void SendThresholds();

    trigger::Block mBlock;
    int32_t miCount;
    int32_t miSavedCount;
    int32_t miLargest;
};
