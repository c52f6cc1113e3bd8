// The game ROM's jump yard and the hero's airborne tuning.
#include "Tools/MakeDemo/HeroJumpYard.h"

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace herojump {

void AddHeroJumpYard(tools::ColMapData& map) {
    const arena::Area* yard = arena::FindArea("HeroJump");
    if (yard == nullptr) return;
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroJumpGround"), uint16_t(map.materials.size() + 1), 0,
                                                  0xFFFFFFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t material = uint32_t(map.materials.size() - 1);
    const float z0 = yard->startZ, x0 = yard->startX;
    auto box = [&map, material](float x0b, float y0b, float z0b, float x1b, float y1b, float z1b) {
        const float lo[3] = {x0b, y0b, z0b}, hi[3] = {x1b, y1b, z1b};
        tools::AddColMapBox(map, lo, hi, material);
    };
    // The yard's floor (top at 0) before and after the trench, the trench's floor 1.0 lower.
    box(yard->minX, -0.5f, yard->minZ, yard->maxX, 0.0f, z0 + kGapStart);
    box(yard->minX, -kGapDepth - 0.5f, z0 + kGapStart, yard->maxX, -kGapDepth, z0 + kGapEnd);
    box(yard->minX, -0.5f, z0 + kGapEnd, yard->maxX, 0.0f, yard->maxZ);
    // DropStep.
    box(x0 - kStepHalfWidth, 0.0f, z0 + kStepStart, x0 + kStepHalfWidth, kStepHeight, z0 + kStepEnd);
}

const std::vector<std::pair<uint32_t, float>>& HeroJumpTuning() {
    // The jump's horizontal speed factor 1.0 (up to the ground maximum); the air turn 360 degrees
    // per second; the landing look-ahead 0.1 s, at most 0.5; the ground probe 3.0 beyond the
    // body; aerial actions from 1.0 above the ground; the fall's action delay 0.5 s. Air control
    // (newtons on the 75 kg body): 5 to 10 (0x64 as the block already gives it) until 0.3 s of
    // air time, then from 10 to 20 back to 5 to 10 over 0.5 s, none after.
    static const std::vector<std::pair<uint32_t, float>> words = {
        {0xCC, 1.0f},   {0xD0, 360.0f}, {0x6C, 0.1f},   {0x70, 0.5f},  {0xA0, 3.0f},   {0x140, 1.0f},
        {0x194, 0.5f},  {0x60, 5.0f},   {0x170, 0.3f},  {0x174, 0.5f}, {0x178, 10.0f}, {0x17C, 20.0f},
        {0x78, 0.1f},   {0x7C, 0.2f},   {0x120, 0.1f},
    };
    return words;
}

}  // namespace herojump
