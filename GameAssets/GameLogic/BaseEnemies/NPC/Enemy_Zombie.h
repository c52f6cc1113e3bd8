// The zombie enemy (class 12): spawned against a target object such as a cart, it wears that
// object down with a damage-over-time attack, turns on the hero whenever the hero is nearer than
// its spawn target, and punches with a lunging fist. It chooses its target again on entering
// combat, every 5 s of combat, after every hurt and when a cart is destroyed. It never dies from
// a fall. Writes channel enemy: "F<frame> <name> retarget -> <object>", "dot on <object>",
// "dot off", "fist lunge <s>", "cart destroyed by <object>" (a sender that is no cart). Main
// thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

// The zombie's parameter block after the enemy's common words: the fist and the cart attack's
// hit definitions (40 bytes each), then the effect objects (object-name CRCs, type 259, -1 none):
// the fist's hit effect and attack effect, the cart attack's hit effect and attack effect.
struct EnemyZombieParams {
    static constexpr uint32_t kOffFist = 0x60, kOffCart = 0x88, kOffFX = 0xB0;
    enum FX_e : uint32_t { kFX_FistHit, kFX_Fist, kFX_CartHit, kFX_Cart, kFX_Count };
    static constexpr uint32_t kSize = kOffFX + kFX_Count * 4;
    HitDefinition mFist;
    HitDefinition mCart;
    uint32_t auiFX[kFX_Count] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    static EnemyZombieParams Read(const void* block);
};

class Enemy_Zombie : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 89;
    enum ZombieStates : uint32_t { kState_Zombie_FistAttack = 87, kState_Zombie_CartAttack = 88 };
    static constexpr float kRetargetSeconds = 5.0f;
    static constexpr float kDoTPeriod = 0.3f, kDoTForever = 3e37f;
    static constexpr float kFistStop = 0.75f, kFistMaxScale = 3.0f;
    static constexpr float kNoCandidate = 3e37f;
    static constexpr uint32_t kAnimFistA = 64, kAnimFistB = 65, kAnimCartLoop = 174;

    static BaseEnemyParams smEnemyZombieParams;

    explicit Enemy_Zombie(void* paramBlock);
    ~Enemy_Zombie() override = default;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void InitParams() override;
    void InitAnimList() override;
    void InitClassSpecific() override;
    void EnterCombat(uint32_t from) override;
    void PreUpdateCombat(float dt) override;
    void FindNewBestTarget() override;
    void ChooseNextHurtState(const HitData& hit) override;
    bool CheckDeathFromFall(float) override { return false; }
    void Spawn(const SpawnData& data) override;
    bool HandlePhysicPrimCol(const void* contact) override;

    // ---- Rules without the engine (tested alone) ----
    static void OrderRows(uint32_t (&rows)[kCombatOrderTypes]);
    // The spawn target a SpawnData gives: -1 when it names the hero.
    static GameObjHandle SpawnTargetFor(GameObjHandle target, GameObjHandle hero) { return target == hero ? kInvalidGameObjHandle : target; }
    // The choice between the spawn target (squared distance d1, kNoCandidate without one) and the
    // primary target (d2): the primary when strictly nearer or when there is no candidate.
    static GameObjHandle ChooseTarget(GameObjHandle spawnTarget, float d1, GameObjHandle primary, float d2);
    // One frame of combat: the timer advances; true when the retarget message is due.
    static bool RetargetDue(float* timer, float dt);

    GameObjHandle mhSpawnTarget = kInvalidGameObjHandle;
    GameObjHandle mhAttackFX = kInvalidGameObjHandle;
    float mfRetargetTimer = 0.0f;
    EnemyZombieParams mZombieParams;

private:
    void Construct();
    void PostRetarget();
    void StartAttackEffects(uint32_t hitFX, uint32_t attackFX);
    void EndAttack();
    GameObjHandle CurrentTarget() const;
    void EnterZombie_FistAttack(uint32_t from);
    void UpdateZombie_FistAttack(float dt);
    void ExitZombie_FistAttack(uint32_t to);
    void EnterZombie_CartAttack(uint32_t from);
    void UpdateZombie_CartAttack(float dt);
    void ExitZombie_CartAttack(uint32_t to);

    HitDefinition mCurrentAttack;
    bool mbDoTOn = false;
};
