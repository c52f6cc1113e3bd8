// The 3D button prompt.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPrompt3D.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Drives a 3D button prompt that is drawn inside a copied HUD window. The object with the expected
// CRC claims the static slot in CreatePrompt, and InitHUD3D then makes its window copy and
// registers the element. Activate can be called without an instance: it finds the object through
// that slot and posts a message to it. HandleMessage turns that message into a HUD manager
// request, and the appear, hide and fade messages into ActivatePrompt, which switches object,
// window and state together. DestroyPrompt empties the slot again.
constexpr uint32_t kP3NoState = 0xFFFF;
constexpr uint32_t kP3AnimTreeType = 24;
constexpr uint32_t kP3AnimType = 23;
constexpr uint32_t kP3ScaleOffset = 12;  // parameter block: the 3D object's scale in its window
}  // namespace

// The single initializer covers the array only while there is one prompt type. A second entry
// would start as zero unless it gets its own initializer.
GameObjHandle HUDPrompt3D::smPromptTypeObj[kHUDPrompt3D_Count] = {kInvalidGameObjHandle};
uint32_t HUDPrompt3D::smuiNbRefObj = 0;

HUDPrompt3D::HUDPrompt3D(void* params)
    : BaseLogic(1, params),
      muiType(1),
      muiElementId(kNoElementId),
      muiWindowCRC(0),
      mhAnim(0xFFFFFFFFu),
      miMaterial(-1) {}

HUDPrompt3D::~HUDPrompt3D() { DestroyPrompt(); }

void HUDPrompt3D::Init() {
    BaseLogic::Init();
    CreatePrompt();
    trigger::ActivateSelf(false);
}

void HUDPrompt3D::CreatePrompt() {
    const GameObjHandle self = trigger::Self();
    const uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) : 0;
    // On an object with another CRC the logic stays without window or registration: muiElementId
    // remains kNoElementId, so HandleMessage ignores kMsg_Activate's payload there.
    if (crc != kObjectCRC || self == kInvalidGameObjHandle) return;
    ++smuiNbRefObj;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(self, nullptr, false);
    // From here on Activate can reach this object; before that it returns without posting.
    smPromptTypeObj[kHUDPrompt3D_Button] = self;
    muiType = kHUDPrompt3D_Button;
    muiElementId = kElementId;
    muiWindowCRC = kWindowCRC;
    if (gpAPIResource != nullptr) {
        const ResourceHandle tree = gpAPIResource->FindResourceFromCRC(kP3AnimTreeType, kAnimTreeCRC);
        if (tree != 0xFFFFFFFFu && gpAPIAnimation != nullptr)
            gpAPIAnimation->TreeInitializeFromResourceID(self, nullptr, tree);
        mhAnim = gpAPIResource->FindResourceFromCRC(kP3AnimType, kAnimCRC);
    }
    if (gpAPI3dObj != nullptr) miMaterial = gpAPI3dObj->FindMaterialIndexFromCRC(self, nullptr, kMaterialCRC);
    InitHUD3D();
}

void HUDPrompt3D::InitHUD3D() {
    mWnd.CreateCopy(muiWindowCRC);
    if (mWnd.IsValid()) {
        const ParamFields block(GetParamData());
        mWnd.Set3DObject(trigger::Self());
        // The scale comes from the object's parameter block and falls back to 1 when the field
        // can't be read.
        mWnd.Set3DObjectScale(block.F32(kP3ScaleOffset, 1.0f));
        mWnd.SetVisible(false);
        HackObj3DPosition();
    }
    // Registration happens even if the window copy failed, so ActivatePrompt and DestroyPrompt
    // check mWnd before changing its visibility.
    HUDManager::SetHUDElementID(muiElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::ShowHUDElement(muiElementId, false);
}

// Reading the copy's 3D parameters and writing them back unchanged makes the HUD place the 3D
// object in the copied window again.
void HUDPrompt3D::HackObj3DPosition() {
    if (gpAPIHUD == nullptr) return;
    HUD3dWndParam param;  // object -1, scale 1, anchor 0.5, 0.5, factor 1, no field of view
    // Writes back only after a successful read. Otherwise the defaults in param, with object -1,
    // would replace the window's real settings.
    if (gpAPIHUD->WndGetParam(mWnd.GetHandle(), nullptr, nullptr, &param, nullptr))
        gpAPIHUD->WndSetParam(mWnd.GetHandle(), nullptr, nullptr, &param, nullptr);
}

void HUDPrompt3D::ActivatePrompt(bool on) {
    trigger::ActivateSelf(on);
    if (mWnd.IsValid()) mWnd.SetVisible(on);
    // Hiding requests the no-state value instead of a hidden state, so Idle is current only while
    // the prompt is shown.
    SetNextState(on ? kState_Idle : kP3NoState);
    VK_LOG("gamehud", "F%u prompt 3d %s", trigger::Frame(), on ? "show" : "hide");
}

void HUDPrompt3D::DestroyPrompt() {
    // Only the object that holds the slot may undo the registration. This also makes a second call
    // harmless, since the first one leaves the slot invalid.
    if (smPromptTypeObj[kHUDPrompt3D_Button] == kInvalidGameObjHandle ||
        smPromptTypeObj[kHUDPrompt3D_Button] != trigger::Self())
        return;
    HUDManager::UnsetHUDElementID(muiElementId);
    if (mWnd.IsValid()) mWnd.SetVisible(false);
    mWnd.Destroy();
    smPromptTypeObj[kHUDPrompt3D_Button] = kInvalidGameObjHandle;
    if (smuiNbRefObj > 0) --smuiNbRefObj;
}

void HUDPrompt3D::Activate(HUDPrompt3DType_e type, bool show) {
    if (show) HUDManagerVK3380::ForceHideContextualAction();
    // The range test must come first, because type indexes the array in the next test.
    if (type >= kHUDPrompt3D_Count || smPromptTypeObj[type] == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    const uint8_t byte = show ? 1 : 0;
    gpAPILogic->PostMessage(smPromptTypeObj[type], nullptr, kMsg_Activate, &byte, 1, kPostQueue_Auto);
}

int32_t HUDPrompt3D::HandleMessage(uint32_t message, void* data) {
    // Dereferences data without a check, so each case tests for null before calling it.
    const auto byte = [data] { return *static_cast<const uint8_t*>(data) != 0; };
    switch (message) {
    case kMsg_Activate:
        if (data != nullptr && muiElementId == kElementId) HUDManager::ShowHUDElement(muiElementId, byte());
        break;
    case kMsg_HUDAppear:
    case kMsg_HUDForceHide:
        if (data != nullptr) ActivatePrompt(byte());
        break;
    case kMsg_HUDForceFadeIn:
    case kMsg_HUDForceFadeOut:
        ActivatePrompt(message == kMsg_HUDForceFadeIn);
        break;
    case kMsg_HUDGetBaseWindow:
        if (data != nullptr) {
            const HUDWndHandle h = mWnd.GetHandle();
            // Copies the handle bytewise, so data need not be aligned. The case returns 1 without
            // going on to BaseLogic, unlike the others.
            std::memcpy(data, &h, sizeof h);
        }
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDPrompt3D)
