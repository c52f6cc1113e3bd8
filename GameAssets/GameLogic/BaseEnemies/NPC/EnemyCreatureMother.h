// The large creature that lays eggs (enemy classes 15 and 5): a three-blow fist combo, a leap
// that lands beyond its target (countered leaps knock it down), egg laying (three eggs a
// sequence, each launched from above her head at a random heading, hatching into the next
// generation) from combat or from its patrol, a grow action and the stun and electric-aura
// attacks that only a caller that sets them by id reaches. Offspring lay fewer eggs: the
// counters are lowered by generation at spawn. Writes channel enemy: "F<frame> <name> egg <n>
// dir x y z", "leap scale <s>". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

// The mother's parameter block after the enemy's common words: the counters and their decrease
// per generation, the egg spawner, the attack list (two hit definitions of 40 bytes) and the
// class's effects (object-name CRCs, -1 none). Read through the bounds-checked reader.
struct EnemyCreatureMotherParams {
    static constexpr uint32_t kOffGrowCount = 0x60, kOffEggCount = 0x64, kOffGrowDecrease = 0x68, kOffEggDecrease = 0x6C;
    static constexpr uint32_t kOffEggSpawner = 0x70;
    static constexpr uint32_t kOffAttacks = 0x74, kAttackCount = 2, kAttackBytes = 40;
    static constexpr uint32_t kOffFX = kOffAttacks + kAttackCount * kAttackBytes;  // 0xC4
    enum FX_e : uint32_t {
        kFX_Fist, kFX_FistTrail, kFX_LeapHit, kFX_LeapA, kFX_LeapB, kFX_Counter, kFX_EggLaying, kFX_Grow, kFX_Aura, kFX_AnimEvent,
        kFX_AnimEventBone, kFX_Count
    };
    static constexpr uint32_t kSize = kOffFX + kFX_Count * 4;

    int32_t iGrowCount = 0, iEggCount = 0, iGrowDecrease = 0, iEggDecrease = 0;
    uint32_t uiEggSpawnerCRC = 0xFFFFFFFFu;
    HitDefinition aAttacks[kAttackCount];
    uint32_t auiFX[kFX_Count] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    static EnemyCreatureMotherParams Read(const void* block);
};

class EnemyCreatureMother : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 96;
    enum MotherStates : uint32_t {
        kState_Mother_FistAttack = 87,
        kState_Mother_LeapAttack = 88,
        kState_Mother_StunAttack = 89,
        kState_Mother_GrowChild = 90,
        kState_MotherElectricAura = 91,
        kState_Mother_LeapAttackCountered = 92,
        kState_Mother_CombatHurtBlock = 93,
        kState_MotherEvo3150SpawnChild = 94,
        kState_MotherEvo3150_PATROL_SpawnChild = 95,
    };
    static constexpr uint32_t kMetaMother = 4;
    static constexpr uint32_t kClassMother = 15, kClassMotherEvo = 5;
    static constexpr uint32_t kEggTemplateCRC = 0xCEB1F0CDu, kEggTemplateEvoCRC = 0xAC000814u;
    static constexpr uint32_t kExtraBoneCRC = 0xE02B7F67u;
    static constexpr uint32_t kEggsPerSequence = 3;
    static constexpr float kEggLift = 3.0f, kEggTilt = 1.0471976f;  // 60 degrees
    static constexpr float kLeapBeyond = 2.0f, kLeapMaxScale = 5.0f, kLeapReach = 2.0f;
    static constexpr float kFistStop = 0.75f, kFistMaxScale = 5.0f;
    static constexpr float kCounterFloatSeconds = 0.5f;
    static constexpr float kAuraSeconds = 5.0f;
    static constexpr uint32_t kPatrolKind_LayEggs = 3;
    static constexpr uint32_t kCopyObjectType = 258, kFxObjectType = 259;
    static constexpr uint32_t kAnimCountered = 31, kAnimWait = 46, kAnimRun = 53, kAnimFistA1 = 64, kAnimFistA2 = 65,
                              kAnimFistB1 = 66, kAnimFistB2 = 67, kAnimFinisher = 68, kAnimLeap = 123, kAnimLeapIn = 122,
                              kAnimLeapPrepare = 124, kAnimLeapLand = 125, kAnimStunA = 127, kAnimStunB = 128, kAnimGrow = 129,
                              kAnimAuraA = 130, kAnimAuraB = 131, kAnimAuraC = 132, kAnimLayIn = 133, kAnimLay = 134,
                              kAnimLayOut = 135;

    static BaseEnemyParams smEnemyCreatureMotherParams;

    explicit EnemyCreatureMother(void* paramBlock);
    ~EnemyCreatureMother() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void PreUpdateActive(float dt) override;
    void InitParams() override;
    void InitAnimList() override;
    void InitClassSpecific() override;
    void HandlePSRedirectorUpdate(const void*) override {}
    bool CanStickOnFloor() const override;
    bool CanPause() const override;
    bool CanCheer() const override { return false; }
    bool CanTaunt() const override { return false; }
    bool CanBeGrabbed() const override { return false; }
    void HandleRedirectionMessage(const RedirectionMessageData& data) override;
    void PlayRandomIdleAnimation() override;
    void Spawn(const SpawnData& data) override;
    float GetSpawnVelkarEssenceMult() const override { return mucGeneration == 0 ? 1.0f : 0.0f; }
    bool HandlePhysicPrimCol(const void* contact) override;
    void ExecutePatrolAction(const PatrolAction& action) override;

    // ---- Rules without the engine (tested alone) ----
    // max(0, count - decrease x generation), at most 255.
    static uint8_t CountAfterGeneration(int32_t count, int32_t decrease, uint8_t generation);
    // An egg's launch direction: the front turned 60 degrees toward the up axis (about the side
    // axis), then about the vertical by `heading` radians.
    static BXVector3 EggDirection(const BXVector3& front, const BXVector3& up, float heading);
    // The random heading of a draw r in [0, 32767]: r / 32767 x 2 pi - pi.
    static float EggHeading(uint32_t r);
    // The leap's scale: (distance + 2) / (displacement + 1e-6) within [0, 5].
    static float LeapScale(float distance, float displacement);

    // Fields.
    EnemyCreatureMotherParams mMotherParams;
    uint8_t mucGeneration = 0;
    uint8_t mucGrowCounter = 0;
    uint8_t mucEggCounter = 0;
    GameObjHandle mhPerchPoint = kInvalidGameObjHandle;
    FXResultSlot mFistTrailFX;
    GameObjHandle mhEggFX = kInvalidGameObjHandle;
    FXResultSlot mEggFX, mAuraFX;
    uint8_t mucMotherFlags = 0;
    static constexpr uint8_t kFlag_LeapStarted = 0x01, kFlag_Airborne = 0x02, kFlag_Unused = 0x04;
    uint32_t muiEggsLeft = 0;
    uint32_t muiEggsLaid = 0;  // counted over her life, for the log
    uint32_t muiStep = 0;
    BXVector3 mvKeptVelocity{0.0f, 0.0f, 0.0f};
    BXVector3 mvAuraGoal{0.0f, 0.0f, 0.0f};
    HitDefinition mCurrentAttack;
    bool mbDeathChallengesRun = false;

    // States.
    void EnterMother_FistAttack(uint32_t from);
    void UpdateMother_FistAttack(float dt);
    void ExitMother_FistAttack(uint32_t to);
    void EnterMother_LeapAttack(uint32_t from);
    void UpdateMother_LeapAttack(float dt);
    void ExitMother_LeapAttack(uint32_t to);
    void EnterMother_StunAttack(uint32_t from);
    void UpdateMother_StunAttack(float dt);
    void ExitMother_StunAttack(uint32_t) {}
    void EnterMother_GrowChild(uint32_t from);
    void UpdateMother_GrowChild(float dt);
    void ExitMother_GrowChild(uint32_t to);
    void EnterMotherElectricAura(uint32_t from);
    void UpdateMotherElectricAura(float dt);
    void ExitMotherElectricAura(uint32_t to);
    void EnterMother_LeapAttackCountered(uint32_t from);
    void UpdateMother_LeapAttackCountered(float dt);
    void ExitMother_LeapAttackCountered(uint32_t to);
    void EnterMother_CombatHurtBlock(uint32_t from);
    void UpdateMother_CombatHurtBlock(float dt);
    void ExitMother_CombatHurtBlock(uint32_t) {}
    void EnterMotherEvo3150SpawnChild(uint32_t from);
    void EnterMotherEvo3150_PATROL_SpawnChild(uint32_t from);
    void UpdateMotherEvo3150SpawnChild(float dt);
    void ExitMotherEvo3150SpawnChild(uint32_t to);
    void ExitMotherEvo3150_PATROL_SpawnChild(uint32_t to);
    void PostUpdateMotherEvo3150SpawnChild(float dt);
    // Lays one egg: a copy of the egg template placed above her and launched.
    void LayEgg();

private:
    void Construct();
    void ConstructClassMother();
    void ConstructClassMotherEvo3150();
    void InitClassMother();
    // Class 5 takes the same rows.
    void InitClassMotherEvo3150();
    void PlayEntry(uint32_t entry, uint32_t flags = 24, float blend = 0.2f);
    void InstallAttack(uint32_t index, uint32_t hitFX);
    void SetLunge(float scale);
    GameObjHandle FXTemplate(uint32_t which) const;
    void StopEggFX();
};
