// Per-class data of a logic-code resource: the class name, the state table shared by every
// object of the class and the class's six state event callbacks.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/BaseObjectState.h"
#include "Engine/Resources/RZResource.h"

class RZLogicCodeBC : public RZResource {
public:
    static constexpr uint32_t kNameSize = 60;

    // An empty name, no table, every event callback null.
    explicit RZLogicCodeBC(uint32_t crc);
    // Frees the shared state table.
    ~RZLogicCodeBC() override;

    // The class's shared state table: the first call allocates `count` entries (no callbacks,
    // no parent) and records the count; later calls return the same table for a count up to
    // it. Null for a count of 0, a count above the recorded one (reported) or no memory.
    // Constructors of the class call it, on the thread that builds the object.
    BaseObjectState* GetStatePointers(uint32_t count);
    uint32_t GetStateCount() const { return muiStateCount; }

    // Stores the six state event callbacks, in this argument order.
    void SetStateEventPointers(BaseObjectUpdateFn beforeUpdate, BaseObjectUpdateFn afterUpdate,
                               BaseObjectStateFn beforeEnter, BaseObjectStateFn afterEnter,
                               BaseObjectStateFn beforeExit, BaseObjectStateFn afterExit);
    // Writes each callback to its out-pointer when that pointer is not null.
    void GetStateEventPointers(BaseObjectUpdateFn* beforeUpdate, BaseObjectUpdateFn* afterUpdate,
                               BaseObjectStateFn* beforeEnter, BaseObjectStateFn* afterEnter,
                               BaseObjectStateFn* beforeExit, BaseObjectStateFn* afterExit) const;
    // The event records: enter, exit and update callbacks called before and after a layer's
    // enters, exits and updates.
    const BaseObjectState& GetBeforeEvents() const { return mBefore; }
    const BaseObjectState& GetAfterEvents() const { return mAfter; }

    const char* GetClassName() const { return mszClassName; }

protected:
    char mszClassName[kNameSize];
    uint32_t muiStateCount;
    BaseObjectState* mpStates;
    BaseObjectState mBefore;
    BaseObjectState mAfter;
};
