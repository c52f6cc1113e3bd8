// Platform part of the input manager: reads the console's controls.
#pragma once

#include "Engine/Input/INInputMgrBase.h"

// The input manager's platform layer. Main thread.
class INInputMgrImp : public INInputMgrBase {
public:
    // Prepares the readers; false on failure (start-up then ends).
    bool Init();
    // Input pass of the main loop: reads the controls and hands them to the game.
    void Update(float dt);

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);
};
