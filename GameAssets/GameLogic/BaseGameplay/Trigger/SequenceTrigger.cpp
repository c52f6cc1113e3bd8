// The sequence trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/SequenceTrigger.h"

#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Checks that numbered steps arrive in order and sends the action lists of each step reached.
// HandleAction takes the number from the action record and passes it to Attempt, which compares it
// with miStep. A checkpoint copies miStep to miSavedStep, and a respawn reset copies it back.
SequenceTrigger::SequenceTrigger(void* paramData) : BaseLogic(0, paramData), mBlock(paramData), miStep(0), miSavedStep(0) {
    trigger::AddGroups(0x84000u);
}

void SequenceTrigger::Attempt(int32_t value) {
    // The sum is done in 64 bits because adding 1 to the largest int32_t would overflow. At step 2
    // only 3 advances; 2 and 4 are both wrong.
    if (int64_t(value) != int64_t(miStep) + 1) {
        VK_LOG("trigger", "F%u sequence %s wrong %d at %d", trigger::Frame(), trigger::SelfName().sz, value, miStep);
        mBlock.SendList(kOffWrongStepActions);
        return;
    }
    miStep = value;
    VK_LOG("trigger", "F%u sequence %s step %d", trigger::Frame(), trigger::SelfName().sz, miStep);
    const auto* steps = mBlock.Array<SequenceStepArgs>(kOffSteps);
    // The loop does not stop at a match, so several elements may share a number. A number with no
    // element still advances the sequence.
    for (uint32_t i = 0; steps != nullptr && i < steps->GetCount(); ++i) {
        SequenceStepArgs s{};
        steps->GetElement(i, s);
        if (s.iStep == miStep) mBlock.SendList(steps->GetElementData(i) + 16);
    }
}

int32_t SequenceTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_RespawnReset:
        miStep = miSavedStep;
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        miSavedStep = miStep;
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t SequenceTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_SequenceReset) {
        // The saved step is kept, so a later respawn reset returns to the checkpoint's step, not
        // to 0.
        miStep = 0;
        return 1;
    }
    if (a.uiAction == kAction_SequenceStep) {
        uint32_t v = 0;
        if (!a.Word(0, v)) {
            VK_LOG("trigger", "F%u sequence %s step refused: record of %u bytes", trigger::Frame(), trigger::SelfName().sz, a.uiSize);
            return 0;
        }
        Attempt(int32_t(v));
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(SequenceTrigger)
