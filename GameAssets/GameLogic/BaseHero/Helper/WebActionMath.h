// The arithmetic of the hero's web actions, apart from the hero so that it can be checked alone:
// the grab blend ratio and pull speeds, the pull ease, the throw's launch speed search, the
// throw-on-target turn, the kick's prediction steps, the web-break effect's place, the web
// shot's lead, the main ability's input poll, and the throw record's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class PositionHelper;

namespace webactions {

// clamp((distance - nearD) / (farD - nearD), 0, 1); equal distances give 0.
float GrabRatio(float distance, float nearD, float farD);
// A pull node's speed so that it ends with the pull: its own duration / the pull's; a pull of
// zero duration gives 1.
float PullNodeSpeed(float nodeDuration, float pullDuration);
// The pull toward the hand: t = min(1.25 × grab time, 1), 3(1 - t)t² + t³.
float PullEase(float grabTime);

// The launch speed search of a throw: one ballistic solve at vmin when vmin = vmax (and also
// when vmax ≤ 0 or vmin > vmax, where stepping would never end); else from vmin + (distance /
// vmax)(vmax - vmin) up by 1 until a velocity is found or vmax is reached. `velocity` gets the
// launch velocity (zero when none); the speed last tried is returned; *solves counts the solves.
float ThrowSpeedSearch(const BXVector3& from, const BXVector3& to, float vmin, float vmax, BXVector3& velocity,
                       const BXVector3& gravity, uint32_t* solves = nullptr);

// The throw-on-target turn for the signed angle a from the target direction to the front:
// beyond π/2 the look turns by whole radians k = floor(|a|) (signed like a) and the animation
// blends the remainder; *blend = |remainder × 2/π|.
void ThrowOnTargetTurn(float a, float* turn, float* remainder, float* blend);
// The kick's prediction steps over a duration: trunc(60 D), at least 1.
uint32_t KickPredictionSteps(float duration);
// The kick point predicted over `duration` from `point` with velocity v and acceleration a.
BXVector3 PredictKickPoint(const BXVector3& point, const BXVector3& v, const BXVector3& a, float duration);
// The web-break effect's place: 0.7 from the rope's end toward the hero, horizontally, at the
// end's height (the end itself when the hero stands right under it).
BXVector3 WebBreakFXPos(const BXVector3& ropeEnd, const BXVector3& heroPos);

// The web shot's lead: t = |target - start| / speed (a speed ≤ 0 keeps 65), and the point the
// target reaches in t. *time gets t.
BXVector3 LeadWebshot(const BXVector3& start, const BXVector3& target, const BXVector3& velocity, float speed,
                      float* time);
constexpr float kDefaultProjectileSpeed = 65.0f;

// One poll of the main ability's input.
struct MainAbilityPoll {
    bool bAutopilot = false;
    bool bAllowed = true;
    bool bRunningStartPending = false;
    bool bStunned = false;
    bool bStunAllowsAbility = false;
    bool bActive = false;            // the main-ability-active flag
    bool bCurrentUsedBit0 = false;   // the manager's current used ability, bit 0
    bool bInputPressed = false;      // logic input 53 went down this frame
    float fInput = 0.0f;             // logic input 53's value
    uint32_t uiEnergy = 0;
    float fSinceToggle = 0.0f;
    float fMinToggleTime = 0.0f;
    uint32_t uiCost = 0;
};
enum class MainAbilityAction : uint8_t { kNone, kStart, kStop };
// What the poll asks for; `promptClosed` is consumed when the input test is reached.
MainAbilityAction PollMainAbility(const MainAbilityPoll& poll, bool& promptClosed);

// The throw record (kMsg_ThrowObject's payload): 116 bytes.
struct ThrowRecord {
    static constexpr uint32_t kSize = 116;
    static constexpr uint32_t kOffStart = 0, kOffVelocity = 12, kOffCameraUp = 24, kOffHasTarget = 36,
                              kOffTarget = 40, kOffThrower = 108, kOffSpeed = 112;
    static constexpr uint32_t kTargetSize = 68;
    BXVector3 vStart;
    BXVector3 vVelocity;
    BXVector3 vCameraUp{0.0f, 1.0f, 0.0f};
    bool bHasTarget = false;
    // The target's position record (class word 0, then its fields); no object, bone 255.
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t uiTargetBone = 255;
    BXVector3 vTargetOffset;
    float afTargetFrame[9] = {};
    uint32_t uiTargetOffsetType = 0;
    uint8_t ucTargetFlags = 0;
    GameObjHandle hThrower = kInvalidGameObjHandle;
    float fSpeed = 0.0f;
    void SetTarget(const PositionHelper& target);
    void Write(uint8_t (&out)[kSize]) const;
    // False for fewer than kSize bytes.
    static bool Read(const void* data, size_t size, ThrowRecord& out);
};

// The web grab's pick: the nearest of `count` candidates at `positions` within `range` of `hero`
// (flattened) whose flattened direction lies within 60° of `front` (one at the hero's own
// position counts); -1 for none.
int32_t PickGrabCandidate(const BXVector3& hero, const BXVector3& front, const BXVector3* positions, uint32_t count,
                          float range);

}  // namespace webactions
