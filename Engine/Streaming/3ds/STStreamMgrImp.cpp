// Stream manager start-up on this platform: drive mappings and worker threads.
#include "Engine/Streaming/3ds/STStreamMgrImp.h"

#include "Platform/Os/Log.h"

namespace {

// Maps four drive letters, then starts the IO and decompression workers, both with this stack plus
// the extra size.
constexpr uint32_t kWorkerStack = 0x8000;

}  // namespace

bool STStreamMgrImp::Init() {
    MapDeviceDrive('D', "/");
    MapDeviceDrive('L', "/Data/");
    MapDeviceDrive('S', "/");
    MapDeviceDrive('T', "/Debug");
    uint32_t stack = kWorkerStack + BUThreadBC::GetExtraStackSize();
    bool ok = mWorkers[kWorker_IO].Start("StreamManager - DVD", 10, stack);
    // Start comes before "&& ok", so the second worker is started even when the first failed.
    ok = mWorkers[kWorker_Decompression].Start("StreamManager - Decompression", 16, stack) && ok;
    if (!ok) VK_LOG("stream", "a stream worker could not be started");
    return ok;
}
