// The logic manager the engine constructs and publishes.
#pragma once

#include "Engine/GameLogic/3ds/GLLogicMgrImp.h"

// Public logic manager. Constructed and destroyed by the engine manager on the main thread.
class GLLogicMgr : public GLLogicMgrImp {
public:
    GLLogicMgr();
    ~GLLogicMgr();
};

// Static storage of the logic manager and its published pointer.
extern unsigned char guiLogicMgrBuf[];
extern GLLogicMgr* gpLogicMgrPtr;
