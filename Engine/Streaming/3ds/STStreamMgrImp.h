// The platform part of the stream manager: drive set-up and the two worker threads.
#pragma once

#include "Engine/Streaming/STStreamMgrBC.h"
#include "Engine/Streaming/STWorkerThread.h"

// The stream manager's platform layer. Main thread.
class STStreamMgrImp : public STStreamMgrBC {
public:
    enum Workers_e : uint32_t { kWorker_IO = 0, kWorker_Decompression = 1, kWorker_Count = 2 };

    // Maps drives D, L, S and T and starts the workers "StreamManager - DVD" (priority 10) and
    // "StreamManager - Decompression" (16). True when both threads started.
    bool Init();

protected:
    STWorkerThread mWorkers[kWorker_Count];
};
