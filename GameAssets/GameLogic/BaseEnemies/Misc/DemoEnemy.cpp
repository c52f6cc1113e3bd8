// The demo enemy stand-in.
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSentry.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

BaseEnemyParams MakeParams() {
    BaseEnemyParams p;
    p.uiBodyPrimCRC = BUCRCGenerate("EnemyCapsule");
    return p;
}

}  // namespace

// The body capsule of the enemy model.
const BaseEnemyParams DemoEnemy::skParams = MakeParams();

DemoEnemy::DemoEnemy(void* paramData) : BaseEnemy(&skParams, kEnemyStateCount, paramData) {
    for (uint32_t& a : mauiAnimList) a = 0xFFFFFFFFu;
}

void DemoEnemy::PostInit() {
    BaseEnemy::PostInit();
    if (IsTemplate()) return;
    PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, true, nullptr);
}

void DemoEnemy::InitAnimList() {
    DemoSentry::FillStandInAnimList(mauiAnimList, kAnimListCount);
    mphAnimList = mauiAnimList;
    muiAnimCount = kAnimListCount;
}

GL_LOGIC_FACTORY(DemoEnemy)
