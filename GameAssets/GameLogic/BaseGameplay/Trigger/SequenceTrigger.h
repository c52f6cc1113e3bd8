// Steps that must come in order: a step one above the current one advances and sends that
// step's lists; any other sends the wrong-step list and keeps the step. Writes
// "F<frame> sequence <name> step <s>" and "F<frame> sequence <name> wrong <v> at <s>".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class SequenceTrigger : public BaseLogic {
public:
    static constexpr uint32_t kOffWrongStepActions = 12;
    static constexpr uint32_t kOffSteps = 16;
    // A step: its number at 12, its action list at 16.
    struct SequenceStepArgs {
        uint32_t auiHeader[3];
        int32_t iStep;
        uint32_t uiActions;
    };
    static_assert(sizeof(SequenceStepArgs) == 20, "a step is 20 bytes");

    explicit SequenceTrigger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void Attempt(int32_t value);

    trigger::Block mBlock;
    int32_t miStep;
    int32_t miSavedStep;
};
