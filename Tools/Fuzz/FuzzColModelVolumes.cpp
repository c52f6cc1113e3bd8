// libFuzzer target: arbitrary bytes as collision-volume records (the first byte gives the record
// count); every record read must lie inside the data, hull arrays included.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Physic/PSColVolumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint32_t count = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<PSColVolumeRecord> records;
    size_t consumed = 0;
    PSColVolumeError error;
    if (PSReadColVolumes(bytes.data(), bytes.size(), count, records, consumed, error)) {
        if (consumed > bytes.size() || records.size() != count) __builtin_trap();
        for (const PSColVolumeRecord& r : records) {
            if (r.uiOffset + r.uiLength > bytes.size()) __builtin_trap();
            if (r.eType == kCMColPrimType_ConvexHull && r.mHull.uiExtras + 6ull * r.mHull.uiExtraCount > bytes.size())
                __builtin_trap();
        }
    } else if (error.pWhat == nullptr || !records.empty()) {
        __builtin_trap();
    }
    return 0;
}
