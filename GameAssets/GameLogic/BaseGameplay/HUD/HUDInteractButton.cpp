// HUDInteractButton: the interact button and its forwarding.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDInteractButton.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Shows an interact button and passes its activation on to a second game object. The constructor
// reads that object's CRC from the init block, and Forward looks the object up anew for each
// message it sends. Activate and Deactivate first change the button's own visibility and then go
// to the object, with the window handle attached on activation. Init registers the element before
// anything is forwarded, and the destructor undoes that and sends a last deactivation.
GL_LOGIC_FACTORY(HUDInteractButton)

namespace {
constexpr uint32_t kButtonObjectType = 257;
}  // namespace

HUDInteractButton::HUDInteractButton(void* params) : BaseHUDElement(params, false), muiObjectCRC(0xFFFFFFFFu) {
    const uint8_t* block = static_cast<const uint8_t*>(params);
    uint32_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, 4);
    // The block starts with its own size, so the CRC is read only if the block reaches past it:
    // offset 12 plus 4 bytes needs a size of at least 16. A shorter block leaves 0xFFFFFFFF, and
    // forwarding then does nothing.
    if (block != nullptr && size >= kOffObjectCRC + 4) std::memcpy(&muiObjectCRC, block + kOffObjectCRC, 4);
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
}

HUDInteractButton::~HUDInteractButton() {
    HUDUtil::SetVisible(mhBaseWindow, false);
    HUDManager::RemoveHudFromLayer(kElementId, kExtraLayer);
    HUDManager::UnsetHUDElementID(kElementId);
    Forward(kMsg_Deactivate, nullptr);
}

GameObjHandle HUDInteractButton::GetObject() const {
    if (muiObjectCRC == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kButtonObjectType, muiObjectCRC);
}

void HUDInteractButton::Forward(uint32_t message, void* data) {
    const GameObjHandle object = GetObject();
    if (object != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, message, data);
}

void HUDInteractButton::Init() {
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
    BaseHUDElement::Init();
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kExtraLayer);
    // If the object is already active, the target is told here, before the window is hidden to
    // wait for kMsg_Activate.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        HUDWndHandle window = mhBaseWindow;
        Forward(kMsg_Activate, &window);
    }
    HUDUtil::SetVisible(mhBaseWindow, false);
}

int32_t HUDInteractButton::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        HUDManager::ShowHUDElement(kElementId, true);
        // The receiver gets a pointer to this local copy, so it must read the handle during the
        // call and not keep the pointer.
        HUDWndHandle window = mhBaseWindow;
        Forward(kMsg_Activate, &window);
        return 1;
    }
    if (message == kMsg_Deactivate) {
        HUDManager::ShowHUDElement(kElementId, false);
        Forward(kMsg_Deactivate, nullptr);
        return 1;
    }
    if (message == kMsg_HUDForceHide) {
        // Without a byte or a window the message still counts as handled and visibility stays as
        // it is.
        if (data == nullptr || mhBaseWindow == kInvalidHUDWndHandle) return 1;
        const uint8_t hide = *static_cast<const uint8_t*>(data);
        HUDUtil::SetVisible(mhBaseWindow, hide == 0);
        return 1;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
