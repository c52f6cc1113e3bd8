// The tendril boss's parameter block.
#include "Tools/Lib/GameObjFixtures/TharnBlocks.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

// Lays a TharnArgs out as the boss's parameter block: a fixed 0xD0-byte head with scalars at set
// offsets, and lists whose headers sit in the head. Each List call returns its elements' byte
// offsets, through which the loops then fill the elements. Names are stored as their PakCrc, not
// as text.
std::vector<uint8_t> TharnArgsBlock(const TharnArgs& a) {
    ParamBlockBuilder b(0xD0);
    b.U32(0x20, a.uiStageType);
    const std::vector<size_t> walk = b.List(0x60, 1, 20);
    b.F32(walk[0] + 12, a.fWalkNormal);
    b.F32(walk[0] + 16, a.fWalkFar);
    b.F32(0x64, a.fPreGrabHold);
    b.F32(0x68, a.fFarDist);
    b.F32(0x6C, a.fNearDist);
    b.F32(0x70, a.fFarTime);
    b.U32(0x98, a.uiHealth);
    b.U32(0xB8, 0xFFFFFFFFu);
    b.U32(0xBC, 0xFFFFFFFFu);
    b.U32(0xC4, 0xFFFFFFFFu);
    const std::vector<size_t> phases = b.List(0x8C, uint32_t(a.phases.size()), 24);
    const std::vector<size_t> tendrils = b.List(0x9C, uint32_t(a.tendrils.size()), 32);
    const std::vector<size_t> points = b.List(0xC8, uint32_t(a.points.size()), 24);
    for (size_t i = 0; i < phases.size(); ++i) {
        b.U32(phases[i] + 16, a.phases[i].uiPursuit);
        // A phase without codes, such as the default fourth, gets its pursuit word but no code
        // record, offset or count.
        if (a.phases[i].codes.empty()) continue;
        const size_t codes = b.Record(a.phases[i].codes);
        b.SelfOffset(phases[i] + 20, codes);
        // The count sits in the two bytes after the offset's start: the default first phase, {1,
        // 3}, gets 2 at element byte 22.
        b.U16(phases[i] + 22, uint16_t(a.phases[i].codes.size()));
    }
    for (size_t i = 0; i < tendrils.size(); ++i) {
        b.U32(tendrils[i] + 12, PakCrc(a.tendrils[i].name));
        b.U32(tendrils[i] + 16, a.tendrils[i].uiHits);
    }
    for (size_t i = 0; i < points.size(); ++i) b.U32(points[i] + 12, PakCrc(a.points[i]));
    if (!a.actionTarget.empty()) {
        constexpr uint32_t kActivate = 0xFDB1B17Du;
        b.Actions(0xC0, {{PakCrc(a.actionTarget), kActivate, {}}});
        b.Actions(0x44, {{PakCrc(a.actionTarget), kActivate, {}}});
    }
    return b.Bytes();
}

}  // namespace tools
