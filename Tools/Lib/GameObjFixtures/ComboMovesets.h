// Combo movesets as parameter blocks: the moves of a description written as the combo engine
// reads them (a list of 148-byte move records at byte 12; each move's input requirement and
// next-move list as sub-records after them). The demo movesets of the sandbox and the game ROM.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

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
    // The blow (no hit record while bHit is false): type, force, damage; with a freeze, the
    // freeze-frame record the hit record names {scale, hold, blend in, blend out}.
    bool bHit = false;
    uint32_t uiHitType = 2;
    float fHitForce = 1.0f;
    uint32_t uiHitDamage = 0;
    bool bFreeze = false;
    float afFreeze[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The range record (none while both are 0): the optimal range (how far the move looks for
    // a target and stretches its step) and the connect offset it stops short of the target.
    float fOptimalRange = 0.0f;
    float fConnectOffset = 0.0f;
    uint32_t uiShakeIndex = 0xFFFFFFFFu;
    // The sequence's animation cue CRCs of phases 0-3 (none while all are 0xFFFFFFFF).
    uint32_t auiSequence[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // How the move starts (0 default, 1 ascending, 2 custom, 3 descending, 4 suspended).
    uint32_t uiInitKind = 0;
    // The paired objects the move animates with the hero: each entry's object (by name) plays
    // the one animation of its cue, placed at the hero; every entry's record is uiPairedBytes
    // long (52 the whole record, shorter ones cut).
    std::vector<std::pair<const char*, const char*>> paired;  // {object, cue}
    uint32_t uiPairedBytes = 52;
    // Non-zero: the move goes on with the previous move's paired objects.
    uint32_t uiKeep = 0;
    // The hero's state-flag bits (bit numbers) the move needs one of, and those that forbid it.
    std::vector<uint32_t> heroRequired;
    std::vector<uint32_t> heroForbidden;
    // The move's flags record: no fall check while it plays (an airborne move).
    bool bNoFallCheck = false;
    // The input record's byte size (52 whole; shorter ones cut, the size word saying so) and its
    // three action lists (charge start, hold start, completion), each written when the record
    // holds its field.
    uint32_t uiInputBytes = 52;
    std::vector<ParamBlockBuilder::Action> inputActions[3];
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
// "HeroMoves": 0 -> 1 -> 2 -> 3 on presses of input 1 (3 a finisher): three punches, each the
// one phase of its cue (HeroPunch1Cue ...); 1 and 2 type 2, force 1, damage 10; 3 type 5,
// force 4, damage 20 with a freeze {0.1, 0.1, 0.02, 0.05} and shake 3; each stops 0.8 m short of
// its target, its animation covering 0.7 m, and looks for a target within 2.5 m (as far as a
// punch stretches its step). 0 -> 75 on a press of input 7: the web shot (custom start; its
// bullet's blow type 13, the web hit,
// force 1, damage 10). 0 -> 17 on input 2 held 0.3 s: the charged attack
// (custom start; "HeroChargeHoldCue" looped while charging, "HeroPunch3Cue" the release; type 5,
// force 4, damage 30). 0 -> 10 on a press of input 3: the launcher (ascending start; the first
// jab's cue; type 3, force 4, damage 10; on the ground only). 0 -> 55 on a press of input 6: the
// ground grab (custom start, within a punch's reach). 0 -> 12 on a press of input 3 off the
// ground: the eagle kick (descending start, toward a target within 6 m; no fall check; the
// finisher's swing the rise, "HeroChargeHoldCue" looped through the dive, the jab the landing). 0 -> 11
// on a press of input 1 off the ground, ahead of the punches: the aerial attack (suspended start,
// toward a target within 6 m; no fall check; type 2, force 1, damage 10; "HeroAerialSwingCue"
// the swing, "HeroAerialOutroCue" its outro). Node 40,
// on no input (forced only): the dash through a target (custom start; type 5, force 2, damage
// 20; "HeroChargeHoldCue" looped while it dashes, the finisher's swing its outro).
std::vector<ComboMoveDesc> HeroMoves();
constexpr float kHeroPunchReach = 2.5f;
constexpr float kHeroPunchConnect = 0.8f;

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
