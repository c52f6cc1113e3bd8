// A scripted group attack as level data describes it (a pattern loader's parameter block):
// its roles (an enemy class each, the bands to pick from and requirements on the enemy), the
// conditions on the combat situation, the timeline of events that hand orders to the roles,
// its kind, cooldown and initial delay, and the trigger actions sent when it starts and ends.
// Read through the bounds-checked parameter reader into this native record; the action lists
// stay in the block (which outlives the record: both belong to the loader).
#pragma once

#include <cstdint>
#include <vector>

// One event of the timeline.
struct CombatPatternEvent {
    uint32_t uiRole = 0;
    uint32_t uiKind = 0;       // 2 move, 3 move and act, 4 act, others: an order of that type
    float fTime = 0.0f;        // seconds since the start; also the stagger between participants
    uint32_t uiMoveMode = 0;   // 0..3, how the move position is found
    float fAngleStep = 0.0f;   // degrees
    uint8_t ucBand = 0;
    uint32_t uiWait = 0;       // 1: waits for the previous orders of its role
    uint32_t uiSubType = 0;    // act order type - 7
    uint32_t uiMoveStyle = 0;  // 2 type 3, 1 type 4, others type 6
};

struct CombatPatternRequirement {
    uint32_t uiKind = 0;
    uint32_t uiValue = 0;
};

// One role: the class it takes, its bands in order (none listed: 0 to 5) and its requirements.
struct CombatPatternRole {
    static constexpr uint32_t kMaxBands = 6;
    static constexpr uint32_t kMaxRequirements = 8;
    uint32_t uiClass = 0;
    uint8_t aucBands[kMaxBands] = {};
    uint32_t uiBandCount = 0;
    CombatPatternRequirement aRequirements[kMaxRequirements];
    uint32_t uiRequirementCount = 0;
    // A kind-1 requirement: the role takes every further qualifying enemy of its class.
    bool TakesAll() const;
};

// A condition: on the primary target's state bit, the number of enemies in combat, or the
// number of one class (over listed bands).
struct CombatPatternCondition {
    enum Kind_e : uint8_t { kKind_TargetState, kKind_EnemyCount, kKind_ClassCount };
    uint8_t eKind = kKind_TargetState;
    uint32_t uiBit = 0;       // target state: the bit index (32 and above name no bit)
    int32_t iValue = 0;       // target state: <= 0 clear, > 0 set
    uint32_t uiCompare = 0;   // counts: 0 at least, 1 exactly, 2 fewer than, others nothing
    uint32_t uiCount = 0;
    uint32_t uiBandMask = 0;  // class count: bits of the listed bands (0: the class's total)
    uint32_t uiClass = 0;
};

struct CombatPattern {
    static constexpr uint32_t kMaxRoles = 10;
    static constexpr uint32_t kMaxEvents = 64;
    static constexpr uint32_t kMaxConditions = 16;
    enum Kind_e : uint32_t { kKind_Simple = 0, kKind_Complex = 1, kKind_OneShot = 2, kKind_Fallback = 3 };

    std::vector<CombatPatternEvent> events;
    CombatPatternRole aRoles[kMaxRoles];
    uint32_t uiRoleCount = 0;
    std::vector<CombatPatternCondition> conditions;
    uint32_t uiKind = kKind_Simple;
    float fCooldown = 0.0f;
    float fInitialDelay = 0.0f;
    bool bDivideCooldown = false;
    bool bEnabled = false;
    // The block the record came from and the offsets of its two action lists (0: none).
    const uint8_t* pBlock = nullptr;
    uint32_t uiBlockSize = 0;
    uint32_t uiStartActions = 0;
    uint32_t uiEndActions = 0;
    // A name for the log: "<loader name>#<index>".
    char szName[40] = {};

    // The number of roles of enemy class c.
    uint32_t RolesOfClass(uint32_t c) const;
};

// Byte offsets of the level-data records a pattern is read from (from each record's start).
namespace ParamDescBlocks {
struct PatternArgs {
    static constexpr uint32_t kOffEvents = 12, kOffEnabled = 16, kOffRoles = 20, kOffTargetConditions = 24,
                              kOffEnemyConditions = 28, kOffClassConditions = 32, kOffKind = 40, kOffCooldown = 44,
                              kOffInitialDelay = 48, kOffDivideCooldown = 52, kOffStartActions = 56, kOffEndActions = 60,
                              kSize = 64;
};
struct TimeEventArgs {
    static constexpr uint32_t kOffRole = 12, kOffKind = 16, kOffTime = 20, kOffMoveMode = 24, kOffAngleStep = 28,
                              kOffBand = 32, kOffWait = 36, kOffSubType = 40, kOffMoveStyle = 44, kSize = 48;
};
struct PatternParticipantRequirementArgs {
    static constexpr uint32_t kOffKind = 12, kOffValue = 16, kSize = 20;
};
}  // namespace ParamDescBlocks

namespace combatpattern {

// The pattern records of the array at `arrayOffset` of a parameter block (size word first):
// roles beyond ten, bands outside 0..5, requirements beyond eight, events and conditions
// beyond their caps and roles or class conditions naming a class outside 0..39 are skipped
// (each told once in the `combat` channel under `owner`); non-finite times read as 0. Returns
// the number of records read; an element that does not fit is not read.
uint32_t ReadPatterns(const void* block, uint32_t arrayOffset, const char* owner, std::vector<CombatPattern>& out);

}  // namespace combatpattern
