// Operations enemies share, each for the calling object (the own-object handle): switching the
// distance-driven update frequency of an enemy's logic (and animation) on and off, the sight
// tests and the perch search.
#pragma once

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace EnemyUtil {

// Whether the object is a hostile enemy for an enemy hostile to `classCount` classes: never with
// an empty list, never for an object outside the enemies' group (14); else when the object
// answers kMsg_QueryEnemyClass with class 12 (the list's entries themselves are not compared).
bool IsMyEnemy(GameObjHandle object, uint32_t classCount);

// A ray from the own eye bone to the target's bone (255: the object's position) with the ray's
// masks and flags and radius; the target is visible unless the ray hits something else.
struct TargetVisibleParams {
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t auiMasks[5] = {0x02000001u, 0x02000001u, 0x20u, 0x100000u, 2u};
    uint32_t uiEyeBone = 255;
    uint32_t uiTargetBone = 255;
    float fRadius = 0.0f;
};
bool IsTargetVisible(const TargetVisibleParams& p);

struct LineOfSightParams {
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t uiTargetBone = 255;
    uint32_t uiEyeBone = 255;
    uint32_t uiWord = 0;
    float fRangeFactor = 0.0f;
    uint8_t ucAlways = 0;
    float fRange = 0.0f;  // compared with the squared distance
    float fRayRadius = 0.0f;
    float fNearRadius = 0.0f;
};
// The range and cone tests between the eye (its forward axis) and the target: skipped within the
// near radius; else the squared distance must stay below the range (times its factor when that
// is above 0) and the target within the cone forward . n >= 0.3.
bool InSightGate(const LineOfSightParams& p, const BXVector3& eye, const BXVector3& forward, const BXVector3& target);
// The gate, then the visibility ray; true at once with the always byte, false without a target.
bool CheckLineOfSight(const LineOfSightParams& p);

// A perch search for an enemy that attacks from a height: the perch objects (group 20) within
// the search radius of the own position or of the target's (raised by 0.5), scored
// 1 - d / radius + height / normaliser, plus 1 inside the player's view.
struct BestPerchPointParams {
    float fSearchRadius = 0.0f;
    float fHeightNormaliser = 1.0f;
    float fMinDistance = 0.0f;  // least horizontal distance between a perch and the target
    GameObjHandle hTarget = kInvalidGameObjHandle;
    GameObjHandle hExcluded = kInvalidGameObjHandle;
    uint8_t ucRayCheck = 0;
    uint8_t ucRandomise = 0;
    uint8_t ucCentreOnSelf = 0;
};

// One eligible perch (free, unoccupied, not a ledge run, in the zone when one is given).
struct PerchCandidate {
    GameObjHandle hPerch = kInvalidGameObjHandle;
    BXVector3 vPos;
    bool bInView = false;
};

// What the choice asks of the world: a perch's reservation, the line from a perch to the target
// and the engine's random numbers.
class PerchProbe {
public:
    virtual ~PerchProbe() = default;
    virtual bool IsReserved(GameObjHandle perch) = 0;
    // True when the ray from `from` to `to`, leaving out the perch, hits nothing or the target.
    virtual bool IsLineClear(const BXVector3& from, const BXVector3& to, GameObjHandle perch, GameObjHandle target) = 0;
    virtual uint32_t Rand() = 0;
};

// The choice among the candidates in their order, toward the target point: a candidate whose
// score is at least the best (a tie to the later one) or, randomised, on an odd random number,
// far enough from the target and not reserved is taken at once, or with the ray check after a
// clear line from 2 m above it; the third ray ends the search without its candidate. The index
// of the last taken, or -1.
int32_t ChoosePerch(const BestPerchPointParams& p, const BXVector3& target, const PerchCandidate* candidates,
                    uint32_t count, PerchProbe& probe);

// The search itself (at most 64 perches are looked at); `zone` -1 for none. The perch chosen, or
// -1.
GameObjHandle GetBestPerchPoint(const BestPerchPointParams& p, GameObjHandle zone);

// The curves of the normal reduction for an object clipped at `clip` metres: visible 0.5 c,
// 0.75 c and c -> 0.03, 0.1 and 0.5 s; hidden 0.25 c, 0.35 c and 0.5 c -> 0.03, 0.2 and 0.5 s.
UpdateFrequencyParams ReducedCurves(float clip);
// Both curves at 0 s: every frame.
UpdateFrequencyParams FullRateCurves();

// The normal reduction on the own clip distance; an object whose clip distance was never set
// gets the enemies' fade (40) and clip (50) distances first. The animation is left as it is.
void EnableUpdateFrequency();
// Logic and animation run every frame.
void DisableUpdateFrequency();

}  // namespace EnemyUtil
