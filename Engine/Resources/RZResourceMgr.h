// The resource manager the engine constructs and publishes.
#pragma once

#include "Engine/Resources/3ds/RZResourceMgrImp.h"

// Public resource manager. Constructed, initialised, updated, terminated and destroyed by the
// engine manager on the main thread.
class RZResourceMgr : public RZResourceMgrImp {
public:
    RZResourceMgr();
    ~RZResourceMgr() override;

    // Starts the two worker threads; false when one could not start (start-up then ends).
    bool Init();
    // Drops every package's resource references at engine termination.
    void Terminate();

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);
};

// Static storage of the resource manager and its published pointer.
extern unsigned char guiResourceMgrBuf[];
extern RZResourceMgr* gpResourceMgrPtr;
