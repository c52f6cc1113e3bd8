// HUDVelkarSenseButton: the sense ability's button.
#include "GameAssets/GameLogic/BaseHero/HUD/HUDVelkarSenseButton.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

// Shows or hides one button through the HUD manager, by element id, in answer to messages and
// script actions. The constructor finds the window, Init registers the id and layer and leaves the
// button hidden, and PostInit introduces the element to the cheat object. An object named in the
// parameters is activated with the window handle in Init and deactivated again in the destructor,
// so mhNamed must keep its handle for the element's whole life.
GL_LOGIC_FACTORY(HUDVelkarSenseButton)

namespace {
constexpr uint32_t kSenseObjectType = 0x101;
constexpr uint32_t kSenseRewards[2] = {74, 75};
void ShowSenseButton(bool show) { HUDManager::ShowHUDElement(HUDVelkarSenseButton::kElementId, show); }
}  // namespace

HUDVelkarSenseButton::HUDVelkarSenseButton(void* params) : BaseHUDElement(params, false), mhNamed(kInvalidGameObjHandle) {
    mhBaseWindow = HUD(kWindowBase).GetHandle();
}

HUDVelkarSenseButton::~HUDVelkarSenseButton() {
    // Hides the window directly through its handle, then drops the layer entry and the element id,
    // undoing what Init registered.
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetVisible(false);
    HUDManager::RemoveHudFromLayer(kElementId, kLayerCutscene);
    HUDManager::UnsetHUDElementID(kElementId);
    if (mhNamed != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhNamed, nullptr, kMsg_Deactivate, nullptr);
}

void HUDVelkarSenseButton::Init() {
    BaseHUDElement::Init();
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kLayerCutscene);
    // Byte 12 is the fourth 32-bit word. The fallback equals the "none" value, so an absent field
    // and an explicit -1 both skip the lookup.
    const uint32_t named = ParamFields(GetParamData()).U32(12, 0xFFFFFFFFu);
    if (named != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        mhNamed = gpAPIGameObj->FindGameObjFromCRC(kSenseObjectType, named);
        // The message carries a pointer to this local copy, which is good only until the block
        // ends; a receiver that needs the handle later has to copy it.
        HUDWndHandle window = mhBaseWindow;
        if (mhNamed != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhNamed, nullptr, kMsg_Activate, &window);
    }
    ShowSenseButton(false);
}

void HUDVelkarSenseButton::PostInit() {
    BaseHUDElement::PostInit();
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle cheats = gpAPIGameObj->FindGameObjFromCRC(kSenseObjectType, kCheatObjectCRC);
    GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (cheats != kInvalidGameObjHandle) gpAPILogic->SendMessage(cheats, nullptr, kMsg_CheatsSetSenseButton, &self);
}

int32_t HUDVelkarSenseButton::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        // Only the first byte of the data counts: non-zero hides, zero shows the button, without
        // the reward check made for kMsg_Activate. With no data or no window nothing changes, yet
        // the message still counts as handled.
        case kMsg_HUDForceHide:
            if (mhBaseWindow != kInvalidHUDWndHandle && data != nullptr) {
                uint8_t hide = 0;
                std::memcpy(&hide, data, 1);
                ShowSenseButton(hide == 0);
            }
            return 1;
        case kMsg_Activate:
            // Either reward is enough. With neither, the button keeps its present state rather
            // than being hidden.
            if (ChallengeManager::IsRewardOwned(kSenseRewards[0]) || ChallengeManager::IsRewardOwned(kSenseRewards[1])) {
                ShowSenseButton(true);
            }
            return 1;
        case kMsg_ShowVelkarSenseButton:
            ShowSenseButton(true);
            return 1;
        case kMsg_Deactivate:
            ShowSenseButton(false);
            return 1;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}

int32_t HUDVelkarSenseButton::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t words[4] = {};
    // Copies 16 bytes before the kind of action is known, so each action block must be at least
    // that long. Word 1 holds the action id and word 3 the show flag; other ids go on to the base
    // class.
    std::memcpy(words, data->pAction, sizeof words);
    if (words[1] != kAction_ShowVelkarSenseButton) return BaseHUDElement::HandleAction(data);
    ShowSenseButton(words[3] != 0);
    return 1;
}
