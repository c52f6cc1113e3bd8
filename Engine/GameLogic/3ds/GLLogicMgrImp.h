// Platform part of the logic manager: the logic update pass.
#pragma once

#include "Engine/GameLogic/GLLogicMgrBC.h"

// The logic manager's platform layer. Main thread.
class GLLogicMgrImp : public GLLogicMgrBC {
public:
    // Logic pass of the main loop: state transitions and updates of the running logic.
    void Update(float dt);
};
