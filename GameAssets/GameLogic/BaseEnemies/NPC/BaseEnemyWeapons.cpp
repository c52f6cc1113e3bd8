// The enemy base: the weapons it holds (entries 1 melee, 2 ranged, 3 shield, 4 the melee weapon's
// companion), shown, hidden, changed after a drop and killed. The weapon templates come with the
// weapon objects: until then no enemy class names one, so nothing is created and nothing is in
// hand (kind 0), while the handles an enemy does hold are killed and changed as they will be.
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

void BaseEnemy::CreateWeapon() {
    // Weapons that already exist stay; none is copied without a template.
    mbWeaponDropped = false;
}

void BaseEnemy::ToggleWeapon(bool show) {
    // The weapon in hand by the class's templates: shield, ranged, melee, else none.
    (void)show;
    muiWeaponKind = kWeaponKind_None;
}

void BaseEnemy::ChangeWeapon() {
    auto notice = [this] {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_WeaponChanged, nullptr, 0, kPostQueue_Auto);
    };
    if (muiWeaponKind == kWeaponKind_Shield) {
        notice();
        muiWeaponKind = kWeaponKind_Ranged;
        mhWeapons[kWeaponKind_Shield] = kInvalidGameObjHandle;
    } else if (muiWeaponKind == kWeaponKind_Ranged) {
        notice();
        mhWeapons[kWeaponKind_Ranged] = kInvalidGameObjHandle;
        muiWeaponKind = kWeaponKind_None;
    } else {
        mhWeapons[kWeaponKind_Melee] = kInvalidGameObjHandle;
        muiWeaponKind = kWeaponKind_None;
    }
    mbWeaponDropped = false;
}

void BaseEnemy::KillWeapon(bool recreate) {
    for (GameObjHandle& weapon : mhWeapons) {
        if (weapon != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr &&
            !gpAPIGameObj->IsKilled(weapon, nullptr)) {
            gpAPILogic->SendMessage(weapon, nullptr, kMsg_StopAndRemove, nullptr);
        }
        weapon = kInvalidGameObjHandle;
    }
    if (recreate) CreateWeapon();
}
