// The trace hierarchy class.
#include "GameAssets/Showcase/TraceHierarchy.h"

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/Showcase/TraceMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Runs a scripted tour of a state tree on two layers and logs each callback on the way. The
// constructor wires shared handlers to the states and requests Walk and Blink; from then on Update
// counts its calls and requests the next state itself. Layer 0 goes from Walk to Jump to Act to no
// state, and then depends on HandleMessage to bring it back. Since both layers run through the
// same handlers, these ask for the current layer before they touch the counters.
GL_LOGIC_FACTORY(TraceHierarchy)

namespace {

const char* HierarchyStateName(uint32_t state) {
    static const char* const kNames[TraceHierarchy::kState_Count] = {"Root", "Move", "Walk", "Act", "Jump", "Blink"};
    // The bound check also covers the "no state" values such as 0xFFFF, which would index far past
    // the table.
    return state < TraceHierarchy::kState_Count ? kNames[state] : "none";
}

}  // namespace

TraceHierarchy::TraceHierarchy(void* paramData)
    : BaseObject(kState_Count, paramData, false, 2),
      muiUpdates(0),
      muiLastState(kBaseObjectNoState),
      muiBlinks(0),
      mbWoken(false) {
    // Parent of each state in enum order, 0xFFFF for none. Walk climbs to Move and then Root, Jump
    // to Act and then Root, so Walk to Jump meets only at Root, while Jump to Act moves to a
    // direct parent.
    const uint32_t parents[kState_Count] = {0xFFFF, kState_Root, kState_Move, kState_Root, kState_Act, 0xFFFF};
    for (uint32_t s = 0; s < kState_Count; ++s) {
        // Root and Move have no update of their own.
        const bool updates = s != kState_Root && s != kState_Move;
        SetStateFn(s, updates ? UpdateFn(&TraceHierarchy::Update) : nullptr, StateFn(&TraceHierarchy::Enter),
                   StateFn(&TraceHierarchy::Exit), nullptr, nullptr, nullptr, parents[s]);
    }
    gpAPILogic->SetStateEventPointers(nullptr, nullptr, StateFn(&TraceHierarchy::BeforeEnter),
                                      StateFn(&TraceHierarchy::AfterEnter), StateFn(&TraceHierarchy::BeforeExit),
                                      StateFn(&TraceHierarchy::AfterExit));
    TRACE_LINE("Tree: constructed, requests Walk on layer 0 and Blink on layer 1");
    SetNextState(kState_Walk, 0);
    SetNextState(kState_Blink, 1);
}

void TraceHierarchy::Request(uint32_t state, uint32_t layer) {
    TRACE_LINE("Tree L%u: requests %s", layer, HierarchyStateName(state));
    SetNextState(state, layer);
}

void TraceHierarchy::Enter(uint32_t previous) {
    // Blink on layer 1 uses this handler too; without the check its enter would restart the count
    // that times the transitions of layer 0.
    if (GetCurrentLayer() == 0) {
        muiUpdates = 0;
        muiLastState = GetCurrentState();
    }
    TRACE_LINE("Tree L%u: enter %s(%s)", GetCurrentLayer(), HierarchyStateName(GetCurrentState()), HierarchyStateName(previous));
}

void TraceHierarchy::Exit(uint32_t next) {
    TRACE_LINE("Tree L%u: exit %s(%s)", GetCurrentLayer(), HierarchyStateName(GetCurrentState()), HierarchyStateName(next));
}

void TraceHierarchy::BeforeEnter(uint32_t state) { TRACE_LINE("Tree L%u: before-enter(%s)", GetCurrentLayer(), HierarchyStateName(state)); }
void TraceHierarchy::AfterEnter(uint32_t state) { TRACE_LINE("Tree L%u: after-enter(%s)", GetCurrentLayer(), HierarchyStateName(state)); }
void TraceHierarchy::BeforeExit(uint32_t state) { TRACE_LINE("Tree L%u: before-exit(%s)", GetCurrentLayer(), HierarchyStateName(state)); }
void TraceHierarchy::AfterExit(uint32_t state) { TRACE_LINE("Tree L%u: after-exit(%s)", GetCurrentLayer(), HierarchyStateName(state)); }

void TraceHierarchy::Update(float dt) {
    const uint32_t layer = GetCurrentLayer();
    const uint32_t state = GetCurrentState();
    if (layer == 1) {
        ++muiBlinks;
        TRACE_LINE("Tree L1: update %s #%u dt %.4f", HierarchyStateName(state), muiBlinks, double(dt));
        // muiBlinks is never reset, so the fourth update empties layer 1 once. A state of 0xFFFF
        // requests no state.
        if (muiBlinks == 4) Request(0xFFFF, 1);
        return;
    }
    // A state reached without an enter of its own (an ancestor) starts its count too.
    if (state != muiLastState) {
        muiLastState = state;
        muiUpdates = 0;
    }
    ++muiUpdates;
    // Only the first two updates of a state are logged, but the count goes on; this keeps the
    // trace short once Walk stays for good.
    if (muiUpdates <= 2) TRACE_LINE("Tree L0: update %s #%u dt %.4f", HierarchyStateName(state), muiUpdates, double(dt));
    if (mbWoken) return;  // after the nudge the tree stays where it is
    // The tour: second update of Walk, second of Jump, first of Act. Act is the parent of Jump, so
    // its count may start in the check above instead of in Enter: muiLastState is still Jump, the
    // count drops to 0 and is raised to 1, which matches here.
    if (state == kState_Walk && muiUpdates == 2) Request(kState_Jump, 0);
    else if (state == kState_Jump && muiUpdates == 2) Request(kState_Act, 0);
    else if (state == kState_Act && muiUpdates == 1) Request(0xFFFF, 0);
}

int32_t TraceHierarchy::HandleMessage(uint32_t message, void*) {
    switch (message) {
        case kMsg_TraceNudge:
            TRACE_LINE("Tree: nudged");
            // Set before Walk is requested and never cleared; otherwise the second update of Walk
            // would start the tour again.
            mbWoken = true;
            Request(kState_Walk, 0);
            return 1;
        case kMsg_TraceForce:
            TRACE_LINE("Tree: forced transition of layer 0");
            gpAPILogic->ForceConcurrentStateTransition(0);
            return 1;
        case kMsg_TraceWake:
            TRACE_LINE("Tree: woken by an object of package 2");
            return 1;
        default:
            return 0;
    }
}
