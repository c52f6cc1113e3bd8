// Parameter blocks of the health, shield and damage surface managers.
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

// Builds the blocks of three managers, each in a function of its own with no shared state. The
// health and preset blocks are a 16-byte head whose list header at byte 12 leads to the elements;
// the shield block is a flat 32 bytes.
std::vector<uint8_t> HealthBarsBlock(uint32_t maximum, uint32_t upgraded, uint32_t bars) {
    ParamBlockBuilder b(16);
    const std::vector<size_t> elements = b.List(12, bars, 32);
    for (const size_t e : elements) {
        b.U32(e + 12, maximum);
        b.U32(e + 28, upgraded);
    }
    return b.Bytes();
}

std::vector<uint8_t> ShieldBlock(uint32_t base, uint32_t upgraded, uint32_t regenRate, float regenDelay) {
    ParamBlockBuilder b(32);
    // The upgraded capacity goes at byte 12 and the base one at 28, so the block's order differs
    // from the argument order.
    b.U32(12, upgraded);
    b.U32(16, regenRate);
    b.F32(20, regenDelay);
    b.U32(24, 0);
    b.U32(28, base);
    return b.Bytes();
}

std::vector<uint8_t> DamageSurfacePresetsBlock(const std::vector<DamageSurfacePreset>& presets) {
    ParamBlockBuilder b(16);
    const std::vector<size_t> elements = b.List(12, uint32_t(presets.size()), 52);
    // Element i takes preset i, so the presets keep the caller's order.
    for (size_t i = 0; i < elements.size(); ++i) {
        const DamageSurfacePreset& p = presets[i];
        const size_t e = elements[i];
        b.U32(e + 12, p.type);
        b.U32(e + 16, p.subtype);
        b.F32(e + 20, p.force);
        b.U32(e + 24, p.subtypeParam);
        b.U32(e + 28, p.damage);
        b.F32(e + 32, p.linger);
        b.F32(e + 36, p.tick);
        b.U32(e + 40, 0);
        b.U32(e + 44, p.fxCRC);
        b.U32(e + 48, p.preset);
    }
    return b.Bytes();
}

}  // namespace tools
