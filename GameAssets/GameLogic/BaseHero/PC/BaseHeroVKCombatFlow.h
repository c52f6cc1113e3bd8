// The hero's fighting loop in pieces that need no object: where a target lies relative to the
// hero, the root-motion scale of a blow, the ledge clamp, the hit direction a move wants, the
// per-swing hit list, the combo-hit effect table and the freeze-frame flags. The hero's combat
// files (BaseHeroVKCombat*.cpp) call them with the figures they read from the world.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct PhysicPrimCollision_MsgData;
struct AnimEvent_MsgData;

// A freeze frame: its time scale, hold, blend-in and blend-out times (0: the move's freeze block
// gives them), the factor of the scale it ends on and whether it is heard.
struct FreezeFrameOnHitData {
    float fScale = 0.0f;
    float fHold = 0.0f;
    float fBlendIn = 0.0f;
    float fBlendOut = 0.0f;
    float fEndScale = 1.0f;
    bool bAudio = false;
};

namespace combatflow {

// Where a direction lies relative to a forward axis.
enum RelativePosition_e : uint32_t {
    kRel_None = 0,   // exactly on the ±0.7 border, a zero or broken direction
    kRel_Ahead = 1,
    kRel_Left = 2,
    kRel_Right = 3,
    kRel_Behind = 4,
    kRel_AlongUp = 5,
};

// Height of a target relative to the hero.
enum HeightType_e : uint32_t {
    kHeight_None = 0,
    kHeight_Below = 1,
    kHeight_Above = 2,
    kHeight_Level = 3,
};

constexpr float kRelativeBorder = 0.7f;
constexpr float kHeightBand = 1.25f;
constexpr float kLedgeMargin = 0.75f;
constexpr uint32_t kHitListSize = 10;
constexpr uint32_t kComboFXCapacity = 360;
constexpr uint32_t kComboFXEndNode = 120;
constexpr uint32_t kDefaultWantedHitDir = 8;

// `dir` against `forward` (d = their dot): above 0.7 ahead, below -0.7 behind, exactly ±0.7 none;
// between, along `up` (dir - up shorter than 1e-3) 5, else the side of up x forward. A zero or
// non-finite direction is none.
uint32_t RelativePosition(const BXVector3& forward, const BXVector3& dir, const BXVector3& up);

// The relative position of `target` seen from `hero` along `forward` (the target moved 1 m
// along the flat forward with `aheadOffset`); none when the two coincide.
uint32_t DirectionType(const BXVector3& hero, const BXVector3& forward, const BXVector3& up, BXVector3 target,
                       bool aheadOffset);

// The height type of a target `h` metres above the hero (negative below).
uint32_t HeightType(float h);

// The horizontal root-motion scale: limit / anim when the animation goes further than the
// limit; 1 without an animation distance or when a clamped wish exceeds the limit; else
// wanted / anim.
float MoveByAnimScale(bool clampToWanted, float wanted, float limit, float animDistance);

// The distance a blow may travel from a hook-ray test run `distance` + 0.75 m ahead: the whole
// distance on ground all the way (results 1, 2), what stays 0.75 m short of the edge when the
// ground ends (result 3 at fraction r), else 0.
float LedgeClampedDistance(uint32_t rayResult, float fraction, float distance);

// The direction a hit takes for a wanted direction (0-8) with the hero's axes; 6 points away
// from the contact toward the controlled object, 7 toward the hit object (both flat and unit;
// unit Z when flat they coincide), 8 and above unit Z.
BXVector3 HitDirFromWanted(uint32_t wanted, const BXVector3& right, const BXVector3& up, const BXVector3& forward,
                           const BXVector3& point, const BXVector3& controlled, const BXVector3& other);

// A ray result (the physics' record of tag 0x4E3F0004, 72 bytes, sent for each object a sweep
// of the hero's primitive touches) as a combat contact: the object hit, the swept primitive (the
// request's user word) as the hero's own, the primitive hit as the other's, the hit point (zero
// when not finite) and normal. False, with nothing filled, for a record shorter than 72 bytes
// (`size`, the payload's size or 0xFFFFFFFF when unknown, and the record's own size word), a
// wrong tag or no object hit.
bool ContactFromRayHit(const void* data, uint32_t size, PhysicPrimCollision_MsgData& out);

// The objects one swing has hit: each is hit once; when all entries are taken a new object still
// counts on every touch but is not remembered.
struct HitList {
    GameObjHandle ahObjects[kHitListSize];
    HitList() { Clear(); }
    void Clear();
    // True when `object` is hit now (false: this swing already hit it).
    bool Admit(GameObjHandle object);
    bool Contains(GameObjHandle object) const;
};

// One entry of the combo-hit effect table.
struct ComboHitFX {
    GameObjHandle hEffect = kInvalidGameObjHandle;
    uint32_t uiNode = kComboFXEndNode;
    uint32_t uiVariant = 0;
};

// The effect of `node` for `variant`: the first of the `count` entries (at most 360) that
// matches, stopping at the end marker; -1 when none.
GameObjHandle FindComboHitFX(const ComboHitFX* table, uint32_t count, uint32_t node, uint32_t variant);

// The time-scale flags of a freeze frame: 0x20, +8 with sound, +6 when the end factor is not 1.
uint32_t FreezeFlags(bool audio, float endFactor);

// Each zero value of the four of `data` (scale, hold, blend in, blend out) is taken from the
// move's freeze block, whose four fields (from byte 12) come in the order hold, scale, blend in,
// blend out.
FreezeFrameOnHitData FillMissing(FreezeFrameOnHitData data, const float blockFields[4]);

// The grunt the hero plays on entering combat against an enemy class; 0xFFFFFFFF none.
uint32_t StartCombatGrunt(uint32_t enemyClass);

// The charged attack's charge: the level rises by one every 0.8 s the charge input is held, up
// to 3, each step only while the level's reward is unlocked; once the input is released (or was
// never charging) level 0 still becomes 1 after 0.8 s, and a higher level releases the blow when
// the delay has run out (once per charge).
struct ChargeState {
    static constexpr float kStepTime = 0.8f;
    static constexpr uint32_t kMaxLevel = 3;
    uint32_t uiLevel = 0;
    float fTimer = 0.0f;
    float fDelay = 0.0f;
    bool bCharging = true;
    bool bReleased = false;
};
enum class ChargeEvent : uint8_t { kNone, kLevelUp, kRelease };
ChargeEvent UpdateCharge(ChargeState& state, float dt, bool held, bool rewardUnlocked);

// The web strike's verdict on a target `distance` away: beyond the move's maximum refused unless
// forced, below its minimum always; a target at the hero's own position has no direction and is
// refused; one whose direction lies within `minDownAngleDeg` of straight down is too steep.
enum class StrikeVerdict : uint8_t { kStrike, kTooFar, kTooClose, kNoDirection, kTooSteep };
StrikeVerdict JudgeWebStrike(float distance, float minDistance, float maxDistance, bool forced, const BXVector3& hero,
                             const BXVector3& target, float minDownAngleDeg);
const char* StrikeVerdictName(StrikeVerdict verdict);
// The web strike animation's own travel, scaled to the strike's distance.
constexpr float kWebStrikeAnimTravel = 6.3432f;
constexpr float kWebStrikeForcedCap = 50.0f;

// The evade's horizontal scale: the distance through the target plus 3 m over the animation's
// flat step (x, z); 1 for a step of length 0.
float EvadeScale(float targetDistance, float stepX, float stepZ);

// An aerial displacement from start to goal over a curve; the largest float as timer holds the
// start.
constexpr float kAerialHeld = 3.4028235e38f;
struct AerialPath {
    BXVector3 vStart;
    BXVector3 vGoal;
    float fTimer = kAerialHeld;
};
// Where the displacement goes: held when the target's squared distance reaches the lock squared
// (100 without a target), the target within 7 m or without `preferForward`, else forward.
enum class AerialGoal : uint8_t { kHeld, kTarget, kForward };
AerialGoal ChooseAerialGoal(bool hasTarget, float squaredDistance, float lockDistance, bool preferForward);
// The forward goal: one unit short of what the ray ahead hit, else the full reach.
BXVector3 ForwardAerialGoal(const BXVector3& start, const BXVector3& front, float reach, bool hit, const BXVector3& hitPoint);
// Advances the timer; `x` the displacement's share of its duration (0-1). True once complete (a
// duration of 0 completes at once); a held path never completes.
bool StepAerial(AerialPath& path, float dt, float duration, float& x);

// The rush's blow reaches a target offset `offset` from the hero within sqrt(20) m and not behind.
bool RushReaches(const BXVector3& offset, const BXVector3& front);

// A move's area blow as its area record gives it (radius, half-angles in degrees, 180 or more
// none; height bounds).
struct AreaShape {
    float fRadius = 0.0f;
    float fHorizontalHalfAngle = 180.0f;
    float fVerticalHalfAngle = 180.0f;
    float fUpper = 0.0f;
    float fLower = 0.0f;
};
// Whether `v` (a point less the blow's source) lies in the blow seen along the source's axes:
// within each half-angle below 180 degrees (in the front/right and front/up planes), and between
// the height bounds unless both are at least the radius in size.
bool IsInArea(const AreaShape& area, const BXVector3& v, const BXVector3& right, const BXVector3& up,
              const BXVector3& front);
// The objects one area blow has recorded: each once, at most 30.
struct AreaHitList {
    static constexpr uint32_t kSize = 30;
    GameObjHandle ahObjects[kSize];
    AreaHitList() { Clear(); }
    void Clear();
    // True when `object` was recorded now.
    bool Record(GameObjHandle object);
    uint32_t Count() const;
};

}  // namespace combatflow
