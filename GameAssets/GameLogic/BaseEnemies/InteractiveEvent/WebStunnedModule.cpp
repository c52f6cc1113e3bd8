// The web-stunned module: its members as an enemy embeds it.
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebStunnedModule.h"

WebStunnedModule::WebStunnedModule() : BaseModule(1, 1) {
    for (auto& pair : mBonePairs) pair[0] = pair[1] = kNoBone;
}
