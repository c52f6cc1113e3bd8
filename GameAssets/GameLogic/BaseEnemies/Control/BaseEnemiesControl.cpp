// The enemies' marker and initializer objects.
#include "GameAssets/GameLogic/BaseEnemies/Control/BaseEnemiesControl.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

BaseEnemiesControl::BaseEnemiesControl(void* paramData) : BaseObject(0, paramData, false, 1) {
    // Set in the constructor, so the group is in place before Init can run.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

int32_t BaseEnemiesControl::HandleMessage(uint32_t message, void* data) { return BaseObject::HandleMessage(message, data); }

void BaseEnemiesInitializer::Init() {
    // The lock has to come before the object kills itself; nothing in this class releases the slot
    // again.
    if (gpAPIPackage != nullptr) gpAPIPackage->LockRSOMemory(kLockedSlot);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(BaseEnemiesControl)
GL_LOGIC_FACTORY(BaseEnemiesInitializer)
