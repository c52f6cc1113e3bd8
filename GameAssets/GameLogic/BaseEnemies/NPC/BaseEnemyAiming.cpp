// The enemy base: the procedural aiming of the upper body at the combat target and the laser
// sight of a gun (its beam from the muzzle to what a ray along the target direction hits).
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kGunAimReach = 1.13446f;  // 65 degrees
constexpr float kShieldAimReach = 1.22173f;  // 70 degrees
constexpr uint32_t kLaserTemplateObjType = 258;
constexpr uint32_t kLaserRayMask = 0x2000001u, kLaserRayFlags = 0x80u;
constexpr float kLaserRayRadius = 0.01f;

// An invalid handle or an absent object API gives the origin, so a difference taken against this
// result is then the other point's plain world position.
BXVector3 ObjectPos(GameObjHandle object) {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (object != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &pos);
    return BXVector3(pos.x, pos.y, pos.z);
}

}  // namespace

// The first start does the full setup: animations, bones, target and angle limits. A later start,
// once mbAiming has been cleared, just zeroes the offset and keeps the target object and bone of
// the first one. While aiming is on, a call changes nothing.
void BaseEnemy::StartAiming(GameObjHandle target, uint32_t, float) {
    if (mbAiming) return;
    mbAiming = true;
    AnimCueProcAutoAdd& aim = mAimProcAutoAdd;
    if (mbAimAnimsLoaded) {
        aim.mTarget.vOffset = BUVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    mbAimAnimsLoaded = true;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t list = ResolveAnimSet(kAimAnimEntries[i]);
        ResourceHandle first = 0xFFFFFFFFu;
        // Each entry takes the first animation of its set. 0xFFFFFFFF marks an entry without one,
        // and is put back when the call doesn't return exactly 1, whatever it may have written.
        if (list != 0xFFFFFFFFu && gpAPIAnimation != nullptr && gpAPIAnimation->AnimCueResourceGetAnims(list, 1, &first) != 1) {
            first = 0xFFFFFFFFu;
        }
        aim.aAnims[i].hAnim = first;
    }
    aim.uiOriginBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(mhOwnObject, nullptr, kAimBoneCRC) : 255u;
    aim.mTarget.fReactionSpeed = 0.0f;
    // Zeroed before the message below, which hands the target this field's address to fill in. A
    // target that leaves it alone is aimed at by bone 0.
    aim.mTarget.uiBone = 0;
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_GetTargetBone, &aim.mTarget.uiBone);
    aim.mTarget.hObject = target;
    aim.mTarget.uiWord = 0;
    aim.mTarget.uiMode = ProceduralTarget::kMode_World;
    aim.mTarget.vOffset = BUVector3(0.0f, 0.0f, 0.0f);
    aim.iWord = 1;
    SetAimingAngle(aim.aAnims, &aim.vOriginOffset);
}

// Entries 0 and 1 share the limit that depends on the weapon, 65 degrees for a gun and 70 for a
// shield; entries 2 and 3 get 90 degrees with both. With another weapon kind all four keep the
// limits they had.
void BaseEnemy::SetAimingAngle(AnimAutoAddDef* definition, BUVector3*) {
    float side = 0.0f;
    if (muiWeaponKind == kWeaponKind_Ranged) {
        side = kGunAimReach;
    } else if (muiWeaponKind == kWeaponKind_Shield) {
        side = kShieldAimReach;
    } else {
        return;
    }
    definition[0].fMaxAngle = definition[1].fMaxAngle = side;
    definition[2].fMaxAngle = definition[3].fMaxAngle = kQuarterTurn;
}

// The start has to come before the offset is written, because StartAiming zeroes the offset and
// would wipe the new value.
void BaseEnemy::SetAimingTargetOffset(const BXVector3& offset) {
    if (!mbAiming) {
        const AITargetRecord* target = mKnowledgeBank.mpTarget;
        StartAiming(target != nullptr ? target->hTarget : kInvalidGameObjHandle, 0, 0.2f);
    }
    mAimProcAutoAdd.mTarget.vOffset = BUVector3(offset.x, offset.y, offset.z);
}

// With the aimed object at (10, 0, 4) and the target position at (10, 1.5, 4), the offset is (0,
// 1.5, 0).
void BaseEnemy::UpdateAiming() {
    // The offset is taken against the object aimed at before a first start picks it.
    const BXVector3 offset = mKnowledgeBank.mvTargetPos - ObjectPos(mAimProcAutoAdd.mTarget.hObject);
    SetAimingTargetOffset(offset);
}

void BaseEnemy::ActivateLaser(bool on) {
    // Kept even when no laser object exists, since UpdateLaserAlong tests this flag and not the
    // handle.
    mbLaserActive = on;
    if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhLaser, nullptr, on ? 1u : 0u);
}

// Makes one laser per enemy: a second call finds mhLaser set and leaves. Without a gun or a
// template nothing is created, and a later call can try again.
void BaseEnemy::CreateLaser() {
    const GameObjHandle gun = mhWeapons[kWeaponKind_Ranged];
    if (mhLaser != kInvalidGameObjHandle || gun == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kLaserTemplateObjType, kLaserTemplateCRC);
    if (templ == kInvalidGameObjHandle) return;
    mhLaser = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    if (gpAPI3dObj == nullptr) return;
    // Looked up before the copy is checked, as the ray in UpdateLaserAlong starts at this bone
    // even when there is no laser object to draw.
    muiMuzzleBone = gpAPI3dObj->FindBoneIndexFromCRC(gun, nullptr, kMuzzleBoneCRC);
    if (mhLaser == kInvalidGameObjHandle) return;
    muiLaserStartBone = gpAPI3dObj->FindBoneIndexFromCRC(mhLaser, nullptr, kLaserStartBoneCRC);
    muiLaserEndBone = gpAPI3dObj->FindBoneIndexFromCRC(mhLaser, nullptr, kLaserEndBoneCRC);
}

void BaseEnemy::UpdateLaser(float dt) { UpdateLaserAlong(dt, mKnowledgeBank.mvTargetDir, kLaserRayLength); }

// Casts a ray once per kLaserRayPeriod and reuses the measured length in between, while both ends
// of the beam are placed on each active frame.
void BaseEnemy::UpdateLaserAlong(float dt, const BXVector3& dir, float rayLength) {
    if (!mbLaserActive) return;
    // The beam starts at the gun's muzzle (at the enemy itself while it holds no gun).
    BUVector3 s = OwnPos();
    const GameObjHandle gun = mhWeapons[kWeaponKind_Ranged];
    if (gun != kInvalidGameObjHandle && gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(gun, nullptr, muiMuzzleBone, nullptr, nullptr, nullptr, &s);
    const BXVector3 start(s.x, s.y, s.z);
    if (mhLaser != kInvalidGameObjHandle && gpAPI3dObj != nullptr) gpAPI3dObj->BoneSetWorldPos(mhLaser, nullptr, muiLaserStartBone, nullptr, nullptr, &s);
    mfLaserRayTimer -= dt;
    BXVector3 end;
    if (mfLaserRayTimer >= 0.0f) {
        // The beam follows the muzzle and the direction at once, but its length is that of the
        // last cast, so something stepping into it shortens it at the next cast.
        end = start + dir * mfLaserLength;
    } else {
        mfLaserRayTimer = kLaserRayPeriod;
        PSRayIntersectionOut out;
        if (PhysicUtil::Raycast(start, dir * rayLength, kLaserRayRadius, kLaserRayMask, kLaserRayMask, kGameObjHandle_Self, out,
                                kLaserRayFlags) != 0) {
            end = BXVector3(out.vPoint.x, out.vPoint.y, out.vPoint.z);
            // The hit is a share of the whole ray: a fraction of 0.25 on a ray 40 long keeps a
            // length of 10 for the frames until the next cast.
            mfLaserLength = out.fFraction * rayLength;
        } else {
            // A miss draws the beam twice the cast for that frame.
            end = start + dir * (2.0f * rayLength);
            mfLaserLength = rayLength;
        }
    }
    mvLaserEnd = end;
    const BUVector3 e(end.x, end.y, end.z);
    if (mhLaser != kInvalidGameObjHandle && gpAPI3dObj != nullptr) gpAPI3dObj->BoneSetWorldPos(mhLaser, nullptr, muiLaserEndBone, nullptr, nullptr, &e);
}
