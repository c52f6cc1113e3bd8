// Platform part of the game object manager: the game object update pass.
#pragma once

#include "Engine/GameObj/GOGameObjMgrBC.h"

// The game object manager's platform layer. Main thread.
class GOGameObjMgrImp : public GOGameObjMgrBC {
public:
    // Game object pass: updates the active objects by type (engine state GameObjects), then
    // applies the requests they made (engine state Requests).
    void Update(float dt);
};
