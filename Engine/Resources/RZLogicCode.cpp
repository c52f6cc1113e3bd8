// Logic-code resource lookup.
#include "Engine/Resources/RZLogicCode.h"

#include "Engine/Resources/RZResourceMgr.h"

// Turns a handle into a logic-code resource, passing the count taken by the manager lookup on to
// the caller, or releasing it when the type does not match.
RZLogicCode* RZLogicCode::AcquireByHandle(ResourceHandle handle) {
    if (handle == kInvalidResourceHandle || gpResourceMgrPtr == nullptr) return nullptr;
    RZResource* resource = gpResourceMgrPtr->GetResourceByHandle(handle);
    if (resource == nullptr) return nullptr;
    if (resource->GetType() != kRes_LogicCode) {
        resource->Release();
        return nullptr;
    }
    return static_cast<RZLogicCode*>(resource);
}
