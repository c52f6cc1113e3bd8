// The game's module base.
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPILogic.h"

BaseModule::BaseModule(uint32_t stateCount, uint32_t layerCount)
    : BaseObject(stateCount, nullptr, true, layerCount), mpOwner(nullptr) {}

BaseModule::~BaseModule() = default;

int32_t BaseModule::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_ModuleActivate) {
        Activate();
        return 1;
    }
    if (message == kMsg_ModuleDeactivate) {
        Deactivate();
        return 1;
    }
    if ((GetFlags() & kBaseObjectFlag_Active) == 0) return 0;
    return HandleMessageWhenActive(message, data);
}

void BaseModule::RegisterOwner(BaseObject* owner) {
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
