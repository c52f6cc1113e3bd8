// The input manager the engine constructs and publishes.
#pragma once

#include "Engine/Input/3ds/INInputMgrImp.h"

// Public input manager. Constructed, initialised, updated and destroyed by the engine manager
// on the main thread.
class INInputMgr : public INInputMgrImp {
public:
    INInputMgr();
    ~INInputMgr();
    // Ends input at engine termination (nothing to do on this platform).
    void Terminate();
};

// Static storage of the input manager and its published pointer.
extern unsigned char guiInputMgrBuf[];
extern INInputMgr* gpInputMgrPtr;
