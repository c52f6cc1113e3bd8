// TutorialScreen: the level's modal tutorial page.
#include "GameAssets/GameLogic/BaseGameplay/Objects/TutorialScreen.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PromptUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Puts up one modal tutorial window when a level action asks for it and sends the block's actions
// once that window reports closed. The title, text and picture handles are resolved at
// construction and again on kMsg_ReloadParams; Open copies them into the embedded component and
// registers it with the window manager. mbOpen and muiWindowId tie the object to its window: Open
// sets them, the window result is checked with them, and the destructor uses them to take a window
// down.
GL_LOGIC_FACTORY(TutorialScreen)

namespace {
constexpr uint32_t kTsNone = 0xFFFFFFFFu;
}  // namespace

TutorialScreen::TutorialScreen(void* paramData)
    : BaseLogic(0, paramData), mhSelf(kInvalidGameObjHandle), mhTitle(kTsNone), mhText(kTsNone),
      mhPicture(kInvalidResourceHandle), mbOpen(0), muiWindowId(HUDWindowManager::kNoWindow) {
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    LookUpStrings();
}

TutorialScreen::~TutorialScreen() {
    // The window manager holds the embedded component: its window goes before the component.
    if (mbOpen != 0) HUDWindowManager::RemoveComponent(muiWindowId);
}

void TutorialScreen::LookUpStrings() {
    // Only the stored handles change here, so a reload while the window is up takes effect at the
    // next Open.
    const ParamFields block(GetParamData(), "TutorialScreen");
    mhTitle = prompt::FindString(block.U32(kOffTitle, kTsNone));
    mhText = prompt::FindString(block.U32(kOffText, kTsNone));
    const uint32_t picture = block.U32(kOffPicture, kTsNone);
    // An id of all ones means no picture and skips the lookup.
    mhPicture = picture != kTsNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kPictureType, picture)
                                                               : kInvalidResourceHandle;
}

void TutorialScreen::Open() {
    if (mbOpen != 0) return;
    mbOpen = 1;
    const uint32_t button = ParamFields(GetParamData(), "TutorialScreen").U32(kOffCloseButton, 0);
    mComponent.Initialize(true, Enums::TutorialScreenCloseButton_e(button));
    mComponent.mfDelay = kComponentDelay;
    // A title index at or past kTitleCount falls back to slot 0, which keeps the write inside the
    // array.
    mComponent.mahTitles[mComponent.muiTitleIndex < BaseWindowComponent::kTitleCount ? mComponent.muiTitleIndex : 0] = mhTitle;
    mComponent.mhText = mhText;
    mComponent.mhPicture = mhPicture;
    // The component is filled before it is registered, so the manager gets it complete.
    muiWindowId = HUDWindowManager::AddComponent(&mComponent);
    if (muiWindowId == HUDWindowManager::kNoWindow) mbOpen = 0;  // no free window: nothing is up
    VK_LOG("prompt", "F%u %s open%s", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, mbOpen != 0 ? "" : " refused");
}

int32_t TutorialScreen::HandleAction(DoActionData* data) {
    if (fxlogic::ActionOf(data) == kAction_TutorialScreenOpen) {
        Open();
        // The action counts as handled even if the screen was already up or no window was free.
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

int32_t TutorialScreen::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ReloadParams:
            LookUpStrings();
            break;
        case kMsg_WindowResult: {
            bool closed = false;
            const int32_t result = prompt::WindowResult(data, mbOpen, muiWindowId, closed, fxlogic::NameOf(mhSelf).sz);
            // closed starts false, so the actions go out only for a result that WindowResult
            // reports as the closing one.
            if (closed) prompt::SendActions(GetParamData(), kOffActions);
            return result;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
