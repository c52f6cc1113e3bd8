// libFuzzer target: arbitrary bytes as the payload of a resource library chunk or a library
// list (10), read by the resource manager for package 2: counts, entries, resource headers,
// reference lists, parameter blocks, logic-code and resource-list bodies, auto-preload lists.
// The first byte picks the chunk type (a library of each resource type, or the list).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    fuzz::Env();
    const uint32_t type = data[0] % 64;
    std::vector<uint8_t> bytes = fuzz::WrapChunk(type, 1, data + 1, size - 1);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return 0;
    gpResourceMgrPtr->LoadChunkFor(chunk, stream, 2);
    if (stream.GetPos() > bytes.size()) __builtin_trap();
    gpResourceMgrPtr->ResolveCRC(2);
    gpResourceMgrPtr->RemovePackageRef(2);
    fuzz::Settle();
    if (gpResourceMgrPtr->Validate() != nullptr) __builtin_trap();
    return 0;
}
