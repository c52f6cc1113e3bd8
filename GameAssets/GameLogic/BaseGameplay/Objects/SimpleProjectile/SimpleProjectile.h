// Every flying shot: a template placed in the level (idle) whose copies are launched with
// kMsg_LaunchProjectile. A copy flies under physics or by one ray a frame (ray-cast mode), and
// on contact applies a direct hit (kMsg_HitData posted) or an area hit (AoeManager), at once or
// after a delay, with launch, trail, impact, wall and decal effects. A pooled copy is parked
// hidden in Inactive when it ends; any other is killed. A copy without a physics body moves
// itself along its launch velocity each frame. Writes channel projectile:
// "F<frame> <name> launch by <shooter> target <target> at x y z", "hit <object> at x y z",
// "area <radius>", "wall at x y z", "pass <object>", "end", "park"; a copy is named
// "<template>#<n>", n its number among that template's copies.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace projectile {
// An object's name for the log (a shooter's, a bullet's): its own, or its template's for a copy
// without one.
void LogNameOf(GameObjHandle object, char (&out)[48]);
}  // namespace projectile

struct PhysicPrimCollision_MsgData;
struct PhysicPrimCollisionWithEnv_MsgData;
struct PSRayIntersectionIn;
struct PSRayIntersectionOut;

// The parameter block, read through bounds checks into native fields (non-finite floats as 0).
struct SimpleProjectileParams {
    static constexpr uint32_t kOffMass = 0x0C, kOffSpeed = 0x10, kOffMaxLifeTime = 0x14, kOffAreaRadius = 0x18;
    static constexpr uint32_t kOffHitResultFX = 0x1C, kOffImpactCue = 0x20, kOffImpactCueCurve = 0x24;
    static constexpr uint32_t kOffFlightCue = 0x28, kOffFlightCueCurve = 0x2C, kOffTrailFX = 0x30;
    static constexpr uint32_t kOffAreaDuration = 0x34, kOffAbsorbGroup = 0x3C, kOffCollisionListener = 0x40;
    // aWallCues and aWallFX: lists of {surface type, CRC}.
    static constexpr uint32_t kOffWallCues = 0x44, kOffWallFX = 0x48, kOffDelay = 0x4C, kOffInstantGroup = 0x50;
    static constexpr uint32_t kOffRaycastMode = 0x54, kOffRayLength = 0x58, kOffRayRadius = 0x5C, kOffHitFX = 0x60;
    static constexpr uint32_t kOffLaunchFX = 0x64, kOffImpactFX = 0x68, kOffTravelCue = 0x6C;
    static constexpr uint32_t kOffNoContactResponse = 0x70, kOffIgnoreClass2 = 0x74, kOffIgnoreClass16 = 0x78;
    static constexpr uint32_t kOffHitFlag40000 = 0x80, kOffAreaBlockedByWalls = 0x84, kOffUpdatedShot = 0x88;
    static constexpr uint32_t kOffAreaImmuneGroup = 0x8C, kOffHitDefinition = 0x90, kOffNoEnvCollision = 0x94;
    static constexpr uint32_t kOffDecal = 0x98, kOffHitReactionFX = 0x9C;
    static constexpr uint32_t kSize = 0xA0;

    float fMass = 0.0f, fSpeed = 0.0f, fMaxLifeTime = 0.0f, fAreaDuration = 0.0f;
    uint32_t uiHitResultFXCRC = 0xFFFFFFFFu, uiImpactCueCRC = 0xFFFFFFFFu, uiImpactCueCurveCRC = 0xFFFFFFFFu;
    uint32_t uiFlightCueCRC = 0xFFFFFFFFu, uiFlightCueCurveCRC = 0xFFFFFFFFu, uiTrailFXCRC = 0xFFFFFFFFu;
    uint32_t uiAbsorbGroupId = 0, uiCollisionListenerCRC = 0xFFFFFFFFu;
    float fDelayBeforeEffect = 0.0f;
    uint32_t uiInstantEffectGroupId = 0;
    bool bRaycastMode = false;
    float fRayLength = 0.0f, fRayRadius = 0.0f;
    uint32_t uiHitFXCRC = 0xFFFFFFFFu, uiLaunchFXCRC = 0xFFFFFFFFu, uiImpactFXCRC = 0xFFFFFFFFu;
    uint32_t uiTravelCueCRC = 0xFFFFFFFFu;
    bool bNoContactResponse = false, bIgnoreClass2 = false, bIgnoreClass16 = false, bHitFlag40000 = false;
    bool bAreaBlockedByWalls = false, bUpdatedShot = false, bNoEnvCollision = false;
    uint32_t uiAreaImmuneGroupId = 0, uiDecalCRC = 0xFFFFFFFFu, uiHitReactionFXCRC = 0xFFFFFFFFu;
    bool bHasHitDefinition = false;
    HitDefinition oHitDefinition;

    static SimpleProjectileParams Read(const void* block);
};

class SimpleProjectile : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Inactive, kState_Shot, kState_TimedShot, kState_DelayBeforeEffect, kState_Ended, kStateCount };
    static constexpr uint8_t kFlag_Pooled = 1, kFlag_AwaitingResult = 2, kFlag_WallsGoOn = 4, kFlag_StopOnImpact = 8;
    static constexpr uint32_t kGroupId = 29;
    static constexpr uint32_t kWallSlots = 16;
    static constexpr uint32_t kVisualVariantType = 0x4BA5ED47u;

    explicit SimpleProjectile(void* paramData);
    SimpleProjectile(uint32_t stateCount, void* paramData);
    ~SimpleProjectile() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void Reset();
    virtual void EnterInactive(uint32_t previous);
    virtual void EnterDelayBeforeEffect(uint32_t previous);
    virtual void UpdateDelayBeforeEffect(float dt);
    virtual void EnterShotImp();
    virtual void UpdateShotImp(float dt);
    virtual void KillProjectile();
    virtual void DoEffect(GameObjHandle object, const BUVector3* direction);
    virtual void ManageEnvCollision(PhysicPrimCollisionWithEnv_MsgData* contact);
    virtual void ManageObjCollision(PhysicPrimCollision_MsgData* contact);
    virtual void ManageRayCollision(PSRayIntersectionIn& in, PSRayIntersectionOut& out);
    virtual void InitPhysic();
    virtual void ManageCollisionCommon(GameObjHandle object, const BUVector3* direction);
    virtual void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu);

    void LaunchProjectile(const SimpleProjectileData* data);
    void LifeEnd();
    void PlayWallFX(uint32_t surface);
    void PlayFX(GameObjHandle object);
    void DirectEffect(GameObjHandle object, const BUVector3* direction);
    void AreaEffect(float radius);
    void HandleHitResultMsg(const HitDataResult& result);
    void CheckRaycastCollision();
    void CheckPreLaunchBackRay();
    void StartSound();
    void InitShadow();
    void EnterShot(uint32_t previous);
    void UpdateShot(float dt);

    const SimpleProjectileParams& Params() const { return mParams; }
    const SimpleProjectileData& Data() const { return mData; }
    const char* Name() const { return mszName; }
    uint8_t Flags() const { return mucFlags; }
    float DelayBeforeEffect() const { return mfEffectDelay; }
    float CollisionRadius() const { return mfCollisionRadius; }
    // The area radius as the shared block holds it now (kMsg_SetProjectileAreaRadius changes it).
    float AreaRadius() const;

protected:
    void Construct();
    // The ray step of CheckRaycastCollision from a known position and facing.
    void RayStep(const BUVector3& pos, const BUVector3& facing);
    // The position and the three axes of the object.
    void Frame(BUVector3* side, BUVector3* up, BUVector3* facing, BUVector3* pos) const;
    bool HasBody() const;
    bool Raycasting() const;
    // A ray request with the class's settings: the shooter ignored, words 0x80 / 1 / 1 and 0x41000.
    void PrepareRay(PSRayIntersectionIn& in) const;
    // Sent kMsg_ProjectileQueryIgnore: a nonzero byte back lets the projectile pass.
    bool AsksToBeIgnored(GameObjHandle object) const;
    bool InGroup(GameObjHandle object, uint32_t group) const;
    void Resume();
    // The flight's one end line.
    void LogEnd();
    void PostSelf(uint32_t message, const void* data, uint32_t size);
    void NameSelf();
    static GameObjHandle ControlledHero();

    SimpleProjectileParams mParams;
    SimpleProjectileData mData;
    BUVector3 mvWallNormal{0.0f, 1.0f, 0.0f};
    BUVector3 mvLastPos{0.0f, 0.0f, 0.0f};
    BUVector3 mvHitDir{0.0f, 0.0f, 0.0f};
    BUVector3 mvContactPoint{0.0f, 0.0f, 0.0f};
    BUVector3 mvVelocity{0.0f, 0.0f, 0.0f};
    GameObjHandle mhCollisionListener = kInvalidGameObjHandle;
    FXResultSlot mTrailFX;
    float mfCollisionRadius = 0.0f;
    float mfDelayTimer = 0.0f, mfFlightTime = 0.0f, mfLifeTime = 0.0f;
    // The delay of this shot: the block's plus the launch's extra delay (the block is shared by
    // every copy of the template, so it is never written).
    float mfEffectDelay = 0.0f;
    GameObjHandle mhLastHitObj = kInvalidGameObjHandle;
    GameObjHandle mhImpactFX = kInvalidGameObjHandle;
    uint32_t mhImpactCue = 0xFFFFFFFFu, mhImpactCueCurve = 0xFFFFFFFFu;
    uint32_t mhLaunchSound = 0xFFFFFFFFu, mhFlightSound = 0xFFFFFFFFu, mhTravelSound = 0xFFFFFFFFu;
    GameObjHandle mahWallFX[kWallSlots] = {};
    uint32_t mahWallCues[kWallSlots] = {};
    HitData mHitData;
    uint8_t mucFlags = 0;
    bool mbEndLogged = true;
    bool mbInFlight = false;  // launched and not yet ended
    bool mbResolvingAtLaunch = false;
    bool mbHasBody = false;
    bool mbCopy = false;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    char mszName[48] = "";
};
