// The Ostral hero's engine-free rules.
#include "GameAssets/GameLogic/BaseOstral/PC/OstralRules.h"

#include <cmath>
#include <cstring>

namespace ostral {

// Holds the hero's decisions as plain functions over numbers and raw blocks, with no engine calls.
// For an evade, the state number gives a type here and EvadeSetForType turns that type into a set.
// Other functions hand out clone slots in turn, choose trail timings, and work out fade rates,
// pull positions and chunk directions. The block readers check every offset against the size
// before they read, and fall back to a default or to 0xFFFFFFFF when it does not fit.
uint32_t EvadeTypeForState(uint32_t state, bool zipEnded, uint32_t storedType) {
    switch (state) {
        case 15: case 50: case 51:  // HurtFall, HurtStrong, HurtGiant
            return kEvadeType_None;
        case 78: case 79: case 80: case 81: case 82: case 84:  // crawling (not CrawlToSwing)
            return 2;
        case 8: case 9: case 11: case 13: case 14: case 31: case 32: case 33:
        case 35: case 36: case 37: case 38: case 39: case 41: case 43: case 44:
            return 3;
        case 40: case 42:  // WebZip, WebZipPerch
            return zipEnded ? 5 : 3;
        case 45: case 46: case 47:  // swinging
            return 4;
        case 76: case 77:  // on a ledge
            return 6;
        case 85:  // Evade
            // State 85 does not tell where the evade began, so the type the caller stored is
            // passed through unchanged.
            return storedType;
        default:
            return 1;
    }
}

// The axis with the larger magnitude decides and its sign picks the side; a tie goes to b. (-0.8,
// 0.5) gives 3, (0.5, -0.5) gives 0, and no input at all gives 1.
uint32_t EvadeDirection(float a, float b) {
    if (std::fabs(a) > std::fabs(b)) return a > 0.0f ? 2u : 3u;
    return b >= 0.0f ? 1u : 0u;
}

// idle matters for type 1 only and ledgeIdle for type 6 only. A type outside 1..6 gives set 0.
uint32_t EvadeSetForType(uint32_t type, bool idle, bool ledgeIdle) {
    switch (type) {
        case 1: return idle ? 1 : 2;
        case 2: return 3;
        case 3: return 5;
        case 4: return 4;
        case 5: return 1;
        case 6: return ledgeIdle ? 1 : 2;
        default: return 0;
    }
}

// With an enemy only 2 and 3 can come out, otherwise 0 to 3: a draw of 4 gives 2 with an enemy and
// 0 without.
uint32_t FakeEvadeIndex(uint32_t draw, bool withEnemy) { return withEnemy ? draw % 2 + 2 : draw % 4; }

// Advances the ring and also counts the slot as active; Advance alone leaves that count as it is.
uint32_t CloneRing::Take() {
    const uint32_t slot = Advance();
    ++uiActive;
    return slot;
}

uint32_t CloneRing::Advance() {
    if (uiSize == 0) return 0;
    // The modulo comes before use, so a uiNext beyond the size still gives a valid slot: size 5
    // and uiNext 7 give slot 2, then 3.
    const uint32_t slot = uiNext % uiSize;
    uiNext = (slot + 1) % uiSize;
    return slot;
}

namespace {

bool ReadRecord(const uint8_t* b, size_t size, size_t at, TrailTiming* out) {
    // The first test keeps the unsigned subtraction from wrapping round. On failure *out is left
    // untouched.
    if (at > size || size - at < kTrailRecordSize) return false;
    TrailTiming t;
    t.ucBit = b[at];
    std::memcpy(&t.fInterval, b + at + 4, 4);
    std::memcpy(&t.fLifetime, b + at + 8, 4);
    t.bRefresh = b[at + 12] != 0;
    // A record that cannot time anything keeps the default's values.
    if (!std::isfinite(t.fInterval) || t.fInterval <= 0.0f) t.fInterval = TrailTiming().fInterval;
    // Zero and negative lifetimes are let through, unlike such intervals, because TrailFadeRate
    // has an answer for them.
    if (!std::isfinite(t.fLifetime)) t.fLifetime = TrailTiming().fLifetime;
    *out = t;
    return true;
}

}  // namespace

// The first array record whose bit is set in stateFlags wins, so the order of the records is their
// priority. Without a match the block's default record applies, and without that the built-in
// values.
TrailTiming SelectTrailTiming(const void* block, size_t size, size_t arrayAt, size_t defaultAt, uint32_t stateFlags) {
    TrailTiming chosen;
    const uint8_t* b = static_cast<const uint8_t*>(block);
    if (b == nullptr) return chosen;
    if (arrayAt <= size && size - arrayAt >= 4) {
        uint16_t offset = 0, count = 0;
        std::memcpy(&offset, b + arrayAt, 2);
        std::memcpy(&count, b + arrayAt + 2, 2);
        // The offset counts from the array's own header, not from the block's start; 0 means there
        // is no array.
        const size_t first = arrayAt + offset;
        for (uint32_t i = 0; offset != 0 && i < count; ++i) {
            TrailTiming t;
            // The read fails only for lack of room, and later records lie further on, so none of
            // them could fit either.
            if (!ReadRecord(b, size, first + size_t(i) * kTrailRecordSize, &t)) break;
            // Shifting a 32-bit value by 32 or more is undefined, hence the range test first. A
            // ucBit of 3 matches flags that contain 0x08.
            if (t.ucBit < 32 && (stateFlags & (1u << t.ucBit)) != 0) return t;
        }
    }
    TrailTiming fallback;
    if (ReadRecord(b, size, defaultAt, &fallback)) chosen = fallback;
    return chosen;
}

float TrailFadeRate(float startOpacity, float lifetime) {
    // Infinity stands for no time to fade; the clone's update tests for it and ends the fade at
    // once.
    if (!std::isfinite(lifetime) || lifetime <= 0.0f) return INFINITY;
    return startOpacity / lifetime;
}

uint32_t IterativeReward(uint32_t index) {
    static constexpr uint32_t kRewards[3] = {7, 8, 9};
    return index <= 2 ? kRewards[index] : 0;
}

// Levels count from 1 here, while IterativeReward's index counts from 0. Both answer 0 outside
// their three entries.
uint32_t IterativeNode(uint32_t level) {
    static constexpr uint32_t kNodes[3] = {22, 23, 24};
    return level >= 1 && level <= 3 ? kNodes[level - 1] : 0;
}

bool IsPullExcludedClass(uint32_t c) { return c == 17 || c == 18 || c == 19 || c == 22 || c == 29; }

bool IsCounterExcludedClass(uint32_t c) { return c == 12 || c == 13 || c == 16; }

// Gives the point at the given length from the target towards the object: target at the origin,
// object (0, 0, 10) and length 2 give (0, 0, 2).
void PullPosition(const float target[3], const float object[3], float length, float out[3]) {
    float d[3] = {object[0] - target[0], object[1] - target[1], object[2] - target[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated test so that a NaN length also takes the +Z direction, as two
    // coinciding points do.
    if (!(len >= 1e-6f)) {
        d[0] = 0.0f, d[1] = 0.0f, d[2] = 1.0f;
    } else {
        for (float& c : d) c /= len;
    }
    for (int i = 0; i < 3; ++i) out[i] = target[i] + d[i] * length;
}

void ChunkDirection(const float weapon[3], const float hero[3], float out[3]) {
    const float d[3] = {weapon[0] - hero[0], weapon[1] - hero[1], weapon[2] - hero[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // An infinite length is turned away as well, since dividing infinity by infinity would put NaN
    // into the direction.
    if (!(len > 1e-6f) || !std::isfinite(len)) {
        out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; ++i) out[i] = d[i] / len;
}

namespace {

bool ReadU16(const uint8_t* b, size_t size, size_t at, uint16_t* out) {
    if (at > size || size - at < 2) return false;
    std::memcpy(out, b + at, 2);
    return true;
}

bool ReadU32(const uint8_t* b, size_t size, size_t at, uint32_t* out) {
    if (at > size || size - at < 4) return false;
    std::memcpy(out, b + at, 4);
    return true;
}

}  // namespace

// Follows two offsets through the block: the array header leads to the chunk's element, and the
// element's reference, chosen by which, leads to the record that holds the CRC.
uint32_t GroundWeaponEmitterCRC(const void* block, size_t size, uint32_t chunkIndex, uint32_t which) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    constexpr size_t kArrayAt = 24, kElementsAfterHeader = 12, kEmitterAt = 12;
    const uint8_t* b = static_cast<const uint8_t*>(block);
    if (b == nullptr || which > 1) return kNone;
    uint16_t offset = 0, count = 0;
    if (!ReadU16(b, size, kArrayAt, &offset) || !ReadU16(b, size, kArrayAt + 2, &count)) return kNone;
    if (offset == 0 || chunkIndex >= count) return kNone;
    const size_t header = kArrayAt + offset;
    uint32_t stride = 0;
    // A stride of 0 would put every chunk on the same element. The upper limit also bounds the
    // product below, as chunkIndex is under 65536.
    if (!ReadU32(b, size, header, &stride) || stride == 0 || stride > size) return kNone;
    // With offset 40 the header is at 64 and the elements start at 76. Stride 16 and chunk 2 give
    // 108, and which = 1 puts the reference at 112.
    const size_t element = header + kElementsAfterHeader + size_t(chunkIndex) * stride;
    const size_t ref = element + size_t(which) * 4;
    uint16_t rel = 0;
    if (element >= size || !ReadU16(b, size, ref, &rel) || rel == 0) return kNone;
    uint32_t crc = kNone;
    // The reference's offset counts from the reference itself: 112 with an offset of 20 reads the
    // CRC at 112 + 20 + 12 = 144.
    if (!ReadU32(b, size, ref + rel + kEmitterAt, &crc)) return kNone;
    return crc;
}

}  // namespace ostral
