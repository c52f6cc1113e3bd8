// The counter trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/CounterTrigger.h"

#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Holds a count that only messages and actions move; there are no states and no update. Increment
// and decrement go through Adjust, which limits or wraps the count and then sends the list of each
// matching threshold, before the action's own list is sent. Checkpoints store the count and a
// respawn reset brings it back, unless random start is set, which draws a new one.
CounterTrigger::CounterTrigger(void* paramData)
    : BaseLogic(0, paramData), mBlock(paramData), miCount(0), miSavedCount(0), miLargest(0) {
    // The flag adds bit 0x80000 to the groups. HandleMessage does not test the flag when it saves
    // the count, so group membership is what decides.
    trigger::AddGroups(mBlock.Flag(kOffSaveAtCheckpoint) ? 0x84000u : 0x4000u);
    trigger::ActivateSelf(false);  // nothing to update
    // The largest threshold is read only by the wrap test in Adjust, so it is worked out only when
    // wrapping is on. It starts at 0 and therefore never goes below 0.
    if (mBlock.Flag(kOffWrap)) {
        const auto* thresholds = mBlock.Array<CounterThresholdArgs>(kOffThresholds);
        for (uint32_t i = 0; thresholds != nullptr && i < thresholds->GetCount(); ++i) {
            CounterThresholdArgs t{};
            thresholds->GetElement(i, t);
            if (t.iValue > miLargest) miLargest = t.iValue;
        }
    }
    if (mBlock.Flag(kOffRandomStart)) miCount = RandomStart();
}

// Just below a randomly chosen threshold, so that the next increment reaches it; 0 without
// thresholds.
int32_t CounterTrigger::RandomStart() const {
    const auto* thresholds = mBlock.Array<CounterThresholdArgs>(kOffThresholds);
    if (thresholds == nullptr) {
        VK_LOG("trigger", "F%u counter %s random start without thresholds: 0", trigger::Frame(), trigger::SelfName().sz);
        return 0;
    }
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0;
    CounterThresholdArgs t{};
    thresholds->GetElement(r % thresholds->GetCount(), t);
    // With thresholds 3, 5 and 10 and r = 7, 7 % 3 picks index 1, so the count starts at 4 and the
    // next increment sends the list for 5. Without the utility API r is 0 and the first threshold
    // is used.
    return t.iValue - 1;
}

void CounterTrigger::SendThresholds() {
    const auto* thresholds = mBlock.Array<CounterThresholdArgs>(kOffThresholds);
    for (uint32_t i = 0; thresholds != nullptr && i < thresholds->GetCount(); ++i) {
        CounterThresholdArgs t{};
        thresholds->GetElement(i, t);
        // Needs an exact match, and records sharing a value each send their list. The list is
        // addressed by its place in the block, 16 bytes into the record, not through the copy in
        // t.
        if (t.iValue == miCount) mBlock.SendList(thresholds->GetElementData(i) + 16);
    }
}

void CounterTrigger::Adjust(int32_t delta) {
    // A decrement at 0 changes nothing, so a threshold of 0 is not sent again. HandleAction still
    // sends the decrement list.
    if (miCount == 0 && delta < 0) {
        VK_LOG("trigger", "F%u counter %s %d", trigger::Frame(), trigger::SelfName().sz, miCount);
        return;
    }
    miCount += delta;
    if (miCount < 0) miCount = 0;
    // With a largest threshold of 5, a count of 5 goes to 6 and then to 0, and thresholds of 0 are
    // sent. Without the flag it stays at 6.
    if (mBlock.Flag(kOffWrap) && miCount > miLargest) miCount = 0;
    VK_LOG("trigger", "F%u counter %s %d", trigger::Frame(), trigger::SelfName().sz, miCount);
    SendThresholds();
}

int32_t CounterTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_RespawnReset:
        // Sets the count silently: no threshold list is sent, even on a match.
        miCount = mBlock.Flag(kOffRandomStart) ? RandomStart() : miSavedCount;
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        miSavedCount = miCount;
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t CounterTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_CounterIncrement:
        Adjust(1);
        mBlock.SendList(kOffIncrementActions);
        return 1;
    case kAction_CounterDecrement:
        Adjust(-1);
        mBlock.SendList(kOffDecrementActions);
        return 1;
    case kAction_CounterReset:
        // Goes to 0, not to the count saved at the checkpoint, and sends no list.
        miCount = mBlock.Flag(kOffRandomStart) ? RandomStart() : 0;
        VK_LOG("trigger", "F%u counter %s %d", trigger::Frame(), trigger::SelfName().sz, miCount);
        return 1;
    case kAction_CounterCheck:
        VK_LOG("trigger", "F%u counter %s check %d", trigger::Frame(), trigger::SelfName().sz, miCount);
        SendThresholds();
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(CounterTrigger)
