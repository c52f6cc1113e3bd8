// The saving icon.
#include "GameAssets/GameLogic/Common/HUD/HUDSaving.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs the saving icon as a machine of two states, starting in kDisabled. SetActive sends a
// message to the object registered for element 15; HandleMessage stores the flag and, when it is
// set, requests kEnabled and wakes the object. UpdateEnabled then plays the flip-book until the
// flag is clear and the minimum time has passed, and kDisabled hides the icon and puts the object
// to sleep again. Clearing the flag therefore does not hide the icon by itself, it only allows the
// update to end.
HUDSaving::HUDSaving(void* paramData) : BaseLogic(2, paramData) {
    SetStateFn(kEnabled, UpdateFn(&HUDSaving::UpdateEnabled), StateFn(&HUDSaving::EnterEnabled), nullptr);
    SetStateFn(kDisabled, nullptr, StateFn(&HUDSaving::EnterDisabled), nullptr);
    SetNextState(kDisabled);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
}

HUDSaving::~HUDSaving() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDSaving::Init() {
    BaseLogic::Init();
    mIcon.Init(kIconWindowCRC);
    mIcon.SetVisible(false);
    // The flip-book's frames: the parameter resource of the HUD's data (the block shared with
    // the legal warning page's icon, kFlipBookAt); without it the icon shows its window's own
    // picture.
    constexpr uint32_t kParamBlockType = 21;
    AnimationUtil::FlipBookParams frames;
    const GLParamBlock* block =
        gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kParamBlockType, kParamsCRC))
                                 : nullptr;
    if (block == nullptr || block->GetData() == nullptr ||
        !AnimationUtil::ReadFlipBookParams(static_cast<const uint8_t*>(block->GetData()), block->GetSize(), kFlipBookAt,
                                           frames)) {
        VK_LOG("gamehud", "saving icon: no flip-book parameters 0x%08X", kParamsCRC);
    }
    mFlipBook.InitFromParams(mIcon, frames);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // SetActive finds its target through this record, so calls made before this point have no
    // effect.
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Global);
}

void HUDSaving::SetActive(bool active) {
    const HUDElementData* record = HUDManager::GetElementData(kElementId);
    if (record == nullptr || record->hElement == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The receiver copies only the first byte of this word, which holds the 0 or 1 on a
    // little-endian machine.
    uint32_t flag = active ? 1 : 0;
    gpAPILogic->SendMessage(record->hElement, nullptr, GameMessages::kMsg_SavingActive, &flag);
}

int32_t HUDSaving::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_SavingActive && data != nullptr) {
        uint8_t active = 0;
        std::memcpy(&active, data, 1);
        mbActive = active;
        // A repeated request while the icon is up only refreshes the flag; the time shown runs on
        // and is not restarted.
        if (active != 0 && GetCurrentState() != kEnabled) {
            SetNextState(kEnabled);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        }
    } else if (message == GameMessages::kMsg_HUDAppear && data != nullptr) {
        uint8_t show = 0;
        std::memcpy(&show, data, 1);
        mIcon.SetVisible(show != 0);
        VK_LOG("gamehud", "saving icon %s", show != 0 ? "shown" : "hidden");
    } else if (message == GameMessages::kMsg_HUDForceFadeOut) {
        mIcon.SetVisible(false);
    } else if (message == GameMessages::kMsg_HUDGetBaseWindow && data != nullptr) {
        const uint32_t h = mIcon.GetHandle();
        std::memcpy(data, &h, sizeof h);
    }
    return BaseLogic::HandleMessage(message, data);
}

void HUDSaving::EnterEnabled(uint32_t) {
    mfTimeShown = 0.0f;
    mfMinimum = 1.0f;
    HUDManager::ShowHUDElement(kElementId, true);
}

void HUDSaving::UpdateEnabled(float) {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // This test must stay before the minimum is raised below. A save that ends at 0.4 s keeps the
    // icon until 1.0 s and then leaves here; one still running at 1.0 s raises the minimum, so if
    // it ends at 1.2 s the icon stays until 3.0 s. In the other order even the short save would
    // last three seconds.
    if (mbActive == 0 && mfTimeShown >= mfMinimum) {
        SetNextState(kDisabled);
        return;
    }
    if (mfTimeShown >= 1.0f) mfMinimum = 3.0f;
    mfTimeShown += dt;
    mFlipBook.Update(dt);
}

// The icon is hidden while the object is still active; after that it sleeps until
// kMsg_SavingActive wakes it.
void HUDSaving::EnterDisabled(uint32_t) {
    HUDManager::ShowHUDElement(kElementId, false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

GL_LOGIC_FACTORY(HUDSaving)
