// BaseEnemy's WebImpale state: the impale module runs on layer 1 until it ends and names the
// state to enter.
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

void BaseEnemy::EnterWebImpale(uint32_t) {
    mWebImpaleModule.SetHitDirection(mKnowledgeBank.mvHitDir);
    SetNextModule(&mWebImpaleModule, kWebImpaleLayer);
    mWebImpaleModule.PreActivate();
    mfStateTimer = 0.0f;
}

void BaseEnemy::UpdateWebImpale(float dt) {
    if (mfStateTimer > 0.0f && mWebImpaleModule.GetNextState(0) == WebImpaleModule::kState_Ended) {
        SetNextState(mWebImpaleModule.muiOwnerNextState, kMainLayer);
    }
    mfStateTimer += dt;
}

void BaseEnemy::ExitWebImpale(uint32_t) { SetNextModule(nullptr, kWebImpaleLayer); }
