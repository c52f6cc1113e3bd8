// The base of every mine: its design block (a shared parameter-block resource) and its object
// block (found through its geometry), detection of the controlled hero (or an AI character)
// within the detection radius and in sight, the web-shot target registration and shield, contact
// and web-shot explosions through the area damage manager. Main thread. Writes channel mine:
// "F<frame> <mine> state <a> -> <b>", "<mine> target <object>", "<mine> explode".
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

struct PhysicPrimCollision_MsgData;

// The design block (shared by the mines that name it, by the level block's uiMineDesignCRC), read
// into native fields; ExplosionHit is the self-relative offset of the embedded hit definition.
struct MineDesignArgs {
    static constexpr uint32_t kOffDetectionRadius = 12, kOffExplosionHit = 16, kOffWebShotExplodes = 20;
    static constexpr uint32_t kOffDetectAI = 24, kOffHomingMaxSpeed = 28, kOffHomingAccelTime = 32;
    static constexpr uint32_t kOffHomingDelay = 36, kSize = 40;
    float fDetectionRadius = 0.0f;
    HitDefinition oExplosionHit;
    bool bWebShotExplodes = false;
    bool bDetectAI = false;
    float fHomingMaxSpeed = 0.0f;
    float fHomingAccelTime = 0.0f;
    float fHomingDelay = 0.0f;
    // Non-finite floats are read as 0; a non-finite or negative detection radius as 0 with
    // `badRadius` set.
    static MineDesignArgs Read(const void* block, bool* badRadius);
};

// The object block of the mine's geometry (type CRC 0x82E3E592); UpdateFrequency is the
// self-relative offset of its embedded update-frequency block.
struct MineObjectArgs {
    static constexpr uint32_t kTypeCRC = 0x82E3E592u;
    static constexpr uint32_t kOffActivateFX = 16, kOffExplodeFX = 20, kOffOpenFX = 24, kOffWebShotShield = 28;
    static constexpr uint32_t kOffUpdateFrequency = 32, kOffIdleSound = 36, kOffHomingSound = 40, kOffSoundSpeedVar = 44;
    static constexpr uint32_t kSize = 48;
    uint32_t uiActivateFXCRC = 0xFFFFFFFFu, uiExplodeFXCRC = 0xFFFFFFFFu, uiOpenFXCRC = 0xFFFFFFFFu;
    uint32_t uiWebShotShieldCRC = 0xFFFFFFFFu;
    uint32_t uiIdleSoundCRC = 0xFFFFFFFFu, uiHomingSoundCRC = 0xFFFFFFFFu, uiSoundSpeedVarCRC = 0xFFFFFFFFu;
    static MineObjectArgs Read(const void* block);
};

class BaseMine : public BaseLogic {
public:
    static constexpr uint8_t kFlag_Active = 1, kFlag_Exploded = 2, kFlag_InSight = 4;
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kGroupHero = 13, kGroupAI = 14, kGroupProjectile = 29;
    static constexpr uint32_t kWebShotTargetType = 4, kWebShotPriority = 3;
    static constexpr uint32_t kSightFrames = 15;

    BaseMine(uint32_t stateCount, void* paramBlock);
    ~BaseMine() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    virtual void InitPhysic();
    virtual void Explode();
    virtual void Reset();
    virtual bool UpdateTargetDetection();
    virtual void Activate(bool on);
    virtual void HandleWebShotHit();
    virtual void HandlePhysicPrimCol(PhysicPrimCollision_MsgData* contact);

    void InitDesignParam(uint32_t crc);
    void InitWebshotShield();
    void InitAutoDeactivate();
    bool CanSeeTarget();

    bool HasDesign() const { return mbHasDesign; }
    bool HasObjectBlock() const { return mbHasObjectBlock; }
    const MineDesignArgs& Design() const { return mDesign; }
    const MineObjectArgs& ObjectArgs() const { return mObject; }
    GameObjHandle Target() const { return mhTarget; }
    uint32_t TargetBone() const { return muiTargetBone; }
    uint8_t Flags() const { return mucFlags; }
    GameObjHandle Shield() const { return mhWebShotShield; }
    const char* Name() const { return mszName; }

    // The controlled universe's hero (-1 without one, or when its object was killed) and its
    // target bone (255 without a universe).
    static GameObjHandle ControlledHero(uint32_t* bone);

protected:
    // One "state" line of the mine channel and the request.
    void GoTo(uint32_t state);
    virtual const char* StateName(uint32_t state) const;
    void PostSelf(uint32_t message);
    BUVector3 Position() const;
    BUVector3 BoneWorldPos(GameObjHandle object, uint32_t bone) const;
    GameObjHandle FindEmitter(uint32_t crc) const;
    uint32_t GroupIdOf(GameObjHandle object) const;

    MineDesignArgs mDesign;
    MineObjectArgs mObject;
    bool mbHasDesign = false;
    bool mbHasObjectBlock = false;
    GameObjHandle mhWebShotShield = kInvalidGameObjHandle;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    uint32_t muiTargetBone = kNoBone;
    uint32_t muiAttachBone = kNoBone;
    uint32_t muiActiveState = 0;
    uint32_t muiLastSightCheck = 0;
    bool mbSightTested = false;
    uint8_t mucFlags = kFlag_InSight;
    TargetingModule mTargeting;
    AnimTreeHelper mAnimation;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    char mszName[48] = "";
};
