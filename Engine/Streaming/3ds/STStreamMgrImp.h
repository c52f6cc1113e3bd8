// Platform part of the stream manager: drive set-up and worker creation.
#pragma once

#include "Engine/Streaming/STStreamMgrBC.h"

// The stream manager's platform layer. Main thread.
class STStreamMgrImp : public STStreamMgrBC {
public:
    // Maps the drives and starts the workers. Always succeeds on this platform.
    bool Init();
};
