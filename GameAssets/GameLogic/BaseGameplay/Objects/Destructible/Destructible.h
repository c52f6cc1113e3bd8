// A breakable physical prop (crates, panels, machinery). Hits from allowed groups take its hit
// points through a list of stages; each stage change swaps the flagged sub-models to their broken
// geometry, throws chunks of its sub-models and sends the stage's actions. When the last stage is
// used up it explodes: its sound, optionally off and without collisions, and a wreck in its place.
// It can be a target of the hero's targeting. A level respawn rebuilds it unless it exploded
// before the last checkpoint. Log channel "breakables" ("F<n> <name> hit dmg <d> hp <a> -> <b>
// code <c>", "stage <i> hp <h>", "explode", "residual <copy>") and the "hits" line of every
// hittable object. Main thread; geometry swaps and the wreck are posted to itself.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

struct HitData;
struct HitDataResult;

class Destructible : public BaseLogic {
public:
    static constexpr float skfMaxImpulse = 30000.0f;
    static constexpr float kImpulsePerDamage = 15.0f;
    static constexpr float kChunkSpeed = 10.0f;
    static constexpr uint32_t kGeometryBlockType = 0x2EF9C739u;
    static constexpr uint32_t kTargetBlockType = 0x4B070E1Fu;
    static constexpr uint32_t kStateActive = 0;
    static constexpr uint32_t kStateExploded = 1;
    static constexpr uint8_t kFlag_ActiveAtStart = 0x1;
    static constexpr uint8_t kFlag_Exploded = 0x2;
    static constexpr uint8_t kFlag_Resettable = 0x4;
    static constexpr uint8_t kFlag_Invulnerable = 0x8;
    // The parameter block's fields (offsets from the block's start).
    static constexpr uint32_t kOffFriction = 12, kOffAngularDamping = 16, kOffGravity = 20, kOffMass = 32;
    static constexpr uint32_t kOffLinearDamping = 36, kOffRestitutionWeight = 40, kOffRestitution = 44;
    static constexpr uint32_t kOffLinearSleep = 48, kOffAngularSleep = 52, kOffResidual = 56, kOffStages = 60;
    static constexpr uint32_t kOffTurnOff = 64, kOffCollisionKind = 76, kOffGeometryActions = 80, kOffAllowed = 84;
    static constexpr uint32_t kOffExplodeSound = 88, kOffHitSound = 92;
    static constexpr uint32_t kBlockSize = 96;
    // A stage element: its header, the hit points and its action list.
    static constexpr uint32_t kStageHitPoints = 12, kStageActions = 16, kStageBytes = 20;

    explicit Destructible(void* paramData);
    ~Destructible() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    virtual void InitPhysic();

    uint32_t HitPoints() const { return muiHitPoints; }
    uint32_t StageIndex() const { return muiStage; }
    uint8_t Flags() const { return mucFlags; }

private:
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void EnterExploded(uint32_t previous);
    void HandleHit(const void* data);
    void ApplyHitImpulse(const HitData& hit);
    bool Allowed(const HitData& hit) const;
    bool GroupAllowed(uint32_t group) const;
    void NextStage();
    void CreateResidual();
    void Reset();
    void SetupTarget();
    void ApplyImpulseAction(const DoActionData* data);
    void StoreResetTransform();
    uint32_t StageCount() const;
    uint32_t StageHitPoints(uint32_t stage) const;
    void SetCollisionFlag(bool on);
    const char* Name();

    BUVector3 mavReset[3];  // second axis, third axis, position
    ResourceHandle mhInitialGeometry;
    GameObjHandle mhIdleFx;
    GameObjHandle mhResidual;
    PositionHelper mTargetPoint;
    uint32_t muiHitPoints;
    uint32_t muiKeptHitPoints;
    uint32_t muiStage;
    TargetingModule mTargeting;
    uint8_t mucFlags;
    char mszName[48];
};
