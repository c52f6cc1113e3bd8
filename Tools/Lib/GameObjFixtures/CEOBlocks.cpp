// The CEO boss's blocks.
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"

#include <cstring>

namespace tools {

namespace {

// A list of plain words at `field`: a u16 self-relative offset and a u16 count.
void Words(ParamBlockBuilder& b, size_t field, const std::vector<uint32_t>& words) {
    // An empty list writes neither the offset nor the count, so the field stays as the builder
    // made it.
    if (words.empty()) return;
    b.SelfOffset(field, b.Record(words));
    // The count is cut to 16 bits: 65536 words would be stored as 0.
    b.U16(field + 2, uint16_t(words.size()));
}

}  // namespace

// The three phases differ only in their ratio; hit points, thresholds and limits are the defaults
// of CEOTuning.
CEOTuning DemoCEOTuning() {
    CEOTuning t;
    const float ratios[3] = {1.0f, 0.6f, 0.3f};
    for (float r : ratios) {
        CEOTuning::Phase p;
        p.fRatio = r;
        p.bands = {{{9, 1.0f}, {10, 1.0f}}, {{9, 1.0f}, {11, 1.0f}}, {{9, 2.0f}, {3, 1.0f}}, {{9, 2.0f}, {3, 1.0f}}};
        t.phases.push_back(p);
    }
    return t;
}

// Lists nest three deep: phases hold bands, bands hold decisions. Each List call gives the
// positions of its records, and the header of the next inner list is a field inside such a record,
// so the outer list has to be made first.
std::vector<uint8_t> CEOFightBlock(const CEOTuning& t) {
    ParamBlockBuilder b(0x24);
    const std::vector<size_t> attacks = b.List(0x0C, 11, 48);
    for (size_t a : attacks) {
        b.U32(a + 12, 2);
        b.F32(a + 20, 1.0f);
        b.U32(a + 28, t.uiAttackDamage);
    }
    std::vector<uint32_t> thresholds;
    for (float f : t.thresholds) {
        uint32_t w = 0;
        // Words stores plain integers, so the float's bits are copied: 4.0f goes in as 0x40800000,
        // where a numeric conversion would store 4.
        std::memcpy(&w, &f, 4);
        thresholds.push_back(w);
    }
    Words(b, 0x10, thresholds);
    const std::vector<size_t> phases = b.List(0x14, uint32_t(t.phases.size()), 28);
    for (size_t p = 0; p < phases.size(); ++p) {
        const CEOTuning::Phase& phase = t.phases[p];
        b.F32(phases[p] + 12, phase.fRatio);
        b.U32(phases[p] + 20, phase.uiDashStrafeLimit);
        b.U32(phases[p] + 24, phase.uiPursuitDecision);
        // Positions are offsets, not pointers, so phases[1] still holds after the bands of phase 0
        // have been added.
        const std::vector<size_t> bands = b.List(phases[p] + 16, uint32_t(phase.bands.size()), 16);
        for (size_t k = 0; k < bands.size(); ++k) {
            const std::vector<size_t> d = b.List(bands[k] + 12, uint32_t(phase.bands[k].size()), 20);
            for (size_t i = 0; i < d.size(); ++i) {
                b.U32(d[i] + 12, phase.bands[k][i].uiIndex);
                b.F32(d[i] + 16, phase.bands[k][i].fWeight);
            }
        }
    }
    b.U32(0x18, t.uiHitPoints);
    b.U32(0x1C, t.uiTendrilCount);
    b.U32(0x20, 0xFFFFFFFFu);
    return b.Bytes();
}

std::vector<uint8_t> CEOObjectBlock(const CEOObject& o) {
    ParamBlockBuilder b(0x98);
    // BaseAI's words: no class, no body or extra data records.
    b.U32(16, 0);
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    // 0x1C is 28, the word filled just above; this write has to come second or the fight CRC is
    // lost.
    b.U32(0x1C, o.uiFightCRC);
    b.U32(0x44, o.uiLaserCRC);
    b.U32(0x54, o.auiEvadeObjCRC[0]);
    b.U32(0x58, o.auiEvadeObjCRC[1]);
    b.U32(0x60, o.uiReplacementCRC);
    b.U32(0x88, o.uiUsePaths);
    b.U32(0x8C, o.auiFallCueCRC[0]);
    b.U32(0x90, o.auiFallCueCRC[1]);
    Words(b, 0x24, o.zipTargets);
    Words(b, 0x28, o.portalSpots);
    // Each action list is written only when it has entries; otherwise its field is left alone.
    if (!o.death.empty()) b.Actions(0x20, o.death);
    if (!o.phase.empty()) b.Actions(0x64, o.phase);
    if (!o.evade.empty()) b.Actions(0x70, o.evade);
    if (!o.finish.empty()) b.Actions(0x5C, o.finish);
    if (!o.floor.empty()) b.Actions(0x68, o.floor);
    if (!o.slammed.empty()) b.Actions(0x6C, o.slammed);
    return b.Bytes();
}

std::vector<uint8_t> CEOGruntBlock(const std::vector<CEOGrunt>& grunts, uint32_t boneCRC) {
    ParamBlockBuilder b(0x14);
    // An entry is 36 bytes: six words from offset 12, the last at 32.
    const std::vector<size_t> e = b.List(0x0C, uint32_t(grunts.size()), 36);
    for (size_t i = 0; i < e.size(); ++i) {
        const CEOGrunt& g = grunts[i];
        b.U32(e[i] + 12, g.uiVoiceA);
        b.U32(e[i] + 16, g.uiSound);
        b.U32(e[i] + 20, g.uiVoiceB);
        // The cast keeps the bits of a signed weight, so -1 is stored as 0xFFFFFFFF.
        b.U32(e[i] + 24, uint32_t(g.iWeightA));
        b.U32(e[i] + 28, uint32_t(g.iWeightB));
        b.U32(e[i] + 32, uint32_t(g.iWeightNone));
    }
    // One bone serves the whole table, so it sits in the block itself, after the list header.
    b.U32(0x10, boneCRC);
    return b.Bytes();
}

}  // namespace tools
