// The enemy group manager's published values: whether the hero is smoothly paused, and the
// registered combat enemies (handle and enemy class) to which the hero sends its grunt
// requests. Enemies register when they enter combat and unregister when they leave it or die.
// First cut of the manager object: its handle, the passive enemies (kMsg_RegisterEnemy) and the
// broadcast to the registered enemies near a point (kMsg_SendToEnemies); the groups named by
// patrol points come with the full manager.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class EnemyGroupManager : public BaseLogic {
public:
    explicit EnemyGroupManager(void* paramData);
    ~EnemyGroupManager() override;
    void Init() override;
    // kMsg_RegisterEnemy (a RegisterData) and kMsg_SendToEnemies (a BroadcastData): the message
    // is posted to each registered enemy other than the sender whose position lies within the
    // radius of the point. Shorter payloads are refused (0).
    int32_t HandleMessage(uint32_t message, void* data) override;

    static constexpr uint32_t kMaxCombatEnemies = 32;
    struct RegisteredCombatEnemy {
        GameObjHandle hEnemy;
        uint32_t uiEnemyClass;
    };

    // False when the list is full; a second registration of an enemy updates its class.
    static bool RegisterCombatEnemy(GameObjHandle enemy, uint32_t enemyClass) {
        if (enemy == kInvalidGameObjHandle) return false;
        for (uint32_t i = 0; i < smuiNumberOfRegisteredCombatEnemies; ++i) {
            if (smpRegisteredCombatEnemies[i].hEnemy != enemy) continue;
            smpRegisteredCombatEnemies[i].uiEnemyClass = enemyClass;
            return true;
        }
        if (smuiNumberOfRegisteredCombatEnemies >= kMaxCombatEnemies) return false;
        smpRegisteredCombatEnemies[smuiNumberOfRegisteredCombatEnemies++] = {enemy, enemyClass};
        return true;
    }
    static void UnregisterCombatEnemy(GameObjHandle enemy) {
        for (uint32_t i = 0; i < smuiNumberOfRegisteredCombatEnemies; ++i) {
            if (smpRegisteredCombatEnemies[i].hEnemy != enemy) continue;
            smpRegisteredCombatEnemies[i] = smpRegisteredCombatEnemies[--smuiNumberOfRegisteredCombatEnemies];
            return;
        }
    }
    // The lists an enemy can be removed from.
    enum EnemyGroupManagerList_e : uint32_t { kList_Combat = 0, kList_Passive = 1 };
    static constexpr uint32_t kMaxPassiveEnemies = 64;
    // A passive enemy (24 bytes): the object, two words, the enemy class, two words.
    struct PassiveEnemy {
        GameObjHandle hEnemy;
        uint32_t auiWords[2];
        uint32_t uiEnemyClass;
        uint32_t auiMore[2];
    };
    // kMsg_RegisterEnemy: the enemy and its class.
    struct RegisterData {
        GameObjHandle hEnemy;
        uint32_t uiEnemyClass;
    };
    // kMsg_SendToEnemies: selection flags, sender, radius, point, the message to pass on, its
    // payload size and the payload (at most 16 bytes).
    struct BroadcastData {
        static constexpr uint32_t kHeaderSize = 32;
        static constexpr uint32_t kMaxPayload = 16;
        uint32_t uiSelection = 0;
        GameObjHandle hSender = kInvalidGameObjHandle;
        float fRadius = 0.0f;
        float afPoint[3] = {0.0f, 0.0f, 0.0f};
        uint32_t uiMessage = 0;
        uint32_t uiPayloadSize = 0;
        uint8_t aucPayload[kMaxPayload] = {};
    };

    // A second registration of an enemy keeps its one entry (its class updated); false when full.
    static bool RegisterPassiveEnemy(GameObjHandle enemy, uint32_t enemyClass) {
        if (enemy == kInvalidGameObjHandle) return false;
        for (uint32_t i = 0; i < smuiCurrentPassiveEnemyCount; ++i) {
            if (smPassivelEnemies[i].hEnemy != enemy) continue;
            smPassivelEnemies[i].uiEnemyClass = enemyClass;
            return true;
        }
        if (smuiCurrentPassiveEnemyCount >= kMaxPassiveEnemies) return false;
        smPassivelEnemies[smuiCurrentPassiveEnemyCount++] = PassiveEnemy{enemy, {0, 0}, enemyClass, {0, 0}};
        return true;
    }
    static void UnregisterEnemy(GameObjHandle enemy, EnemyGroupManagerList_e list) {
        if (list == kList_Combat) {
            UnregisterCombatEnemy(enemy);
            return;
        }
        for (uint32_t i = 0; i < smuiCurrentPassiveEnemyCount; ++i) {
            if (smPassivelEnemies[i].hEnemy != enemy) continue;
            smPassivelEnemies[i] = smPassivelEnemies[--smuiCurrentPassiveEnemyCount];
            return;
        }
    }
    // The game's pause and resume told to every registered enemy (kMsg_Pause with byte 1, or
    // kMsg_UnPause), which pauses its weapons with it.
    static void NotifyPause(bool pause);
    static void ResetStatics() {
        smuiNumberOfRegisteredCombatEnemies = 0;
        smuiCurrentPassiveEnemyCount = 0;
        smbHeroIsSmoothPaused = false;
        smuiEnemyAttackingHeroThatCanReachHimCount = 0;
        smbBossFight = false;
        smhMyHandle = kInvalidGameObjHandle;
    }

    static constexpr float smkfFadeDistance = 40.0f;
    static constexpr float smkfClipDistance = 50.0f;
    static inline GameObjHandle smhMyHandle = kInvalidGameObjHandle;
    static inline PassiveEnemy smPassivelEnemies[kMaxPassiveEnemies] = {};
    static inline uint32_t smuiCurrentPassiveEnemyCount = 0;

    static inline bool smbHeroIsSmoothPaused = false;
    // Enemies attacking the hero that can reach him (the reminders' sense rule wants exactly one),
    // and whether a boss fight runs.
    static inline uint32_t smuiEnemyAttackingHeroThatCanReachHimCount = 0;
    static inline bool smbBossFight = false;
    static inline RegisteredCombatEnemy smpRegisteredCombatEnemies[kMaxCombatEnemies] = {};
    static inline uint32_t smuiNumberOfRegisteredCombatEnemies = 0;
};
