// Dialog resources' blocks.
#include "Tools/Lib/GameObjFixtures/DialogBlocks.h"

namespace tools {

// Writes a dialog as a 24-byte head, one 48-byte record a line, then the action lists. List links
// the records to the head's field at 12 and returns their offsets, which both loops use to reach
// the same line's fields.
std::vector<uint8_t> DialogBlock::Bytes() const {
    ParamBlockBuilder b(24);
    b.F32(16, chance);
    b.U32(20, tvCRC);
    const std::vector<size_t> at = b.List(12, uint32_t(lines.size()), 48);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        b.U32(at[i] + 12, l.voCRC);
        b.U32(at[i] + 16, l.boneCRC);
        b.U32(at[i] + 20, l.speakerCRC);
        b.F32(at[i] + 24, l.minDelay);
        b.F32(at[i] + 28, l.maxDelay);
        b.U32(at[i] + 32, l.onTV ? 1 : 0);
        b.U32(at[i] + 44, l.animCRC);
    }
    // The lists after every line, each element's own lists.
    for (size_t i = 0; i < lines.size(); ++i) {
        b.Actions(at[i] + 36, lines[i].play);
        b.Actions(at[i] + 40, lines[i].end);
    }
    return b.Bytes();
}

}  // namespace tools
