// The enemy group manager's published values: whether the hero is smoothly paused, and the
// registered combat enemies (handle and enemy class) to which the hero sends its grunt
// requests. Enemies register when they enter combat and unregister when they leave it or die.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class EnemyGroupManager {
public:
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
    static void ResetStatics() {
        smuiNumberOfRegisteredCombatEnemies = 0;
        smbHeroIsSmoothPaused = false;
    }

    static inline bool smbHeroIsSmoothPaused = false;
    static inline RegisteredCombatEnemy smpRegisteredCombatEnemies[kMaxCombatEnemies] = {};
    static inline uint32_t smuiNumberOfRegisteredCombatEnemies = 0;
};
