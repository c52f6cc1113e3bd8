// Error popup requests.
#include "GameAssets/GameLogic/Common/HUD/HUDPopupManager.h"

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

void HUDPopupManager::ShowError(ErrorMessageType_e type, GameObjHandle requester) {
    if (smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        VK_LOG("gamesave", "popup %u not shown: no popup manager", unsigned(type));
        return;
    }
    const ShowErrorPopupMsg msg{uint8_t(type), {0, 0, 0}, requester};
    gpAPILogic->PostMessage(smhMyHandle, nullptr, GameMessages::kMsg_ShowErrorPopup, &msg, sizeof msg,
                            EngineStates_e(0xFFFFFFFFu));
}
