// The Ostral hero's rules that do not need the engine: which evade a state allows, the evade
// direction of a hit's origin, the animation set of an evade type, the fake evades' offsets,
// the rings of clones, the trail timing records of the hero block, the combat tables and the
// direction of a ground weapon's chunks. Main thread (plain functions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostral {

constexpr uint32_t kEvadeType_None = 0;
constexpr uint32_t kEvadeType_Stored = 7;  // "none stored" in the hero's field

// The evade type of a hero state (0: no evade). Evade (85) answers the stored type; WebZip (40)
// and WebZipPerch (42) give 5 when the zip-end flag is set, else 3.
uint32_t EvadeTypeForState(uint32_t state, bool zipEnded, uint32_t storedType);

// The evade direction of an origin offset projected on the hero's axes: a along X, b along Y.
// |a| > |b|: 2 for a > 0, else 3; otherwise 1 for b >= 0, else 0.
uint32_t EvadeDirection(float a, float b);

// The animation set (1 to 5) of an evade type; 0 for a type without one.
uint32_t EvadeSetForType(uint32_t type, bool idle, bool ledgeIdle);

// The fake evade's direction index from a random draw: with an enemy sideways (2 or 3), else
// any of the four. Offsets: 0 -Y, 1 +Y, 2 +X, 3 -X.
uint32_t FakeEvadeIndex(uint32_t draw, bool withEnemy);

// A ring of reused clone objects: the next index turns over the ring; at most kMaxActive are
// out at once (one more is dropped until one reports done).
struct CloneRing {
    static constexpr uint32_t kMaxActive = 5;
    uint32_t uiSize = 0;
    uint32_t uiNext = 0;
    uint32_t uiActive = 0;
    // Whether one more may start (the active count does not exceed kMaxActive).
    bool CanStart() const { return uiSize != 0 && uiActive <= kMaxActive; }
    // Takes the next slot and counts it active.
    uint32_t Take();
    // Steps the index without counting (rings whose clones never report).
    uint32_t Advance();
    void Done() {
        if (uiActive != 0) --uiActive;
    }
};

// One trail timing record: the state-flag bit that selects it, the interval between clones,
// their lifetime and whether they keep the hero's pose.
struct TrailTiming {
    uint8_t ucBit = 0xFF;
    float fInterval = 0.15f;
    float fLifetime = 0.6f;
    bool bRefresh = false;
};
constexpr size_t kTrailRecordSize = 16;  // bit (u8, padded to 4), interval, lifetime, refresh (u8, padded)

// The trail timing for a state-flag word from the hero block: the first record of the relative
// array at `arrayAt` whose bit (below 32) is set in the word, else the default record at
// `defaultAt`. The array reference is a u16 offset from its own position and a u16 count; the
// records lie inside the block or are skipped. A block too short keeps the built-in default.
TrailTiming SelectTrailTiming(const void* block, size_t size, size_t arrayAt, size_t defaultAt, uint32_t stateFlags);

// The fade rate of a trail clone: start opacity per lifetime; a lifetime of 0 or less (or not
// finite) fades out at once (an infinite rate).
float TrailFadeRate(float startOpacity, float lifetime);

// The combat tables: the reward an iterative level needs ({7, 8, 9} for 0..2, else 0) and its
// combo node ({22, 23, 24} for 1..3, else 0).
uint32_t IterativeReward(uint32_t index);
uint32_t IterativeNode(uint32_t level);

// Held objects of these combat classes are dropped instead of pulled: 17, 18, 19, 22, 29.
bool IsPullExcludedClass(uint32_t enemyClass);
// Enemies of these classes get no counter hit: 12, 13, 16.
bool IsCounterExcludedClass(uint32_t enemyClass);

// The position a held object is pulled to: `target` plus its offset from it rescaled to
// `length` (an offset shorter than 1e-6 becomes (0, 0, length)).
void PullPosition(const float target[3], const float object[3], float length, float out[3]);

// The direction a ground weapon's chunks fly: away from the hero, (0, 0, 1) when the two lie
// within 1e-6 of each other.
void ChunkDirection(const float weapon[3], const float hero[3], float out[3]);

// A ground weapon's effect emitter CRC for a chunk index (which 0: grab, 1: explode) from its
// parameter block: the relative array at 24 (u16 offset from its own place to a header whose
// first word is the element stride, u16 count) whose elements start 12 bytes after the header;
// an element holds two u16 offsets from their own place (grab at 0, explode at 4) to effect
// blocks whose word 12 is the emitter's CRC. 0xFFFFFFFF for anything that does not fit: stride
// 0, an index beyond the count, an offset outside the block.
uint32_t GroundWeaponEmitterCRC(const void* block, size_t size, uint32_t chunkIndex, uint32_t which);

}  // namespace ostral
