// The logic manager the engine constructs and publishes.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/3ds/GLLogicMgrImp.h"

// Public logic manager. Constructed and destroyed by the engine manager on the main thread.
class GLLogicMgr : public GLLogicMgrImp {
public:
    GLLogicMgr();
    ~GLLogicMgr();

    // Sends a message to the logic of an object (-1: nobody). Until logic instances exist the
    // message is only reported on the "logic" channel. Main thread.
    static void SendMessageToObject(uint32_t object, uint32_t msg, const void* payload);
    // The object registered to receive file error messages (-1 none), as the engine facade
    // keeps it. Main thread.
    static uint32_t GetFileIOErrorHandler();
    static void SetFileIOErrorHandler(uint32_t object);
};

// Static storage of the logic manager and its published pointer.
extern unsigned char guiLogicMgrBuf[];
extern GLLogicMgr* gpLogicMgrPtr;
