// The bullet cannon.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Cannon.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

CannonParams CannonParams::Read(const void* data) {
    const trigger::Block b(data);
    auto finite = [](float f) { return std::isfinite(f) ? f : 0.0f; };
    CannonParams p;
    p.uiHitDefinitionCRC = b.U32(kOffHitDefinition, 0xFFFFFFFFu);
    p.uiBulletType = b.U32(kOffBulletType, 0xFFFFFFFFu);
    p.fShotInterval = finite(b.F32(kOffShotInterval));
    p.uiAttackFXCRC = b.U32(kOffAttackFX, 0xFFFFFFFFu);
    p.bOffTargetShots = b.Flag(kOffOffTargetShots);
    p.fFirstShotDelay = finite(b.F32(kOffFirstShotDelay));
    p.uiMuzzleFXCRC = b.U32(kOffMuzzleFX, 0xFFFFFFFFu);
    p.uiOffTargetBulletType = b.U32(kOffOffTargetBulletType, 0xFFFFFFFFu);
    return p;
}

Cannon::Cannon(void* paramData) : BaseCannon(kStateCount, paramData), mCannonParams(CannonParams::Read(paramData)) {
    const trigger::Block def(tentacle::FindBlock(mCannonParams.uiHitDefinitionCRC));
    if (def.Present()) HitDefinition::FromBlock(def.Begin(), def.Size(), &mHitDefinition);
    if (!mbCopy) return;
    SendBulletType(kMsg_RegisterBulletType, mCannonParams.uiBulletType, kAimedPool);
    if (mCannonParams.uiOffTargetBulletType != 0xFFFFFFFFu) {
        SendBulletType(kMsg_RegisterBulletType, mCannonParams.uiOffTargetBulletType, kOffTargetPool);
    }
}

Cannon::~Cannon() {
    if (!mbCopy) return;
    SendBulletType(kMsg_UnregisterBulletType, mCannonParams.uiBulletType, 0);
    if (mCannonParams.uiOffTargetBulletType != 0xFFFFFFFFu) {
        SendBulletType(kMsg_UnregisterBulletType, mCannonParams.uiOffTargetBulletType, 0);
    }
}

void Cannon::SendBulletType(uint32_t message, uint32_t type, uint32_t count) { BulletManager::SendTypeRequest(message, type, count); }

void Cannon::StartAttack() {
    if (mhAttackFX == kInvalidGameObjHandle) {
        mhAttackFX = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, tentacle::Find(tentacle::kEmitterType, mCannonParams.uiAttackFXCRC),
                                                      0, nullptr, nullptr, nullptr, false, false);
    }
    mfOffTargetTimer = kOffTargetInterval;
    mfShotTimer = mCannonParams.fFirstShotDelay;
    BaseCannon::StartAttack();
}

void Cannon::StopAttack() {
    if (tentacle::Alive(mhAttackFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhAttackFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhAttackFX = kInvalidGameObjHandle;
    BaseCannon::StopAttack();
}

void Cannon::UpdateWeapon(float dt) {
    mfShotTimer -= dt;
    mfOffTargetTimer -= dt;
    if (mfShotTimer < 0.0f) {
        if (CheckShotOnTarget()) {
            mfOffTargetTimer = kOffTargetInterval;
            mfShotTimer = mCannonParams.fShotInterval;
        }
    } else if (mCannonParams.bOffTargetShots && mfOffTargetTimer < 0.0f) {
        mfOffTargetTimer = kOffTargetInterval;
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_CannonShotOffTarget, nullptr, 0, kPostQueue_Auto);
    }
}

bool Cannon::CheckShotOnTarget() {
    BUVector3 target(0.0f, 0.0f, 0.0f), facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    // Without a target (no controlled hero) there is nothing to measure the cone against.
    if (!TargetPoint(target) || gpAPIGameObj == nullptr) return false;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &facing, &pos);
    if (!turret::InCone(facing, target - pos)) return false;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_CannonShotOnTarget, nullptr, 0, kPostQueue_Auto);
    return true;
}

void Cannon::FillLaunch(SimpleProjectileData& data, bool aimed) const {
    data.hShooter = mOwnerData.hOwner;
    data.bUseHitData = 1;
    HitData& hit = data.oHitData;
    hit.uiType = mHitDefinition.uiType;
    hit.uiEffect = mHitDefinition.uiSubtype;
    hit.uiWord = mHitDefinition.uiSubtypeParam;
    hit.fForce = mHitDefinition.fForce;
    hit.iDamage = aimed ? int32_t(mHitDefinition.uiDamage) : 0;
    hit.hAttacker = mhSelf;
    if (aimed) {
        data.uiUserWord = mhTarget;
        hit.hSource = mhSelf;
    }
    data.vUserVector[0] = mHitDefinition.fAreaStartRadius;
    data.vUserVector[1] = mHitDefinition.fAreaRadius;
    data.vUserVector[2] = mHitDefinition.fAreaDuration;
    data.uiUserWord2 = mHitDefinition.uiAreaMaxDamage;
}

void Cannon::ShotOnTarget() {
    const GameObjHandle bullet = BulletManager::GetNewBullet(mCannonParams.uiBulletType);
    BUVector3 target(0.0f, 0.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || !TargetPoint(target)) return;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BUVector3 up(0.0f, 1.0f, 0.0f), at = target - pos;
    gpAPIGameObj->SetPosAt(bullet, nullptr, &up, &at, &pos);
    SimpleProjectileData data;
    FillLaunch(data, true);
    VK_LOG("turret", "F%u %s shot on %s", camlog::Frame(), mszName, camlog::Name(mhTarget).szText);
    gpAPILogic->SendMessage(bullet, nullptr, kMsg_LaunchProjectile, &data);
    FXUtil::StartFxEventPosAtObject(mhSelf, nullptr, tentacle::Find(tentacle::kEmitterType, mCannonParams.uiMuzzleFXCRC), 0,
                                    false, nullptr, nullptr, nullptr, false, false);
}

void Cannon::ShotOffTarget() {
    if (mCannonParams.uiOffTargetBulletType == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    auto rand01 = [] { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f; };
    BUVector3 offset(rand01(), rand01(), rand01());
    const float length = rand01() * kSprayOffset;
    if (offset.LengthSq() > 0.0f) offset.SetLength(length);
    else offset = BUVector3(0.0f, 0.0f, length);
    const GameObjHandle bullet = BulletManager::GetNewBullet(mCannonParams.uiOffTargetBulletType);
    BUVector3 up(0.0f, 1.0f, 0.0f), facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &facing, &pos);
    const BUVector3 at = facing + offset;
    GOUtil::SafeSetPosAt(bullet, nullptr, &up, &at, &pos);
    SimpleProjectileData data;
    FillLaunch(data, false);
    VK_LOG("turret", "F%u %s shot off", camlog::Frame(), mszName);
    gpAPILogic->SendMessage(bullet, nullptr, kMsg_LaunchProjectile, &data);
}

int32_t Cannon::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_CannonShotOnTarget:
        ShotOnTarget();
        return 1;
    case kMsg_CannonShotOffTarget:
        ShotOffTarget();
        return 1;
    default:
        return BaseCannon::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(Cannon)
