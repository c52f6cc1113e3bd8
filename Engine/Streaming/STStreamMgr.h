// The stream manager: owner of asynchronous file access on the game card.
#pragma once

#include "Engine/Streaming/3ds/STStreamMgrImp.h"

// Public stream manager. Constructed second by the engine manager and destroyed after every
// other manager but the profile manager. Main thread for Init and Quit.
class STStreamMgr : public STStreamMgrImp {
public:
    STStreamMgr();
    ~STStreamMgr();

    // Builds the pools and starts the workers; false on failure (start-up then ends).
    bool Init();
    // Shuts the workers down at engine termination.
    void Quit();

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);
};

// Static storage of the stream manager and its published pointer.
extern unsigned char guiStreamMgrBuf[];
extern STStreamMgr* gpStreamMgrPtr;
