// Platform part of the logic manager: publishes the facade tables and the allocation hooks,
// and runs the frame's logic pass.
#pragma once

#include "Engine/GameLogic/GLLogicMgrBC.h"

class GLLogicMgrImp : public GLLogicMgrBC {
public:
    // Publishes the 36 global table pointers and points gNewFn/gDeleteFn at the logic
    // allocation functions. Main thread.
    GLLogicMgrImp();
    // Withdraws the table pointers.
    ~GLLogicMgrImp();

    // The logic pass: for each instance of the update list whose object runs, the pending
    // transition, then the update gate and the update; afterwards instances left without
    // update callbacks and nothing pending leave the list. Main thread, engine state 8.
    void Update(float dt);

private:
    GLLogicInstance* mapIdle[kMaxIdleCandidates];
};
