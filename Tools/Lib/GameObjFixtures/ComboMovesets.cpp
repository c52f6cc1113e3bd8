// Combo movesets as parameter blocks.
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"

#include <bit>
#include <iterator>

#include "BaseUtils/BUCrc.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

namespace {
constexpr uint32_t kMoveBytes = 148;
constexpr uint32_t kNextBytes = 20;
}  // namespace

std::vector<uint8_t> ComboMovesetBlock(const std::vector<ComboMoveDesc>& moves) {
    ParamBlockBuilder b(16);
    const std::vector<size_t> records = b.List(12, uint32_t(moves.size()), kMoveBytes);
    for (size_t i = 0; i < moves.size(); ++i) {
        const ComboMoveDesc& m = moves[i];
        const size_t at = records[i];
        b.U32(at, kMoveBytes);
        b.U32(at + 12, m.uiInitKind);
        b.U32(at + 48, m.uiFinisher);
        b.U32(at + 144, m.uiNode);
        b.U32(at + 16, m.uiShakeIndex);
        b.U32(at + 116, m.uiKeep);
        if (m.bHit) {
            const size_t hit = b.Record({36, 0, 0, m.uiHitType, 1, std::bit_cast<uint32_t>(m.fHitForce), 0, m.uiHitDamage, 0});
            b.SelfOffset(at + 52, hit);
            if (m.bFreeze) {
                // The freeze record's fields in their stored order: hold, scale, blend in, blend out.
                const float* f = m.afFreeze;
                b.SelfOffset(hit + 32, b.Record({28, 0, 0, std::bit_cast<uint32_t>(f[1]), std::bit_cast<uint32_t>(f[0]),
                                                 std::bit_cast<uint32_t>(f[2]), std::bit_cast<uint32_t>(f[3])}));
            }
        }
        if (m.fOptimalRange != 0.0f || m.fConnectOffset != 0.0f) {
            b.SelfOffset(at + 84, b.Record({32, 0, 0, std::bit_cast<uint32_t>(100.0f), 0, 0,
                                            std::bit_cast<uint32_t>(m.fOptimalRange), std::bit_cast<uint32_t>(m.fConnectOffset)}));
        }
        if (m.auiSequence[0] != 0xFFFFFFFFu || m.auiSequence[1] != 0xFFFFFFFFu || m.auiSequence[2] != 0xFFFFFFFFu ||
            m.auiSequence[3] != 0xFFFFFFFFu) {
            // Phases 0, 1, 3, 2 at 12, 16, 20, 24.
            const uint32_t* q = m.auiSequence;
            b.SelfOffset(at + 88, b.Record({28, 0, 0, q[0], q[1], q[3], q[2]}));
        }
        if (m.uiState != 0) {
            std::vector<uint32_t> words = {52, 0, 0, m.uiState, m.uiInput1, m.uiInput2, std::bit_cast<uint32_t>(m.fMinHold),
                                           std::bit_cast<uint32_t>(m.fHoldLimit), uint32_t(m.iMashRate), 0, 0, 0, 0};
            if (m.uiInputBytes < 52) words.resize(m.uiInputBytes / 4), words[0] = m.uiInputBytes;
            const size_t input = b.Record(words);
            b.SelfOffset(at + 60, input);
            for (uint32_t i = 0; i < 3; ++i) {
                if (!m.inputActions[i].empty() && 44 + 4 * i <= m.uiInputBytes) b.Actions(input + 40 + 4 * i, m.inputActions[i]);
            }
        }
        const std::vector<size_t> paired = b.List(at + 92, uint32_t(m.paired.size()), m.uiPairedBytes);
        for (size_t k = 0; k < paired.size(); ++k) {
            // Phase 0's animation at 12, the object at 28, placed at the hero (36 = 1).
            const uint32_t words[] = {m.uiPairedBytes, 0, 0, BUCRCGenerate(m.paired[k].second), 0xFFFFFFFFu, 0xFFFFFFFFu,
                                      0xFFFFFFFFu, BUCRCGenerate(m.paired[k].first), 0, 1, 0, 0, 0xFFFFFFFFu};
            for (size_t w = 0; w < std::size(words) && 4 * w + 4 <= m.uiPairedBytes; ++w) b.U32(paired[k] + 4 * w, words[w]);
        }
        const std::pair<size_t, const std::vector<uint32_t>*> flagLists[] = {{at + 36, &m.heroRequired},
                                                                              {at + 108, &m.heroForbidden}};
        for (const auto& [header, bits] : flagLists) {
            const std::vector<size_t> entries = b.List(header, uint32_t(bits->size()), 4);
            for (size_t k = 0; k < entries.size(); ++k) b.U32(entries[k], (*bits)[k]);
        }
        // The flags record's second field (16): no fall check.
        if (m.bNoFallCheck) b.SelfOffset(at + 100, b.Record({44, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
        const std::vector<size_t> next = b.List(at + 112, uint32_t(m.next.size()), kNextBytes);
        for (size_t k = 0; k < next.size(); ++k) {
            b.U32(next[k], kNextBytes);
            b.U32(next[k] + 12, m.next[k]);
            if (k < m.groups.size()) {
                b.SelfOffset(next[k] + 16, b.Record({20, 0, 0, m.groups[k].first, m.groups[k].second}));
            } else if (m.uiGroupSlot != 0) {
                b.SelfOffset(next[k] + 16, b.Record({20, 0, 0, m.uiGroupSlot, m.uiGroupCRC}));
            }
        }
    }
    return b.Bytes();
}

std::vector<uint8_t> ComboNodeListBlock(const std::vector<uint32_t>& nodes) {
    ParamBlockBuilder b(16);
    const std::vector<size_t> entries = b.List(12, uint32_t(nodes.size()), 4);
    for (size_t i = 0; i < entries.size(); ++i) b.U32(entries[i], nodes[i]);
    return b.Bytes();
}

std::vector<uint8_t> WithSizeWord(const std::vector<uint8_t>& block) {
    const uint32_t size = uint32_t(block.size() + 4);
    std::vector<uint8_t> out = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> ComboScoreBlock(const std::vector<ComboPatternDesc>& patterns, const std::vector<uint32_t>& ranks) {
    constexpr uint32_t kPatternBytes = 28;
    ParamBlockBuilder b(20);
    const std::vector<size_t> records = b.List(12, uint32_t(patterns.size()), kPatternBytes);
    for (size_t i = 0; i < records.size(); ++i) {
        b.U32(records[i], kPatternBytes);
        b.F32(records[i] + 20, patterns[i].fBasePoints);
        b.F32(records[i] + 24, patterns[i].fMultiplier);
        const std::vector<size_t> nodes = b.List(records[i] + 12, uint32_t(patterns[i].nodes.size()), 4);
        for (size_t k = 0; k < nodes.size(); ++k) b.U32(nodes[k], patterns[i].nodes[k]);
    }
    const std::vector<size_t> limits = b.List(16, uint32_t(ranks.size()), 4);
    for (size_t k = 0; k < limits.size(); ++k) b.U32(limits[k], ranks[k]);
    return b.Bytes();
}

std::vector<uint8_t> DemoComboScoreBlock() {
    return ComboScoreBlock({{{1, 2, 3}, 100.0f, 2.0f}, {{4}, 50.0f, 1.5f}}, {100, 200, 400, 800, 1600});
}

std::vector<ComboMoveDesc> TraceMoves() {
    std::vector<ComboMoveDesc> moves(6);
    moves[0].next = {1, 4, 5};
    moves[1] = {.uiNode = 1, .uiState = 1, .uiInput1 = 1, .next = {2}};
    moves[2] = {.uiNode = 2, .uiState = 1, .uiInput1 = 1, .next = {3}};
    moves[3] = {.uiNode = 3, .uiState = 1, .uiInput1 = 1, .uiFinisher = 1};
    moves[4] = {.uiNode = 4, .uiState = 2, .uiInput1 = 2, .fMinHold = 0.5f, .fHoldLimit = 0.5f};
    moves[5] = {.uiNode = 5, .uiState = 6, .uiInput1 = 4, .iMashRate = 4};
    return moves;
}

std::vector<ComboMoveDesc> HeroMoves() {
    std::vector<ComboMoveDesc> moves(4);
    moves[0].next = {1};
    moves[1] = {.uiNode = 1, .uiState = 1, .uiInput1 = 1, .next = {2}};
    moves[2] = {.uiNode = 2, .uiState = 1, .uiInput1 = 1, .next = {3}};
    moves[3] = {.uiNode = 3, .uiState = 1, .uiInput1 = 1, .uiFinisher = 1};
    const char* cues[3] = {"HeroPunch1Cue", "HeroPunch2Cue", "HeroPunch3Cue"};
    for (uint32_t n = 1; n <= 3; ++n) {
        ComboMoveDesc& m = moves[n];
        m.bHit = true;
        m.uiHitDamage = 10;
        m.fOptimalRange = kHeroPunchReach;
        m.fConnectOffset = kHeroPunchConnect;
        m.auiSequence[1] = BUCRCGenerate(cues[n - 1]);
    }
    moves[3].uiHitType = 5;
    moves[3].fHitForce = 4.0f;
    moves[3].uiHitDamage = 20;
    moves[3].bFreeze = true;
    const float freeze[4] = {0.1f, 0.1f, 0.02f, 0.05f};
    for (int i = 0; i < 4; ++i) moves[3].afFreeze[i] = freeze[i];
    moves[3].uiShakeIndex = 3;
    // The web shot beside the punches.
    moves[0].next.push_back(75);
    ComboMoveDesc shot{.uiNode = 75, .uiState = 1, .uiInput1 = 7};
    shot.uiInitKind = 2;
    shot.bHit = true;
    // The web's own blow type: blinds, flips web-shot switches, counts toward a boss's blinding.
    shot.uiHitType = 13;
    shot.uiHitDamage = 10;
    moves.push_back(shot);
    // The charged attack: input 2 held 0.3 s; the hold loops while the charge rises, the
    // finisher's punch is the release.
    moves[0].next.push_back(17);
    ComboMoveDesc charge{.uiNode = 17, .uiState = 2, .uiInput1 = 2, .fMinHold = 0.3f, .fHoldLimit = 0.3f};
    charge.uiInitKind = 2;
    charge.bHit = true;
    charge.uiHitType = 5;
    charge.fHitForce = 4.0f;
    charge.uiHitDamage = 30;
    charge.fOptimalRange = kHeroPunchReach;
    charge.fConnectOffset = kHeroPunchConnect;
    charge.auiSequence[2] = BUCRCGenerate("HeroChargeHoldCue");
    charge.auiSequence[3] = BUCRCGenerate("HeroPunch3Cue");
    moves.push_back(charge);
    // The launcher: input 3 pressed on the ground; the jab's swing throws its target up (the
    // air-launch blow, type 3, force 4).
    moves[0].next.push_back(10);
    ComboMoveDesc launcher{.uiNode = 10, .uiState = 1, .uiInput1 = 3};
    launcher.uiInitKind = 1;
    launcher.bHit = true;
    launcher.uiHitType = 3;
    launcher.fHitForce = 4.0f;
    launcher.uiHitDamage = 10;
    launcher.fOptimalRange = kHeroPunchReach;
    launcher.fConnectOffset = kHeroPunchConnect;
    launcher.auiSequence[1] = BUCRCGenerate("HeroPunch1Cue");
    // (On the ground: bit 1, kPlayerStateFlag_OnGround.)
    launcher.heroRequired = {1};
    moves.push_back(launcher);
    // The ground grab: input 6 (X and A together) pressed near a target; the hero holds it for
    // the hero block's hold time, then lets it go into the outro.
    moves[0].next.push_back(55);
    ComboMoveDesc grab{.uiNode = 55, .uiState = 1, .uiInput1 = 6};
    grab.uiInitKind = 2;
    grab.fOptimalRange = kHeroPunchReach;
    grab.fConnectOffset = kHeroPunchConnect;
    // The reach (the first jab), the held loop and the let-go (the finisher's swing).
    grab.auiSequence[0] = BUCRCGenerate("HeroPunch1Cue");
    grab.auiSequence[2] = BUCRCGenerate("HeroChargeHoldCue");
    grab.auiSequence[3] = BUCRCGenerate("HeroPunch3Cue");
    moves.push_back(grab);
    // The eagle kick: input 3 pressed off the ground comes down on a target within 6 m.
    moves[0].next.push_back(12);
    ComboMoveDesc kick{.uiNode = 12, .uiState = 1, .uiInput1 = 3};
    kick.uiInitKind = 3;
    kick.heroForbidden = {1};
    kick.bNoFallCheck = true;
    kick.bHit = true;
    kick.uiHitType = 5;
    kick.fHitForce = 2.0f;
    kick.uiHitDamage = 20;
    kick.fOptimalRange = 6.0f;
    // The rise, the dive held in a loop until the hero is down, the landing.
    kick.auiSequence[0] = BUCRCGenerate("HeroPunch3Cue");
    kick.auiSequence[2] = BUCRCGenerate("HeroChargeHoldCue");
    kick.auiSequence[3] = BUCRCGenerate("HeroPunch1Cue");
    moves.push_back(kick);
    // The dash through a target (the 3150 hero's special attack): no input reaches it, a demo
    // trigger forces it. Its own start; the dash looped until it ends, then the outro.
    ComboMoveDesc dash{.uiNode = 40};
    dash.uiInitKind = 2;
    dash.bHit = true;
    dash.uiHitType = 5;
    dash.fHitForce = 2.0f;
    dash.uiHitDamage = 20;
    dash.auiSequence[2] = BUCRCGenerate("HeroChargeHoldCue");
    dash.auiSequence[3] = BUCRCGenerate("HeroPunch3Cue");
    moves.push_back(dash);
    // The aerial attack: input 1 pressed off the ground goes for a target within 6 m (a launched
    // one) and strikes it there; ahead of the punches, which share its input on the ground.
    moves[0].next.insert(moves[0].next.begin(), 11);
    ComboMoveDesc aerial{.uiNode = 11, .uiState = 1, .uiInput1 = 1};
    aerial.uiInitKind = 4;
    aerial.heroForbidden = {1};
    aerial.bNoFallCheck = true;
    aerial.bHit = true;
    aerial.uiHitDamage = 10;
    aerial.fOptimalRange = 6.0f;
    // Its own swing (no ready window, so the outro is not cut short) and outro.
    aerial.auiSequence[1] = BUCRCGenerate("HeroAerialSwingCue");
    aerial.auiSequence[3] = BUCRCGenerate("HeroAerialOutroCue");
    moves.push_back(aerial);
    return moves;
}

}  // namespace tools
