// The target markers' root element.
#include "GameAssets/GameLogic/Common/HUD/Target/HUDTargetBase.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Registers the object as the HUD element kElementId, after looking up its base window and running
// the base Init, and gives the id back when destroyed.
HUDTargetBase::HUDTargetBase(void* params) : BaseHUDElement(params, false) {}

HUDTargetBase::~HUDTargetBase() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDTargetBase::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    // Without the game object API the element is still registered, with the invalid handle as its
    // object.
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
}

GL_LOGIC_FACTORY(HUDTargetBase)
