// The level's combat manager block.
#include "Tools/Lib/GameObjFixtures/CombatBlocks.h"

#include "BaseUtils/BUCrc.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

std::vector<uint8_t> LevelCombatManagerBlock() {
    ParamBlockBuilder b(36);
    const float rows[5][2] = {{1.5f, 3.0f}, {3.0f, 5.0f}, {5.0f, 8.0f}, {8.0f, 12.0f}, {12.0f, 18.0f}};
    const uint32_t slots[5] = {8, 12, 16, 16, 24};
    // One table for both universes: its stride word and count.
    const std::vector<size_t> at = b.List(12, 5, 24);
    b.U16(16, uint16_t(at[0] - 16));
    b.U16(18, 5);
    for (uint32_t i = 0; i < 5; ++i) {
        b.F32(at[i] + 12, rows[i][0]);
        b.F32(at[i] + 16, rows[i][1]);
        b.U32(at[i] + 20, slots[i]);
    }
    b.F32(20, 15.0f);
    b.U32(24, BUCRCGenerate("DemoMusicCombat"));
    b.U32(28, BUCRCGenerate("DemoMusicCombat"));
    b.F32(32, 3.0f);
    return b.Bytes();
}

}  // namespace tools
