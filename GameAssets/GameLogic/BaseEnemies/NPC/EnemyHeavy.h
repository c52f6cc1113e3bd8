// The big armoured enemies: enemy classes 17 and 29 are the Crasher, every other class given
// this logic the Berserker. Both fire pooled missiles (template 0x27989647, twelve), take few hurt
// reactions, cannot be grabbed and teleport where a jump would land. The Crasher adds a huge
// strike, a left-right strike combo and a stomp that hurts only targets on its own level; the
// Berserker a berserk mode that switches it to a spin attack and a five-missile salvo. Writes
// channel enemy: "F<frame> <name> teleport for jump to x y z", "salvo <n>" (each missile of a
// salvo, counting down), "missile none" (the pool had none). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

// The heavy's parameter block after the enemy's common words: four hit definitions of 40 bytes
// (0 huge strike, 1 strikes and spin, 2 stomp, 3 missile) and the effect objects (object-name
// CRCs, type 259; -1 none). A short block keeps the defaults.
struct EnemyHeavyParams {
    static constexpr uint32_t kOffAttacks = 0x60, kAttackCount = 4, kAttackBytes = 40;
    static constexpr uint32_t kOffFX = kOffAttacks + kAttackCount * kAttackBytes;
    enum FX_e : uint32_t { kFX_HugeStrike, kFX_HugeStrikeAuto, kFX_Strike, kFX_Stomp, kFX_StompAuto, kFX_Spin, kFX_Count };
    static constexpr uint32_t kSize = kOffFX + kFX_Count * 4;

    HitDefinition aAttacks[kAttackCount];
    uint32_t auiFX[kFX_Count] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    static EnemyHeavyParams Defaults();
    static EnemyHeavyParams Read(const void* block);
};

class EnemyHeavy : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 95;
    enum HeavyStates : uint32_t {
        kState_CrasherHugeStrike = 87,
        kState_CrasherStikeLeft = 88,
        kState_CrasherStrikeRight = 89,
        kState_CrasherStompAttack = 90,
        kState_BerserkerMissileLaunch = 91,
        kState_BerserkerMultiMissileLaunch = 92,
        kState_BerserkerSpinAttack = 93,
        kState_BerserkerBerserkMode = 94,
    };
    static constexpr uint32_t kMissileCRC = 0x27989647u, kMissilePool = 12;
    static constexpr uint32_t kWeaponBoneCRC = 0x12AAA57Cu, kStompBoneCRC = 0x3B845900u;
    static constexpr uint32_t kMissileBone = 255;
    static constexpr float kStompReach = 1.0f;
    static constexpr int32_t kSalvoExtra = 4;  // the salvo's first missile, then four more
    static constexpr uint8_t kHeavyFlag_Shot = 0x01, kHeavyFlag_Berserk = 0x02;
    // Entries of the animation list.
    static constexpr uint32_t kAnimStomp = 111, kAnimStrikeLeftA = 112, kAnimStrikeLeftB = 113, kAnimStrikeRightA = 114,
                              kAnimStrikeRightB = 115, kAnimMissileIn = 116, kAnimMissileLoop = 117, kAnimMissileOut = 118,
                              kAnimHugeStrike = 119, kAnimSpinLoop = 120, kAnimSpinOut = 121, kAnimBerserk = 122;
    // Results of HurtChoice other than a state id.
    static constexpr uint32_t kHurt_HitEffect = 0xFFFF0001u, kHurt_Base = 0xFFFF0002u;

    static BaseEnemyParams smEnemyHeavyParams;

    explicit EnemyHeavy(void* paramBlock);
    ~EnemyHeavy() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void InitParams() override;
    void InitAnimList() override;
    void InitClassSpecific() override;
    void EnterJumpIn(uint32_t from) override;
    void UpdateJumpIn(float dt) override;
    void EnterJumpDownIn(uint32_t from) override;
    void UpdateJumpDownIn(float dt) override;
    void ChooseNextHurtState(const HitData& hit) override;
    bool CanBeGrabbed() const override { return false; }
    bool HandlePhysicPrimCol(const void* contact) override;
    // One pooled missile from bone 255 along the aim toward the target; nothing when the pool
    // has none. False when nothing was launched.
    bool ShootProjectile();

    // ---- Rules without the engine (tested alone) ----
    static bool IsCrasherClass(uint32_t enemyClass) { return enemyClass == 17 || enemyClass == 29; }
    // The combat order rows of a Crasher or a Berserker; berserk mode rewrites 8 and 10.
    static void OrderRows(uint32_t (&rows)[kCombatOrderTypes], bool crasher);
    static void BerserkRows(uint32_t (&rows)[kCombatOrderTypes]);
    // The hit type after the pending hit effect: with effect 2 (or 1 while no effect runs) and a
    // move other than 24, types 3 to 8 become 2 unless the move keeps its type.
    static uint32_t EffectiveHitType(uint32_t type, uint32_t move, uint32_t pendingEffect, bool underEffect);
    // The hurt state of a hit of that (effective) type: a state id, kHurt_HitEffect or kHurt_Base.
    static uint32_t HurtChoice(uint32_t type, bool healthLeft, bool onGround);
    // The stomp's filter rule: heights within 1.0 of each other.
    static bool WithinStompReach(float attackerY, float targetY) { return std::fabs(attackerY - targetY) <= kStompReach; }
    static bool Crasher_HitBelowTheBelt(HitHelper_CallBackData* info, HitData& hit);
    // The salvo's next entry once entry 117 has completed: 117 again while missiles are left
    // (one fewer), else 118.
    static uint32_t NextSalvoEntry(int32_t* missilesLeft);

    // ---- Fields ----
    EnemyHeavyParams mHeavyParams;
    int32_t miMissilesLeft = 0;
    uint8_t mucHeavyFlags = 0;
    bool mbMissilesJoined = false;
    bool mbJumpTeleported = false;

private:
    bool IsCrasher() const { return IsCrasherClass(mKnowledgeBank.meEnemyClass); }
    void ConstructClassCrasher();
    void ConstructClassBerserker();
    void InitClassCrasher();
    void InitClassBerserker();
    void JoinMissilePool();
    void UnInitClassCrasher();
    void InstallAttack(uint32_t index, bool stomp, uint32_t defaultFX, uint32_t autoFX);
    GameObjHandle FXObject(uint32_t which) const;
    void TeleportForJump();

    void EnterCrasherHugeStrike(uint32_t from);
    void UpdateCrasherHugeStrike(float dt);
    void EnterCrasherStikeLeft(uint32_t from);
    void UpdateCrasherStikeLeft(float dt);
    void EnterCrasherStrikeRight(uint32_t from);
    void UpdateCrasherStrikeRight(float dt);
    void EnterCrasherStompAttack(uint32_t from);
    void UpdateCrasherStompAttack(float dt);
    void ExitAttack(uint32_t) {}
    void EnterBerserkerMissileLaunch(uint32_t from);
    void UpdateBerserkerMissileLaunch(float dt);
    void EnterBerserkerMultiMissileLaunch(uint32_t from);
    void UpdateBerserkerMultiMissileLaunch(float dt);
    void EnterBerserkerSpinAttack(uint32_t from);
    void UpdateBerserkerSpinAttack(float dt);
    void EnterBerserkerBerserkMode(uint32_t from);
    void UpdateBerserkerBerserkMode(float dt);
    void SpinAttackAnimEndCallBack(uint32_t entry);

    HitDefinition mCurrentAttack;
    uint32_t muiStep = 0;
};
