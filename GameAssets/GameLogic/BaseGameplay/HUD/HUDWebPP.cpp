// The web pull puzzle's percentage HUD.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDWebPP.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Shows a percentage in a HUD text window and lets one object at a time change it. Init registers
// the element, leaves it hidden and looks up the window and string handles; SetPercent then checks
// the caller against mhCurrentWebPP and writes the text through those handles. This state is
// static, so callers need no instance, but no text changes before Init has found both handles.
GameObjHandle HUDWebPP::mhCurrentWebPP = kInvalidGameObjHandle;
uint32_t HUDWebPP::smuiShownPercent = 0xFFFFFFFFu;
HUDWndHandle HUDWebPP::mhTextWindow = kInvalidHUDWndHandle;
StringHandle HUDWebPP::mhString = kInvalidStringHandle;

HUDWebPP::HUDWebPP(void* params) : BaseHUDElement(params, false) {}

HUDWebPP::~HUDWebPP() {
    HUDManager::UnsetHUDElementID(kElementId);
    // SetPercent is static and can still be called once the element is gone; the invalid handle
    // makes it skip the text call.
    mhTextWindow = kInvalidHUDWndHandle;
}

void HUDWebPP::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::ShowHUDElement(kElementId, false);
    trigger::AddGroups(trigger::kGroup_LevelRespawn);
    mhString = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kStringCRC) : kInvalidStringHandle;
    mhTextWindow = HUD(kBaseWindowCRC).GetHandle();
}

void HUDWebPP::SetPercent(uint32_t uiPercent, GameObjHandle caller) {
    // The invalid handle is refused on its own, because mhCurrentWebPP starts out invalid too and
    // the two would compare equal.
    if (caller == kInvalidGameObjHandle || caller != mhCurrentWebPP) return;
    smuiShownPercent = uiPercent;
    if (gpAPIHUD != nullptr && mhTextWindow != kInvalidHUDWndHandle && mhString != kInvalidStringHandle) {
        gpAPIHUD->TextWndSetText(mhTextWindow, mhString, uiPercent);
    }
}

void HUDWebPP::SetPercent(uint32_t uiPercent) {
    SetPercent(uiPercent, gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                  : kInvalidGameObjHandle);
}

GL_LOGIC_FACTORY(HUDWebPP)
