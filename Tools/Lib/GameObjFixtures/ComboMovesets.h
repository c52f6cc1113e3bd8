// Combo movesets as parameter blocks: the moves of a description written as the combo engine
// reads them (a list of 148-byte move records at byte 12; each move's input requirement and
// next-move list as sub-records after them). The demo movesets of the sandbox and the game ROM.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tools {

struct ComboMoveDesc {
    uint32_t uiNode = 0;
    uint32_t uiState = 0;      // wanted input state (0: no input record)
    uint32_t uiInput1 = 0;
    uint32_t uiInput2 = 0;
    float fMinHold = 0.0f;
    float fHoldLimit = 0.0f;
    int32_t iMashRate = 0;
    uint32_t uiFinisher = 0;
    std::vector<uint32_t> next;    // next nodes, in priority order
    uint32_t uiGroupSlot = 0;      // with uiGroupCRC: every next entry names this group
    uint32_t uiGroupCRC = 0xFFFFFFFFu;
    std::vector<std::pair<uint32_t, uint32_t>> groups;  // per next entry {slot, CRC} (over the above)
};

// The block without its size word (as NamedParamBlock and the logic sandbox take it).
std::vector<uint8_t> ComboMovesetBlock(const std::vector<ComboMoveDesc>& moves);
// A node-list block of these nodes (without its size word).
std::vector<uint8_t> ComboNodeListBlock(const std::vector<uint32_t>& nodes);
// The block with its size word in front, as the engine hands it out.
std::vector<uint8_t> WithSizeWord(const std::vector<uint8_t>& block);

// "TraceMoves": 0 -> 1 -> 2 -> 3 on presses of input 1 (3 a finisher); 0 -> 4 holding input 2
// 0.5 s (hold limit 0.5 s); 0 -> 5 mashing input 4 at 4 taps/s or more.
std::vector<ComboMoveDesc> TraceMoves();
// "HeroMoves": 0 -> 1 -> 2 -> 3 on presses of input 1 (3 a finisher).
std::vector<ComboMoveDesc> HeroMoves();

// A combo score block: patterns {nodes, base points, multiplier} and the five rank limits.
struct ComboPatternDesc {
    std::vector<uint32_t> nodes;
    float fBasePoints = 0.0f;
    float fMultiplier = 1.0f;
};
std::vector<uint8_t> ComboScoreBlock(const std::vector<ComboPatternDesc>& patterns, const std::vector<uint32_t>& ranks);
// The demo's patterns: 1-2-3 worth 100 (x2 on each repeat), 4 worth 50 (x1.5); ranks 100, 200,
// 400, 800, 1600.
std::vector<uint8_t> DemoComboScoreBlock();

}  // namespace tools
