// The 3150 hero's ghost double (enemy class 23): an enemy that fights on the hero's side. It lies
// dormant until kMsg_DecoyStart, then joins the heroes' group, picks the nearest enemy in combat
// and beats it with a five-hit combo that never damages a hero. Every hit on it is blocked,
// counted as an attack the hero avoided and reported to the hero (kMsg_GhostEnemyStruck), with
// at most one hit effect every 0.2 s. kMsg_DecoyStop stills and deactivates it; it can be started
// again. Writes channel enemy: "F<frame> <name> ghost start|stop", "ghost hit counted <n>",
// "retarget -> <object>", "combo hit <i>". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

// The ghost's parameter block after the enemy's common words: the material and its material
// animation (name CRCs, -1 none) the started ghost plays, then the combo's five hit definitions
// (40 bytes each). A short block keeps the defaults: no material animation.
struct EnemyGhost3150Params {
    static constexpr uint32_t kOffMaterial = 0x60, kOffMaterialAnim = 0x64, kOffCombo = 0x68, kComboHits = 5, kHitBytes = 40;
    static constexpr uint32_t kSize = kOffCombo + kComboHits * kHitBytes;
    uint32_t uiMaterialCRC = 0xFFFFFFFFu;
    uint32_t uiMaterialAnimCRC = 0xFFFFFFFFu;
    HitDefinition aCombo[kComboHits];
    static EnemyGhost3150Params Read(const void* block);
};

class Enemy_Ghost3150 : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 89;
    enum GhostStates : uint32_t { kState_Ghost3150_Combo = 87, kState_Ghost3150_IdleLookAt = 88 };
    static constexpr uint32_t kGhostGroupId = 13;
    static constexpr uint32_t kObjCollisionGroups = 0x00400581u, kDisabledCollisionGroups = 0x00020002u;
    static constexpr uint32_t kHitLock = 0x2;
    static constexpr uint32_t kTimer_HitLock = 0;
    static constexpr float kHitLockSeconds = 0.2f, kMaxTargetFlatDistance = 3.0f;
    static constexpr uint8_t kCombo_PastSecond = 0x1;
    // The combo's animation entries: each step plays the first and queues the second.
    static constexpr uint32_t kComboAnims[5][2] = {{174, 175}, {177, 178}, {180, 181}, {183, 184}, {186, 187}};

    static BaseEnemyParams smEnemyGhost3150Params;

    explicit Enemy_Ghost3150(void* paramBlock);
    ~Enemy_Ghost3150() override = default;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void ActivateTargeting() override {}
    void DeactivateTargeting() override {}
    void InitParams() override;
    void InitAnimList() override;
    void HandleHit(const HitData& hit, HitDataResult& result) override;
    // A copy stays dormant (root state, no update) until kMsg_DecoyStart.
    void Init() override;
    void InitClassSpecific() override;
    void EnterCombat(uint32_t from) override;
    void FindNewBestTarget() override;
    bool CheckDeathFromFall(float) override { return false; }
    bool HandlePhysicPrimCol(const void* contact) override;

    // ---- Rules without the engine (tested alone) ----
    static void OrderRows(uint32_t (&rows)[kCombatOrderTypes]);
    // The nearest of the registered enemies (squared distances given), skipping -1 and `self`;
    // the earliest of equals wins. -1 when there is none.
    static GameObjHandle NearestEnemy(const GameObjHandle* handles, const float* squaredDistances, uint32_t count, GameObjHandle self);
    // Whether the target still holds: alive and within 3.0 horizontally.
    static bool TargetHolds(bool dying, float flatDistance) { return !dying && !(flatDistance > kMaxTargetFlatDistance); }
    // The combo step that the completed entries allow next (0 to 4 arm hits 1 to 5; 5 ends the
    // combo; -1 nothing yet). `completed` answers whether an entry has completed.
    template <class F>
    static int32_t ComboStep(F completed, bool pastSecond) {
        if (completed(175u) && !pastSecond) return 0;
        if (completed(178u)) return 1;
        if (completed(181u)) return 2;
        if (completed(184u)) return 3;
        if (completed(187u)) return 4;
        return -1;
    }
    // The hit lock: true (an effect may start, lock set) when it was clear.
    static bool TakeHitLock(uint32_t* flags);
    // The combo's filter: a hit on a member of the heroes' group is vetoed.
    static bool CheckDamage_NoHeroDamage(HitHelper_CallBackData* info, HitData& hit);

    // ---- Fields ----
    const void* mpGhostArgs = nullptr;      // the hero's ghost record given by kMsg_DecoyStart
    uint32_t muiGhostArgsSize = 0;
    uint32_t muiGhostMaterial = 0xFFFFFFFFu;  // -1: no material animation is played
    uint32_t mGhostMaterialAnim = 0xFFFFFFFFu;
    uint32_t muiGhostFlags = 0;
    uint32_t mExternalControl[6] = {0xFFFFFFFFu, 0x00000101u, 0, 0xFFFFFFFFu, 0, 0};
    GameObjHandle mhGhostOwner = kInvalidGameObjHandle;
    uint8_t mucComboFlags = 0;
    EnemyGhost3150Params mGhostParams;

private:
    void Construct();
    void StartGhost(const void* payload, uint32_t size);
    void StopGhost();
    bool ValidateTargetState();
    void ArmComboHit(uint32_t index);
    void EnterGhost3150_Combo(uint32_t from);
    void UpdateGhost3150_Combo(float dt);
    void ExitGhost3150_Combo(uint32_t) {}
    uint8_t ExternalStartByte() const { return uint8_t(mExternalControl[1] & 0xFFu); }

    HitDefinition mCurrentAttack;
};
