// The trace module.
#include "GameAssets/Showcase/TraceModule.h"

#include "GameAssets/Showcase/TraceMessages.h"

namespace {

// Logs the life of a module with two states that its owner switches on and off. Activate requests
// Aim, the second update of Aim requests Fire, and Fire then stays, as Update asks for nothing
// more. Enter sets the shared update count back to 0, so the numbers in the log and the test for
// the second update count per state.
const char* ModuleStateName(uint32_t state) {
    return state == TraceModule::kState_Aim ? "Aim" : state == TraceModule::kState_Fire ? "Fire" : "none";
}

}  // namespace

TraceModule::TraceModule() : BaseModule(kState_Count), muiUpdates(0) {
    // Both states share the same three handlers, which tell them apart through GetCurrentState.
    for (uint32_t s = 0; s < kState_Count; ++s) {
        SetStateFn(s, UpdateFn(&TraceModule::Update), StateFn(&TraceModule::Enter), StateFn(&TraceModule::Exit));
    }
}

void TraceModule::Activate() {
    TRACE_LINE("Module: activated (message 128), requests Aim");
    SetNextState(kState_Aim);
}

void TraceModule::Deactivate() { TRACE_LINE("Module: deactivated (message 129)"); }

int32_t TraceModule::HandleMessageWhenActive(uint32_t message, void*) {
    // Only the aim order is answered with 1; other messages get 0.
    if (message != kMsg_TraceAim) return 0;
    TRACE_LINE("Module: takes the owner's aim order while active");
    return 1;
}

void TraceModule::Enter(uint32_t previous) {
    muiUpdates = 0;
    TRACE_LINE("Module: enter %s(%s)", ModuleStateName(GetCurrentState()), ModuleStateName(previous));
}

void TraceModule::Exit(uint32_t next) { TRACE_LINE("Module: exit %s(%s)", ModuleStateName(GetCurrentState()), ModuleStateName(next)); }

void TraceModule::Update(float) {
    ++muiUpdates;
    TRACE_LINE("Module: update %s #%u", ModuleStateName(GetCurrentState()), muiUpdates);
    if (GetCurrentState() == kState_Aim && muiUpdates == 2) SetNextState(kState_Fire);
}
