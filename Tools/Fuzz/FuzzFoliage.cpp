// libFuzzer target: arbitrary bytes as the payload of a package's foliage chunk (type 24); the
// reader accepts or refuses them without reading outside the data, an accepted chunk's
// instances all point into its second array, and a refused chunk keeps nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Engine/Loading/LDChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(12 + size);
    const uint32_t header[3] = {24, 1, uint32_t(size)};
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned k = 0; k < 4; ++k) bytes[4 * i + k] = uint8_t(header[i] >> (8 * k));
    }
    for (size_t i = 0; i < size; ++i) bytes[12 + i] = data[i];
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return 0;
    GRFoliageMgrBC mgr;
    const bool ok = mgr.Load(chunk, stream, 3);
    const int slot = mgr.FindSlot(3);
    if (!ok && slot >= 0) __builtin_trap();
    if (slot >= 0) {
        for (uint32_t i = 0; i < mgr.GetInstanceCount(slot); ++i) {
            const GRFoliage* f = mgr.GetInstances(slot)[i].mpFoliage;
            if (f < mgr.GetSecondArray(slot) || f >= mgr.GetSecondArray(slot) + mgr.GetSecondCount(slot)) __builtin_trap();
        }
        mgr.Update(0.1f);
        mgr.DeleteFoliage(3);
        mgr.CheckFoliageToDelete(true, 10);
    }
    return 0;
}
