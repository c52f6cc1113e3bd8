// Platform part of a logic instance: builds the logic object through the game's class registry.
#pragma once

#include "Engine/GameLogic/GLLogicInstanceBC.h"

class GLLogicInstanceImp : public GLLogicInstanceBC {
protected:
    // Looks the class name of the logic-code resource up with GLGetLogicFn and runs the
    // factory with the parameter block's data; leaves no logic object for an unknown name.
    // Runs with the instance pushed as the running logic.
    void Constructor();
};
