// The enemies' animation lists.
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

// Builds one animation list for each enemy class on first demand and shares it between later
// callers of that class. A list is an array of resource handles indexed by animation entry, filled
// by a class builder that applies row sets in order, so a later set overrides an earlier one. Init
// must run before a list is used, and FreeMemory releases the blocks and empties the slots so that
// the next Init builds again. Both check a block against its memory handle before trusting the
// stored pointer.
uint32_t* AnimationModule::smphAnimationList[AnimationModule::kClassCount] = {};
// Runs parallel to smphAnimationList: element c is the memory handle of the block that holds list
// c, and must be set and cleared together with it.
uint32_t AnimationModule::smauiAnimationListHandle[AnimationModule::kClassCount] = {};
uint8_t AnimationModule::smbAnimationListInitialized = 0;
uint32_t AnimationModule::suiLookups = 0;

namespace enemyanimlist {

// One flat table for all sets. When a set names the same entry twice, the later row wins, since
// rows are applied in table order.
const AnimationModule::Row kRows[] = {
#define ENEMY_ANIM(set, entry, crc, name) {AnimationModule::kSet_##set, entry, crc, name},
#include "GameAssets/GameLogic/BaseEnemies/Helper/EnemyAnimTable.def"
#undef ENEMY_ANIM
};

// Indexed by Set_e in SetName, so the order of the names must match the enum.
const char* const kSetNames[] = {
#define ENEMY_ANIM_SET(name) #name,
#include "GameAssets/GameLogic/BaseEnemies/Helper/EnemyAnimSets.def"
#undef ENEMY_ANIM_SET
};

// A class's list: its count and the builder applying its sets in order.
struct ClassList {
    // Builders aren't given the count and write by entry number, so it must exceed the highest
    // entry in the sets they apply: a count of 174 allows entries 0 to 173.
    uint32_t uiCount;
    void (*pBuild)(uint32_t* list);
};

void BuildAndroid(uint32_t* l) {
    AnimationModule::InitTemplateLightGenericAnims(l);
    AnimationModule::InitTemplateLightUnarmedAnims(l);
    AnimationModule::ApplySet(l, AnimationModule::kSet_AndroidGrenade);
}
// The shared base goes first and the class's own set last; swapping them would let generic
// animations replace the basher's.
void BuildBasher(uint32_t* l) {
    AnimationModule::InitTemplateLightGenericAnims(l);
    AnimationModule::InitTemplateLightMeleeStickAnims(l);
    AnimationModule::InitTemplateBasherAnims(l);
}
void BuildRanger(uint32_t* l) {
    AnimationModule::InitTemplateLightGenericAnims(l);
    AnimationModule::InitTemplateLightRangedRifleAnims(l);
}
void BuildGunner(uint32_t* l) {
    BuildRanger(l);
    AnimationModule::ApplySet(l, AnimationModule::kSet_GunnerExtras);
}
void BuildMother(uint32_t* l) {
    AnimationModule::InitTemplateMediumCreatureAnims(l);
    AnimationModule::InitVK9_CreatureMotherAnims(l);
}
void BuildBlocker(uint32_t* l) {
    AnimationModule::InitTemplateLightGenericAnims(l);
    AnimationModule::InitTemplateLightRangedRifleShieldAnims(l);
}
// Four layers in all: light generic, ranged rifle, gunner extras, then stunner extras. A change to
// the ranger or gunner builder therefore reaches this one too.
void BuildStunner(uint32_t* l) {
    BuildGunner(l);
    AnimationModule::ApplySet(l, AnimationModule::kSet_StunnerExtras);
}
void BuildUnarmed(uint32_t* l) {
    AnimationModule::InitTemplateLightGenericAnims(l);
    AnimationModule::InitTemplateLightUnarmedAnims(l);
}
void BuildCleaner(uint32_t* l) {
    BuildUnarmed(l);
    AnimationModule::InitVKO_CleanerAnims(l);
}
void BuildZombie(uint32_t* l) {
    BuildUnarmed(l);
    AnimationModule::InitVKO_ZombieAnims(l);
}
void BuildLaserBot(uint32_t* l) {
    BuildUnarmed(l);
    AnimationModule::InitVKO_LaserBotAnims(l);
}
void BuildHatchling(uint32_t* l) { AnimationModule::InitTemplateLightCreatureAnims(l); }
void BuildCrasher(uint32_t* l) {
    AnimationModule::InitTemplateHeavyAnims(l);
    AnimationModule::InitVKO_CrasherAnims(l);
}
void BuildDuskfell(uint32_t* l) { AnimationModule::InitDuskfellAnims(l); }
// Starts from the unarmed set without the generic one; entries that neither set names keep the
// fill value written by Init.
void BuildGhost(uint32_t* l) {
    AnimationModule::InitTemplateLightUnarmedAnims(l);
    AnimationModule::IniGhost3150Anims(l);
}

// A count of zero makes Init return before it calls the builder, so the null pointer here is never
// called.
constexpr ClassList kNone{0, nullptr};
constexpr ClassList kAndroid{174, BuildAndroid}, kBasher{175, BuildBasher}, kRanger{174, BuildRanger},
    kGunner{174, BuildGunner}, kMother{137, BuildMother}, kBlocker{174, BuildBlocker}, kStunner{176, BuildStunner},
    kCleaner{178, BuildCleaner}, kZombie{175, BuildZombie}, kLaserBot{179, BuildLaserBot}, kHatchling{122, BuildHatchling},
    kCrasher{120, BuildCrasher}, kDuskfell{194, BuildDuskfell}, kGhost{189, BuildGhost}, kUnarmed{174, BuildUnarmed};

// By enemy class 0-39.
const ClassList kClassLists[AnimationModule::kClassCount] = {
    kNone,     kAndroid, kBasher,   kRanger,   kGunner,   kMother,   kNone,     kBlocker,  kGunner,   kStunner,
    kCleaner,  kCleaner, kZombie,   kLaserBot, kHatchling, kMother,  kHatchling, kCrasher, kNone,     kNone,
    kDuskfell, kDuskfell, kNone,    kGhost,    kUnarmed,  kUnarmed,  kLaserBot, kBlocker,  kStunner,  kCrasher,
    kUnarmed,  kGunner,  kGunner,   kGunner,   kGunner,   kCleaner,  kCleaner,  kCleaner,  kCleaner,  kDuskfell,
};

uint32_t Lookup(uint32_t crc) {
    // Counts attempts, including those made while the resource API is absent.
    ++AnimationModule::suiLookups;
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(AnimationModule::kAnimResourceType, crc) : AnimationModule::kNoAnim;
}

// Entries outside the set are left untouched, which is what lets sets be layered and lets the
// guard sets be swapped on a finished list.
void ApplyRows(uint32_t* list, AnimationModule::Set_e set, bool (*keep)(uint32_t entry)) {
    if (list == nullptr) return;
    for (const AnimationModule::Row& r : kRows) {
        if (r.eSet != set || (keep != nullptr && !keep(r.uiEntry))) continue;
        // A row without an animation clears the entry without a lookup, so a later set can take
        // away what an earlier one put there.
        list[r.uiEntry] = r.uiCRC == AnimationModule::kNoAnim ? AnimationModule::kNoAnim : Lookup(r.uiCRC);
    }
}

}  // namespace enemyanimlist

const AnimationModule::Row* AnimationModule::Rows(uint32_t* count) {
    if (count != nullptr) *count = uint32_t(sizeof enemyanimlist::kRows / sizeof enemyanimlist::kRows[0]);
    return enemyanimlist::kRows;
}

const char* AnimationModule::SetName(Set_e set) { return set < kSet_Count ? enemyanimlist::kSetNames[set] : "?"; }

void AnimationModule::ApplySet(uint32_t* list, Set_e set) { enemyanimlist::ApplyRows(list, set, nullptr); }

uint32_t AnimationModule::GetAnimCountPerType(uint32_t enemyClass) {
    // Returning 0 for a class out of range also guards Init, which indexes the class arrays only
    // after this count proves nonzero.
    return enemyClass < kClassCount ? enemyanimlist::kClassLists[enemyClass].uiCount : 0u;
}

// Returns the class's shared list, or null with a count of 0 when the class has none or memory
// can't be had. The log name serves only the log lines.
const uint32_t* AnimationModule::Init(uint32_t enemyClass, uint32_t* outCount, const char* logName) {
    if (!smbAnimationListInitialized) {
        for (uint32_t*& p : smphAnimationList) p = nullptr;
        for (uint32_t& h : smauiAnimationListHandle) h = 0;
        smbAnimationListInitialized = 1;
    }
    const uint32_t count = GetAnimCountPerType(enemyClass);
    if (outCount != nullptr) *outCount = count;
    if (count == 0) return nullptr;
    const char* who = logName != nullptr ? logName : "enemy";
    // A reference, so the assignments below update the class's stored pointer itself.
    uint32_t*& slot = smphAnimationList[enemyClass];
    // A block freed with its owner behind our back (no combat manager took it) is built anew
    // rather than read.
    if (slot != nullptr &&
        (gpAPIUtil == nullptr || gpAPIUtil->MemoryGetData(smauiAnimationListHandle[enemyClass]) != static_cast<void*>(slot - 2))) {
        slot = nullptr;
    }
    if (slot != nullptr) {
        VK_LOG("enemy", "F%u %s animlist class %u count %u shared", camlog::Frame(), who, enemyClass, count);
        return slot;
    }
    // Four bytes for each entry plus two header words: a class with 174 entries takes 174 * 4 + 8
    // = 704 bytes.
    const uint32_t handle = gpAPIUtil != nullptr ? gpAPIUtil->MemoryAlloc(count * 4 + 8) : 0u;
    uint32_t* block = handle != 0 ? static_cast<uint32_t*>(gpAPIUtil->MemoryGetData(handle)) : nullptr;
    if (block == nullptr) {
        // The count was already handed out above; it is reset so that a caller doesn't walk a null
        // list.
        if (outCount != nullptr) *outCount = 0;
        VK_LOG("enemy", "F%u %s animlist class %u count %u not allocated", camlog::Frame(), who, enemyClass, count);
        return nullptr;
    }
    // The header holds the way the block was obtained, which FreeMemory reads to choose the
    // matching release, and its handle. The list proper starts two words in, hence the slot - 2
    // elsewhere.
    block[0] = kKind_Alloc;
    block[1] = handle;
    smauiAnimationListHandle[enemyClass] = handle;
    // Ties the block's lifetime to the combat manager instead of the enemy that happened to ask
    // first. Without a manager the owner stays as it was, and the check above catches a block that
    // has gone since.
    if (CombatManager::smhMyHandle != kInvalidGameObjHandle) gpAPIUtil->MemoryChangeOwner(handle, CombatManager::smhMyHandle, nullptr);
    slot = block + 2;
    // Must come before the builder: it gives entries that no set names the value 0xFFFFFFFF
    // instead of leftover memory.
    std::memset(slot, 0xFF, count * 4);
    enemyanimlist::kClassLists[enemyClass].pBuild(slot);
    VK_LOG("enemy", "F%u %s animlist class %u count %u built", camlog::Frame(), who, enemyClass, count);
    return slot;
}

// The initialized flag stays set; the emptied slots alone make the next Init allocate and build
// again, and a second call finds nothing to free.
void AnimationModule::FreeMemory() {
    if (!smbAnimationListInitialized) return;
    for (uint32_t c = 0; c < kClassCount; ++c) {
        uint32_t*& p = smphAnimationList[c];
        if (p == nullptr) continue;
        uint32_t* block = p - 2;
        // Only a block still alive under its handle is read and freed; one freed with its owner
        // is gone already.
        const uint32_t handle = smauiAnimationListHandle[c];
        if (gpAPIUtil != nullptr && gpAPIUtil->MemoryGetData(handle) == static_cast<void*>(block)) {
            if (block[0] == kKind_Alloc) {
                gpAPIUtil->MemoryFree(handle);
            } else {
                gpAPIUtil->FreeWorkBuffer(handle, block);
            }
        }
        // Cleared even when the block was already gone, so no stale pointer or handle remains.
        p = nullptr;
        smauiAnimationListHandle[c] = 0;
    }
}

// Rewrites just the entries of the chosen guard set in the list it is given. A list from Init is
// shared, so a swap made on it would show on every enemy of that class.
void AnimationModule::SwapRangedRifleShieldAnimsGuardBreak(uint32_t* list, bool guardIntact) {
    ApplySet(list, guardIntact ? kSet_GuardIntact : kSet_GuardBroken);
}

void AnimationModule::InitTemplateLightGenericAnims(uint32_t* l) { ApplySet(l, kSet_LightGeneric); }
void AnimationModule::InitTemplateLightUnarmedAnims(uint32_t* l) { ApplySet(l, kSet_LightUnarmed); }
void AnimationModule::InitTemplateLightMeleeStickAnims(uint32_t* l) { ApplySet(l, kSet_LightMeleeStick); }
void AnimationModule::InitTemplateLightRangedRifleAnims(uint32_t* l) { ApplySet(l, kSet_LightRangedRifle); }
void AnimationModule::InitTemplateLightRangedRifleShieldAnims(uint32_t* l) {
    ApplySet(l, kSet_LightRangedRifleShield);
    // A new shield list starts with the guard intact; this goes after the shield set so that the
    // guard entries win where both name one.
    SwapRangedRifleShieldAnimsGuardBreak(l, true);
}
void AnimationModule::InitTemplateBasherAnims(uint32_t* l) { ApplySet(l, kSet_Basher); }
void AnimationModule::InitTemplateLightCreatureAnims(uint32_t* l) { ApplySet(l, kSet_LightCreature); }
void AnimationModule::InitTemplateMediumCreatureAnims(uint32_t* l) { ApplySet(l, kSet_MediumCreature); }
void AnimationModule::InitTemplateHeavyAnims(uint32_t* l) { ApplySet(l, kSet_Heavy); }
void AnimationModule::InitVK9_CreatureMotherAnims(uint32_t* l) { ApplySet(l, kSet_CreatureMother); }
void AnimationModule::InitVKO_CrasherAnims(uint32_t* l) { ApplySet(l, kSet_Crasher); }
void AnimationModule::InitVKO_CleanerAnims(uint32_t* l) { ApplySet(l, kSet_Cleaner); }
void AnimationModule::InitVKO_LaserBotAnims(uint32_t* l) { ApplySet(l, kSet_LaserBot); }
void AnimationModule::InitVKO_ZombieAnims(uint32_t* l) { ApplySet(l, kSet_Zombie); }
void AnimationModule::IniGhost3150Anims(uint32_t* l) { ApplySet(l, kSet_Ghost3150); }
void AnimationModule::InitDuskfellAnims(uint32_t* l) { ApplySet(l, kSet_Duskfell); }
