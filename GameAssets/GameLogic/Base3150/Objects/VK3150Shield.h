// How the 3150 hero's energy shield judges a hit, as pure rules the hero applies around the
// shield manager's absorption: what it asks the manager to absorb, whether the hit is blocked
// and what is left of its count, the impact effect by the count, and the time-scale record of a
// shield break (read from the hero's parameter block with its defaults and floors).
#pragma once

#include <cstddef>
#include <cstdint>

namespace shield3150 {

// A hit of this effect drains the whole shield and always goes on to the hero's hurt handling.
constexpr uint32_t kEffect_Drain = 14;
constexpr uint32_t kDrainAmount = 0xFFFFFFFFu;

// The amount asked of the shield manager: everything for a draining hit, else the hit's count
// (a negative count asks for nothing).
uint32_t AbsorbAmount(uint32_t effect, int32_t count);

// The shield's fill before the hit: current / maximum; a maximum of 0 counts as no shield (0).
float FillRatio(uint32_t current, uint32_t maximum);

// (1 - ratio) x remainder as a whole count; 0 for a negative or non-finite value.
uint32_t ReducedCount(float ratio, uint32_t remainder);

struct Verdict {
    bool bBlocked = false;
    bool bCountChanged = false;
    int32_t iCount = 0;  // the hit's count after the shield
};

// Step 4 of the judgement: ratio is the fill before the hit, remainder what the manager could
// not absorb. A drain is never blocked and leaves the count; a remainder of 0 blocks with count
// 0; a full shield blocks and leaves the count; a partly charged one lets the reduced count pass.
Verdict Judge(float ratio, uint32_t effect, int32_t count, uint32_t remainder);

// The impact emitter's name CRC by the hit's count: below 250, below 400, else.
uint32_t ImpactEmitterCRC(int32_t count);

// The shield break's time-scale record (six words from `offset` of the hero's block).
struct BreakTimeScale {
    float fScale = 0.5f;
    float fBlendIn = 0.2f;
    float fDuration = 0.3f;
    float fBlendOut = 0.2f;
    uint32_t uiMode = 0;
    float fAudioFactor = 1.0f;
    uint32_t uiFlags = 0x20;  // request flags derived from the mode, scale and audio factor
    float fAudioScale = 0.5f; // factor x scale, floored
};
constexpr uint32_t kBreakRecordSize = 24;
// Reads the record through bounds checks (a block too short for it keeps every default),
// replaces non-finite values by their defaults and applies the floors: scale >= 0.0001, times
// >= 0.000001, audio value >= 0.0001.
BreakTimeScale ReadBreakTimeScale(const void* block, size_t size, uint32_t offset);

}  // namespace shield3150
