// RZLogicCode: the logic-code resource (type 1) naming one game class and holding its shared
// state table and state event callbacks.
#pragma once

#include "Engine/Resources/3ds/RZLogicCodeImp.h"

class RZLogicCode : public RZLogicCodeImp {
public:
    explicit RZLogicCode(uint32_t crc) : RZLogicCodeImp(crc) {}

    // The logic-code resource of a handle with one count taken (the caller releases it); null
    // for -1, a stale handle or a resource of another type. Any thread.
    static RZLogicCode* AcquireByHandle(ResourceHandle handle);
};
