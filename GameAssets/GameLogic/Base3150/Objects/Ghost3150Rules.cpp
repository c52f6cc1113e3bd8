// The 3150 hero's ghost rules.
#include "GameAssets/GameLogic/Base3150/Objects/Ghost3150Rules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150GhostArgs.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"

namespace ghost3150 {

namespace {
// Small decision functions for the hero: each takes plain numbers, flags, positions or raw bytes
// and returns a result, keeping no state between calls. The float helpers replace degenerate input
// with a usable value, and the byte readers check bounds before they copy. DashCurveValue is the
// one that looks up an engine resource, and it falls back to its own input.
constexpr float kMinScale = 0.0001f;
constexpr float kTiny = 1e-6f;
// Infinity also becomes the minimum, not a large scale, because the finite test comes first.
float Floor(float v) { return std::isfinite(v) && v > kMinScale ? v : kMinScale; }
}  // namespace

SlowDown MainAbilitySlowDown(float worldParam, float heroParam) {
    SlowDown s;
    s.fWorldScale = Floor(worldParam);
    s.fHeroScale = Floor(heroParam);
    s.uiFlags = s.fWorldScale < 1.0f ? 0x0Au : 0x02u;
    return s;
}

DecoyChoice ChooseDecoy(bool crawling, bool reward37Owned) {
    DecoyChoice c;
    c.bUseCopy = crawling || !reward37Owned;
    // Crawling with the reward owned uses the copy but does not put it back, so the two flags can
    // differ.
    c.bReattach = !reward37Owned;
    return c;
}

bool EvadesOnSwitchOn(uint32_t stateFlags, uint32_t currentNode, uint32_t hitFlags2) {
    if ((stateFlags & kPlayerStateFlag_OnGround) == 0 || (stateFlags & kPlayerStateFlag_Jumping) != 0) return false;
    return currentNode != 117 && (hitFlags2 & 0x400u) == 0;
}

float EnergyRatio(uint32_t current, uint32_t maximum) {
    if (current == 0 || maximum == 0) return 0.0f;
    if (current >= maximum) return 1.0f;
    return float(current) / float(maximum);
}

uint32_t GhostCount(uint32_t node) {
    if (node == 81) return 1;
    // Signed 64-bit arithmetic keeps a node below 77 negative instead of wrapping to a huge count.
    // Node 79 gives 2; node 81 would clamp to 3 without the early return.
    const int64_t n = int64_t(node) - 77;
    return n < 1 ? 1u : (n > 3 ? 3u : uint32_t(n));
}

float GhostStrikeWaitTime(float dashDuration, bool inAir) {
    const float d = std::isfinite(dashDuration) ? dashDuration : 0.0f;
    return d + (inAir ? 0.95f : 0.3f);
}

BXVector3 DashEndPastTarget(const BXVector3& start, const BXVector3& target) {
    BXVector3 away = target - start;
    const float len = away.Length();
    // Written as a negated test so that a NaN length also returns the target.
    if (!(len > kTiny)) return target;
    // With the target 3 m away the factor is 0.5, so the end lies 4.5 m from the start.
    return target + away * (kDashPast / len);
}

float DashProgress(float time, float duration) {
    if (!(duration > 0.0f) || !std::isfinite(duration)) return 1.0f;
    const float t = time / duration;
    if (!std::isfinite(t)) return 1.0f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

float DashCurveValue(float t) {
    constexpr uint32_t kCurveType = 27;
    const uint32_t curve = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCurveType, kDashCurve) : 0xFFFFFFFFu;
    const float s = curve != 0xFFFFFFFFu && gpAPICurve != nullptr ? gpAPICurve->GetYFromXPercent(curve, t) : t;
    if (!std::isfinite(s)) return t;
    return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

Teleport MirrorThroughTarget(const BXVector3& target, const BXVector3& hero, const BXVector3& controlled) {
    BXVector3 t = target;
    t.y = hero.y;
    const float d = (t - hero).Length();
    // The height is matched to each point in turn, so both lengths are horizontal. With the target
    // at the origin, the hero at (0, 0, -4) and the controlled player at (2, 0, 0), v is stretched
    // from (-2, 0, 0) to (-4, 0, 0): the hero lands there, facing (1, 0, 0), back to the target.
    t.y = controlled.y;
    BXVector3 v = t - controlled;
    const float len = v.Length();
    Teleport out;
    if (len > kTiny) v *= d / len;
    out.vPos = BXVector3(target.x + v.x, hero.y, target.z + v.z);
    BXVector3 f(-v.x, 0.0f, -v.z);
    const float fl = f.Length();
    out.vFacing = fl > kTiny ? f * (1.0f / fl) : BXVector3(0.0f, 0.0f, 1.0f);
    return out;
}

float SpecialHitForce(bool teleported, float teleportDistance, float moveForce) {
    if (!teleported || !(std::fabs(teleportDistance) > kTiny) || !std::isfinite(teleportDistance)) return moveForce;
    return teleportDistance;
}

int32_t ScaleDamage(float factor, int32_t amount) {
    if (factor == 1.0f) return amount;
    // The product is formed in double, which holds every 32-bit integer exactly, so the range
    // tests run before the narrowing cast.
    const double p = double(factor) * double(amount);
    if (!std::isfinite(p) || p < 0.0) return 0;
    if (p >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(p);  // truncated: 1.5 x 3 gives 4
}

uint32_t IterativeCombatNode(uint32_t level) { return level >= 1 && level <= 3 ? skuiCombatNode[level - 1] : 0u; }

uint32_t IterativeRequiredReward(uint32_t index) { return index < 3 ? skuiRequiredReward[index] : 0u; }

int32_t FirstFreeSlot(const uint32_t* slots, uint32_t count) {
    for (uint32_t i = 0; slots != nullptr && i < count; ++i) {
        if (slots[i] == 0xFFFFFFFFu) return int32_t(i);
    }
    return -1;
}

bool IsIterativeCollision(uint32_t level, uint32_t crc) {
    if (level < 1 || level > 3) return false;
    // Each level owns two neighbouring entries: level 2 compares with indices 2 and 3.
    return crc == skuiCols[2 * level - 2] || crc == skuiCols[2 * level - 1];
}

bool IsHeavyClass(uint32_t enemyClass) {
    return enemyClass == 17 || enemyClass == 18 || enemyClass == 19 || enemyClass == 22 || enemyClass == 29;
}

int32_t DecoyPoseState(uint32_t heroFlags) {
    // The order sets the priority: free fall wins over the air flags, and those win over crawling.
    if ((heroFlags & kPlayerStateFlag_FreeFall) != 0) return -1;
    if ((heroFlags & (kPlayerStateFlag_InAir | kPlayerStateFlag_Jumping)) != 0) return 2;
    if ((heroFlags & kPlayerStateFlag_Crawling) != 0) return 1;
    return 0;
}

bool ReadGhostStrike(const void* data, size_t size, uint8_t* flag, uint32_t* target) {
    if (data == nullptr || size < 8) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (flag != nullptr) *flag = p[0];
    if (target != nullptr) std::memcpy(target, p + 4, 4);
    return true;
}

int64_t SelfRelative(const void* block, size_t size, uint32_t field, uint32_t recordSize) {
    // Testing the size first keeps size - 2 from wrapping around for a tiny block.
    if (block == nullptr || size < 2 || field > size - 2) return -1;
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + field, 2);
    const uint64_t at = uint64_t(field) + v;
    if (at + recordSize > size) return -1;
    return int64_t(at);
}

}  // namespace ghost3150

bool ParamDescBlocks::VK3150GhostArgs::ReadHitFX(const void* record, uint32_t size, FXPlayArgs& out) {
    const int64_t at = ghost3150::SelfRelative(record, size, kOffHitFX, FXPlayArgs::kSize);
    if (at < 0) return false;
    // The reader receives just the bytes left after the offset; SelfRelative has already shown
    // that the offset lies inside the record.
    return FXPlayArgs::Read(static_cast<const uint8_t*>(record) + at, uint32_t(size - uint64_t(at)), out);
}
