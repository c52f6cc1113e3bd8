// Platform part of the resource manager: the per-frame resource pass.
#pragma once

#include "Engine/Resources/RZResourceMgrBC.h"

// The resource manager's platform layer. Main thread.
class RZResourceMgrImp : public RZResourceMgrBC {
public:
    // Resource pass of the main loop: deletes released resources whose delay has passed.
    void Update(float dt);
};
