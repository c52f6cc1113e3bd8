// Combo moves as the combo engine reads them: each move record of a moveset block, and each
// node-list block, taken through bounded reads into native records when a layer is loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/PairedAnimatedObjectHelper.h"

// A list of 32-bit flag bits as a move tests it: the or-ed bits of its entries (entries of 32
// or more give none), whether it holds any entry, and whether an entry is 0.
// The move record's value kinds: an enemy's combat class (0 any), the input state a move wants
// (0-8), a combo input (0-9, 0 none as the secondary) and a combat node (0-119, 120 and above
// none). Plain words in the data.
namespace Enums {
using ComboRelativePosition_e = uint32_t;  // where a target stands from the hero (a web strike ignores it)
using EnemyClass_e = uint32_t;
using InputState_e = uint32_t;
using ComboInput_e = uint32_t;
using CombatNode_e = uint32_t;
// The direction a hit takes (0-5 along the hero's axes, 6 away toward the controlled object, 7
// toward the hit object, 8 the default) and the moment a move's cooldown starts (1 at the move's
// start, 3 at its cooldown event).
using HitDirection_e = uint32_t;
using CooldownTrigger_e = uint32_t;
}  // namespace Enums

struct CombatFlagList {
    uint32_t uiBits = 0;
    bool bAny = false;
    bool bHasZero = false;
};

// A hit definition of a move: the five fields the hit records take, and the freeze frame the
// blow asks for when it lands (its record's four fields from byte 12: hold, scale, blend in,
// blend out; absent when the record is missing or lies outside the block).
struct CombatHitDef {
    uint32_t uiType = 2;
    uint32_t uiSecond = 1;
    float fForce = 1.0f;
    uint32_t uiThird = 0;
    uint32_t uiFlags = 0;
    bool bFreeze = false;
    float afFreezeFields[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A move's area record (the record the second hit definition also reads): the five words from
// byte 12 that a target's area request copies, the blow's radius, its half-angles in degrees
// (180 or more: no limit), its height bounds, whether its source is kept upright, the source's
// offsets along its front and up, the source (0 the hero, 1 the combat target, 2 the object named
// by uiSourceCRC) and the word the request carries. Absent when the record is missing.
struct CombatAreaDef {
    bool bPresent = false;
    uint32_t auiWords[5] = {0, 0, 0, 0, 0};
    float fRadius = 0.0f;
    float fHorizontalHalfAngle = 180.0f;
    float fVerticalHalfAngle = 180.0f;
    float fUpper = 0.0f;
    float fLower = 0.0f;
    bool bKeepUpright = false;
    float fForwardOffset = 0.0f;
    float fUpOffset = 0.0f;
    uint32_t uiSourceKind = 0;
    uint32_t uiValue = 0;
    uint32_t uiSourceCRC = 0xFFFFFFFFu;
};

// One entry of a move's next-move list: a node, or the nodes of a group's node-list block.
struct CombatNextMove {
    Enums::CombatNode_e uiNode = 120;
    uint32_t uiGroupSlot = 0;           // 1-15; 0 (and anything above 15) no group
    uint32_t uiGroupCRC = 0xFFFFFFFFu;  // the node-list block, 0xFFFFFFFF none
};

// One entry of a move's paired-object list: its record, or (bWhole false) an entry shorter than
// a paired record, which activates nothing.
struct CombatPairedEntry {
    bool bWhole = false;
    uint32_t uiBytes = 0;
    PairedAnimationSequenceArgs args;
};

// One move (`ParamDescBlocks::CombatMoveArgs`): the fields the engine and the hero read. An
// absent sub-record leaves its fields at the values below.
struct CombatMoveArgs {
    uint32_t uiInitKind = 0;
    uint32_t uiDirectionType = 0;
    std::vector<Enums::EnemyClass_e> enemyClasses;
    CombatFlagList heroRequired;
    CombatFlagList enemyRequired;
    uint32_t uiReward = 0;
    uint32_t uiFinisher = 0;
    CombatHitDef hit;
    uint32_t uiCooldown = 0;  // the cooldown id, 0 none
    float fCooldownDuration = 0.0f;
    Enums::CooldownTrigger_e uiCooldownTrigger = 1;
    // Input requirement (bHasInput false: no record, the move is never satisfied by input).
    bool bHasInput = false;
    Enums::InputState_e uiInputState = 0;
    Enums::ComboInput_e uiInput1 = 0;
    Enums::ComboInput_e uiInput2 = 0;
    float fMinHold = 0.0f;
    float fHoldLimit = 0.0f;
    int32_t iMashRate = 0;
    uint32_t uiStick = 0;
    // Where the input record's three action lists (charge start, hold start, completion) lie in
    // the move's block; 0 when the list is empty or the record too short to hold it.
    uint32_t auiInputActions[3] = {0, 0, 0};
    // Object pick.
    float fPickChance = 0.0f;
    std::vector<uint32_t> pickCRCs;
    uint32_t uiInterrupt = 0;
    int32_t iInterruptPriority = 0;
    // Range (no record: no maximum, no minimum).
    float fMaxDistance = 100.0f;
    float fMinDistance = 0.0f;
    float fOptimalRange = 0.0f;
    CombatHitDef hit2;
    float afHit2Extra[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiHit2ExtraWord = 0;
    CombatAreaDef area;
    uint8_t ucMoveFlags = 0;
    bool bKeepTimers = false;
    CombatFlagList heroForbidden;
    std::vector<CombatNextMove> nextMoves;
    uint32_t uiHeightType = 0;
    uint32_t uiCostsEnergy = 0;
    uint32_t uiAbility = 0;
    uint32_t uiEnemyWaiver = 0;
    Enums::CombatNode_e uiNode = 120;
    // The hero's own fields: controller-shake index (0-13, others none), the combo camera's
    // start mode (1: at the first hit) and value, look-at and connect ranges, the keep,
    // drop-target and preferred-target flags and the target state flags a target must show.
    uint32_t uiShakeIndex = 0xFFFFFFFFu;
    uint32_t uiCameraStartMode = 0;
    float fCameraValue = 0.0f;
    float fLookAtRange = 0.0f;
    float fConnectOffset = 0.0f;
    uint32_t uiKeep = 0;
    uint32_t uiDropTarget = 0;
    CombatFlagList targetFlags;
    uint32_t uiPreferredTarget = 0;
    // The move's animation sequence: the animation CRCs of phases 0-3 (0xFFFFFFFF none).
    uint32_t auiSequenceCRC[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The paired objects the move animates with the hero, by index.
    std::vector<CombatPairedEntry> paired;
    // Where the record lies in its block (the hero reads its own fields there), and the block
    // itself (its size word first), which the action lists point into.
    const uint8_t* pRecord = nullptr;
    uint32_t uiRecordSize = 0;
    const uint8_t* pBlock = nullptr;
    uint32_t uiBlockSize = 0;
};

// The input record's action lists, in the order of their fields (+40, +44, +48).
enum ComboInputActions_e : uint32_t {
    kInputActions_ChargeStart = 0,
    kInputActions_HoldStart = 1,
    kInputActions_Completion = 2,
};

// A moveset block read into its moves. Load answers false (and holds no move) for a missing
// or damaged block; a damaged move record is skipped, a list is cut where the block ends.
class ComboMoveset {
public:
    bool Load(const void* block);
    void Clear() { mMoves.clear(); }
    const std::vector<CombatMoveArgs>& Moves() const { return mMoves; }

private:
    std::vector<CombatMoveArgs> mMoves;
};

// The combat nodes of a node-list block (empty for a missing or damaged block).
std::vector<uint32_t> ReadComboNodeList(const void* block);
