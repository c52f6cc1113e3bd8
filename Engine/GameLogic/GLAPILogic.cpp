// Facade table of the logic service: the entries that reach logic instances and the manager.
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/GameLogic/GLParamBlock.h"

// Connects logic code with logic instances and the logic manager. Calls that take a handle reach
// the logic of the selected objects, while most calls without one act on the running instance or
// go straight to the manager. SendMessage calls its receivers at once; the posting calls hand the
// message to the manager together with the running instance. If an object, its logic or the
// manager is absent, the call does nothing or returns a neutral value such as null or 0xFFFF. The
// only state kept here is a table of values shared between logic classes.
#define VK_API_SERVICE Logic
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Resources/RZLogicCode.h"

namespace {

// Calls fn on the logic instance of every object the handle selects (objects without logic are
// skipped).
template <class Fn>
void ForEachLogic(GameObjHandle h, GetObjParams* p, Fn fn) {
    ForEach(h, p, [&](GOGameObj& object) {
        if (GLLogicInstance* logic = object.GetLogicInstance()) fn(*logic);
    });
}

// fn on the first match's logic; `none` without a match or without logic.
template <class R, class Fn>
R FirstLogic(GameObjHandle h, GetObjParams* p, R none, Fn fn) {
    // Only the first match is asked. If that object has no logic the result is `none`, even when a
    // later match has some.
    GOGameObj* object = GLAPINext(h, p, nullptr);
    GLLogicInstance* logic = object != nullptr ? object->GetLogicInstance() : nullptr;
    return logic != nullptr ? R(fn(*logic)) : none;
}

// Null while no logic is running, so callers must test it. The entries that use it for
// registration or state work only from inside logic code.
GLLogicInstance* Running() { return GLLogicMgrBC::GetCurrentLogicInstance(); }

bool OutermostHasFlag(uint32_t flag) {
    // Takes the first instance, not the one Running returns. Without one, each flag reads as
    // false.
    GLLogicInstance* first = GLLogicMgrBC::GetFirstLogicInstance();
    return first != nullptr && (first->GetFlags() & flag) != 0;
}

void Force(uint32_t layer) {
    GLLogicInstance* running = Running();
    if (running == nullptr || gpLogicMgrPtr == nullptr) return;
    // Comes before the layer lookup, so the manager is notified even if the layer turns out to
    // have no state info.
    gpLogicMgrPtr->NotifyObjStateChange();
    // The flag is added with OR, which keeps the layer's other flags.
    if (BaseObjectStateInfo* info = running->GetStateInfo(layer)) info->uiFlags |= kBaseObjectLayerForce;
}

uint16_t CurrentStateOf(GLLogicInstance& logic, uint32_t layer) {
    BaseObjectStateInfo* info = logic.GetStateInfo(layer);
    // 0xFFFF stands for no state, so a caller cannot tell a missing layer from an object without
    // logic.
    return info != nullptr ? info->uiCurrentState : uint16_t(0xFFFF);
}

// Values shared between logic classes; not locked (callers use them from the main thread).
uint32_t suiMultiValueStateTable[GLAPILogic::kMultiValueCount];

}  // namespace

// Delivers to each match in turn before returning. With several receivers the last one's answer is
// returned; with none it is 0.
int32_t GLAPILogic::SendMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data) {
    int32_t result = 0;
    // A direct message carries no size, so the size is marked unknown during delivery. The old one
    // is saved because this call may come from the handler of a posted message that has its own.
    const uint32_t outerSize = GLPostedMessage::SwapDeliveringSize(GLPostedMessage::kUnknownSize);
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { result = logic.SendMessageFromGL(message, data); });
    // Gives the outer handler its size back. If it was handling a 16-byte message, GetMessageSize
    // answers 16 again after this call.
    GLPostedMessage::SwapDeliveringSize(outerSize);
    return result;
}

// Meaningful only while a message is being handled; within SendMessage it gives kUnknownSize
// unless a nested delivery changes it.
uint32_t GLAPILogic::GetMessageSize() { return GLPostedMessage::DeliveringSize(); }

void GLAPILogic::Sleep(GameObjHandle h, GetObjParams* p, float seconds) {
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { logic.SetSleepTime(seconds); });
}

void GLAPILogic::SleepFrames(GameObjHandle h, GetObjParams* p, uint32_t frames) {
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { logic.SetSleepFrames(frames); });
}

void GLAPILogic::PostMessage(GameObjHandle h, GetObjParams* p, uint32_t message, const void* data, uint32_t size,
                             EngineStates_e queue) {
    if (gpLogicMgrPtr == nullptr) return;
    // The const_cast only fits the manager's parameter type; nothing is written to the data here.
    // The handle and parameters are passed on unresolved, so the manager picks the receivers.
    gpLogicMgrPtr->PostMessage(Running(), h, p, message, const_cast<void*>(data), size, int32_t(queue));
}

void GLAPILogic::NotifyObjStateChange() {
    if (gpLogicMgrPtr != nullptr) gpLogicMgrPtr->NotifyObjStateChange();
}

void GLAPILogic::PostDelayedMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data, uint32_t size,
                                    uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask) {
    if (gpLogicMgrPtr == nullptr) return;
    // Passes the same sender and receivers as PostMessage. The cancel mask is what ties the
    // message to a later CancelPostedDelayedMessages call.
    gpLogicMgrPtr->PostDelayedMessage(Running(), h, p, message, data, size, frames, clock, delay, cancelMask);
}

void GLAPILogic::CancelPostedDelayedMessages(uint32_t mask) {
    if (gpLogicMgrPtr != nullptr) gpLogicMgrPtr->CancelPostedDelayedMessages(mask);
}

// These queries test the first logic instance, so code run by a nested instance gets the answer
// for the first one, not for itself.
bool GLAPILogic::IsInitializing() { return OutermostHasFlag(kLogicFlag_Initializing); }
bool GLAPILogic::IsInDestructor() { return OutermostHasFlag(kLogicFlag_Destructing); }

BaseObjectState* GLAPILogic::GetStatePointers(uint32_t stateCount) {
    GLLogicInstance* running = Running();
    if (running == nullptr || running->GetLogicCode() == nullptr) return nullptr;
    // The state table belongs to the logic code, not to the instance, so instances using the same
    // code reach the same table.
    return running->GetLogicCode()->GetStatePointers(stateCount);
}

void GLAPILogic::SetStateEventPointers(BaseObjectUpdateFn beforeUpdate, BaseObjectUpdateFn afterUpdate,
                                       BaseObjectStateFn beforeEnter, BaseObjectStateFn afterEnter,
                                       BaseObjectStateFn beforeExit, BaseObjectStateFn afterExit) {
    GLLogicInstance* running = Running();
    if (running == nullptr || running->GetLogicCode() == nullptr) return;
    // Stored on the logic code as well, so new callbacks affect other instances that use it, not
    // just the running one.
    running->GetLogicCode()->SetStateEventPointers(beforeUpdate, afterUpdate, beforeEnter, afterEnter, beforeExit,
                                                   afterExit);
}

void GLAPILogic::GetStateEventPointers(BaseObjectUpdateFn* beforeUpdate, BaseObjectUpdateFn* afterUpdate,
                                       BaseObjectStateFn* beforeEnter, BaseObjectStateFn* afterEnter,
                                       BaseObjectStateFn* beforeExit, BaseObjectStateFn* afterExit) {
    GLLogicInstance* running = Running();
    // On this path none of the six outputs is written, so callers should set them to null first.
    if (running == nullptr || running->GetLogicCode() == nullptr) return;
    running->GetLogicCode()->GetStateEventPointers(beforeUpdate, afterUpdate, beforeEnter, afterEnter, beforeExit,
                                                   afterExit);
}

// Passes 0xFFFFFFFF as the layer, although GetCurrentState reads layer 0. GetStateInfo has to
// accept that value for the force flag to be set.
void GLAPILogic::ForceStateTransition() { Force(0xFFFFFFFFu); }

GameObjHandle GLAPILogic::GetSender() { return GLLogicMgrBC::GetSender(); }

void GLAPILogic::ForceConcurrentStateTransition(uint32_t layer) { Force(layer); }

void GLAPILogic::RegisterModule(BaseObject* module) {
    // The module joins whichever instance is running, not one chosen by handle. Outside logic code
    // the call is ignored, and the same holds for the three module calls below.
    if (GLLogicInstance* running = Running()) running->RegisterModule(module);
}

void GLAPILogic::UnregisterModule(BaseObject* module) {
    if (GLLogicInstance* running = Running()) running->UnregisterModule(module);
}

void GLAPILogic::EnableModuleMessage(BaseObject* module) {
    if (GLLogicInstance* running = Running()) running->EnableModuleMessage(module);
}

void GLAPILogic::DisableModuleMessage(BaseObject* module) {
    if (GLLogicInstance* running = Running()) running->DisableModuleMessage(module);
}

void GLAPILogic::PostMessageLight(GameObjHandle h, GetObjParams* p, uint32_t message, void* data,
                                  EngineStates_e queue) {
    if (gpLogicMgrPtr == nullptr) return;
    // Same path as PostMessage but with size 0, so the manager is not told how much memory the
    // pointer covers.
    gpLogicMgrPtr->PostMessage(Running(), h, p, message, data, 0, int32_t(queue));
}

uint16_t GLAPILogic::GetCurrentState(GameObjHandle h, GetObjParams* p) {
    // Layer 0 is the main state; GetCurrentConcurrentState reads the others through the same
    // helper.
    return FirstLogic(h, p, uint16_t(0xFFFF), [](GLLogicInstance& logic) { return CurrentStateOf(logic, 0); });
}

uint16_t GLAPILogic::GetCurrentConcurrentState(GameObjHandle h, GetObjParams* p, uint32_t layer) {
    return FirstLogic(h, p, uint16_t(0xFFFF), [layer](GLLogicInstance& logic) { return CurrentStateOf(logic, layer); });
}

uint16_t GLAPILogic::GetParentState(GameObjHandle h, GetObjParams* p, uint32_t state) {
    // The cast narrows the parent to 16 bits to match the 0xFFFF used when there is no logic.
    return FirstLogic(h, p, uint16_t(0xFFFF),
                      [state](GLLogicInstance& logic) { return uint16_t(logic.GetParentState(state)); });
}

void GLAPILogic::SetUpdateFrequency(GameObjHandle h, GetObjParams* p, const UpdateFrequencyParams& params) {
    // Each match gets the same parameters; objects without logic are skipped.
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { logic.SetUpdateFrequencyParams(params); });
}

void GLAPILogic::GetUpdateFrequency(GameObjHandle h, GetObjParams* p, UpdateFrequencyParams& out) {
    // Loops like a setter: the last match's parameters remain.
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { logic.GetUpdateFrequencyParams(out); });
}

void GLAPILogic::SetLogicMultithreadable(GameObjHandle h, GetObjParams* p, bool) {
    // The bool is ignored and no instance changes; IsLogicMultithreadable answers false whatever
    // was set here.
    ForEachLogic(h, p, [](GLLogicInstance&) {});
}

void GLAPILogic::SetBigLogic(GameObjHandle h, GetObjParams* p, bool) {
    ForEachLogic(h, p, [](GLLogicInstance&) {});
}

bool GLAPILogic::IsLogicMultithreadable(GameObjHandle, GetObjParams*) { return false; }

void GLAPILogic::SetUpdateFrequencyInitDelays(GameObjHandle h, GetObjParams* p, float first, float second,
                                              float third) {
    ForEachLogic(h, p, [&](GLLogicInstance& logic) {
        KNUpdateFrequencyData& data = logic.GetUpdateFrequencyData();
        // Added with OR so that other flags in the word survive. The flags and the three values
        // below are set together on each match.
        data.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
        data.mfFirstDelay = first;
        data.mfSecondDelay = second;
        data.mfElapsed = third;
    });
}

bool GLAPILogic::IsRunningOnMainThread() { return KNEngineMgr::IsOnMainThread("IsRunningOnMainThread", false); }

void* GLAPILogic::GetLogicInitArgs(GameObjHandle h, GetObjParams* p) {
    return FirstLogic(h, p, static_cast<void*>(nullptr), [](GLLogicInstance& logic) -> void* {
        // Null covers three cases: no match, no logic, or logic without a parameter block.
        return logic.GetParamBlock() != nullptr ? logic.GetParamBlock()->GetData() : nullptr;
    });
}

void GLAPILogic::SetLogicParamBlockMgr(GameObjHandle, GetObjParams*) {}

void GLAPILogic::SetMultiValueState(uint32_t index, uint32_t value) {
    // Bounded: an index at or beyond the table changes nothing.
    if (index < kMultiValueCount) suiMultiValueStateTable[index] = value;
}

uint32_t GLAPILogic::GetMultiValueState(uint32_t index) {
    // The table has static storage and starts at zero, so an entry never set and an index out of
    // range both read as 0.
    return index < kMultiValueCount ? suiMultiValueStateTable[index] : 0u;
}

const char* GLAPILogic::GetClassName(GameObjHandle h, GetObjParams* p) {
    return FirstLogic(h, p, static_cast<const char*>(nullptr), [](GLLogicInstance& logic) -> const char* {
        // Null also when the instance has no logic code, so callers must test the name before
        // using it.
        return logic.GetLogicCode() != nullptr ? logic.GetLogicCode()->GetClassName() : nullptr;
    });
}

uint32_t GLAPILogic::GetClassCRC(GameObjHandle h, GetObjParams* p) {
    return FirstLogic(h, p, 0xFFFFFFFFu, [](GLLogicInstance& logic) -> uint32_t {
        // 0xFFFFFFFF marks a missing class. It is returned for no match, no logic and no logic
        // code alike.
        return logic.GetLogicCode() != nullptr ? logic.GetLogicCode()->GetCRC() : 0xFFFFFFFFu;
    });
}

// Uses the first instance like IsInitializing, but tests a separate flag, so the two can differ.
bool GLAPILogic::IsInConstructor() { return OutermostHasFlag(kLogicFlag_Constructing); }
