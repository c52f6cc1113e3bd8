// The base of the game's logic modules.
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"

#include <atomic>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPILogic.h"

namespace {

// Modules are built on the main and on loading threads.
std::atomic<uint32_t> sNextModuleId{1};

}  // namespace

// Relaxed order is enough for the counter: the increment is atomic, so two threads can't draw the
// same number, and no other data is published through it.
BaseModule::BaseModule(uint32_t stateCount, uint32_t layerCount)
    : BaseObject(stateCount, nullptr, true, layerCount),
      mpOwner(nullptr),
      muiModuleId(sNextModuleId.fetch_add(1, std::memory_order_relaxed)) {}

BaseModule::~BaseModule() = default;

int32_t BaseModule::HandleMessage(uint32_t message, void* data) {
    // Modules answer nothing before RegisterOwner and after UnregisterOwner, activation messages
    // included.
    if (mpOwner == nullptr) return 0;
    if (message == kMsg_ModuleActivate) {
        Activate();
        return 1;
    }
    if (message == kMsg_ModuleDeactivate) {
        Deactivate();
        return 1;
    }
    if (message == kMsg_ModulePostUpdateCall) {
        ModuleDeferredCallData call{};
        if (data == nullptr) return 0;
        std::memcpy(&call, data, sizeof call);
        // The identifier must match before the call runs: the trampoline casts this module to the
        // member's class without checking, so running it on a sibling module would treat that
        // object as the wrong type.
        if (call.uiModule != muiModuleId) return 0;
        const DeferredUpdateFn fn = DeferredCall::GetUpdate(call.uiCall);
        if (fn == nullptr) return 0;
        fn(this, gpAPIEngine ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f);
        return 1;
    }
    // Activation and posted calls are handled above this test, so they also reach an inactive
    // module.
    if ((GetFlags() & kBaseObjectFlag_Active) == 0) return 0;
    return HandleMessageWhenActive(message, data);
}

void BaseModule::RegisterOwner(BaseObject* owner) {
    // The owner is stored before registration because HandleMessage refuses everything while it is
    // null.
    mpOwner = owner;
    gpAPILogic->RegisterModule(this);
    gpAPILogic->EnableModuleMessage(this);
}

void BaseModule::UnregisterOwner() {
    gpAPILogic->UnregisterModule(this);
    mpOwner = nullptr;
}

void BaseModule::Activate() {}
void BaseModule::Deactivate() {}
int32_t BaseModule::HandleMessageWhenActive(uint32_t, void*) { return 0; }

void BaseModule::PostToOwner(uint32_t message, const void* data, uint32_t size, EngineStates_e queue) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, data, size, queue);
}
