// The flame thrower.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/FlameThrower.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

FlameThrowerParams FlameThrowerParams::Read(const void* data) {
    const trigger::Block b(data);
    FlameThrowerParams p;
    p.uiHitDefinitionCRC = b.U32(kOffHitDefinition, tentacle::kNone);
    p.uiFlameFXCRC = b.U32(kOffFlameFX, tentacle::kNone);
    p.fHitInterval = b.F32(kOffHitInterval);
    if (!std::isfinite(p.fHitInterval) || p.fHitInterval < 0.0f) p.fHitInterval = 0.0f;
    return p;
}

FlameThrower::FlameThrower(void* paramData) : BaseCannon(kStateCount, paramData), mFlameParams(FlameThrowerParams::Read(paramData)) {
    if (!mbCopy) return;
    const trigger::Block def(tentacle::FindBlock(mFlameParams.uiHitDefinitionCRC));
    if (def.Present()) HitDefinition::FromBlock(def.Begin(), def.Size(), &mHitDefinition);
    mhFlameFXObj = tentacle::Find(tentacle::kEmitterType, mFlameParams.uiFlameFXCRC);
    mhFlameFX = kInvalidGameObjHandle;
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
}

void FlameThrower::StartAttack() {
    const BUVector3 up(0.0f, 0.0f, 1.0f), at(0.0f, -1.0f, 0.0f);
    if (mhFlameFXObj != kInvalidGameObjHandle) {
        mhFlameFX = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, mhFlameFXObj, 0, &up, &at, nullptr, false, false);
    }
    mfStartDelay = kStartDelay;
    BaseCannon::StartAttack();
}

void FlameThrower::UpdateWeapon(float dt) {
    if (mfStartDelay > 0.0f) {
        mfStartDelay -= dt;
        return;
    }
    BUVector3 target, side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (!TargetPoint(target) || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &facing, &pos);
    const BUVector3 centre = pos + facing * kBoxAhead;
    if (!MathUtil::IsInBox(BXVector3(centre), BXVector3(target), BXVector3(kHalfSide, kHalfUp, kHalfAhead), BXVector3(side),
                           BXVector3(up), BXVector3(facing))) {
        return;
    }
    // The origin 1 unit from the target towards the nozzle (along +Z when they coincide).
    BUVector3 towards = pos - target;
    if (towards.LengthSq() > 0.0f) towards.Normalize();
    else towards = BUVector3(0.0f, 0.0f, 1.0f);
    HitData hit = DefinitionHit(mHitDefinition, target + towards);
    HitTarget(hit);
}

void FlameThrower::StopAttack() {
    BaseCannon::StopAttack();
    if (tentacle::Alive(mhFlameFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhFlameFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhFlameFX = kInvalidGameObjHandle;
}

float FlameThrower::GetHitInterval() { return mFlameParams.fHitInterval; }

GL_LOGIC_FACTORY(FlameThrower)
