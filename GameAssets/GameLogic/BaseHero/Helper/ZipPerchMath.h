// The arithmetic of the hero's web zip and perching, apart from the engine so that tests can
// drive it directly: the zip path's control points, the path parameter and its smoothing, the
// zip animation's speeds, the wall up blend, the acceleration a perch landing needs, the
// predicted-path test of the perch score, the get-off timer and speed, and the adaptation of a
// zip path to the level (through ZipPathWorld: a spline and a sphere sweep).
//
// Every division has a guard: equal tunings, zero durations, zero gravity, a zero frame time and
// short paths give the limiting value instead of a non-finite one.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace zipperch {

// The hero tuning words the zip and the perch read (byte offsets of the hero block).
struct ZipTuning {
    static constexpr uint32_t kOffShortLength = 0xD4, kOffLongLength = 0xD8, kOffMinRise = 0xDC,
                              kOffApproachLead = 0xE0, kOffPathStart = 0xE4, kOffPathEnd = 0xE8,
                              kOffStraightB = 0xEC, kOffStraightA = 0xF0, kOffRopeShow = 0x10C,
                              kOffRopeHide = 0x110, kOffDownB = 0x124, kOffDownA = 0x128, kOffUpB = 0x12C,
                              kOffUpA = 0x130, kOffLookAhead = 0x6C;
    float fShortLength = 6.0f;
    float fLongLength = 20.0f;
    float fMinRise = 1.5f;
    float fApproachLead = 2.0f;
    float fPathStart = 0.1f;
    float fPathEnd = 0.9f;
    float fStraightB = 0.35f, fStraightA = 0.9f;
    float fDownB = 0.35f, fDownA = 0.9f;
    float fUpB = 0.35f, fUpA = 0.9f;
    float fRopeShow = 0.05f;
    float fRopeHide = 0.6f;
    float fLookAhead = 0.1f;
};

// The two-point path: start S, its outgoing control A, the end's incoming control B, end E.
struct ZipPathShape {
    BXVector3 vStart, vStartOut, vEndIn, vEnd;
};

// The path from the hero at `hero` to a target at `target` whose end lies `h` above it (the
// three height cases: hero above, less than max(min rise, h) below, further below).
ZipPathShape BuildZipPath(const BXVector3& hero, const BXVector3& target, float h, const ZipTuning& tuning);
// The re-fit of the two controls from start point P toward target T with the horizontal delta
// (already capped) added to the end E' = T + (0, h, 0).
void RefitZipControls(const BXVector3& start, const BXVector3& target, const BXVector3& delta, float h,
                      const ZipTuning& tuning, BXVector3& startOut, BXVector3& endIn);
// The horizontal approach offset D from the target toward the hero, of length 2 (lead + h).
BXVector3 ApproachOffset(const BXVector3& hero, const BXVector3& target, float h, const ZipTuning& tuning);

// Path parameter from the motion progress p: 0 before `start`, 1 from `end` on, linear between;
// equal (or reversed) tunings give 1 once p reaches start.
float ZipPathParam(float progress, float start, float end);
// The motion progress time / duration; a zero or negative duration gives 1.
float ZipProgress(float time, float duration);
// The smoothing control values (b, a) by zip anim angle (kick: 0.35, 0.9).
void ZipSmoothing(float angle, bool kicking, const ZipTuning& tuning, float& b, float& a);
// u = DoCubicSmoothing(u0, b, a, 0, 1).
float SmoothZipParam(float u0, float b, float a);
// The wall up blend f = u L / (L - 1.5), at most 1; paths of 1.5 or less give 1.
float WallUpBlend(float u, float length);

// The zip animation's blend and speeds for a path of `length`: t the length blend, the long
// (X) and short (Y) animations' speeds; durations dX, dY of their timing nodes.
struct ZipAnimSpeeds {
    float fBlend = 0.0f;
    float fSpeedX = 1.0f;
    float fSpeedY = 1.0f;
};
ZipAnimSpeeds ComputeZipAnimSpeeds(float length, float shortLimit, float longLimit, float durationX, float durationY);
// Y's phase follows X's when they differ by 0.01 or more: the time to set on Y, or a negative
// value when it stays.
float LockedPhaseTime(float timeX, float durationX, float timeY, float durationY);

// The acceleration that lands the hero (position, velocity) on `target` under gravity `g` (the
// vertical component) keeping its vertical motion. False when unreachable: no real flight time,
// a negative one, a horizontal need above 88, an arrival speed of 14.3 or more, |g| < 1e-6, or a
// zero frame time where the flight time is 0.
bool NeededAccel(const BXVector3& position, const BXVector3& velocity, float g, float dt, const BXVector3& target,
                 BXVector3& accel);
constexpr float kMaxPerchAccel = 88.0f;
constexpr float kMaxPerchArrivalSpeed = 14.3f;
constexpr float kRejectedScore = 3.0e37f;

// Squared distance from p to the segment from `from` along `delta`.
float SegmentDistanceSq(const BXVector3& p, const BXVector3& from, const BXVector3& delta);
// The predicted-path score: distance from P to the path from the hero along 2 v lookAhead;
// kRejectedScore when it is not within the catch radius (1 when the radius is below 1e-6).
float PathPerchScore(const BXVector3& perch, const BXVector3& hero, const BXVector3& velocity, float lookAhead,
                     float catchRadius);

// Holding the stick steadily to get off a perch: the timer and the remembered direction.
struct GetOffTimer {
    float fTimer = 0.0f;
    BXVector3 vDirection{1.0f, 0.0f, 0.0f};
    // True when the hold exceeds 0.4 s (magnitude >= 0.7 within about 18 degrees, rewarded).
    bool Update(float magnitude, const BXVector3& direction, bool rewarded, float dt);
};
constexpr float kGetOffHoldTime = 0.4f;

// The get-off speed: max(0, (horizontal distance to the edge + 0.8 - root motion) / duration);
// a zero duration gives 0.
float GetOffSpeed(float distanceToHit, float rootMotion, float duration);

// What the path adaptation reads and writes.
class ZipPathWorld {
public:
    virtual ~ZipPathWorld() = default;
    virtual float Length() = 0;
    virtual BXVector3 PosAtDistance(float distance) = 0;
    virtual void GetNode(uint32_t index, BXVector3& pos, BXVector3& in, BXVector3& out) = 0;
    virtual void SetNode(uint32_t index, const BXVector3& pos, const BXVector3& in, const BXVector3& out) = 0;
    // A sphere of radius 0.25 swept from `from` to `to`: true on a hit with its fraction, point
    // and normal.
    virtual bool Sweep(const BXVector3& from, const BXVector3& to, float& fraction, BXVector3& point,
                       BXVector3& normal) = 0;
};

struct AdaptResult {
    bool bClear = false;     // the path is clear (the return value)
    bool bChanged = false;   // a bend was written
    bool bBlocked = false;   // blocked on the last attempt, nodes restored
    bool bRestored = false;
    uint32_t uiHits = 0;     // sweeps that met an obstacle
    uint32_t uiSweeps = 0;   // sphere sweeps cast
};
constexpr float kSweepRadius = 0.25f;
constexpr float kSweepLift = 1.5f;
// Adapts nodes a and b of the path: up to `attempts` sweeps; `travelled` the distance along
// the path already covered; `up` the hero's up axis at zip start. `onHit` (may be null) hears
// each hit's number (1 first).
AdaptResult AdaptZipPath(ZipPathWorld& world, uint32_t a, uint32_t b, uint32_t attempts, float travelled,
                         const BXVector3& up, void (*onHit)(void* user, uint32_t n) = nullptr,
                         void* user = nullptr);

}  // namespace zipperch
