// Per-class data of logic-code resources.
#include "Engine/Resources/RZLogicCodeBC.h"

#include <new>

#include "Platform/Os/Log.h"

// Holds what the objects of one game class share: a state table and two records of event
// callbacks, one for before and one for after. The table is allocated by the first
// GetStatePointers call with a count above 0, and that count becomes the limit for later calls.
// The table is freed with the resource, so a pointer to it must not outlive the resource.
RZLogicCodeBC::RZLogicCodeBC(uint32_t crc)
    : RZResource(kRes_LogicCode, crc), mszClassName{}, muiStateCount(0), mpStates(nullptr) {
    mBefore.Clear();
    mAfter.Clear();
}

RZLogicCodeBC::~RZLogicCodeBC() { delete[] mpStates; }

BaseObjectState* RZLogicCodeBC::GetStatePointers(uint32_t count) {
    if (count == 0) return nullptr;
    if (mpStates == nullptr) {
        mpStates = new (std::nothrow) BaseObjectState[count];
        if (mpStates == nullptr) {
            VK_LOG("logic", "class %s: no memory for %u states", mszClassName, count);
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i) mpStates[i].Clear();
        muiStateCount = count;
        return mpStates;
    }
    // The table is not grown here, since moving it would leave earlier callers with dangling
    // pointers. After a first call with 5, a call with 3 gets the same table and a call with 6
    // gets null.
    if (count > muiStateCount) {
        VK_LOG("logic", "class %s: %u states asked, the shared table has %u: refused", mszClassName, count,
               muiStateCount);
        return nullptr;
    }
    return mpStates;
}

void RZLogicCodeBC::SetStateEventPointers(BaseObjectUpdateFn beforeUpdate, BaseObjectUpdateFn afterUpdate,
                                          BaseObjectStateFn beforeEnter, BaseObjectStateFn afterEnter,
                                          BaseObjectStateFn beforeExit, BaseObjectStateFn afterExit) {
    mBefore.pUpdate = beforeUpdate;
    mAfter.pUpdate = afterUpdate;
    mBefore.pEnter = beforeEnter;
    mAfter.pEnter = afterEnter;
    mBefore.pExit = beforeExit;
    mAfter.pExit = afterExit;
}

void RZLogicCodeBC::GetStateEventPointers(BaseObjectUpdateFn* beforeUpdate, BaseObjectUpdateFn* afterUpdate,
                                          BaseObjectStateFn* beforeEnter, BaseObjectStateFn* afterEnter,
                                          BaseObjectStateFn* beforeExit, BaseObjectStateFn* afterExit) const {
    // Each out-pointer is tested on its own, so a caller can ask for just the callbacks it needs.
    if (beforeUpdate != nullptr) *beforeUpdate = mBefore.pUpdate;
    if (afterUpdate != nullptr) *afterUpdate = mAfter.pUpdate;
    if (beforeEnter != nullptr) *beforeEnter = mBefore.pEnter;
    if (afterEnter != nullptr) *afterEnter = mAfter.pEnter;
    if (beforeExit != nullptr) *beforeExit = mBefore.pExit;
    if (afterExit != nullptr) *afterExit = mAfter.pExit;
}
