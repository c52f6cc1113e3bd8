// The gameplay initializer.
#include "GameAssets/GameLogic/BaseGameplay/Control/BaseGameplayInitializer.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Does its whole job once in Init: the module lock is taken before the object kills itself, and
// either step is skipped when its engine interface is absent.
BaseGameplayInitializer::BaseGameplayInitializer(void* paramData) : BaseLogic(0, paramData) {}

void BaseGameplayInitializer::Init() {
    if (gpAPIPackage != nullptr) gpAPIPackage->LockRSOMemory(kCodeModule);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(BaseGameplayInitializer)
