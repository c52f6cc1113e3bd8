// Platform part of the save-game service, the class the engine manager constructs.
#pragma once

#include "Engine/SaveGame/SGSaveGameMgrBC.h"

// The save-game service of this platform. Constructed, updated and destroyed by the engine
// manager on the main thread.
class SGSaveGameMgrImp : public SGSaveGameMgrBC {
public:
    SGSaveGameMgrImp();
    ~SGSaveGameMgrImp();

    // Save-game pass of the main loop: delivers finished operations' results.
    void Update(float dt);
    // Ends the service at engine termination.
    void Terminate();
};

// Static storage of the service and its published pointer (null while it does not exist).
extern unsigned char guiSaveGameMgrBuf[];
extern SGSaveGameMgrImp* gpSaveGameMgrPtr;
