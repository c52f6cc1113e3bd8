// The game's module base: a sub-state machine owned by a logic object, which hands it one of
// its layers; active between messages 128 and 129, it then receives its owner's unhandled
// messages.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class BaseModule : public BaseObject {
public:
    // A module with a private table of stateCount states and no owner; may be constructed
    // anywhere (typically as a member of its owner).
    BaseModule(uint32_t stateCount, uint32_t layerCount = 1);
    ~BaseModule() override;

    // 128 and 129 run Activate and Deactivate (1); any other message goes to
    // HandleMessageWhenActive while the module is active (BaseObject flag bit 0), else 0.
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

    BaseObject* GetOwner() const { return mpOwner; }

protected:
    BaseObject* mpOwner;
};
