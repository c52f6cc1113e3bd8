// The demo HUD element.
#include "GameAssets/GameLogic/Main/Misc/DemoHUDElement.h"

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Slides a panel in while its level is activated and out again when it is not. Init binds the
// window, enters this object in the HUD element table and leaves the panel hidden and inactive;
// from then on Update compares the level's state with mbShown and calls Appear or Disappear on a
// change. The destructor takes the table entry back.
const char* const DemoHUDElement::kWindowName = "DemoElementPanel";

// Kept active while hidden, so that it sees the level come and go.
DemoHUDElement::DemoHUDElement(void* params) : BaseHUDElement(params, true) {}

// The entry is cleared only while it still holds this object's handle, so an element registered
// later under the same id keeps its place. Before Init has run mhSelf is invalid and nothing is
// cleared.
DemoHUDElement::~DemoHUDElement() {
    const HUDElementData* record = HUDManager::GetElementData(kElementId);
    if (record != nullptr && mhSelf != kInvalidGameObjHandle && record->hElement == mhSelf) {
        HUDManager::UnsetHUDElementID(kElementId);
    }
}

void DemoHUDElement::Init() {
    mhBaseWindow = gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(BUCRCGenerate(kWindowName)) : kInvalidHUDWndHandle;
    if (mhBaseWindow == kInvalidHUDWndHandle) VK_LOG("gamehud", "demo element: no window %s", kWindowName);
    BaseHUDElement::Init();
    muiAppearKind = kKind_SlideRight;
    muiDisappearKind = kKind_SlideLeft;
    mbUpdateWhileVisible = 1;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    HUDManager::SetHUDElementID(kElementId, kGameObjHandle_Self, kHUDLayer_Gameplay);
    HUDUtil::SetVisible(mhBaseWindow, false);
    SetNextState(kState_Inactive, 0);
}

void DemoHUDElement::Update(float) {
    const LevelManager::Level* level = LevelManager::FindLevel(kLevel, false);
    const bool active = level != nullptr && level->uiState == LevelManager::kState_Activated;
    // Acts on the change alone; without this return the slide would be started again on every
    // update.
    if (active == mbShown) return;
    mbShown = active;
    if (active) {
        Appear();
    } else {
        Disappear();
    }
}

GL_LOGIC_FACTORY(DemoHUDElement)
