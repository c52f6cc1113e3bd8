// The demo state cycler.
#include "GameAssets/Showcase/DemoStateCycler.h"

#include <cstring>

#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a three-state loop in which all states share the same Enter, Update and Exit handlers and
// tell themselves apart through GetCurrentState. Enter zeroes the update counter, Update counts up
// and asks for the next state when the period is reached, and Exit logs the count. The label from
// the parameter block marks the log lines, so several cyclers can be told apart.
GL_LOGIC_FACTORY(DemoStateCycler)

DemoStateCycler::DemoStateCycler(void* paramData)
    : BaseObject(kState_Count, paramData, false), muiUpdatesPerState(10), muiUpdates(0), mszLabel{} {
    // Stays as the label when there is no parameter block or it is too short.
    std::strcpy(mszLabel, "?");
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        if (size >= kParamSize) {
            uint32_t period;
            std::memcpy(&period, bytes + 4, 4);
            // Zero keeps the default of 10; a period of zero would never equal the counter, which
            // is already 1 at the first test.
            if (period != 0) muiUpdatesPerState = period;
            std::memcpy(mszLabel, bytes + 8, sizeof(mszLabel));
            // The copy takes all 24 bytes whether or not they hold a terminator, so the last one
            // is forced to zero before the label is logged.
            mszLabel[sizeof(mszLabel) - 1] = 0;
        }
    }
    for (uint32_t state = 0; state < kState_Count; ++state) {
        SetStateFn(state, UpdateFn(&DemoStateCycler::Update), StateFn(&DemoStateCycler::Enter),
                   StateFn(&DemoStateCycler::Exit));
    }
    SetNextState(kState_Red);
    VK_LOG("logic", "DemoStateCycler %s: constructed, %u updates per state", mszLabel, muiUpdatesPerState);
}

DemoStateCycler::~DemoStateCycler() { VK_LOG("logic", "DemoStateCycler %s: destroyed", mszLabel); }

void DemoStateCycler::Init() { VK_LOG("logic", "DemoStateCycler %s: Init", mszLabel); }

void DemoStateCycler::PostInit() { VK_LOG("logic", "DemoStateCycler %s: PostInit", mszLabel); }

int32_t DemoStateCycler::HandleMessage(uint32_t message, void*) {
    VK_LOG("logic", "DemoStateCycler %s: message %u", mszLabel, message);
    return 0;
}

const char* DemoStateCycler::StateName(uint32_t state) {
    switch (state) {
        case kState_Red: return "Red";
        case kState_Green: return "Green";
        case kState_Blue: return "Blue";
        // Covers values outside the three states, so Enter and Exit can log whatever previous or
        // next they are given.
        default: return "none";
    }
}

void DemoStateCycler::Enter(uint32_t previous) {
    muiUpdates = 0;
    VK_LOG("logic", "DemoStateCycler %s: enter %s (from %s)", mszLabel, StateName(GetCurrentState()),
           StateName(previous));
}

void DemoStateCycler::Exit(uint32_t next) {
    VK_LOG("logic", "DemoStateCycler %s: exit %s (to %s) after %u updates", mszLabel, StateName(GetCurrentState()),
           StateName(next), muiUpdates);
}

void DemoStateCycler::Update(float dt) {
    ++muiUpdates;
    VK_LOG("logic", "DemoStateCycler %s: update %s #%u dt %.4f", mszLabel, StateName(GetCurrentState()), muiUpdates,
           double(dt));
    // With a period of 10, the tenth update makes the request. The modulo closes the cycle: Blue
    // is 2, and (2 + 1) % 3 is 0, Red. The equality test relies on Enter resetting the counter.
    if (muiUpdates == muiUpdatesPerState) SetNextState((GetCurrentState() + 1) % kState_Count);
}
