// Stream manager platform start-up.
#include "Engine/Streaming/3ds/STStreamMgrImp.h"

bool STStreamMgrImp::Init() {
    // The drive table and the two worker threads come with the streaming layer.
    return true;
}
