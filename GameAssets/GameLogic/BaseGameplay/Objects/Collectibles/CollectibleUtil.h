// What the collectible classes share: a bounds-checked view of their parameter blocks (nested
// blocks and arrays kept inside the block that holds them), the essence reward that hidden
// collectibles and totems release, the open-addressing sets of collected keys and the
// "collect" log's frame number. Main thread unless a function says otherwise.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

namespace collectible {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kParamBlockType = 21;
constexpr uint32_t kCueType = 12;
constexpr uint32_t kTrailType = 17;
// The key of every hidden collectible in the reward table (and the template's own CRC).
constexpr uint32_t kHiddenVelkarKey = 0x69724254u;
// The essence reward table (type 21) and its fields.
constexpr uint32_t kRewardTableCRC = 0xA9C6562Eu;
constexpr uint32_t kOffRewardActs = 16;
constexpr uint32_t kOffRewardRecords = 12;  // inside an act entry
constexpr uint32_t kOffRewardKey = 12;      // inside a record
constexpr uint32_t kOffRewardCounts = 16;   // four words
constexpr uint32_t kOffHealthThreshold = 28;
constexpr uint32_t kOffCurrencyThreshold = 32;
constexpr uint32_t kRewardActCount = 3;
constexpr uint32_t kDefaultRewardOrbs = 5;
constexpr float kRewardLaunchSpeed = 8.0f;

// A parameter block: its first word is its size (the word included). Reads outside it answer
// the fallback; an empty view answers the fallback everywhere.
class View {
public:
    View() = default;
    // The block at `data` (its size word first); `limit` bytes at most are trusted.
    View(const void* data, uint32_t limit);
    static View Of(const void* block);
    bool Valid() const { return mpData != nullptr; }
    uint32_t Size() const { return muiSize; }
    const uint8_t* Data() const { return mpData; }
    uint32_t U32(uint32_t offset, uint32_t fallback = kNone) const;
    float F32(uint32_t offset, float fallback = 0.0f) const;
    // The block a 16-bit self-relative offset at `offset` names; empty when the offset is 0 or
    // the nested block (its size word included) runs past this one.
    View Nested(uint32_t offset) const;
    // Element `index` of the GLArgBlockArray at `offset` with `bytes` bytes: its offset in this
    // block, or 0 when the array or the element does not fit. `count` (may be null) receives
    // the stored count.
    uint32_t Element(uint32_t offset, uint32_t index, uint32_t bytes, uint32_t* count) const;
    // The address of `offset` when `bytes` bytes from it lie inside the block, else null.
    const uint8_t* At(uint32_t offset, uint32_t bytes) const;

private:
    const uint8_t* mpData = nullptr;
    uint32_t muiSize = 0;
};

// The data resource (type 21) with that CRC; empty when none is loaded.
View DataBlock(uint32_t crc);
// A resource handle of that type and CRC; kNone for CRC -1 or none loaded.
uint32_t Resource(uint32_t type, uint32_t crc);

// The four orb counts of the first record of the current session's act whose key is `key`:
// true with counts (in the record's order) when found; false when the act array does not hold
// exactly 3 entries (`launch` false: nothing at all) or no record matches (`launch` true).
bool FindReward(const View& table, int32_t act, uint32_t key, uint32_t (&counts)[4], bool& launch);
// Releases the essence reward of `key` at `position`: the launch request of the matching
// record, the default 5 currency orbs when no record matches, nothing when the table's act
// array is not of 3 entries (or there is no table).
void LaunchReward(uint32_t key, const BUVector3& position);

// An open-addressing set of 32-bit keys (free slots hold -1), probed from key mod size with
// wrap-around over every slot. Insert answers true when the key went into a free slot; false
// when it was already there or the set is full (the count stays then).
bool SetInsert(uint32_t* slots, uint32_t size, uint32_t& count, uint32_t key);
// The key's slot, or kNone.
uint32_t SetFind(const uint32_t* slots, uint32_t size, uint32_t key);

// The frame number of the "collect" lines.
uint32_t Frame();
// The render-camera mask of the calling object's package.
uint32_t PackageCamMask();
// Sets the render-camera mask of the calling object and of `fx` (when it is an object).
void SetCamMask(GameObjHandle fx, uint32_t mask);
// The first word of a cutscene hide/show payload (the universe), or kNone.
uint32_t PayloadUniverse(const void* data);
// The world position of an object's bone (255: the object's own position).
BUVector3 BonePos(GameObjHandle object, uint32_t bone);

}  // namespace collectible
