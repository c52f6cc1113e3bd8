// The enemy off the floor: Fall until it finds the floor again, then Land back into the fight.

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

namespace {

constexpr uint32_t kAnimFall = 84;
constexpr uint32_t kAnimLand = 85;
constexpr float kFallSeconds = 15.0f;
constexpr float kFallSpeed = -10.0f;

}  // namespace

void BaseEnemy::EnterFall(uint32_t) {
    PlayAnimSet(kAnimFall, 1, 0.1f, 0, 1, 1.0f, 0.0f, false, nullptr);
    mfStateTimer = kFallSeconds;
}

void BaseEnemy::UpdateFall(float dt) {
    mfStateTimer -= dt;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhOwnObject, nullptr, v);
    // Still falling after its time (a vortex or a bottomless drop): it dies there.
    if (mfStateTimer < 0.0f && v.x * v.x + v.y * v.y + v.z * v.z > 0.5f) {
        SetNextState(kState_DieInVortex, kMainLayer);
        return;
    }
    if (mKnowledgeBank.mbOnGround != 0) {
        SetNextState(kState_Land, kMainLayer);
        return;
    }
    v.y = kFallSpeed;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhOwnObject, nullptr, BXVector3(v.x, v.y, v.z));
    CheckDeathFromFall(dt);
}

void BaseEnemy::EnterLand(uint32_t) { PlayAnimSet(kAnimLand, 0, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr); }

void BaseEnemy::UpdateLand(float) {
    // An enemy without a landing clip stands up at once.
    const uint32_t anim = ResolveAnimSet(kAnimLand);
    if (anim == 0xFFFFFFFFu || mKnowledgeBank.IsAnimationCompleted(anim, 0)) SetNextState(kState_CombatIdle, kMainLayer);
}
