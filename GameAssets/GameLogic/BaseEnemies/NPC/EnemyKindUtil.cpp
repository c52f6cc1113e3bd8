// Shared steps of the heavy, zombie and ghost enemies.
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

namespace enemykind {

// Clears slot 0 of the last-ended animations before the entry is resolved, so both the playing
// path and the path that ends the attack leave it at 0xFFFFFFFF.
void PlayEntry(BaseEnemy& e, uint32_t entry, uint32_t flags, float speed) {
    e.mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    if (e.ResolveAnimSet(entry) == 0xFFFFFFFFu) {
        // A class whose list lacks the entry would wait for its end for ever: the attack ends.
        VK_LOG("enemy", "F%u %s no entry %u: attack ends", camlog::Frame(), e.LogName(), entry);
        e.SetNextState(BaseEnemy::kState_CombatIdle, BaseAI::kMainLayer);
        return;
    }
    e.PlayAnimSet(entry, flags, 0.2f, 0, 2, speed, 0.0f, false, nullptr);
}

void QueueEntry(BaseEnemy& e, uint32_t entry, uint32_t flags) {
    QueuedAnimSet q;
    q.uiSet = flags;
    q.uiIndex = entry;
    q.fBlend = 0.2f;
    q.ucTransition = 2;
    e.SetNextPlayAnimSet(q);
}

// The scan stops at the first slot that already holds the filter or at the first free one, so
// arming twice with the same filter takes one slot. A null filter matches the first free slot and
// stores nothing. When the slots are all taken by other filters, the list stays as it is and only
// the definition changes.
void ArmAttack(BaseEnemy& e, const HitDefinition* def, HitFilterFn filter) {
    e.mHitHelper.mpCurrentDef = def;
    e.mHitHelper.muiExtraFlags = 0;
    for (HitFilterFn& f : e.mHitHelper.mapfnFilters) {
        if (f == filter) break;
        if (f == nullptr) {
            f = filter;
            break;
        }
    }
}

void FillModelParams(BaseEnemyParams& p, const ModelNames& n) {
    // Both interfaces are needed before anything is written, so the record is either filled in one
    // pass or left wholly untouched, mass included.
    if (gpAPIPhysic == nullptr || gpAPI3dObj == nullptr) return;
    auto prim = [](uint32_t crc, uint32_t& out) {
        if (crc != 0xFFFFFFFFu) out = uint32_t(gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc));
    };
    auto bone = [](uint32_t crc, uint32_t& out) {
        if (crc != 0xFFFFFFFFu) out = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
    };
    // The body primitive stays a CRC: the AI base looks it up on each copy.
    p.uiBodyPrimCRC = n.uiBodyPrim;
    bone(n.uiBone2, p.auiWords1To3[0]);
    bone(n.uiEyeBone, p.uiEyeBoneCRC);
    // One array takes two kinds of index: the five bones go to elements 0 to 4 and the two attack
    // primitives to elements 5 and 6.
    for (uint32_t i = 0; i < 5; ++i) bone(n.auiBones6To10[i], p.auiWords5To11[i]);
    prim(n.auiPrims11To12[0], p.auiWords5To11[5]);
    prim(n.auiPrims11To12[1], p.auiWords5To11[6]);
    bone(n.uiTargetBone, p.uiTargetBoneCRC);
    p.fMass = n.fMass;
}

// `size` matters only on the posted path. The direct send uses `data` in place, so a receiver can
// write an answer into it only there.
void SendOrPost(GameObjHandle to, uint32_t message, void* data, uint32_t size) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (gpAPILogic->IsRunningOnMainThread()) {
        gpAPILogic->SendMessage(to, nullptr, message, data);
    } else {
        gpAPILogic->PostMessage(to, nullptr, message, data, size, kPostQueue_Auto);
    }
}

bool AttackContact(BaseEnemy& e, const void* data, uint32_t bodyPrimCRC) {
    if (data == nullptr || gpAPIGameObj == nullptr) return false;
    const PhysicPrimCollision_MsgData* c = static_cast<const PhysicPrimCollision_MsgData*>(data);
    // The body primitive is known by its CRC, so its index is looked up again for each contact
    // before it is compared.
    if (gpAPIPhysic != nullptr && int32_t(c->uiOwnPrimitiveId) == gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, bodyPrimCRC)) {
        return false;
    }
    if ((gpAPIGameObj->GetGroupMask(c->hOther, nullptr) & BaseAI::kHittableGroup) == 0) return false;
    e.mHitHelper.OnCollisionHit(c);
    return false;
}

uint32_t MessageSize(uint32_t fallback) {
    // A null logic interface is treated like an unknown size, so both cases end in the fallback.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    return size == GLPostedMessage::kUnknownSize ? fallback : size;
}

GameObjHandle HeroOfUniverse(uint32_t universe) {
    // Rejects the index before it reaches the player lookup; only 0 and 1 pass.
    if (universe > 1) return kInvalidGameObjHandle;
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(universe);
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(hero, nullptr)) return kInvalidGameObjHandle;
    return hero;
}

float SquaredDistance(const BXVector3& from, GameObjHandle to) {
    if (to == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(to, nullptr)) return 3e37f;
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(to, nullptr, nullptr, nullptr, nullptr, &p);
    const BXVector3 d(p.x - from.x, p.y - from.y, p.z - from.z);
    // The result stays squared, so compare it with a squared range: from (1, 0, 2) to (4, 0, 6)
    // gives 9 + 16 = 25, which is a distance of 5.
    return d.SquaredLength();
}

}  // namespace enemykind
