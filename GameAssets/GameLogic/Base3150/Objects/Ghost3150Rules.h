// The 3150 hero's main ability, ghost strikes and special attack as pure rules: the world's
// slow-down request, the decoy choice, the dodge at switch-on, the energy ratio, the number of
// ghosts a combat node sends, the charged dash's end point and the far-side teleport, the
// damage scaling by the costume and the iterative charged attack's tables. The hero, its decoy
// and its combat ghosts apply them; tests check them directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace ghost3150 {

// The time-scale request of the main ability (world and hero scales floored, the flags by the
// world scale: 0x0A below 1.0, else 0x02).
struct SlowDown {
    float fWorldScale = 1.0f;
    float fHeroScale = 1.0f;
    uint32_t uiFlags = 0x02;
};
constexpr uint32_t kRequester = 0xF1337133u;
constexpr float kBlendIn = 0.2f, kHold = 2.0f, kBlendOut = 0.2f;
SlowDown MainAbilitySlowDown(float worldParam, float heroParam);

// Which decoy stands in: the hero's private copy (crawling, or reward 37 locked) or the
// spawner's; the copy goes back under the hero at switch-off when 37 is locked.
struct DecoyChoice {
    bool bUseCopy = true;
    bool bReattach = true;
};
DecoyChoice ChooseDecoy(bool crawling, bool reward37Owned);

// Whether switching on dodges with GhostEvade: on the ground, not jumping, the current move not
// node 117 and its hit without the finisher bit 0x400.
bool EvadesOnSwitchOn(uint32_t stateFlags, uint32_t currentNode, uint32_t hitFlags2);

// The energy ratio: 0 for no energy or no maximum (no division by 0), 1 at the maximum.
float EnergyRatio(uint32_t current, uint32_t maximum);
constexpr float skfPercentTimeBeforeEndMatAnim = 0.65f;

// The ghosts a strike node sends: node 81 one, else node - 77 clamped to 1..3.
uint32_t GhostCount(uint32_t node);

// GhostStrikeWait's time: the dash duration + 0.95 in the air, + 0.3 on the ground.
float GhostStrikeWaitTime(float dashDuration, bool inAir);

// The charged dash: the end 1.5 m past the target on the line from the start (the target itself
// when it stands on the start).
BXVector3 DashEndPastTarget(const BXVector3& start, const BXVector3& target);
constexpr float kDashPast = 1.5f;
// Progress of the dash: t = time / duration clamped to [0, 1] (1 for no duration).
float DashProgress(float time, float duration);

// The dash curve (resource 0xF8140D5E, type 27) at t, clamped to [0, 1]; t itself without the
// curve or for a value that is not a number.
float DashCurveValue(float t);
constexpr uint32_t kDashCurve = 0xF8140D5Eu;

// The far-side teleport through target T from hero H, the controlled player at C: the point and
// the facing (unit, flat; (0, 0, 1) when too short).
struct Teleport {
    BXVector3 vPos;
    BXVector3 vFacing;
};
Teleport MirrorThroughTarget(const BXVector3& target, const BXVector3& hero, const BXVector3& controlled);

// The force of a special-attack hit: a teleporting hit carries the teleport distance unless it
// is 0 (then the move's own force); a hit that did not teleport keeps the move's own force.
float SpecialHitForce(bool teleported, float teleportDistance, float moveForce);

// The damage amount scaled by the costume's factor: factor 1.0 leaves it; a negative or
// non-finite product gives 0, one above the range the largest amount.
int32_t ScaleDamage(float factor, int32_t amount);

// The iterative charged attack: the node of levels 1..3 and the reward of indices 0..2 (0
// outside), and the two collision CRCs of level 1..3.
constexpr uint32_t skuiCombatNode[3] = {17, 18, 19};
constexpr uint32_t skuiRequiredReward[3] = {19, 20, 21};
uint32_t IterativeCombatNode(uint32_t level);
uint32_t IterativeRequiredReward(uint32_t index);
constexpr uint32_t skuiCols[6] = {0x6B9757E1u, 0x91986A82u, 0xF6406F58u, 0x0C4F523Bu, 0x4EFC083Du, 0xB4F3355Eu};
bool IsIterativeCollision(uint32_t level, uint32_t crc);

// The first free slot (-1) of a rope table, or -1 when every slot holds a rope.
int32_t FirstFreeSlot(const uint32_t* slots, uint32_t count);

// Heavy enemy classes are neither pulled nor roped.
bool IsHeavyClass(uint32_t enemyClass);

// The decoy's pose at showing: -1 (free fall: not shown), 2 Fall (in the air or jumping),
// 1 CrawlIdle, 0 Idle.
int32_t DecoyPoseState(uint32_t heroFlags);

// kMsg_GhostStrike's payload (strike flag, then the target at byte 4); false when shorter than
// 8 bytes.
bool ReadGhostStrike(const void* data, size_t size, uint8_t* flag, uint32_t* target);

// A self-relative 16-bit offset at `field` of a block: the record's offset within the block, or
// -1 when the field or a record of `recordSize` bytes there lies outside the block.
int64_t SelfRelative(const void* block, size_t size, uint32_t field, uint32_t recordSize);

}  // namespace ghost3150
