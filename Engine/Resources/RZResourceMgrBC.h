// Portable part of the resource manager, owner of the two resource worker threads.
#pragma once

#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZRefResourceProcessRequestThread.h"

// Base of the resource manager. Main thread unless noted.
class RZResourceMgrBC {
public:
    RZResourceMgrBC() = default;
    ~RZResourceMgrBC() = default;
    RZResourceMgrBC(const RZResourceMgrBC&) = delete;
    RZResourceMgrBC& operator=(const RZResourceMgrBC&) = delete;

    // The discardable data loader. Any thread.
    RZDiscardableDataLoadingThread& GetDiscardableLoader() { return mDiscardableLoader; }
    // The referenced-resource request thread. Any thread.
    RZRefResourceProcessRequestThread& GetRefResRequestThread() { return mRefResRequestThread; }

protected:
    RZDiscardableDataLoadingThread mDiscardableLoader;
    RZRefResourceProcessRequestThread mRefResRequestThread;
};
