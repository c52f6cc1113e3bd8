// The enemy base: the weapons it holds (entries 1 melee, 2 ranged, 3 shield, 4 the melee weapon's
// companion), copied from the class's templates and attached to their bones, shown, hidden,
// changed after a drop and killed. A class whose extra data names no template holds none (kind 0).
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyShootData.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyBaseWeapon.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

// The extra data's template words (object-name CRCs of templates of type 258) and the
// parameter record's attachment bones (CRCs), by weapon entry; entry 0 is never a weapon.
constexpr uint32_t kOffExtraTemplate[BaseEnemy::kWeaponCount] = {0, 48, 52, 60, 64};
// Word numbers in the parameter record. CopyWeapon subtracts 5 to index auiWords5To11, so melee,
// word 7, reads element 2.
constexpr uint32_t kParamBoneWord[BaseEnemy::kWeaponCount] = {0, 7, 6, 9, 8};
constexpr uint32_t kTemplateType = 258;
constexpr uint32_t kShotSoundResourceType = 12;

}  // namespace

// Returns the template's CRC, not its handle, or all bits set for none. The entry is checked first
// because it indexes the offset table. The result depends only on the class's data, so it says
// what the enemy may hold and not what it holds now.
uint32_t BaseEnemy::WeaponTemplate(uint32_t entry) const {
    if (entry == 0 || entry >= kWeaponCount) return 0xFFFFFFFFu;
    const camparams::Reader extra(DataRecord(muiExtraDataCRC));
    // A word the data leaves empty (0), or one naming no template object, is no template
    // either (the same words carry other fields in some classes' data).
    const uint32_t crc = extra.U32(kOffExtraTemplate[entry], 0xFFFFFFFFu);
    if (crc == 0 || crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return 0xFFFFFFFFu;
    return gpAPIGameObj->FindGameObjFromCRC(kTemplateType, crc) != kInvalidGameObjHandle ? crc : 0xFFFFFFFFu;
}

// Finds the template, copies it and hangs the copy on the owner's bone. An invalid handle comes
// back if any step up to the copy fails, and ArmWeapon ignores such a handle, so callers can pass
// the result straight on.
GameObjHandle BaseEnemy::CopyWeapon(uint32_t entry, bool activate) {
    const uint32_t crc = WeaponTemplate(entry);
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return kInvalidGameObjHandle;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kTemplateType, crc);
    if (templ == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    const GameObjHandle weapon = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    if (weapon == kInvalidGameObjHandle) {
        VK_LOG("enemy", "F%u %s weapon %u not copied", camlog::Frame(), LogName(), entry);
        return kInvalidGameObjHandle;
    }
    uint32_t boneCRC = 0xFFFFFFFFu;
    if (mpParams != nullptr) {
        const BaseEnemyParams& p = *static_cast<const BaseEnemyParams*>(mpParams);
        const uint32_t word = kParamBoneWord[entry];
        // Without parameters the bone CRC stays at all bits set, and the weapon is attached with
        // bone index 255 instead of a looked-up bone.
        boneCRC = word == 6 || word == 7 || word == 8 || word == 9 ? p.auiWords5To11[word - 5] : 0xFFFFFFFFu;
    }
    const uint32_t bone = boneCRC != 0xFFFFFFFFu ? gpAPI3dObj->FindBoneIndexFromCRC(mhOwnObject, nullptr, boneCRC) : 255u;
    gpAPI3dObj->AddChild(mhOwnObject, nullptr, weapon, nullptr, bone);
    // Only the melee weapon is created active. The others wait for the activation message from
    // ToggleWeapon.
    if (activate) gpAPIGameObj->Activate(weapon, nullptr, 1);
    VK_LOG("enemy", "F%u %s weapon %u created", camlog::Frame(), LogName(), entry);
    return weapon;
}

// Serves two uses: the count of sounds and the CRC of one of them. The count is written before the
// pick is checked, so it is right even if the pick is out of range.
uint32_t BaseEnemy::ShotSoundCRC(const void* body, uint32_t pick, uint32_t* count) {
    // The field: a 16-bit offset from the field to the array, then the 16-bit count.
    const camparams::Reader r(body);
    // A field of 0x00030010 means offset 16 and 3 sounds; pick 2 is then read 16 + 4 * 2 = 24
    // bytes after the field. A missing field reads as 0, which gives no sounds.
    const uint32_t field = r.U32(kOffBodyShotSounds, 0);
    const uint32_t offset = field & 0xFFFFu, n = field >> 16;
    if (count != nullptr) *count = offset != 0 ? n : 0;
    if (offset == 0 || pick >= n) return 0xFFFFFFFFu;
    return r.U32(kOffBodyShotSounds + offset + 4 * pick, 0xFFFFFFFFu);
}

uint32_t BaseEnemy::PickShotSound() const {
    const void* body = DataRecord(muiBodyDataCRC);
    uint32_t count = 0;
    // Called only for the count; the CRC it returns is dropped.
    ShotSoundCRC(body, 0, &count);
    if (count == 0 || gpAPIResource == nullptr) return 0xFFFFFFFFu;
    // A single sound needs no draw: the level's shared random sequence moves only for a choice.
    const uint32_t pick = count > 1 ? uint32_t(MathUtil::RandNbr(0, int32_t(count))) : 0u;
    const uint32_t crc = ShotSoundCRC(body, pick, nullptr);
    return crc != 0xFFFFFFFFu ? gpAPIResource->FindResourceFromCRC(kShotSoundResourceType, crc) : 0xFFFFFFFFu;
}

// Gives a weapon its owner's data and, if it is to deal hits, this enemy's hit helper. An invalid
// handle is ignored, which covers a copy that failed.
void BaseEnemy::ArmWeapon(GameObjHandle weapon, uint8_t unread, uint8_t freeze, bool hitSource, uint32_t shotSound) {
    if (weapon == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    EnemyWeaponData data;
    data.hOwner = mhOwnObject;
    data.uiShotSound = shotSound;
    data.ucUnread = unread;
    data.ucFreeze = freeze;
    gpAPILogic->PostMessage(weapon, nullptr, kMsg_SetWeaponData, &data, sizeof data, kPostQueue_Auto);
    if (!hitSource) return;
    uint32_t fxBone = 0xFFFFFFFFu;
    // The bone keeps its invalid value if the weapon does not answer, and the members below then
    // stay as they were. They hold one weapon only, so of several that answer, the last one armed
    // is kept.
    gpAPILogic->SendMessage(weapon, nullptr, kMsg_QueryWeaponFXBone, &fxBone);
    if (fxBone != 0xFFFFFFFFu) {
        mhWeaponFXObject = weapon;
        muiWeaponFXBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(weapon, nullptr, fxBone) : 255u;
    }
    // The weapon gets a pointer to a member of this enemy. It must not outlive the enemy, which is
    // why DropWeapon and KillWeapon both send a null helper.
    HitHelperBase* helper = &mHitHelper;
    gpAPILogic->SendMessage(weapon, nullptr, kMsg_SetWeaponHitSource, &helper);
}

// Fills only entries that are empty and have a template, so a second call does not copy a weapon
// that is already held. KillWeapon relies on this: it empties the entries before it calls here.
void BaseEnemy::CreateWeapon() {
    mbWeaponDropped = false;
    if (mhWeapons[kWeaponKind_Melee] == kInvalidGameObjHandle && WeaponTemplate(kWeaponKind_Melee) != 0xFFFFFFFFu) {
        mhWeapons[kWeaponKind_Melee] = CopyWeapon(kWeaponKind_Melee, true);
        // The companion is made only along with a new melee weapon, and is armed without a hit
        // source.
        if (mhWeapons[kWeaponKind_Companion] == kInvalidGameObjHandle) {
            mhWeapons[kWeaponKind_Companion] = CopyWeapon(kWeaponKind_Companion, false);
            ArmWeapon(mhWeapons[kWeaponKind_Companion], 0, 1, false);
        }
        ArmWeapon(mhWeapons[kWeaponKind_Melee], 0, 1, true);
    }
    if (mhWeapons[kWeaponKind_Ranged] == kInvalidGameObjHandle && WeaponTemplate(kWeaponKind_Ranged) != 0xFFFFFFFFu) {
        mhWeapons[kWeaponKind_Ranged] = CopyWeapon(kWeaponKind_Ranged, false);
        // The ranged weapon is the only one given a shot sound, drawn once here and not for each
        // shot.
        ArmWeapon(mhWeapons[kWeaponKind_Ranged], 1, 1, true, PickShotSound());
    }
    if (mhWeapons[kWeaponKind_Shield] == kInvalidGameObjHandle && WeaponTemplate(kWeaponKind_Shield) != 0xFFFFFFFFu) {
        mhWeapons[kWeaponKind_Shield] = CopyWeapon(kWeaponKind_Shield, false);
        ArmWeapon(mhWeapons[kWeaponKind_Shield], 1, 0, true);
    }
    CreateLaser();
}

// Shows or hides the weapons by message and sets muiWeaponKind, in both cases, from the templates
// and not from the handles. The kind can therefore name an entry that is empty, and its users
// check the handle too.
void BaseEnemy::ToggleWeapon(bool show) {
    // The weapon in hand by the class's templates: shield, ranged, melee, else none.
    const uint32_t message = show ? kMsg_Activate : kMsg_Deactivate;
    auto post = [message](GameObjHandle to) {
        if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->PostMessage(to, nullptr, message, nullptr, 0, kPostQueue_Auto);
    };
    // A shield is carried together with the ranged weapon, so both get the message while the kind
    // says shield.
    if (WeaponTemplate(kWeaponKind_Shield) != 0xFFFFFFFFu) {
        post(mhWeapons[kWeaponKind_Shield]);
        post(mhWeapons[kWeaponKind_Ranged]);
        muiWeaponKind = kWeaponKind_Shield;
    } else if (WeaponTemplate(kWeaponKind_Ranged) != 0xFFFFFFFFu) {
        post(mhWeapons[kWeaponKind_Ranged]);
        muiWeaponKind = kWeaponKind_Ranged;
    } else if (WeaponTemplate(kWeaponKind_Melee) != 0xFFFFFFFFu) {
        post(mhWeapons[kWeaponKind_Melee]);
        post(mhWeapons[kWeaponKind_Companion]);
        muiWeaponKind = kWeaponKind_Melee;
    } else {
        muiWeaponKind = kWeaponKind_None;
    }
}

// Forgets the weapon in hand and picks the next kind. It only clears handles and does not remove
// the objects; KillWeapon does that, for the weapons still listed.
void BaseEnemy::ChangeWeapon() {
    auto notice = [this] {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_WeaponChanged, nullptr, 0, kPostQueue_Auto);
    };
    if (muiWeaponKind == kWeaponKind_Shield) {
        notice();
        mhWeapons[kWeaponKind_Shield] = kInvalidGameObjHandle;
        // A dropped shield took the gun with it: the kind follows what is still held.
        if (mbWeaponDropped) mhWeapons[kWeaponKind_Ranged] = kInvalidGameObjHandle;
        // With the shield gone but not dropped, a ranged weapon still held becomes the kind. After
        // a drop the ranged entry was just cleared, so the kind falls to melee if one is held,
        // else to none.
        muiWeaponKind = mhWeapons[kWeaponKind_Ranged] != kInvalidGameObjHandle  ? kWeaponKind_Ranged
                        : mhWeapons[kWeaponKind_Melee] != kInvalidGameObjHandle ? kWeaponKind_Melee
                                                                                : kWeaponKind_None;
    } else if (muiWeaponKind == kWeaponKind_Ranged) {
        notice();
        mhWeapons[kWeaponKind_Ranged] = kInvalidGameObjHandle;
        muiWeaponKind = kWeaponKind_None;
    } else {
        mhWeapons[kWeaponKind_Melee] = kInvalidGameObjHandle;
        muiWeaponKind = kWeaponKind_None;
    }
    // Cleared last, since the shield branch above still reads it. From here on DropCurrentWeapon
    // can drop again.
    mbWeaponDropped = false;
}

// Throws the weapon but leaves its handle in mhWeapons, where it stays until ChangeWeapon or
// KillWeapon clears it.
void BaseEnemy::DropWeapon(GameObjHandle weapon) {
    if (weapon == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    // World axes as defaults, so the throw has a direction even if the position call fills in
    // nothing.
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // Up and backwards from the enemy. With the default axes this is (0, 5, -10), used both as the
    // spin and as the speed of the throw.
    const BXVector3 v = up * 5.0f - at * 10.0f;
    // Detached before its velocity is set and the impulse applied, so that the weapon is no longer
    // bound to the bone when it is thrown.
    gpAPIGameObj->LeaveParent(weapon, nullptr);
    if (gpAPILogic != nullptr) {
        // The weapon lets go of this enemy's hit helper with the enemy's hand.
        HitHelperBase* none = nullptr;
        gpAPILogic->SendMessage(weapon, nullptr, kMsg_SetWeaponHitSource, &none);
        gpAPILogic->SendMessage(weapon, nullptr, kMsg_JumpDownLanded, nullptr);
        gpAPILogic->SendMessage(weapon, nullptr, kMsg_DropWeapon, nullptr);
    }
    if (gpAPIPhysic != nullptr) {
        const BUVector3 zero(0.0f, 0.0f, 0.0f), spin(v.x, v.y, v.z);
        // Cleared first, so the throw does not add to any motion the weapon already had.
        gpAPIPhysic->SetLinearVelocity(weapon, nullptr, zero);
        gpAPIPhysic->SetAngularVelocity(weapon, nullptr, spin);
        const float mass = gpAPIPhysic->GetMass(weapon, nullptr);
        // An impulse is mass times change of speed, so scaling by the mass throws light and heavy
        // weapons equally fast. With the default axes, a mass of 2 gives (0, 10, -20).
        gpAPIPhysic->ApplyImpulse(weapon, nullptr, BUVector3(v.x * mass, v.y * mass, v.z * mass), 2, nullptr, 0);
    }
    VK_LOG("enemy", "F%u %s drops weapon %s", camlog::Frame(), LogName(), camlog::Name(weapon).szText);
}

void BaseEnemy::DropCurrentWeapon() {
    const uint32_t kind = muiWeaponKind;
    // The kind is checked against the array size before it is used as an index, and the flag stops
    // a second throw of the same weapon.
    if (mbWeaponDropped || kind == kWeaponKind_None || kind >= kWeaponCount || mhWeapons[kind] == kInvalidGameObjHandle) return;
    DropWeapon(mhWeapons[kind]);
    // Called whatever the kind is: DropWeapon returns at once for an empty entry.
    DropWeapon(mhWeapons[kWeaponKind_Companion]);
    if (kind == kWeaponKind_Shield) DropWeapon(mhWeapons[kWeaponKind_Ranged]);
    // Tells ChangeWeapon that the ranged weapon left with the shield.
    mbWeaponDropped = true;
}

// Removes every weapon held and, if asked, creates a fresh set from the templates.
void BaseEnemy::KillWeapon(bool recreate) {
    for (GameObjHandle& weapon : mhWeapons) {
        if (weapon != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr &&
            !gpAPIGameObj->IsKilled(weapon, nullptr)) {
            // Its hit helper lives in this enemy: withdrawn before the enemy or the weapon goes.
            HitHelperBase* none = nullptr;
            // Sent before the removal message, so the weapon has let go of the helper by the time
            // it is told to stop.
            gpAPILogic->SendMessage(weapon, nullptr, kMsg_SetWeaponHitSource, &none);
            gpAPILogic->SendMessage(weapon, nullptr, kMsg_StopAndRemove, nullptr);
        }
        // Emptied even if the weapon was already killed, so no stale handle remains and
        // CreateWeapon sees the entry as free.
        weapon = kInvalidGameObjHandle;
    }
    if (recreate) CreateWeapon();
}

// Switches the collision of the weapon in hand. With no weapon held it returns early, and the
// attack grunt is not tried either.
void BaseEnemy::ActivateWeaponCol(bool on) {
    const GameObjHandle held = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (held == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    const uint32_t message = on ? kMsg_ActivateWeaponCol : kMsg_DeactivateWeaponCol;
    gpAPILogic->PostMessage(held, nullptr, message, nullptr, 0, kPostQueue_Auto);
    const GameObjHandle companion = mhWeapons[kWeaponKind_Companion];
    // The companion is switched on only with the melee weapon but switched off whatever the kind,
    // so its collision does not stay on after the kind has changed.
    if (companion != kInvalidGameObjHandle && (!on || muiWeaponKind == kWeaponKind_Melee)) {
        gpAPILogic->PostMessage(companion, nullptr, message, nullptr, 0, kPostQueue_Auto);
    }
    if (on) TryPlayGrunt(kGrunt_Attack, false);
}

// Adds the attack grunt to the base behaviour when an attack starts; switching off goes straight
// to the base.
void BaseEnemy::ActivateAttackCol(bool on, uint32_t primitiveCRC) {
    if (on) TryPlayGrunt(kGrunt_Attack, false);
    BaseAI::ActivateAttackCol(on, primitiveCRC);
}

// Uses the ranged entry directly and not the kind in hand, so an enemy whose kind is shield can
// still shoot.
void BaseEnemy::ShootOnAnimEvent() {
    const GameObjHandle weapon = mhWeapons[kWeaponKind_Ranged];
    if (weapon == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    EnemyShootData d;
    // Without a target the shot is still posted, with an invalid handle.
    d.hTarget = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    d.fAccuracy = 0.0f;
    // The bone is looked up on the enemy itself, not on the weapon that receives the message.
    if (gpAPI3dObj != nullptr) d.uiMuzzleBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kAimBoneCRC);
    d.fShootTime = 0.25f;
    d.fShotInterval = 0.2f;
    gpAPILogic->PostMessage(weapon, nullptr, kMsg_EnemyShoot, &d, sizeof d, kPostQueue_Auto);
}
