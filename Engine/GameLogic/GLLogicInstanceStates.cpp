// State transitions and updates of one logic instance: exits up to the common parent, entries
// down to the new state, layer by layer, modules included.
#include "API/BaseObject.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Platform/Os/Log.h"

namespace {

// Longest parent chain followed (further ancestors are ignored).
constexpr uint32_t kMaxChain = 16;
// Also closes each chain that fits, so two states without a shared ancestor still meet at this
// value.
constexpr uint32_t kNoState = kBaseObjectNoState;

// The chain of `state` up through its parents, ending with kNoState when it fits.
uint32_t BuildChain(const GLLogicInstance& instance, uint32_t state, uint32_t* chain) {
    uint32_t count = 0;
    // The limit also stops a parent table that loops back on itself. The end mark comes on top of
    // it, so callers must pass a buffer of kMaxChain + 1 entries.
    while (count < kMaxChain && state != kNoState) {
        chain[count++] = state;
        state = instance.GetParentState(state);
    }
    chain[count++] = kNoState;
    return count;
}

// A layer at rest has its current state and module equal to the requested ones. The force flag
// keeps it unsettled even then, which is how a request to re-enter the current state gets through.
bool LayerSettled(const BaseObjectStateInfo& info) {
    return info.uiCurrentState == info.uiNextState && info.pCurrentModule == info.pNextModule &&
           (info.uiFlags & kBaseObjectLayerForce) == 0;
}

}  // namespace

// Takes the entries of a's chain from the nearest outwards and returns the first one that is also
// in b's chain. With chains 5, 3, 2 and 7, 4, 2 the result is 2. A state counts as part of its own
// chain, so when one state is an ancestor of the other, that ancestor is returned; unrelated
// states give kNoState.
uint32_t GLLogicInstance::FindCommonParentState(uint32_t a, uint32_t b) const {
    uint32_t chainA[kMaxChain + 1];
    uint32_t chainB[kMaxChain + 1];
    const uint32_t countA = BuildChain(*this, a, chainA);
    const uint32_t countB = BuildChain(*this, b, chainB);
    for (uint32_t i = 0; i < countA; ++i) {
        for (uint32_t j = 0; j < countB; ++j) {
            if (chainA[i] == chainB[j]) return chainA[i];
        }
    }
    return kNoState;
}

// The state indexes the table unchecked, so callers must pass a real state and not kNoState. The
// argument tells an exit callback where control goes next and an enter callback where it came
// from.
void GLLogicInstance::CallEnterExit(uint32_t state, bool enter, uint32_t argument) {
    const BaseObjectState& entry = mpLogicObj->GetStates()[state];
    BaseObjectStateFn fn = enter ? entry.pEnter : entry.pExit;
    if (fn != nullptr) (mpLogicObj->*fn)(argument);
}

// which: 0 enter, 1 exit.
void GLLogicInstance::CallEvent(bool before, int which, uint32_t argument) {
    if (mpLogicCode == nullptr) return;
    // These records belong to the logic code and not to a state: they fire once around a whole
    // exit or entry, however many states it passes through.
    const BaseObjectState& record = before ? mpLogicCode->GetBeforeEvents() : mpLogicCode->GetAfterEvents();
    BaseObjectStateFn fn = which == 0 ? record.pEnter : record.pExit;
    if (fn != nullptr) (mpLogicObj->*fn)(argument);
}

void GLLogicInstance::CallUpdateEvent(bool before, float dt) {
    if (mpLogicCode == nullptr) return;
    const BaseObjectState& record = before ? mpLogicCode->GetBeforeEvents() : mpLogicCode->GetAfterEvents();
    if (record.pUpdate != nullptr) (mpLogicObj->*record.pUpdate)(dt);
}

GLLogicInstance::StateObserverFn GLLogicInstance::spfnStateObserver = nullptr;

// Brings each layer to its requested state by repeating Exit and Enter until LayerSettled holds,
// because callbacks may request a further change while they run. The layer's current module, if it
// has one, then handles its own pending transitions by the same method. The push and pop must stay
// paired, as they make this instance the current one for the callbacks.
void GLLogicInstance::HandleStateTransition() {
    if (mpLogicObj == nullptr) return;
    GLLogicMgrBC::PushLogicInstance(this);
    mpLogicObj->SetFlagBits(kBaseObjectFlag_InTransition);
    const uint32_t layers = mpLogicObj->GetNbLayers();
    for (uint32_t layer = 0; layer < layers; ++layer) {
        mpLogicObj->SetCurrentLayer(layer);
        BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
        // Exit and Enter both work from this copy, so they agree on one target even if a callback
        // changes the live request in between. The new request is picked up when the copy is
        // refreshed at the end of the iteration.
        BaseObjectStateInfo snapshot = *live;
        uint32_t iterations = 0;
        while (!LayerSettled(*live)) {
            if (++iterations > kMaxTransitionIterations) {
                // Callbacks that keep requesting, or a layer handed to a module that is not
                // registered, would never settle: give the request up for this pass.
                VK_LOG("logic", "transition of layer %u gave up after %u iterations (state %u -> %u, module %p -> %p)",
                       layer, kMaxTransitionIterations, live->uiCurrentState, live->uiNextState,
                       static_cast<void*>(live->pCurrentModule), static_cast<void*>(live->pNextModule));
                break;
            }
            if (spfnStateObserver != nullptr) {
                spfnStateObserver(this, layer, live->uiCurrentState, snapshot.uiNextState);
            }
            Exit(layer, snapshot);
            Enter(layer, snapshot);
            snapshot = *live;
        }
        // Done after the layer has settled, so the module that handles its transitions is the one
        // just activated and not the one left behind.
        if (snapshot.pCurrentModule != nullptr) {
            if (GLLogicInstance* module = FindModuleInstance(snapshot.pCurrentModule)) module->HandleStateTransition();
        }
        mpLogicObj->SetCurrentLayer(0);
    }
    mpLogicObj->ClearFlagBits(kBaseObjectFlag_InTransition);
    GLLogicMgrBC::PopLogicInstance();
}

// Leaves the states from the current one up to, but not including, the parent it shares with the
// requested state. The live record ends up naming the last state exited, and Enter takes that as
// its starting point.
void GLLogicInstance::Exit(uint32_t layer, const BaseObjectStateInfo& snapshot) {
    BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
    if (snapshot.pCurrentModule != nullptr) {
        // Leaving a module: it exits all its states and is told it is deactivated.
        if (GLLogicInstance* module = FindModuleInstance(snapshot.pCurrentModule)) {
            module->muiFlags |= kLogicFlag_ModuleInactive;
            snapshot.pCurrentModule->ClearFlagBits(kBaseObjectFlag_Active);
            // The states are exited before the deactivate message goes out, so the module receives
            // it with its layers already emptied.
            module->FakeExitState();
            module->SendMessage(kMsg_ModuleDeactivate, nullptr);
        }
        return;
    }
    const uint32_t current = live->uiCurrentState;
    if (current == kNoState) return;
    const uint32_t next = snapshot.uiNextState;
    const uint32_t common = FindCommonParentState(current, next);
    // A forced request for the current state exits and enters that one state only; its parents are
    // left alone.
    const bool reentry = (snapshot.uiFlags & kBaseObjectLayerForce) != 0 && current == next;
    if (!reentry && common == current) return;  // the next state lies below: nothing to leave

    // The first state that Enter will enter: the state of next's chain just below common.
    uint32_t firstEntered = kNoState;
    // With next's chain 7, 4, 2 and common 2 this finds 4. When next is itself the common parent
    // nothing will be entered, and kNoState is kept.
    if (common != next) {
        uint32_t chain[kMaxChain + 1];
        const uint32_t count = BuildChain(*this, next, chain);
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (chain[i + 1] == common) {
                firstEntered = chain[i];
                break;
            }
        }
    }

    CallEvent(true, 1, next);
    if (reentry) {
        CallEnterExit(current, false, next);
    } else {
        uint32_t state = current;
        // With current chain 5, 3, 2 and next chain 7, 4, 2, state 5 exits with argument 3, then 3
        // exits with argument 4, and 2 stays entered. The live state is set before each call so
        // that a callback sees the state it belongs to.
        for (uint32_t steps = 0; state != common && state != kNoState && steps < kMaxChain; ++steps) {
            const uint32_t parent = GetParentState(state);
            live->uiCurrentState = uint16_t(state);
            live->pCurrentModule = nullptr;
            CallEnterExit(state, false, parent == common ? firstEntered : parent);
            state = parent;
        }
    }
    // The after event is shown the state the transition began from. The last exited state is then
    // put back, since Enter reads it as the state that was left.
    const uint16_t lastExited = live->uiCurrentState;
    live->uiCurrentState = uint16_t(current);
    CallEvent(false, 1, next);
    live->uiCurrentState = lastExited;
    live->pCurrentModule = nullptr;
}

// Enters the states below the shared parent, outermost first, or hands the layer to a module. It
// must follow Exit with the same snapshot, because it works out the shared parent anew from the
// live state Exit left behind.
void GLLogicInstance::Enter(uint32_t layer, const BaseObjectStateInfo& snapshot) {
    BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
    if (snapshot.pNextModule != nullptr) {
        GLLogicInstance* module = FindModuleInstance(snapshot.pNextModule);
        // If the module is not found the live module stays unchanged, the layer remains unsettled,
        // and the iteration limit in HandleStateTransition ends the attempt.
        if (module != nullptr) {
            module->muiFlags &= ~uint32_t(kLogicFlag_ModuleInactive);
            snapshot.pNextModule->SetFlagBits(kBaseObjectFlag_Active);
            module->SendMessage(kMsg_ModuleActivate, nullptr);
            // A layer run by a module has no state of its own, so it settles only when the
            // requested state is kNoState as well.
            live->uiCurrentState = kNoState;
            live->pCurrentModule = snapshot.pNextModule;
        }
        // Left set, the force flag would keep LayerSettled false and repeat the transition.
        live->uiFlags &= ~kBaseObjectLayerForce;
        return;
    }
    const uint32_t left = live->uiCurrentState;
    const uint32_t next = snapshot.uiNextState;
    if (next == kNoState) {
        live->uiCurrentState = kNoState;
        live->pCurrentModule = nullptr;
        live->uiFlags &= ~kBaseObjectLayerForce;
        return;
    }
    // Exit leaves the live state unchanged on a forced re-entry, so left still equals next here.
    const bool reentry = (snapshot.uiFlags & kBaseObjectLayerForce) != 0 && left == next;
    const uint32_t common = FindCommonParentState(left, next);
    // The before event already sees the target as the current state; the loop below then steps the
    // live state through the parents on the way to it.
    live->uiCurrentState = uint16_t(next);
    live->pCurrentModule = nullptr;
    CallEvent(true, 0, left);
    if (reentry) {
        CallEnterExit(next, true, left);
    } else if (common != next) {
        uint32_t chain[kMaxChain + 1];
        const uint32_t count = BuildChain(*this, next, chain);
        // chain[0] is next; the states below common are chain[0 .. stop-1].
        uint32_t stop = 0;
        while (stop < count && chain[stop] != common) ++stop;
        if (stop > kMaxChain) stop = kMaxChain;
        uint32_t argument = left;
        // With chain 7, 4, 2 and common 2, stop is 2: state 4 is entered first with left as its
        // argument, then 7 with argument 4.
        for (uint32_t i = stop; i-- > 0;) {
            live->uiCurrentState = uint16_t(chain[i]);
            live->pCurrentModule = nullptr;
            CallEnterExit(chain[i], true, argument);
            argument = chain[i];
        }
    }
    CallEvent(false, 0, left);
    live->uiFlags &= ~kBaseObjectLayerForce;
}

// Empties every layer but keeps what was requested, so that a deactivated module can resume. A
// layer settled in state 3 has 3 as its request too; afterwards its current state is none while 3
// is still requested, so the next HandleStateTransition enters 3 again.
void GLLogicInstance::FakeExitState() {
    if (mpLogicObj == nullptr) return;
    GLLogicMgrBC::PushLogicInstance(this);
    const uint32_t layers = mpLogicObj->GetNbLayers();
    for (uint32_t layer = 0; layer < layers; ++layer) {
        mpLogicObj->SetCurrentLayer(layer);
        BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
        uint16_t savedNext = live->uiNextState;
        BaseObject* savedModule = live->pNextModule;
        // With no state and no module requested, Exit finds no shared parent and leaves the
        // current state together with all the parents in its chain.
        live->uiNextState = kNoState;
        live->pNextModule = nullptr;
        Exit(layer, BaseObjectStateInfo(*live));
        if (live->uiNextState != kNoState || live->pNextModule != nullptr) {
            // A request made by an exit callback replaces the saved one.
            savedNext = live->uiNextState;
            savedModule = live->pNextModule;
            live->uiNextState = kNoState;
            live->pNextModule = nullptr;
        }
        // The request is none here, so this runs no enter callback; it clears the live state, the
        // module and the force flag.
        Enter(layer, BaseObjectStateInfo(*live));
        if (live->uiNextState == kNoState && live->pNextModule == nullptr) {
            live->uiNextState = savedNext;
            live->pNextModule = savedModule;
        }
    }
    mpLogicObj->SetCurrentLayer(0);
    GLLogicMgrBC::PopLogicInstance();
}

// Runs one update of every layer. Only an instance that is not a module queues itself for the
// post-logic pass, because UpdatePostLogicState reaches the modules through their owner; queuing
// them here too would run them twice.
void GLLogicInstance::UpdateState(float dt) {
    if (mpLogicObj == nullptr) return;
    if (!mpLogicObj->IsModule() && (muiFlags & kLogicFlag_HasPostLogicUpdate) != 0 && gpLogicMgrPtr != nullptr) {
        gpLogicMgrPtr->AddPostLogicUpdate(this, dt);
    }
    GLLogicMgrBC::PushLogicInstance(this);
    const uint32_t layers = mpLogicObj->GetNbLayers();
    for (uint32_t layer = 0; layer < layers; ++layer) {
        mpLogicObj->SetCurrentLayer(layer);
        ExecuteState(layer, dt);
    }
    mpLogicObj->SetCurrentLayer(0);
    GLLogicMgrBC::PopLogicInstance();
}

// A layer run by a module passes the whole update to it, without this instance's own before and
// after events. Otherwise the pre-updates run from the outermost parent inwards, the update for
// the current state alone, and the post-updates back outwards. For chain 5, 3, 1 that is pre 1, 3,
// 5, then update 5, then post 5, 3, 1.
void GLLogicInstance::ExecuteState(uint32_t layer, float dt) {
    const BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
    if (live->pCurrentModule != nullptr) {
        if (GLLogicInstance* module = FindModuleInstance(live->pCurrentModule)) module->UpdateState(dt);
        return;
    }
    CallUpdateEvent(true, dt);
    const uint32_t current = live->uiCurrentState;
    BaseObjectState* states = mpLogicObj->GetStates();
    if (current != kNoState && states != nullptr && current < mpLogicObj->GetNbStates()) {
        uint32_t chain[kMaxChain + 1];
        const uint32_t count = BuildChain(*this, current, chain) - 1;  // without the end mark
        for (uint32_t i = count; i-- > 0;) {
            if (BaseObjectUpdateFn fn = states[chain[i]].pPreUpdate) (mpLogicObj->*fn)(dt);
        }
        if (BaseObjectUpdateFn fn = states[current].pUpdate) (mpLogicObj->*fn)(dt);
        for (uint32_t i = 0; i < count; ++i) {
            if (BaseObjectUpdateFn fn = states[chain[i]].pPostUpdate) (mpLogicObj->*fn)(dt);
        }
    }
    CallUpdateEvent(false, dt);
}

// Called from the manager's post-logic list with the time step recorded by UpdateState. The state
// is read afresh, so after a transition in between it is the new state's callback that runs.
// Parents take no part in this pass.
void GLLogicInstance::UpdatePostLogicState(float dt) {
    if (mpLogicObj == nullptr) return;
    GLLogicMgrBC::PushLogicInstance(this);
    const uint32_t layers = mpLogicObj->GetNbLayers();
    for (uint32_t layer = 0; layer < layers; ++layer) {
        mpLogicObj->SetCurrentLayer(layer);
        const BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
        if (live->pCurrentModule != nullptr) {
            if (GLLogicInstance* module = FindModuleInstance(live->pCurrentModule)) module->UpdatePostLogicState(dt);
            continue;
        }
        const uint32_t current = live->uiCurrentState;
        if (current != kNoState && current < mpLogicObj->GetNbStates()) {
            if (BaseObjectUpdateFn fn = mpLogicObj->GetStates()[current].pPostLogicUpdate) (mpLogicObj->*fn)(dt);
        }
    }
    mpLogicObj->SetCurrentLayer(0);
    GLLogicMgrBC::PopLogicInstance();
}

// Looks through the current state of each layer, and through modules by recursion, stopping at the
// first callback found.
bool GLLogicInstance::FindUpdateCallbacks(bool postLogicOnly) const {
    if (mpLogicObj == nullptr) return false;
    const uint32_t layers = mpLogicObj->GetNbLayers();
    const BaseObjectState* states = mpLogicObj->GetStates();
    for (uint32_t layer = 0; layer < layers; ++layer) {
        const BaseObjectStateInfo* live = mpLogicObj->GetStateInfo(layer);
        if (live->pCurrentModule != nullptr) {
            const GLLogicInstance* module = FindModuleInstance(live->pCurrentModule);
            if (module != nullptr && module->FindUpdateCallbacks(postLogicOnly)) return true;
            continue;
        }
        const uint32_t current = live->uiCurrentState;
        if (current == kNoState || states == nullptr || current >= mpLogicObj->GetNbStates()) continue;
        // Counts in both modes: the post-logic pass is queued from UpdateState, so an instance
        // with only this callback still has to be marked as having an update.
        if (states[current].pPostLogicUpdate != nullptr) return true;
        if (!postLogicOnly && states[current].pUpdate != nullptr) return true;
    }
    return false;
}

// The flags describe the states that are current now, so they go stale when a transition changes a
// state or module and must then be computed again.
void GLLogicInstance::ComputeUpdateFlags() {
    muiFlags &= ~uint32_t(kLogicFlag_HasUpdate | kLogicFlag_HasPostLogicUpdate);
    if (FindUpdateCallbacks(false)) muiFlags |= kLogicFlag_HasUpdate;
    if (FindUpdateCallbacks(true)) muiFlags |= kLogicFlag_HasPostLogicUpdate;
}
