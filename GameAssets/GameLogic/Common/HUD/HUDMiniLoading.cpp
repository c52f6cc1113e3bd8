// The small loading indicator.
#include "GameAssets/GameLogic/Common/HUD/HUDMiniLoading.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows a small panel with a text and a spinning 3D object while something loads, and holds a
// pause flag for that time. Activate and appear requests wake the game object and queue kEnabled;
// deactivate and disappear requests queue kOff, and ExitEnabled then undoes what EnterEnabled did
// and puts the object back to sleep. The spin is rebuilt each update from an orientation captured
// on entry and an angle that grows with time. Init must run first, as it finds the windows and the
// 3D object.
HUDMiniLoading::HUDMiniLoading(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kOff, nullptr, nullptr, nullptr);
    SetStateFn(kEnabled, UpdateFn(&HUDMiniLoading::UpdateEnabled), StateFn(&HUDMiniLoading::EnterEnabled),
               StateFn(&HUDMiniLoading::ExitEnabled));
}

void HUDMiniLoading::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mPanel.Init(kPanelCRC);
    m3DWindow.Init(k3DWindowCRC);
    mText.Init(kTextCRC);
    mhText = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kTextStringCRC) : kInvalidStringHandle;
    mText.SetText(mhText);
    mPanel.SetVisible(false);
    // Turns per second in the block, kept in radians per second.
    mfSpeed = camparams::Reader(GetParamData()).F32(12, 0.0f) * 6.2831855f;
    muiPause = 0xFFFFFFFFu;
    // The 3D object belongs to the window and may be absent; the panel and text then work without
    // it, and each later use checks the handle.
    mhObject = m3DWindow.Get3DObject();
    if (mhObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(mhObject, nullptr, 0xF);
        // Like the indicator itself, the spinning object gets an empty pausable mask, because
        // EnterEnabled raises a pause flag that could otherwise stop it.
        gpAPIGameObj->SetPackagePausableMask(mhObject, nullptr, 0);
        const BUVector3 zero(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(mhObject, nullptr, &BXVector3::sUnitY, &BXVector3::sUnitZ, &zero);
        gpAPIGameObj->Activate(mhObject, nullptr, 0);
    }
    SetNextState(kOff);
}

int32_t HUDMiniLoading::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_Activate) {
        // ExitEnabled deactivates this object, so it has to be woken before the new state can run.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kEnabled);
        return 1;
    }
    if (message == GameMessages::kMsg_Deactivate) {
        SetNextState(kOff);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// The same on and off switch, driven by HUD actions. The action id is the second 32-bit word, so
// pAction must point to at least 8 readable bytes; the copy avoids relying on their alignment.
// Returning 0 leaves other actions unhandled.
int32_t HUDMiniLoading::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t words[2] = {};
    std::memcpy(words, data->pAction, sizeof words);
    const uint32_t action = words[1];
    if (action == GameMessages::kAction_HUDDisappear) {
        SetNextState(kOff);
        return 1;
    }
    if (action == GameMessages::kAction_HUDAppear) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kEnabled);
        return 1;
    }
    return 0;
}

void HUDMiniLoading::EnterEnabled(uint32_t) {
    mPanel.SetVisible(true);
    if (muiPause == 0xFFFFFFFFu) muiPause = GameStateManager::AddPauseFlag(kPauseFlag_Loading);
    if (mhObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // The angle restarts at 0 and the current axes become the new base. After an earlier run
        // the object still has its last orientation, so the spin carries on from there without a
        // jump.
        mfAngle = 0.0f;
        gpAPIGameObj->Activate(mhObject, nullptr, 1);
        gpAPIGameObj->GetPos(mhObject, nullptr, &mvSide, &mvUp, &mvAt, nullptr);
        if (gpAPIEngine != nullptr) gpAPIEngine->SetIsInBlockingLoadingScreen(true);
    }
    VK_LOG("gamehud", "mini loading on");
}

void HUDMiniLoading::UpdateEnabled(float dt) {
    if (mhObject == kInvalidGameObjHandle) return;
    // The object is placed before the angle advances, so the first update shows exactly the
    // captured orientation. At half a turn per second, mfSpeed is about 3.14, and a 0.1 second
    // step adds about 0.314 radians.
    UpdateEmblem();
    mfAngle += mfSpeed * dt;
}

// Starts from the captured axes each time instead of turning the last result further, so rounding
// errors do not build up. With the rotation on the left of the row-based basis, the object turns
// about its own up axis, not the world's.
void HUDMiniLoading::UpdateEmblem() {
    if (gpAPIGameObj == nullptr) return;
    BXMatrix3 r;
    r.FromAxisAngle(BXVector3::sUnitY, mfAngle);
    const BXMatrix3 b(mvSide, mvUp, mvAt);
    const BXMatrix3 m = r * b;
    gpAPIGameObj->SetPos(mhObject, nullptr, &m.row[1], &m.row[2], nullptr);
}

void HUDMiniLoading::ExitEnabled(uint32_t) {
    mPanel.SetVisible(false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // The handle is cleared after release so that the next EnterEnabled takes a new pause flag.
    if (muiPause != 0xFFFFFFFFu) {
        GameStateManager::RemovePauseFlag(muiPause);
        muiPause = 0xFFFFFFFFu;
    }
    if (mhObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhObject, nullptr, 0);
    if (gpAPIEngine != nullptr) gpAPIEngine->SetIsInBlockingLoadingScreen(false);
    VK_LOG("gamehud", "mini loading off");
}

GL_LOGIC_FACTORY(HUDMiniLoading)
