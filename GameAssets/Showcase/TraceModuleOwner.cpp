// The trace module owner.
#include "GameAssets/Showcase/TraceModuleOwner.h"

#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/Showcase/TraceMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Shows an owner lending one of its two layers to a module. Patrol runs on layer 0 and acts as the
// clock: its update count decides when layer 1 goes from Look to mModule and when it comes back.
// The module is a member, registered in the constructor and unregistered in the destructor, so it
// lives exactly as long as its owner.
GL_LOGIC_FACTORY(TraceModuleOwner)

namespace {

const char* OwnerStateName(uint32_t state) {
    return state == TraceModuleOwner::kState_Patrol ? "Patrol" : state == TraceModuleOwner::kState_Look ? "Look" : "none";
}

}  // namespace

TraceModuleOwner::TraceModuleOwner(void* paramData)
    : BaseObject(kState_Count, paramData, false, 2), muiPatrols(0), muiLooks(0) {
    SetStateFn(kState_Patrol, UpdateFn(&TraceModuleOwner::Patrol), StateFn(&TraceModuleOwner::Enter),
               StateFn(&TraceModuleOwner::Exit));
    SetStateFn(kState_Look, UpdateFn(&TraceModuleOwner::Look), StateFn(&TraceModuleOwner::Enter),
               StateFn(&TraceModuleOwner::Exit));
    // Registered before any state is requested, so the module knows its owner well before Patrol
    // hands it a layer.
    mModule.RegisterOwner(this);
    TRACE_LINE("Owner: constructed, its module registered");
    SetNextState(kState_Patrol, 0);
    SetNextState(kState_Look, 1);
}

// The destructor body runs before members are destroyed, so mModule is still whole when it lets go
// of the owner.
TraceModuleOwner::~TraceModuleOwner() { mModule.UnregisterOwner(); }

// Returns 0 even for the aim order, which TraceModule answers in HandleMessageWhenActive.
int32_t TraceModuleOwner::HandleMessage(uint32_t, void*) { return 0; }

void TraceModuleOwner::Enter(uint32_t previous) {
    TRACE_LINE("Owner L%u: enter %s(%s)", GetCurrentLayer(), OwnerStateName(GetCurrentState()), OwnerStateName(previous));
}

void TraceModuleOwner::Exit(uint32_t next) {
    TRACE_LINE("Owner L%u: exit %s(%s)", GetCurrentLayer(), OwnerStateName(GetCurrentState()), OwnerStateName(next));
}

void TraceModuleOwner::Patrol(float) {
    ++muiPatrols;
    // The count is never reset, so each hand-over is requested once: the module gets layer 1 at
    // update 3 and loses it nine updates later, at 12.
    if (muiPatrols == 3) {
        TRACE_LINE("Owner L0: patrol #3 hands layer 1 to its module");
        SetNextModule(&mModule, 1);
    } else if (muiPatrols == 12) {
        TRACE_LINE("Owner L0: patrol #12 takes layer 1 back");
        SetNextState(kState_Look, 1);
    }
}

void TraceModuleOwner::Look(float) {
    ++muiLooks;
    // The count carries over when Look returns after the module, so it does not log two more
    // updates if both were already written.
    if (muiLooks <= 2) TRACE_LINE("Owner L1: update Look #%u", muiLooks);
}
