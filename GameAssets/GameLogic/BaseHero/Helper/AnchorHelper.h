// The hero's anchor search: every registered web-zip node is scored from the point of view of
// the player's camera (a window on the virtual screen, a height band, a distance band) and the
// best one that a ray can reach becomes the anchor. The cheap tests (distance band or bounding
// sphere, zone) come before the projection and the ray, which only candidates on screen pay.
//
// Everything the search reads of the world and of its owner goes through AnchorWorld, so the
// search runs on the engine (EngineAnchorWorld) or on a scripted world in tests. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// The anchor search's tuning, 13 floats in this order (filled from the hero's parameter block).
struct HeroAnchorParams {
    float fMinHeight = 0.0f;        // lowest anchor height above the owner's origin
    float fMaxHeight = 0.0f;        // highest anchor height above the owner's origin
    float fMinDistSq = 0.0f;        // squared minimum anchor distance
    float fMaxDistSq = 0.0f;        // squared maximum anchor distance for state 1
    float fWindowX = 0.0f;          // centre of the anchor window on the virtual screen
    float fWindowY = 0.0f;
    float fHalfWidth = 0.0f;
    float fHalfHeightAbove = 0.0f;  // half height above the window's centre line
    float fHalfHeightBelow = 0.0f;  // and below it
    float fWeightAbove = 0.0f;      // weight of the horizontal offset for points above the line
    float fWeightBelow = 0.0f;      // and below it
    float fDistanceWeight = 0.0f;   // weight of the distance term in the final score
    float fExtendedDist = 0.0f;     // extended maximum anchor distance (not squared)
};
static_assert(sizeof(HeroAnchorParams) == 13 * sizeof(float), "HeroAnchorParams is 13 floats");

// What the anchor search and the swing planning read of the world and of the searching hero.
class AnchorWorld {
public:
    virtual ~AnchorWorld() = default;
    // The object's real handle (kGameObjHandle_Self resolved).
    virtual GameObjHandle Resolve(GameObjHandle h) = 0;
    // Position and, when asked, the up axis of an object; false when it does not exist.
    virtual bool GetPos(GameObjHandle h, BXVector3& pos, BXVector3* up) = 0;
    // The player's camera holder: position and axes (rows right, up, front).
    virtual bool GetCamera(BXVector3& pos, BXMatrix3& axes) = 0;
    // The player's camera: vertical field of view (radians) and aspect ratio.
    virtual float GetFieldOfView() = 0;
    virtual float GetAspectRatio() = 0;
    // Horizontal stick value (logic input 35), -1 to 1.
    virtual float GetStickX() = 0;
    virtual uint32_t RayIntersect(const PSRayIntersectionIn& in, PSRayIntersectionOut& out) = 0;
    // The arc test: true with the distance along the arc and the hit point when something lies on it.
    virtual bool TestArcCircleCollision(const TestArcCircleCollisionInputData& in, float& distance, BXVector3& hit) = 0;
    virtual bool IsPointInZone(GameObjHandle zone, const BXVector3& point) = 0;
    virtual uint32_t GetFrameCount() = 0;
    // Challenge reward state equal to 1.
    virtual bool IsRewardUnlocked(uint32_t reward) = 0;
    virtual int32_t SendMessage(GameObjHandle h, uint32_t message, void* data) = 0;
    // The object's name CRC, -1 when it has none.
    virtual uint32_t GetGameObjCRC(GameObjHandle h) = 0;
    // False when the point lies in a no-swing zone.
    virtual bool IsWebSwingPoint(const BXVector3& point) = 0;
};

// AnchorWorld on the engine's facades, for player `player` (its camera holder, lens and stick).
class EngineAnchorWorld : public AnchorWorld {
public:
    explicit EngineAnchorWorld(uint32_t player = 0) : muiPlayer(player) {}
    GameObjHandle Resolve(GameObjHandle h) override;
    bool GetPos(GameObjHandle h, BXVector3& pos, BXVector3* up) override;
    bool GetCamera(BXVector3& pos, BXMatrix3& axes) override;
    float GetFieldOfView() override;
    float GetAspectRatio() override;
    float GetStickX() override;
    uint32_t RayIntersect(const PSRayIntersectionIn& in, PSRayIntersectionOut& out) override;
    bool TestArcCircleCollision(const TestArcCircleCollisionInputData& in, float& distance, BXVector3& hit) override;
    bool IsPointInZone(GameObjHandle zone, const BXVector3& point) override;
    uint32_t GetFrameCount() override;
    bool IsRewardUnlocked(uint32_t reward) override;
    int32_t SendMessage(GameObjHandle h, uint32_t message, void* data) override;
    uint32_t GetGameObjCRC(GameObjHandle h) override;
    bool IsWebSwingPoint(const BXVector3& point) override;

    // The world every AnchorHelper starts with (player 0).
    static EngineAnchorWorld& Default();

private:
    uint32_t muiPlayer;
};

class AnchorHelper {
public:
    // State and score of one point.
    struct AnchorAvailability {
        uint8_t ucState = 0;  // 0 not available, 1 available, 2 only within the extended distance
        float fScore = 0.0f;  // higher is better; 0 whenever the state is 0
    };

    // Flags of the checks.
    static constexpr uint32_t kFlag_SkipHeight = 0x1;
    static constexpr uint32_t kFlag_SkipDistance = 0x2;
    // The reward that enables the search, the node group of ledge-run copies, the node kind
    // boundary of extended nodes.
    static constexpr uint32_t kAnchorReward = 25;
    static constexpr uint32_t kLedgeRunGroup = 30;
    static constexpr uint32_t kMsg_SetNearestToPos = 0x140BB4ECu;
    // Filter words of the reachability ray and the surface flag that always blocks it.
    static constexpr uint32_t kReachObjMask = 9;
    static constexpr uint32_t kReachEnvMask = 0x0A000009u;
    static constexpr uint32_t kBlockingSurface = 0x8000000u;
    // The filter word of a level's fences round its areas: the ray meets them too, and a surface
    // it meets through this word alone (a fence's) blocks it, so that no zip carries the hero
    // out over a fence his body could not cross.
    static constexpr uint32_t kFenceSurface = 0x10000000u;
    static constexpr float kReachStartHeight = 1.0f;

    explicit AnchorHelper(AnchorWorld* world = nullptr);

    // Resolves the owner handle and copies the parameters.
    void SetAnchoringParams(GameObjHandle owner, const HeroAnchorParams& params);
    // The best registered node: its availability state (0 none: `out` untouched).
    uint8_t GetAnchor(GetAnchorData& out, uint32_t flags, const BXVector3* camPos = nullptr,
                      const BXMatrix3* camAxes = nullptr);
    // State and score of one point on screen and in the bands.
    void CheckPosRequirements(const BXVector3& point, uint32_t flags, AnchorAvailability& out,
                              const BXVector3* camPos = nullptr, const BXMatrix3* camAxes = nullptr);
    // One ray from the start (owner + 1 m along its up axis unless given) to the point: no hit,
    // or a hit within `margin` of the point that is not on a kBlockingSurface or a fence, reaches it.
    // *outPoint = the point, or the hit when it is the hit that reaches.
    bool IsReachable(GameObjHandle owner, const BXVector3& point, float margin, BXVector3* outPoint = nullptr,
                     const BXVector3* start = nullptr);
    // 0 without an anchor object; else the point's state when it is still reachable with the
    // record's reach margin, else 0.
    uint8_t CheckAnchorState(const GetAnchorData& data, uint32_t flags);

    GameObjHandle GetOwner() const { return mhOwner; }
    // The score of the anchor the last GetAnchor chose (0 when none).
    float GetLastScore() const { return mfLastScore; }
    const HeroAnchorParams& GetParams() const { return mParams; }
    AnchorWorld& World() { return *mpWorld; }
    void SetWorld(AnchorWorld* world);

private:
    AnchorWorld* mpWorld;
    GameObjHandle mhOwner = kInvalidGameObjHandle;
    HeroAnchorParams mParams;
    float mfLastScore = 0.0f;
};
