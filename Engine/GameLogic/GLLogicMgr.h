// The logic manager: runs every logic object of the game (see GLLogicMgrBC and GLLogicMgrImp).
#pragma once

#include <cstdint>

#include "Engine/GameLogic/3ds/GLLogicMgrImp.h"

class GLLogicMgr : public GLLogicMgrImp {
public:
    // See GLLogicMgrBC and GLLogicMgrImp. Main thread (engine manager).
    GLLogicMgr();
    ~GLLogicMgr();

    // Delivers posted queue 0, 1 or 2; stalled messages go back to the queue. Main thread,
    // engine state 32.
    void ProcessPostedMessages(uint32_t queue);
    // Counts the delayed messages down by their clocks and delivers those due. Main thread,
    // engine state 32, once per frame before the logic pass.
    void ProcessPostedDelayedMessages(float step, float measured, float timeScale, uint32_t frame);

    // Runs fn(&stop, user) at once on the calling thread (no thread is started; stop stays
    // false), then sends the running logic message 135 (kMsg_ThreadDone, EngineMessages.h) with
    // user as data. 0 for a null function or without a running logic, else 1.
    static int StartThread(void (*fn)(volatile bool* stop, void* user), void* user);

    // Engine services report to the game through this: sends a message at once to the logic
    // of an object (nothing for -1, an object that no longer exists or has no logic). Main
    // thread.
    // False when the object does not exist or has no logic to take the message.
    static bool SendMessageToObject(uint32_t object, uint32_t msg, const void* payload);
    // The object registered to receive file error messages (-1 none), as the engine facade
    // keeps it. Main thread.
    static uint32_t GetFileIOErrorHandler();
    static void SetFileIOErrorHandler(uint32_t object);
};

// Static storage of the logic manager and its published pointer; constructed and destroyed by
// the engine manager.
extern unsigned char guiLogicMgrBuf[];
extern GLLogicMgr* gpLogicMgrPtr;
