// HUDTimeParadoxHidden: the hidden time-paradox marker and its partner object.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDTimeParadoxHidden.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Ties a HUD element to a partner game object for the element's lifetime. Init registers the
// element, gives the partner the window handle and then hides the element through HUDManager; the
// destructor takes back the layer and id registrations before telling the partner to deactivate.
// The partner is found by CRC again for each message, so no handle to it is kept that could go
// stale. Activate and deactivate go through HUDManager, while the force-hide message acts on the
// window itself.
GL_LOGIC_FACTORY(HUDTimeParadoxHidden)

HUDTimeParadoxHidden::HUDTimeParadoxHidden(void* params)
    : BaseHUDElement(params, false), muiObjectCRC(ParamFields(params).U32(kObjectCRCOffset, 0xFFFFFFFFu)) {
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
}

HUDTimeParadoxHidden::~HUDTimeParadoxHidden() {
    HUDManager::RemoveHudFromLayer(kElementId, kExtraLayer);
    HUDManager::UnsetHUDElementID(kElementId);
    SendToObject(kMsg_Deactivate, nullptr);
}

// Does nothing if no CRC was given, an engine interface is gone or the object isn't found, so Init
// and the destructor can call it unconditionally.
void HUDTimeParadoxHidden::SendToObject(uint32_t message, void* data) {
    if (muiObjectCRC == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle object = gpAPIGameObj->FindGameObjFromCRC(kObjectType, muiObjectCRC);
    if (object != kInvalidGameObjHandle) gpAPILogic->SendMessage(object, nullptr, message, data);
}

void HUDTimeParadoxHidden::Init() {
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
    BaseHUDElement::Init();
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kExtraLayer);
    // The partner gets a pointer to this local, not to the member; it is valid only until Init
    // returns.
    HUDWndHandle window = mhBaseWindow;
    SendToObject(kMsg_Activate, &window);
    HUDManager::ShowHUDElement(kElementId, false);
}

int32_t HUDTimeParadoxHidden::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate:
            HUDManager::ShowHUDElement(kElementId, true);
            return 1;
        case kMsg_Deactivate:
            HUDManager::ShowHUDElement(kElementId, false);
            return 1;
        case kMsg_HUDForceHide:
            // A null payload or missing window changes nothing, yet the message still counts as
            // handled.
            if (data != nullptr && mhBaseWindow != kInvalidHUDWndHandle) {
                uint8_t hide = 0;
                std::memcpy(&hide, data, 1);
                HUDUtil::SetVisible(mhBaseWindow, hide == 0);
            }
            return 1;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
