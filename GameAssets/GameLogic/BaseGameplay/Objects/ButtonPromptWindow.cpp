// ButtonPromptWindow: the level's modal button prompt.
#include "GameAssets/GameLogic/BaseGameplay/Objects/ButtonPromptWindow.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PromptUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows one modal prompt window on request, then reports its closing. An open action reaches
// HandleAction, and Open fills the embedded component and hands its address to HUDWindowManager.
// The result comes back as a window message, which HandleMessage checks against mbOpen and
// muiWindowId. Once that check reports a close, AfterCloseWindow sends the answer and then the
// block's actions.
GL_LOGIC_FACTORY(ButtonPromptWindow)

namespace {
// Stands for a string id, string handle or prompt type that the parameter block does not supply.
constexpr uint32_t kBpNone = 0xFFFFFFFFu;
}  // namespace

ButtonPromptWindow::ButtonPromptWindow(void* paramData)
    : BaseLogic(0, paramData), mhSelf(kInvalidGameObjHandle), mhTitle(kBpNone), mhText(kBpNone), mbOpen(0),
      muiWindowId(HUDWindowManager::kNoWindow) {
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    LookUpStrings();
}

ButtonPromptWindow::~ButtonPromptWindow() {
    // The window manager holds the embedded component: its window goes before the component.
    if (mbOpen != 0) HUDWindowManager::RemoveComponent(muiWindowId);
}

// Runs at construction and again on a parameter reload. It updates the members alone, so a window
// that is already up keeps the handles Open copied into it.
void ButtonPromptWindow::LookUpStrings() {
    const ParamFields block(GetParamData(), "ButtonPromptWindow");
    mhTitle = prompt::FindString(block.U32(kOffTitle, kBpNone));
    mhText = prompt::FindString(block.U32(kOffText, kBpNone));
}

void ButtonPromptWindow::Open() {
    // A second open request while the window is up changes nothing, so the component is not
    // registered twice.
    if (mbOpen != 0) return;
    mbOpen = 1;
    const uint32_t type = ParamFields(GetParamData(), "ButtonPromptWindow").U32(kOffPromptType, 0);
    mComponent.Initialize(true, Enums::ButtonPromptType_e(type));
    mComponent.mfDelay = kComponentDelay;
    // An index at or past kTitleCount falls back to slot 0 rather than writing outside the array.
    mComponent.mahTitles[mComponent.muiTitleIndex < BaseWindowComponent::kTitleCount ? mComponent.muiTitleIndex : 0] = mhTitle;
    mComponent.mhText = mhText;
    muiWindowId = HUDWindowManager::AddComponent(&mComponent);
    if (muiWindowId == HUDWindowManager::kNoWindow) mbOpen = 0;  // no free window: nothing is up
    VK_LOG("prompt", "F%u %s open%s", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, mbOpen != 0 ? "" : " refused");
}

void ButtonPromptWindow::AfterCloseWindow() {
    const uint32_t type = ParamFields(GetParamData(), "ButtonPromptWindow").U32(kOffPromptType, kBpNone);
    // Types 0 to 2 send an answer. A missing type reads as kBpNone and fails this test, yet the
    // actions below still go out.
    if (type <= 2) prompt::SendAnswer(type);
    prompt::SendActions(GetParamData(), kOffActions);
}

int32_t ButtonPromptWindow::HandleAction(DoActionData* data) {
    if (fxlogic::ActionOf(data) == kAction_ButtonPromptOpen) {
        Open();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

int32_t ButtonPromptWindow::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ReloadParams:
            LookUpStrings();
            break;
        case kMsg_WindowResult: {
            bool closed = false;
            const int32_t result = prompt::WindowResult(data, mbOpen, muiWindowId, closed, fxlogic::NameOf(mhSelf).sz);
            // WindowResult reports a close through `closed`; a result that closes nothing sends
            // neither answer nor actions.
            if (closed) AfterCloseWindow();
            return result;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
