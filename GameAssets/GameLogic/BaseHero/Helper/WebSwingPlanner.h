// The hero's swing planning: the tuning of the pendulum and of the anchor search read from the
// hero's parameter block, the free swing point in the air ahead of and above the hero (checked
// with two rays), the rope length predicted by an arc test of the swing path and its cap by the
// hero's state, and the two-attempt choice of a swing (a point 5 m higher tried once).
//
// The hero calls these with its state in a SwingHeroState and keeps the results the planner
// holds; the world is the anchor helper's. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseHero/Helper/AnchorHelper.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class WebSwingHelper;

// What the planning reads of the hero, filled by the hero before each call.
struct SwingHeroState {
    GameObjHandle hHero = kInvalidGameObjHandle;  // also the physics object the rays ignore
    BXVector3 vPos;
    bool bContact = false;         // the body touches a surface
    BXVector3 vContactNormal;
    uint32_t uiState = 0;          // the hero's state number
    bool bAdjustWithCam = false;   // the state is one of kAdjustAnchorWithCamStates
    bool bLeftHand = false;        // the left-hand (swing-side) flag
    BXVector3 vStickDir;           // stick direction relative to the camera (up (0, 1, 0))
    float fStickMagnitude = 0.0f;
};

class WebSwingPlanner {
public:
    static constexpr float skfIdealWebLength = 16.40122f;
    static constexpr float skfMinAnchorAngle = 0.0872665f;
    static constexpr float skfMaxAnchorAngle = 0.6108652f;
    static constexpr float skfMinimumRopeLength = 3.5f;
    // Hero states whose rope the prediction caps.
    static constexpr uint32_t kState_Idle = 4;
    static constexpr uint32_t kState_Run = 5;
    static constexpr uint32_t kState_Jump = 8;
    static constexpr uint32_t kState_JumpOut = 9;
    static constexpr uint32_t kState_DoubleJump = 11;
    // Offsets of the tuning in the hero's parameter block.
    static constexpr uint32_t kOffMinHeight = 0x28;
    static constexpr uint32_t kOffMaxHeight = 0x2C;
    static constexpr uint32_t kOffMinDist = 0x30;
    static constexpr uint32_t kOffMaxDist = 0x54;
    static constexpr uint32_t kOffWindowX = 0x15C;
    static constexpr uint32_t kOffWindowY = 0x160;
    static constexpr uint32_t kOffDistanceWeight = 0x164;
    static constexpr uint32_t kOffHalfWidth = 0x1C0;
    static constexpr uint32_t kOffHalfHeightAbove = 0x1C4;
    static constexpr uint32_t kOffHalfHeightBelow = 0x1C8;
    static constexpr uint32_t kOffWeightAbove = 0x1CC;
    static constexpr uint32_t kOffWeightBelow = 0x1D0;
    static constexpr uint32_t kOffRopeLengthB = 0x190;
    static constexpr uint32_t kOffRopeLengthA = 0x18C;
    static constexpr uint32_t kOffGravityA = 0xB8;
    static constexpr uint32_t kOffMaxSpeedA = 0xBC;
    static constexpr uint32_t kOffGravityB = 0xAC;
    static constexpr uint32_t kOffMaxSpeedB = 0xA8;

    explicit WebSwingPlanner(AnchorHelper& anchors, WebSwingHelper& pendulum) : mAnchors(anchors), mPendulum(pendulum) {}

    // The anchor search's tuning from a hero parameter block (its first word its length); a
    // field past the block or not finite reads as 0.
    static void ReadHeroAnchorParams(const void* heroBlock, HeroAnchorParams& out);
    // The pendulum (owner = the hero, its six tunables from the block) and the anchor helper.
    // The hero clears its own swing timers and node handles.
    void InitWebSwingParams(const void* heroBlock, GameObjHandle hero);

    // A point in the air to swing from, into data.vPoint (with the planned rope length); false
    // when the rope would be shorter than skfMinimumRopeLength or the point lies in a no-swing
    // zone. Writes the side vector and the wanted point when asked.
    bool GetFreeWebSwingPt(const SwingHeroState& hero, GetAnchorData& data, BXVector3* outSide = nullptr,
                           BXVector3* outWanted = nullptr, const BXVector3* extraOffset = nullptr);
    // The rope length the swing path allows (an arc test from the hero about the anchor); the
    // planned length when nothing lies on the arc.
    float GetPathPredictionRopeLength(const SwingHeroState& hero, const GetAnchorData& data);
    // Caps the length by the hero's state and the anchor height.
    static void FineTunePredictedPathRope(const SwingHeroState& hero, float& length, float anchorHeight);
    // Chooses a swing: free point, predicted length - 2, a retry 5 m higher; on success the
    // pendulum and the current anchor are set.
    bool DetermineSwingParams(const SwingHeroState& hero, uint32_t attempts, const BXVector3* extraOffset = nullptr);

    float GetPlannedRopeLength() const { return mfPlannedRopeLength; }
    const BXVector3& GetSwingPlaneNormal() const { return mvSwingPlaneNormal; }
    bool IsOnWall() const { return mbOnWall; }
    const GetAnchorData& GetCurrentAnchor() const { return mCurrentAnchor; }
    const BXVector3& GetSwingSide() const { return mvSwingSide; }
    const BXVector3& GetSwingAnchor() const { return mvSwingAnchor; }

    // Rays of the free point and the path prediction.
    static constexpr uint32_t kFreeRayFlags = 8;
    static constexpr uint32_t kFreeRayObjMask = 1;
    static constexpr uint32_t kFreeRayEnvMask = 1;
    static constexpr uint32_t kFreeRayEnvExcluded = 0x2000000u;
    static constexpr uint32_t kArcMask = 0x400400u;
    static constexpr uint32_t kArcMode = 16;
    static constexpr uint32_t kFloorRayMask = 0x2000001u;
    static constexpr uint32_t kPathRayMask = 0x400000u;

private:
    AnchorHelper& mAnchors;
    WebSwingHelper& mPendulum;
    float mfPlannedRopeLength = 0.0f;
    BXVector3 mvSwingPlaneNormal;
    bool mbOnWall = false;
    GetAnchorData mCurrentAnchor;
    BXVector3 mvSwingSide;
    BXVector3 mvSwingAnchor;
};
