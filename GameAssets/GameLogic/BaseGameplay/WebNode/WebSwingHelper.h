// The web-swing pendulum the hero embeds: from the owner's velocity, the rope anchor and the
// wanted rope length one step yields the new velocity, which the owner gives its physics body.
// The class also keeps the two shared lists of swing zones (list 0 swing zones, list 1 zones
// where no swing point may lie) that sections fill and empty. Main thread; no allocation.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class WebSwingHelper {
public:
    static constexpr uint32_t kZoneLists = 2;
    static constexpr uint32_t kZonesPerList = 64;
    static constexpr uint32_t kNoSwingList = 1;
    static constexpr uint32_t kNoBone = 0xFFFFFFFFu;
    // Pull while the owner hangs almost still under the anchor, and that near-rest test.
    static constexpr float kNearRestPull = 15.0f;
    static constexpr float kNearRestSpeed = 7.5f;
    static constexpr float kNearRestAngle = 0.349066f;  // 20 degrees
    static constexpr float kDamping = 0.2f;            // share of the speed lost per second
    static constexpr float kMaxCorrectionSpeed = 20.0f;
    static constexpr float skfRopeAdjustSpeed = 20.0f;  // the outward cap of the correction speed
    static constexpr float kCorrectionRate = 20.0f;    // 1/s, for steps below kShortStep
    static constexpr float kShortStep = 0.05f;

    WebSwingHelper();

    // One pendulum step of dt seconds: reads the rope start (owner bone, or the owner's
    // position) and the owner's velocity; writes (velocity x speedScale) to *out when given.
    // False (nothing written, the helper unchanged) without an owner, for a speed scale that is
    // not positive or a step that is negative or not finite.
    bool UpdatePendulum(float dt, BXVector3* out, float speedScale);
    // The same step on a given rope start and velocity (the engine reads are the caller's).
    bool StepPendulum(const BXVector3& ropeStart, const BXVector3& velocity, float dt, float speedScale,
                      BXVector3* out);
    // Unit direction from the rope start to the rope anchor (false) or the web point, the second
    // anchor (true);
    // returns the distance ((0, 0, 1) and 0 when they coincide).
    float GetRopeDirection(BXVector3& out, bool webPoint) const;
    // The rope start: the owner bone's world position, else the owner's position; false without
    // an owner.
    bool GetRopeStart(BXVector3& out) const;

    // The rope ratio of the pendulum's tuning: 0 at fRopeLengthA, 1 at fRopeLengthB, clamped; 0
    // when the two lengths are equal.
    float GetTuningBlend() const;

    // False when the point lies inside a zone of the no-swing list, else true.
    static bool IsWebSwingPoint(const BXVector3& point);
    // Appends the zone named by crc (its handle, -1 when none is found) to list `list`; nothing
    // when the list is full or the list index is not 0 or 1.
    static void AddWebSwingZone(uint32_t uiZoneCRC, uint32_t uiList);
    // The same with a zone handle already found; false when the list is full or bad.
    static bool AddWebSwingZoneHandle(GameObjHandle hZone, uint32_t uiList);
    // Removes the first entry whose object has that name CRC from list 0 or 1 (moving the last
    // entry into its place); a list index of 2 or more searches list 0, then list 1.
    static void RemoveWebSwingZone(uint32_t uiZoneCRC, uint32_t uiList);
    // Removes the first entry of that handle from either list; false when none.
    static bool RemoveWebSwingZoneHandle(GameObjHandle hZone);
    static uint32_t GetWebSwingZoneCount(uint32_t uiList);
    static void ClearWebSwingZones();

    // Filled by the owner.
    GameObjHandle hOwner = kInvalidGameObjHandle;
    float fRopeLengthB = 0.0f;   // rope length at which the B tunables apply fully
    float fRopeLengthA = 0.0f;   // rope length at which the A tunables apply fully
    float fGravityA = 0.0f;      // pull at rope length A
    float fMaxSpeedA = 0.0f;     // speed limit at rope length A
    float fGravityB = 0.0f;      // pull at rope length B
    float fMaxSpeedB = 0.0f;     // speed limit at rope length B
    float fRopeLength = 3.4028235e38f;
    uint32_t uiOwnerBone = 0;
    BXVector3 vRopeCorrection{0.0f, 0.0f, 0.0f};  // the last step's length correction
    BXVector3 vExtraAccel{0.0f, 0.0f, 0.0f};      // steering added every step
    BXVector3 vAnchor{0.0f, 0.0f, 0.0f};
    BXVector3 vSecondAnchor{0.0f, 0.0f, 0.0f};
    uint8_t bNearRest = 0;

private:
    static GameObjHandle smhWebSwingZones[kZoneLists][kZonesPerList];
    static uint32_t smuiWebSwingZonesCount[kZoneLists];
};
