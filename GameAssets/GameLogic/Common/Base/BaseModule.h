// The base of the sub-state machines a logic object owns: its owner hands it one of its
// layers; active between messages 128 and 129, it then receives the owner's unhandled
// messages.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/EngineStates.h"
#include "GameAssets/GameLogic/Common/Base/DeferredCall.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

class BaseModule : public BaseObject {
public:
    // A module with a private table of stateCount states and no owner; may be constructed
    // anywhere (typically as a member of its owner).
    BaseModule(uint32_t stateCount, uint32_t layerCount = 1);
    ~BaseModule() override;

    // Without an owner: 0 for every message. 128 and 129 run Activate and Deactivate (1);
    // kMsg_ModulePostUpdateCall runs the call when it names this module (1), else 0 so the
    // owner's next module may take it; any other message goes to HandleMessageWhenActive while
    // the module is active, else 0.
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Stores the owner, registers with the running logic (the owner's) and enables the owner's
    // unhandled messages for this module. Called from the owner's constructor, Init or a
    // callback.
    virtual void RegisterOwner(BaseObject* owner);
    // Unregisters from the running logic and forgets the owner.
    virtual void UnregisterOwner();
    // Start and stop the module's work; nothing in the base.
    virtual void Activate();
    virtual void Deactivate();
    // The owner's messages while active; 0 in the base.
    virtual int32_t HandleMessageWhenActive(uint32_t message, void* data);

    // Posts kMsg_ModulePostUpdateCall to the owner's object: member M (void (T::*)(float)) of
    // this module runs with the frame time when `queue` is delivered.
    template <auto M>
    void CallModulePostUpdate(EngineStates_e queue) {
        const ModuleDeferredCallData call{muiModuleId, DeferredCall::Id<M>(), 0};
        PostToOwner(kMsg_ModulePostUpdateCall, &call, sizeof call, queue);
    }

    BaseObject* GetOwner() const { return mpOwner; }
    // This module's identifier in posted calls (unique in the process, never 0).
    uint32_t GetModuleId() const { return muiModuleId; }

protected:
    BaseObject* mpOwner;

private:
    static void PostToOwner(uint32_t message, const void* data, uint32_t size, EngineStates_e queue);

    uint32_t muiModuleId;
};
