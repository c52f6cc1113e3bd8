// The enemy classes' extra-data loader.
#include "GameAssets/GameLogic/BaseEnemies/Spawner/EnemyExtraDataLoader.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

EnemyExtraDataLoader::EnemyExtraDataLoader(void* paramData) : BaseLogic(0, paramData, 1) {
    const trigger::Block block(paramData);
    mbRegistered = block.Has(kOffClass);
    muiClass = mbRegistered ? block.U32(kOffClass) : 0;
    if (mbRegistered) Spawner::SetEnemyExtraData(muiClass, paramData);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Only its own block: a later loader of the same class has replaced it and keeps its place.
EnemyExtraDataLoader::~EnemyExtraDataLoader() {
    if (mbRegistered && Spawner::GetEnemyExtraData(muiClass) == GetParamData()) Spawner::SetEnemyExtraData(muiClass, nullptr);
}

GL_LOGIC_FACTORY(EnemyExtraDataLoader)
