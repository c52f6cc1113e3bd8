// RZResourceMgrImp: the platform layer of the resource manager.
#pragma once

#include "Engine/Resources/RZResourceMgrBC.h"

class RZResourceMgrImp : public RZResourceMgrBC {
public:
    RZResourceMgrImp() = default;
    // Forwards to the portable removal.
    void RemovePackageRef(uint32_t package) { RZResourceMgrBC::RemovePackageRef(package); }
};
