// The demo boss's tuning block.
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

// An attack list: one hit definition a record (its 12-byte header, then the 40 bytes of fields).
void AttackList(ParamBlockBuilder& b, size_t header, const std::vector<uint32_t>& damage) {
    // With no damages the header field is left as the builder made it and no record is added.
    if (damage.empty()) return;
    const std::vector<size_t> e = b.List(header, uint32_t(damage.size()), 52);
    for (size_t i = 0; i < e.size(); ++i) {
        b.U32(e[i] + 12, 2);
        b.U32(e[i] + 16, 1);
        b.F32(e[i] + 20, 1.0f);
        b.U32(e[i] + 28, damage[i]);
    }
}

// Writes the fields that DravexTuningBlock and Dravex6TuningBlock share. The highest offset used
// is 0xC8, so the builder must start with at least 0xCC bytes; each caller lays out its own fields
// from 0xCC on.
void BaseFields(ParamBlockBuilder& b, const DravexTuning& t) {
    b.U32(0x10, t.uiHitPoints);
    b.F32(0x30, t.fIdleTime);
    b.F32(0x34, t.fRunTime);
    b.F32(0x38, t.fWalkTime);
    b.F32(0x3C, t.fBlockTime);
    for (uint32_t i = 0; i < 3; ++i) b.F32(0x50 + 4 * i, t.afDecisionDist[i]);
    b.U32(0x60, t.uiHurtHitsToBlock);
    b.U32(0xA4, t.uiFightKind);
    b.F32(0xA8, t.fHurtTime);
    b.U32(0x14, t.uiWebHitsToBlind);
    b.F32(0xB0, t.fWebBlindedTime);
    b.U32(0xAC, t.uiGruntTableCRC);
    b.U32(0xB4, t.uiVKGruntTableCRC);
    // The floats at 0x28 and 0xC8 are no tuning choice: each of the four boss blocks writes 1 to
    // both.
    b.F32(0x28, 1.0f);
    b.F32(0xC8, 1.0f);
    b.F32(0x40, t.fAntiAirDist);
    b.F32(0x80, t.fPostClawStillMin);
    b.F32(0x84, t.fPostClawStillMax);
    b.F32(0xA0, t.fChargeTime);
    b.F32(0xC0, t.fChargeDizzyDist);
    AttackList(b, 0x0C, t.attackDamage);
}

// Each 20-byte record keeps its first 12 bytes for the list's header, so the decision lands at 12
// and the weight at 16. Unlike AttackList, this calls List for an empty list too.
void DecisionEntries(ParamBlockBuilder& b, size_t header, const std::vector<DravexTuning::Entry>& list) {
    const std::vector<size_t> e = b.List(header, uint32_t(list.size()), 20);
    for (size_t i = 0; i < e.size(); ++i) {
        b.U32(e[i] + 12, list[i].uiDecision);
        b.F32(e[i] + 16, list[i].fWeight);
    }
}

// Stores a counted float array: the field takes the offset of the appended values and the two
// bytes after it their number. Four values at field 0xF0 put 4 at 0xF2. An empty array leaves both
// untouched.
void Floats(ParamBlockBuilder& b, size_t field, const std::vector<float>& values) {
    if (values.empty()) return;
    std::vector<uint32_t> words(values.size());
    // Record takes words, so the bits are copied; a plain conversion would turn 0.6 into 0.
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&words[i], &values[i], 4);
    b.SelfOffset(field, b.Record(words));
    b.U16(field + 2, uint16_t(values.size()));
}

}  // namespace

std::vector<uint8_t> DravexTuningBlock(const DravexTuning& t) {
    // The base tuning fields at their offsets, then the phase ratios (0xCC), the regeneration
    // ratio (0xD0) and the twelve decision lists (0xD4).
    constexpr size_t kLists = 0xD4, kEnd = kLists + 4 * 12 + 8;
    // kEnd comes to 0x10C: twelve 4-byte list fields from 0xD4 up to 0x104, then the hit count at
    // 0x104 and the possession ratio at 0x108. Lists and records are appended behind this head, so
    // a new fixed field must raise kEnd.
    ParamBlockBuilder b(kEnd);
    BaseFields(b, t);
    if (!t.attacks.empty()) {
        // Hit definitions: type 2, subtype 1, force 1, the damage as minimum and maximum, an
        // area of the radius for a tenth of a second.
        const std::vector<size_t> a = b.List(0x0C, uint32_t(t.attacks.size()), 52);
        for (size_t i = 0; i < a.size(); ++i) {
            b.U32(a[i] + 12, 2);
            b.U32(a[i] + 16, 1);
            b.F32(a[i] + 20, 1.0f);
            b.U32(a[i] + 28, t.attacks[i].uiDamage);
            b.F32(a[i] + 36, t.attacks[i].fRadius);
            b.F32(a[i] + 40, 0.1f);
            b.U32(a[i] + 44, t.attacks[i].uiDamage);
        }
    }
    b.U32(kLists + 4 * 12, t.uiSchmuEveryHits);
    b.F32(kLists + 4 * 12 + 4, t.fPossessRatio);
    const std::vector<size_t> ratios = b.List(0xCC, uint32_t(t.phaseRatios.size()), 16);
    for (size_t i = 0; i < ratios.size(); ++i) b.F32(ratios[i] + 12, t.phaseRatios[i]);
    b.F32(0xD0, t.fRegenRatio);
    for (uint32_t p = 0; p < 3; ++p) {
        // The lists run phase by phase, four contexts each: phase 1, context 2 is list 6, its
        // field at 0xD4 + 24 = 0xEC.
        for (uint32_t c = 0; c < 4; ++c) DecisionEntries(b, kLists + 4 * (p * 4 + c), t.lists[p][c]);
    }
    return b.Bytes();
}

// Builds the tuning block and its decision blocks together, because the tuning holds the CRCs of
// the decision blocks' names. The fixed head ends at 0xEC, right after the offset field of phase
// 3.
std::vector<Dravex1Block> Dravex1TuningBlocks(const Dravex1Tuning& t) {
    constexpr size_t kEnd = 0xEC;
    ParamBlockBuilder b(kEnd);
    b.U32(0x10, t.uiHitPoints);
    b.F32(0x30, 1.0f);
    b.F32(0x34, 3.0f);
    b.F32(0x38, 2.0f);
    b.F32(0x3C, 2.0f);
    for (uint32_t i = 0; i < 3; ++i) b.F32(0x50 + 4 * i, t.afDecisionDist[i]);
    b.U32(0x60, 3);
    b.U32(0xA4, 0);
    b.F32(0xA8, 1.5f);
    b.U32(0xAC, 0xFFFFFFFFu);
    b.U32(0xB4, 0xFFFFFFFFu);
    b.F32(0x28, 1.0f);
    b.F32(0xC8, 1.0f);
    b.U32(0xD0, t.uiDamageLimitP0);
    b.U32(0xD4, t.uiDamageLimitP2);
    b.U32(0xD8, t.uiDamageLimitP3);
    // Slot 0 is kept for the tuning block, which can only be finished once the loop has added
    // every phase's CRC record.
    std::vector<Dravex1Block> blocks(1);
    for (uint32_t p = 0; p < 5; ++p) {
        // A context with an empty list keeps 0xFFFFFFFF and gets no block of its own.
        std::vector<uint32_t> crcs(4, 0xFFFFFFFFu);
        for (uint32_t c = 0; c < 4; ++c) {
            if (t.lists[p][c].empty()) continue;
            // Phase 2, context 1 gives "Dravex1Decisions21".
            const std::string name = "Dravex1Decisions" + std::to_string(p) + std::to_string(c);
            ParamBlockBuilder d(0x10);
            const std::vector<size_t> e = d.List(0x0C, uint32_t(t.lists[p][c].size()), 20);
            for (size_t i = 0; i < e.size(); ++i) {
                d.U32(e[i] + 12, t.lists[p][c][i].uiDecision);
                d.F32(e[i] + 16, t.lists[p][c][i].fWeight);
            }
            // The same CRC goes into the phase's record and onto the block, which ties the two
            // together.
            crcs[c] = PakCrc(name);
            blocks.push_back({name, crcs[c], d.Bytes()});
        }
        // Phases 0 to 3 have their offset fields in a row, 0xDC to 0xE8; phase 4 has its field
        // apart, at 0xCC.
        b.SelfOffset(p < 4 ? 0xDC + 4 * p : 0xCC, b.Record(crcs));
    }
    blocks[0] = {"Dravex1Tuning", 0xC1C395D2u, b.Bytes()};
    return blocks;
}

// Keeps the order of Dravex1TuningBlocks, the tuning first. OneBlockParamEntry puts the size word
// in front of the bytes, so they must come without one.
std::vector<PakParamEntry> Dravex1ParamLibrary(const Dravex1Tuning& tuning) {
    std::vector<PakParamEntry> entries;
    for (const Dravex1Block& b : Dravex1TuningBlocks(tuning)) entries.push_back(OneBlockParamEntry(b.name.c_str(), b.uiCRC, b.bytes));
    return entries;
}

// The CRC table has no initializer of its own, so it is filled here; a context nobody sets then
// reads as having no decision block.
Dravex6Tuning::Dravex6Tuning() {
    for (auto& phase : auiDecisionBlocks) {
        for (uint32_t& crc : phase) crc = 0xFFFFFFFFu;
    }
}

// The nine phases' offset fields run from 0xCC to 0xEC, followed by the two float arrays at 0xF0
// and 0xF4, which closes the 0xF8-byte head. Of the base tuning only what BaseFields writes is
// used.
std::vector<uint8_t> Dravex6TuningBlock(const Dravex6Tuning& t) {
    ParamBlockBuilder b(0xF8);
    BaseFields(b, t.base);
    b.U32(0x5C, t.uiSchmuLaunchHits);
    for (uint32_t p = 0; p < 9; ++p) {
        const std::vector<uint32_t> crcs(t.auiDecisionBlocks[p], t.auiDecisionBlocks[p] + 4);
        b.SelfOffset(0xCC + 4 * p, b.Record(crcs));
    }
    Floats(b, 0xF0, t.regenThreshold);
    Floats(b, 0xF4, t.regenRatio);
    return b.Bytes();
}

// The 16-byte head holds nothing but the list field in its last word; the entries follow it.
std::vector<uint8_t> DravexDecisionBlock(const std::vector<DravexTuning::Entry>& entries) {
    ParamBlockBuilder b(16);
    DecisionEntries(b, 12, entries);
    return b.Bytes();
}

std::vector<NamedParamBlock> Dravex6SandboxBlocks() {
    Dravex6Tuning t;
    t.base.uiHitPoints = 300;
    const char* names[4] = {"D6Ctx0", "D6Ctx1", "D6Ctx2", "D6Ctx3"};
    const std::vector<DravexTuning::Entry> lists[4] = {{{0, 1.0f}}, {{1, 1.0f}}, {{8, 1.0f}}, {{2, 1.0f}}};
    std::vector<NamedParamBlock> blocks;
    for (uint32_t c = 0; c < 4; ++c) {
        blocks.push_back({names[c], 0, DravexDecisionBlock(lists[c])});
        // All nine phases share the same four blocks, so a context decides alike in every phase.
        // The CRCs must be in place before the tuning block is built below.
        for (auto& phase : t.auiDecisionBlocks) phase[c] = BUCRCGenerate(names[c]);
    }
    blocks.push_back({"Dravex6Tuning", 0x1316D354u, Dravex6TuningBlock(t)});
    return blocks;
}

// The decision blocks are named here by CRC only. The prefix must be the one their names are built
// with in Dravex5Blocks, or the CRCs match no block.
std::vector<uint8_t> Dravex5TuningBlock(const Dravex5Tuning& t, const std::string& prefix) {
    // The base fields, the phases' decision-block CRCs (u16 offsets to four CRCs), the launch
    // hits, the ratios (u16 offset to eight floats) and the two regeneration ratios.
    ParamBlockBuilder b(0xCC);
    b.U32(0x10, t.uiHitPoints);
    b.F32(0x30, t.fIdleTime);
    b.F32(0x34, t.fRunTime);
    b.F32(0x38, t.fWalkTime);
    b.F32(0x3C, t.fBlockTime);
    for (uint32_t i = 0; i < 3; ++i) b.F32(0x50 + 4 * i, t.afDecisionDist[i]);
    b.U32(0x60, t.uiHurtHitsToBlock);
    b.U32(0xA4, t.uiFightKind);
    b.F32(0xA8, t.fHurtTime);
    b.U32(0xAC, 0xFFFFFFFFu);
    b.U32(0xB4, 0xFFFFFFFFu);
    b.F32(0x28, 1.0f);
    b.F32(0xC8, 1.0f);
    b.U32(0x5C, t.uiSchmuLaunchHits);
    b.F32(0x88, t.fRegenRatio);
    b.F32(0xB8, t.fRegenRatioWeak);
    // Both attack lists are filled from the same damages, so an attack index deals the same in
    // either.
    AttackList(b, 0x0C, t.attackDamage);
    AttackList(b, 0x8C, t.attackDamage);
    std::vector<uint32_t> ratios(8);
    for (uint32_t i = 0; i < 8; ++i) std::memcpy(&ratios[i], &t.afPhaseHealthRatio[i], 4);
    b.SelfOffset(0x68, b.Record(ratios));
    // The offset field of each phase, by phase index; they are not in ascending order, and 0 marks
    // phase 2, which has no field and is skipped.
    const uint32_t fields[8] = {0x48, 0x4C, 0, 0x44, 0x6C, 0x70, 0x74, 0x78};
    for (uint32_t p = 0; p < 8; ++p) {
        if (fields[p] == 0) continue;
        std::vector<uint32_t> crcs(4);
        // The CRC is written whether or not the context's list has entries.
        for (uint32_t c = 0; c < 4; ++c) crcs[c] = PakCrc(prefix + "P" + std::to_string(p) + "C" + std::to_string(c));
        b.SelfOffset(fields[p], b.Record(crcs));
    }
    return b.Bytes();
}

// Puts the tuning first and rebuilds the names just as Dravex5TuningBlock does: with prefix "D5",
// phase 3, context 1 is "D5P3C1" in both. Change the naming in both places together.
std::vector<NamedParamBlock> Dravex5Blocks(const Dravex5Tuning& t, const std::string& prefix) {
    std::vector<NamedParamBlock> blocks = {{prefix + "Tuning", 0xA082FE97u, Dravex5TuningBlock(t, prefix)}};
    for (uint32_t p = 0; p < 8; ++p) {
        for (uint32_t c = 0; c < 4; ++c) {
            const std::string name = prefix + "P" + std::to_string(p) + "C" + std::to_string(c);
            // An empty list still yields a block.
            blocks.push_back({name, PakCrc(name), DravexDecisionBlock(t.lists[p][c])});
        }
    }
    return blocks;
}

Dravex5Tuning DemoDravex5Tuning() {
    Dravex5Tuning t;
    // Every phase gets the same tables of one entry each; the two farthest contexts share decision
    // 2. All other fields keep their defaults.
    for (auto& phase : t.lists) {
        phase[0] = {{0, 1.0f}};
        phase[1] = {{1, 1.0f}};
        phase[2] = phase[3] = {{2, 1.0f}};
    }
    return t;
}

}  // namespace tools
