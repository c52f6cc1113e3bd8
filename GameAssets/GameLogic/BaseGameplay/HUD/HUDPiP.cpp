// HUDPiP: the picture-in-picture frame window.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPiP.h"

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Provides the frame window for the picture-in-picture view and leaves its showing and hiding to
// the base class, set to switch instantly. Init finds the window, registers the element on the PiP
// layer and finally marks the window with kFrameFlag.
HUDPiP::HUDPiP(void* params) : BaseHUDElement(params, false) {
    muiAppearKind = kKind_Instant;
    muiDisappearKind = kKind_Instant;
}

HUDPiP::~HUDPiP() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDPiP::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_PiP);
    HUD::FromHandle(mhBaseWindow).SetFlag(kFrameFlag);
}

GL_LOGIC_FACTORY(HUDPiP)
