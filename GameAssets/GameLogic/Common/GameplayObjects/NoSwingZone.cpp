// No-swing zones.
#include "GameAssets/GameLogic/Common/GameplayObjects/NoSwingZone.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps a zone object's handle in the web-swing helper's no-swing list until the object is
// destroyed. Init only posts a message; its handler checks the object type and adds the handle,
// and mbListed pairs that add with one removal in the destructor.
NoSwingZone::NoSwingZone(void* paramData) : BaseLogic(0, paramData) {
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

NoSwingZone::~NoSwingZone() {
    // A zone that was refused, or destroyed before its message arrived, has nothing to remove.
    if (mbListed) WebSwingHelper::RemoveWebSwingZoneHandle(mhSelf);
    mbListed = false;
}

void NoSwingZone::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_RegisterNoSwingZone, nullptr, 0, kPostQueue_Auto);
    }
}

int32_t NoSwingZone::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_RegisterNoSwingZone) return BaseLogic::HandleMessage(message, data);
    // A repeated registration is answered as done, so the handle is not entered twice.
    if (mbListed) return 1;
    // Only a zone object can hold points.
    if (gpAPIGameObj == nullptr || gpAPIGameObj->GetType(mhSelf, nullptr) != kGOType_Zone) {
        VK_LOG("logic", "NoSwingZone 0x%08X is not on a zone object: not listed", mhSelf);
        return 1;
    }
    mbListed = WebSwingHelper::AddWebSwingZoneHandle(mhSelf, WebSwingHelper::kNoSwingList);
    if (!mbListed) VK_LOG("logic", "no-swing zone list full: 0x%08X not listed", mhSelf);
    return 1;
}

GL_LOGIC_FACTORY(NoSwingZone)
