// The enemies' animation lists: one list of animation resources per enemy class, built once from
// the template sets of EnemyAnimTable.def the first time an enemy of the class initialises and
// shared by every enemy of that class. A list is one block of engine memory (an 8-byte header:
// allocation kind and memory handle, then the entries) owned by the combat manager's object, so
// the lists last as long as the combat manager, whose destruction frees them. Statics only, main
// thread.
#pragma once

#include <cstdint>

class AnimationModule {
public:
    static constexpr uint32_t kClassCount = 40;
    static constexpr uint32_t kAnimResourceType = 23;
    static constexpr uint32_t kNoAnim = 0xFFFFFFFFu;
    // Header word 0: 1 allocated with MemoryAlloc, 0 a work buffer.
    static constexpr uint32_t kKind_Alloc = 1, kKind_WorkBuffer = 0;

    // The template sets, in the table's naming.
    enum Set_e : uint32_t {
#define ENEMY_ANIM_SET(name) kSet_##name,
#include "GameAssets/GameLogic/BaseEnemies/Helper/EnemyAnimSets.def"
#undef ENEMY_ANIM_SET
        kSet_Count
    };
    struct Row {
        Set_e eSet;
        uint32_t uiEntry;
        uint32_t uiCRC;  // 0xFFFFFFFF: the set writes -1
        const char* szName;  // "" for a fixed CRC or a cleared entry
    };
    // The whole table in its order.
    static const Row* Rows(uint32_t* count);
    static const char* SetName(Set_e set);

    // The class's list (entry 0) and its count; null and 0 for a class without a list (or 40
    // and above) and when the block cannot be had. logName names the enemy in the enemy line.
    static const uint32_t* Init(uint32_t enemyClass, uint32_t* outCount, const char* logName = nullptr);
    // Frees every built list; the next Init builds anew.
    static void FreeMemory();
    static uint32_t GetAnimCountPerType(uint32_t enemyClass);
    // Entry `index` of a list of `count` entries: -1 at or beyond the count or without a list.
    static uint32_t Entry(const uint32_t* list, uint32_t count, uint32_t index) {
        return list != nullptr && index < count ? list[index] : kNoAnim;
    }
    // The shield bearers' small hurts: one guard reaction (guard intact) or the five hurts and a
    // push back (guard broken); both write entries 14-16. Changes every enemy sharing the list.
    static void SwapRangedRifleShieldAnimsGuardBreak(uint32_t* list, bool guardIntact);

    static void InitTemplateLightGenericAnims(uint32_t* list);
    static void InitTemplateLightUnarmedAnims(uint32_t* list);
    static void InitTemplateLightMeleeStickAnims(uint32_t* list);
    static void InitTemplateLightRangedRifleAnims(uint32_t* list);
    static void InitTemplateLightRangedRifleShieldAnims(uint32_t* list);
    static void InitTemplateBasherAnims(uint32_t* list);
    static void InitTemplateLightCreatureAnims(uint32_t* list);
    static void InitTemplateMediumCreatureAnims(uint32_t* list);
    static void InitTemplateHeavyAnims(uint32_t* list);
    static void InitVK9_CreatureMotherAnims(uint32_t* list);
    static void InitVKO_CrasherAnims(uint32_t* list);
    static void InitVKO_CleanerAnims(uint32_t* list);
    static void InitVKO_LaserBotAnims(uint32_t* list);
    static void InitVKO_ZombieAnims(uint32_t* list);
    static void IniGhost3150Anims(uint32_t* list);
    static void InitDuskfellAnims(uint32_t* list);

    // Writes a set's rows into a list (entries looked up as resources of type 23).
    static void ApplySet(uint32_t* list, Set_e set);

    static uint32_t* smphAnimationList[kClassCount];
    // Each list's memory handle, kept beside it: a list freed with its owner is told apart by its
    // handle alone, never by reading the freed block.
    static uint32_t smauiAnimationListHandle[kClassCount];
    static uint8_t smbAnimationListInitialized;
    // Resource lookups made while building (a shared list makes none).
    static uint32_t suiLookups;
};
