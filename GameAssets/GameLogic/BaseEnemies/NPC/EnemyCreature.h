// The small creature enemies: one class hosting the hatchling (enemy classes 14 and 16) and the
// infant states every creature registers. A hatchling perches on perch points, sweeps the
// ground with a burning damage-over-time laser, drops down to punch, and can mutate into another
// enemy through a copied spawner (its successor one generation older, dropping no essence).
// This frame holds construction, the state table, the combat order rows, the fixed record, the
// messages, timers and contacts, the spawn and the mutation; the hatchling and infant states
// live in Kinds/Enemy_Hatchling.cpp. Writes channel enemy: "F<frame> <name> perch <point> at
// x y z", "laser aim x y z end x y z", "laser hit <object>", "mutate -> <spawner> gen <g>",
// "explode". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

// The creature's parameter block after the enemy's common words: the perch options, the
// mutation spawner and actions, the jump and landing actions, the attack list (four hit
// definitions of 40 bytes) and the class's effects (object-name CRCs, -1 none). Read through
// the bounds-checked reader; a short block keeps the defaults.
struct EnemyCreatureParams {
    static constexpr uint32_t kOffStartPerched = 0x60, kOffPerchSearch = 0x64, kOffMutationSpawner = 0x68;
    static constexpr uint32_t kOffMutationActions = 0x6C, kOffJumpActions = 0x74, kOffLandingActions = 0x7C;
    static constexpr uint32_t kOffAttacks = 0x84;  // 4 x 40 bytes
    static constexpr uint32_t kAttackCount = 4, kAttackBytes = 40;
    static constexpr uint32_t kOffFX = kOffAttacks + kAttackCount * kAttackBytes;  // 0x124
    enum FX_e : uint32_t {
        kFX_Landing, kFX_PerchJump, kFX_LaserStart, kFX_LaserEnd, kFX_Fist, kFX_FistTrail, kFX_Explosion, kFX_ExplosionAuto,
        kFX_AnimEvent, kFX_AnimEventBone, kFX_Count
    };
    static constexpr uint32_t kSize = kOffFX + kFX_Count * 4;

    bool bStartPerched = false;
    uint32_t uiPerchSearch = 0;
    uint32_t uiMutationSpawnerCRC = 0xFFFFFFFFu;
    HitDefinition aAttacks[kAttackCount];
    bool abHasAttack[kAttackCount] = {false, false, false, false};
    uint32_t auiFX[kFX_Count] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    static EnemyCreatureParams Read(const void* block);
};

class EnemyCreature : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 103;
    enum CreatureStates : uint32_t {
        kState_Hatchling_Perched = 87,
        kState_Hatchling_AwaitingOrder = 88,
        kState_Hatchling_ExecutingOrder = 89,
        kState_Hatchling_RangePerchFire = 90,
        kState_Hatchling_PerchedToGround = 91,
        kState_Hatchling_RangeGroundFire = 92,
        kState_Hatchling_TriggerBerserk = 94,
        kState_Hatchling_TriggerBerserkPerched = 95,
        kState_Mutate = 96,
        kState_InfantEvo3150_Explode = 99,
        kState_InfantEvo3150_FistAttack = 100,
        kState_InfantEvo3150_RunToAggressor = 101,
        kState_InfantEvo3150_PreExplode = 102,
    };
    static constexpr uint32_t kMetaHatchling = 11;
    static constexpr uint32_t kTimer_Perch = 7, kTimer_Explode = 11, kTimer_HeroLatch = 12;
    // Name CRCs of the model and the laser beam.
    static constexpr uint32_t kBodyPrimCRC = 0x7E678633u, kBone2CRC = 0x58084C4Au, kEyeBoneCRC = 0xA710E6BBu,
                              kAttackPrimACRC = 0xD9A2525Du, kAttackPrimBCRC = 0x23AD6F3Eu, kTargetBoneCRC = 0x997652FFu,
                              kCreatureBoneACRC = 0x98FD3240u, kCreatureBoneBCRC = 0x62F20F23u, kLaserBeamCRC = 0xBB232DBAu,
                              kBeamStartBoneCRC = 0x0AFB9DABu, kBeamEndBoneCRC = 0x0D2BEEFFu;
    static constexpr uint32_t kAnimEventFX = 0x57FC0E8Bu;
    static constexpr float kBodyMass = 100.0f;
    static constexpr float kFacingIgnoreAngle = 2.0943952f;  // 120 degrees between two fronts
    // The laser.
    static constexpr float skfMinMoveSpeed = 0.8f, skfMaxMoveSpeed = 4.0f, skfMinMoveZone = 1.0f, skfMaxMoveZone = 5.0f;
    static constexpr float kLaserLength = 25.0f, kLaserSeconds = 5.0f, kLaserHitPeriod = 0.1f, kLaserAimDrop = 5.0f;
    static constexpr float kLaserMaxPitch = 1.2566371f;  // 72 degrees
    static constexpr float kLaserMaxSteepness = 0.85f;
    static constexpr float kLaserPassThrough = 0.4f;
    static constexpr uint32_t kLaserHitType = 12, kMoveBlocksLaser = 62, kPreHitLeavePerch = 13;
    static constexpr uint32_t kPerchedBit = 0x10;
    static constexpr float kMutateSeconds = 2.0f;
    static constexpr float kFistStop = 0.75f, kFistMaxScale = 3.0f;
    static constexpr uint32_t kSpawnerObjectType = 257, kCopyObjectType = 258, kFxObjectType = 259;
    // Animation list entries.
    static constexpr uint32_t kAnimRun = 46, kAnimRunFast = 53, kAnimFistA = 64, kAnimFistB = 65, kAnimJumpUp = 105,
                              kAnimJumpLand = 106, kAnimPerchedIdle = 111, kAnimLaser = 112, kAnimRoarA = 116,
                              kAnimRoarB = 117, kAnimRoarC = 118, kAnimMutateA = 120, kAnimMutateB = 121;

    static BaseEnemyParams smEnemyCreatureParams;

    explicit EnemyCreature(void* paramBlock);
    ~EnemyCreature() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void PreUpdateActive(float dt) override;
    void InitParams() override;
    void InitAnimList() override;
    void HandlePSRedirectorUpdate(const void* msg) override;
    void HandlePreHit(const PreHitDefinition& def, HitDataResult& result) override;
    bool CanStickOnFloor() const override;
    void InitClassSpecific() override;
    void EnterAwaitingOrder(uint32_t from) override;
    bool CheckGoToCombatMove() override;
    void ChooseNextHurtState(const HitData& hit) override;
    bool CanCheer() const override { return false; }
    bool CanTaunt() const override { return false; }
    bool CanBeGrabbed() const override { return false; }
    void DeactivateAttackCol() override;
    void HandleRedirectionMessage(const RedirectionMessageData& data) override;
    int32_t HandleTimer(uint32_t id) override;
    void PlayRandomIdleAnimation() override;
    void Spawn(const SpawnData& data) override;
    float GetSpawnVelkarEssenceMult() const override { return EssenceMultForGeneration(mucGeneration); }
    bool CanPause() const override;
    bool HandlePhysicPrimCol(const void* contact) override;

    // ---- Rules without the engine (tested alone) ----
    // Essence only for generation 0.
    static float EssenceMultForGeneration(uint8_t generation) { return generation == 0 ? 1.0f : 0.0f; }
    // The successor's generation: one more, saturating at 255.
    static uint8_t NextGeneration(uint8_t generation) { return generation == 0xFF ? generation : uint8_t(generation + 1); }
    // The aim point's speed toward the tracked point at distance d.
    static float LaserAimSpeed(float d);
    // The aim point after dt: toward the target by min(speed x dt, d) when farther than 0.1.
    static BXVector3 StepLaserAim(const BXVector3& aim, const BXVector3& target, float dt);
    // The unit beam direction from the start to the aim point; coincident points give `front`.
    static BXVector3 BeamDirection(const BXVector3& start, const BXVector3& aim, const BXVector3& front);
    // The beam end before the ray: aim + dir x 25, moved sideways by max(0, T / 6) along the
    // horizontal perpendicular and raised by cos(2T) x 0.25.
    static BXVector3 BeamEnd(const BXVector3& aim, const BXVector3& dir, float stateTimer);
    // The hit cooldown: a hit may be dealt when it has gone below 0, and then it restarts at 0.1 s.
    static bool TakeLaserHit(float* cooldown);
    // One update's passing of time: both timers lose dt; false once the laser time is spent.
    static bool LaserTick(float* cooldown, float* timeLeft, float dt);
    // Whether the end lies more than 72 degrees above or below the creature's horizontal plane.
    static bool LaserTooSteep(const BXVector3& pos, const BXVector3& end);
    // The lunge's scale: (distance - stop) / (displacement + 1e-6) within [0, max].
    static float LungeScale(float distance, float stop, float displacement, float max);
    // Whether two fronts face within 120 degrees of each other (the contact is ignored).
    static bool FacingAlike(const BXVector3& a, const BXVector3& b);
    // The hit filter of the infant explosion: one hit on the player's hero per second across
    // every creature (the latch, timer 12 on the attacker, clears it).
    static bool Infant_HitHeroOncePerSecond(HitHelper_CallBackData* info, HitData& hit);
    static void ClearHeroHitLatch();
    static bool HeroHitLatched();

    // ---- Shared with the mother and the egg ----
    // The object of that name CRC when it is of that type; -1 otherwise.
    static GameObjHandle FindTyped(uint32_t type, uint32_t crc);
    // The class record before InitParams: primitives -1, bones 255, no mass.
    static BaseEnemyParams StartupParams();
    // A hit definition of 40 bytes at `off` of a parameter block; false (kept) when it is not
    // inside the block.
    static bool ReadHitDefinition(const void* block, uint32_t off, HitDefinition* out);
    // The shadow's default distances and full opacity; the fixed record from the model.
    static void InitShadowAndOpacity();
    static void FillCreatureParams(BaseEnemyParams& p);
    // An attack primitive's contact: ignored with another enemy facing within 120 degrees, with
    // the body primitive or with an object that cannot be hit; else the hit helper's hit once.
    // Always false (the base handler runs too).
    static bool JudgeAttackContact(BaseAI& self, const void* data, uint32_t bodyPrimCRC);
    // Animation event 0x57FC0E8B starts the effect parented at the bone of that name (true: the
    // event was that one).
    static bool AnimEventStartsFX(BaseAI& self, const void* data, GameObjHandle fx, uint32_t boneCrc);
    // A forwarded animation end of the player's hero reaches the character; all else is ignored.
    static void RedirectFromHero(BaseAI& self, const RedirectionMessageData& data);

    // ---- Class helpers ----
    void UpdateHatclingState(bool perched);
    bool Perched() const { return (mKnowledgeBank.muiCharacterFlags & kPerchedBit) != 0; }
    bool IsHatchling() const { return mKnowledgeBank.GetEnemyMetaClass() == kMetaHatchling; }
    void GetRunToAggressorPath(const BXVector3& goal, uint32_t priority);
    void SpawnOtherEnemy(const BXVector3& pos, const BXVector3& up, const BXVector3& at);
    void Mutate();
    void TriggerExplode();
    bool HandleAnimEventCreature(const void* data);
    // Plays an entry (flags 24, blend 0.2, speed 1 unless given) and forgets an earlier end.
    void PlayEntry(uint32_t entry, uint32_t flags = 24, float blend = 0.2f, float speed = 1.0f);
    void QueueEntry(uint32_t entry, uint32_t flags = 24, float blend = 0.2f, bool second = false);
    bool Completed(uint32_t entry) const { return EntryCompleted(entry); }
    void StopFX(GameObjHandle* h);
    void InstallAttack(uint32_t index, HitFilterFn filter, uint32_t hitFX);
    void SendBlockActions(uint32_t offset);
    GameObjHandle FXTemplate(uint32_t which) const;

    // ---- Kinds ----
    void ConstructClassInfant();
    void ConstructClassHatchling();
    void InitClassHatchling();
    void UnInitClassHatchling();

    // Hatchling states (Kinds/Enemy_Hatchling.cpp).
    void EnterHatchling_Perched(uint32_t from);
    void UpdateHatchling_Perched(float dt);
    // The jump chain of perching and leaving the perch: the jump up ends at the landing point,
    // the landing plays; true once the landing has ended.
    bool StepJumpToLanding();
    void ExitHatchling_Perched(uint32_t to);
    void UpdateHatchling_AwaitingOrder(float dt);
    void EnterHatchling_PerchedToGround(uint32_t from);
    void UpdateHatchling_PerchedToGround(float dt);
    void ExitHatchling_PerchedToGround(uint32_t) {}
    void EnterHatchling_RangePerchFire(uint32_t from);
    void UpdateHatchling_RangePerchFire(float dt);
    void EnterHatchling_RangeGroundFire(uint32_t from);
    void UpdateHatchling_RangeGroundFire(float dt);
    void ExitHatchling_RangeFire(uint32_t to);
    void EnterHatchling_TriggerBerserk(uint32_t from);
    void UpdateHatchling_TriggerBerserk(float dt);
    void ExitHatchling_TriggerBerserk(uint32_t) {}
    // Non-zero while the laser goes on.
    uint32_t UpdateDoTLaser(float dt);
    // Infant states.
    void EnterInfantEvo3150_FistAttack(uint32_t from);
    void UpdateInfantEvo3150_FistAttack(float dt);
    void ExitInfantEvo3150_FistAttack(uint32_t) {}
    void EnterInfantEvo3150_PreExplode(uint32_t from);
    void UpdateInfantEvo3150_PreExplode(float dt);
    void ExitInfantEvo3150_PreExplode(uint32_t to);
    void EnterInfantEvo3150_RunToAggressor(uint32_t from);
    void UpdateInfantEvo3150_RunToAggressor(float dt);
    void ExitInfantEvo3150_RunToAggressor(uint32_t) {}
    void EnterInfantEvo3150_Explode(uint32_t from);
    void UpdateInfantEvo3150_Explode(float dt);
    void ExitInfantEvo3150_Explode(uint32_t) {}
    // Mutation.
    void EnterMutate(uint32_t from);
    void UpdateMutate(float dt);
    void ExitMutate(uint32_t to);

    // Fields.
    EnemyCreatureParams mCreatureParams;
    uint32_t muiCreatureBoneA = kNoBone, muiCreatureBoneB = kNoBone;
    uint32_t muiBeamStartBone = kNoBone, muiBeamEndBone = kNoBone;
    uint32_t muiBeamStartBoneUsed = kNoBone, muiBeamEndBoneUsed = kNoBone;
    GameObjHandle mhPerchPoint = kInvalidGameObjHandle;
    uint32_t muiStateAfterRun = kState_InfantEvo3150_FistAttack;
    BXVector3 mvRunGoal{0.0f, 0.0f, 0.0f};
    BXVector3 mvLaserAimPoint{0.0f, 0.0f, 0.0f};
    float mfLaserHitCooldown = 0.0f;
    float mfLaserTimeLeft = 0.0f;
    GameObjHandle mhLaserBeam = kInvalidGameObjHandle;
    GameObjHandle mhLaserFXStart = kInvalidGameObjHandle;
    GameObjHandle mhLaserFXEnd = kInvalidGameObjHandle;
    FXResultSlot mLaserFXStart, mLaserFXEnd;
    GameObjHandle mhFurtherFX = kInvalidGameObjHandle;
    uint8_t mucGeneration = 0;
    uint8_t mucCreatureFlags = 0;
    static constexpr uint8_t kFlag_MutationFinished = 0x01, kFlag_PreExplosionDone = 0x02, kFlag_LaserBlocked = 0x04,
                             kFlag_LaserFXRunning = 0x08, kFlag_PreExplodeBit = 0x10, kFlag_TeleportReady = 0x20;
    BXVector3 mvLandingPoint{0.0f, 0.0f, 0.0f};
    uint32_t muiStep = 0;  // the step within a state's animation chain
    GameObjHandle mhCreatorHandle = kInvalidGameObjHandle;  // the requester of the spawn record
    HitDefinition mCurrentAttack;  // the definition the hit helper points to

private:
    void Construct();
    void Destruct();
};
