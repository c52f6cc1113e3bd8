// The hero's costume block.
#include "GameAssets/GameLogic/Base3150/Objects/BaseHeroVisualDataArgs.h"

#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"

namespace ParamDescBlocks {

// Resets the output first, so each early return leaves the defaults, then checks the type before
// the length and reads the header fields and set 0 from fixed offsets. The other sets come from
// the record array.
BaseHeroVisualDataArgs::Read_e BaseHeroVisualDataArgs::Read(const void* block, BaseHeroVisualDataArgs& out) {
    out = BaseHeroVisualDataArgs();
    const camparams::Reader r(block, "VK3150");
    if (!r.Valid() || r.U32(4, kNone) != kTypeCRC) return kRead_OtherType;
    if (r.Size() < kMinSize) return kRead_Short;
    out.fScale = r.F32(kOffScale, 0.0f);
    out.fShieldValue = r.F32(kOffShieldValue, 0.0f);
    auto pair = [&r](uint32_t at) { return Pair{r.U32(at, kNone), r.U32(at + 4, kNone)}; };
    out.aWing[0] = pair(kOffWing0);
    out.aGhost[0] = pair(kOffGhost0);
    for (uint32_t set = 1; set < kSetCount; ++set) {
        // Set 1 uses record 0, hence the index one lower. A result of 0 means no usable record,
        // and the set keeps its default pairs.
        const uint32_t at = r.ArrayElement(kOffRecords, set - 1, kRecordSize, nullptr);
        if (at == 0) continue;
        out.aWing[set] = pair(at + kRecordWing);
        out.aGhost[set] = pair(at + kRecordGhost);
    }
    return kRead_Ok;
}

}  // namespace ParamDescBlocks
