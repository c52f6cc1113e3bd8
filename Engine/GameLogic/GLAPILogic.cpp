// Facade table of the logic service: the entries that reach logic instances and the manager.
#include "Engine/GameLogic/GLAPILogic.h"

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Resources/RZLogicCode.h"

APILogic* gpAPILogic = nullptr;

namespace {

GOGameObj* Next(GameObjHandle h, GetObjParams* p, GOGameObj* previous) {
    return GOGameObjMgrBC::GetObj(h, p, previous, kGOType_Any, false, false);
}

// Calls fn on the logic instance of every object the handle selects.
template <class Fn>
void ForEachLogic(GameObjHandle h, GetObjParams* p, Fn fn) {
    GOGameObj* object = nullptr;
    while ((object = Next(h, p, object)) != nullptr) {
        if (GLLogicInstance* logic = object->GetLogicInstance()) fn(*logic);
    }
}

GLLogicInstance* Running() { return GLLogicMgrBC::GetCurrentLogicInstance(); }

bool OutermostHasFlag(uint32_t flag) {
    GLLogicInstance* first = GLLogicMgrBC::GetFirstLogicInstance();
    return first != nullptr && (first->GetFlags() & flag) != 0;
}

void Force(uint32_t layer) {
    GLLogicInstance* running = Running();
    if (running == nullptr || gpLogicMgrPtr == nullptr) return;
    gpLogicMgrPtr->NotifyObjStateChange();
    if (BaseObjectStateInfo* info = running->GetStateInfo(layer)) info->uiFlags |= kBaseObjectLayerForce;
}

}  // namespace

void GLAPILogic::InitAPI() {
    APILogic& t = mTable;
    t.SendMessage = &SendMessage;
    t.Sleep = &Sleep;
    t.SleepFrames = &SleepFrames;
    t.PostMessage = &PostMessage;
    t.NotifyObjStateChange = &NotifyObjStateChange;
    t.PostDelayedMessage = &PostDelayedMessage;
    t.CancelPostedDelayedMessages = &CancelPostedDelayedMessages;
    t.IsInConstructor = &IsInConstructor;
    t.IsInitializing = &IsInitializing;
    t.GetStatePointers = &GetStatePointers;
    t.SetStateEventPointers = &SetStateEventPointers;
    t.GetStateEventPointers = &GetStateEventPointers;
    t.ForceStateTransition = &ForceStateTransition;
    t.GetSender = &GetSender;
    t.ForceConcurrentStateTransition = &ForceConcurrentStateTransition;
    t.RegisterModule = &RegisterModule;
    t.UnregisterModule = &UnregisterModule;
    t.EnableModuleMessage = &EnableModuleMessage;
    t.DisableModuleMessage = &DisableModuleMessage;
    t.PostMessageLight = &PostMessageLight;
    t.IsInDestructor = &IsInDestructor;
}

int32_t GLAPILogic::SendMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data) {
    int32_t result = 0;
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { result = logic.SendMessageFromGL(message, data); });
    return result;
}

void GLAPILogic::Sleep(GameObjHandle h, GetObjParams* p, float seconds) {
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { logic.SetSleepTime(seconds); });
}

void GLAPILogic::SleepFrames(GameObjHandle h, GetObjParams* p, uint32_t frames) {
    ForEachLogic(h, p, [&](GLLogicInstance& logic) { logic.SetSleepFrames(frames); });
}

void GLAPILogic::PostMessage(GameObjHandle h, GetObjParams* p, uint32_t message, const void* data, uint32_t size,
                             EngineStates_e queue) {
    if (gpLogicMgrPtr == nullptr) return;
    gpLogicMgrPtr->PostMessage(Running(), h, p, message, const_cast<void*>(data), size, int32_t(queue));
}

void GLAPILogic::NotifyObjStateChange() {
    if (gpLogicMgrPtr != nullptr) gpLogicMgrPtr->NotifyObjStateChange();
}

void GLAPILogic::PostDelayedMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data, uint32_t size,
                                    uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask) {
    if (gpLogicMgrPtr == nullptr) return;
    gpLogicMgrPtr->PostDelayedMessage(Running(), h, p, message, data, size, frames, clock, delay, cancelMask);
}

void GLAPILogic::CancelPostedDelayedMessages(uint32_t mask) {
    if (gpLogicMgrPtr != nullptr) gpLogicMgrPtr->CancelPostedDelayedMessages(mask);
}

bool GLAPILogic::IsInConstructor() { return OutermostHasFlag(kLogicFlag_Constructing); }
bool GLAPILogic::IsInitializing() { return OutermostHasFlag(kLogicFlag_Initializing); }
bool GLAPILogic::IsInDestructor() { return OutermostHasFlag(kLogicFlag_Destructing); }

BaseObjectState* GLAPILogic::GetStatePointers(uint32_t stateCount) {
    GLLogicInstance* running = Running();
    if (running == nullptr || running->GetLogicCode() == nullptr) return nullptr;
    return running->GetLogicCode()->GetStatePointers(stateCount);
}

void GLAPILogic::SetStateEventPointers(BaseObjectUpdateFn beforeUpdate, BaseObjectUpdateFn afterUpdate,
                                       BaseObjectStateFn beforeEnter, BaseObjectStateFn afterEnter,
                                       BaseObjectStateFn beforeExit, BaseObjectStateFn afterExit) {
    GLLogicInstance* running = Running();
    if (running == nullptr || running->GetLogicCode() == nullptr) return;
    running->GetLogicCode()->SetStateEventPointers(beforeUpdate, afterUpdate, beforeEnter, afterEnter, beforeExit,
                                                   afterExit);
}

void GLAPILogic::GetStateEventPointers(BaseObjectUpdateFn* beforeUpdate, BaseObjectUpdateFn* afterUpdate,
                                       BaseObjectStateFn* beforeEnter, BaseObjectStateFn* afterEnter,
                                       BaseObjectStateFn* beforeExit, BaseObjectStateFn* afterExit) {
    GLLogicInstance* running = Running();
    if (running == nullptr || running->GetLogicCode() == nullptr) return;
    running->GetLogicCode()->GetStateEventPointers(beforeUpdate, afterUpdate, beforeEnter, afterEnter, beforeExit,
                                                   afterExit);
}

void GLAPILogic::ForceStateTransition() { Force(0xFFFFFFFFu); }

GameObjHandle GLAPILogic::GetSender() { return GLLogicMgrBC::GetSender(); }

void GLAPILogic::ForceConcurrentStateTransition(uint32_t layer) { Force(layer); }

void GLAPILogic::RegisterModule(BaseObject* module) {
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
    gpLogicMgrPtr->PostMessage(Running(), h, p, message, data, 0, int32_t(queue));
}
