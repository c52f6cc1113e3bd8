// The HOME Menu notice.
#include "GameAssets/GameLogic/Main/HUD/WiiNoHomeMenuHUD.h"

#include <algorithm>
#include <cstring>

#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Both timers run on unscaled time, so the float passed to the update functions is ignored.
// Without an engine this gives 0 and the timers stand still.
float NhFrameTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }
HUDWndHandle NhFind(uint32_t crc) { return gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(crc) : kInvalidHUDWndHandle; }
}  // namespace

WiiNoHomeMenuHUD::WiiNoHomeMenuHUD(void* paramData)
    : BaseObject(2, paramData, false, 1), mhRoot(NhFind(kRootWindowCRC)), mhFade(NhFind(kFadeWindowCRC)) {
    // A showing runs from kNoState through kFading to kActive, then through kFading again back to
    // kNoState; mbFadingIn tells the two fades apart.
    SetStateFn(kActive, UpdateFn(&WiiNoHomeMenuHUD::UpdateActive), StateFn(&WiiNoHomeMenuHUD::EnterActive), nullptr);
    SetStateFn(kFading, UpdateFn(&WiiNoHomeMenuHUD::UpdateFading), nullptr, StateFn(&WiiNoHomeMenuHUD::ExitFading));
}

WiiNoHomeMenuHUD::~WiiNoHomeMenuHUD() { ReleaseBusy(); }

void WiiNoHomeMenuHUD::Init() {
    BaseObject::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    // The constructor's lookup yields an invalid handle when the HUD API is absent, so a handle
    // still invalid is looked up again here.
    if (mhRoot == kInvalidHUDWndHandle) mhRoot = NhFind(kRootWindowCRC);
    if (mhFade == kInvalidHUDWndHandle) mhFade = NhFind(kFadeWindowCRC);
}

void WiiNoHomeMenuHUD::ReleaseBusy() {
    // 0xFFFFFFFF means no flag is held, which lets the release message and the destructor both
    // call this without removing a flag twice.
    if (muiBusyFlag == 0xFFFFFFFFu) return;
    GameStateManager::RemoveBusyFlag(muiBusyFlag);
    muiBusyFlag = 0xFFFFFFFFu;
}

void WiiNoHomeMenuHUD::SetWndAlpha(HUDWndHandle window, float alpha) {
    if (window == kInvalidHUDWndHandle || gpAPIHUD == nullptr) return;
    BUVector4 c[4];
    gpAPIHUD->WndGetColors(window, c[0], c[1], c[2], c[3]);
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // Only w changes, so each corner keeps the colour just read.
    for (BUVector4& v : c) v.w = a;
    gpAPIHUD->WndSetColors(window, c[0], c[1], c[2], c[3]);
}

void WiiNoHomeMenuHUD::Show(bool show) {
    if (show) {
        // A show request counts only from kNoState; one that arrives during the fade-out is
        // dropped, not queued.
        if (GetCurrentState() != kNoState || GetNextState() == kFading) return;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        if (muiBusyFlag == 0xFFFFFFFFu) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_HomeMenuNotice);
        SetWndAlpha(mhFade, 0.0f);
        if (mhRoot != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->WndAddFlags(mhRoot, 1);
        mbFadingIn = true;
        VK_LOG("gamehud", "home notice in");
    } else {
        // A hide request during the fade-in is dropped too, because the state is not yet kActive;
        // the notice then stays for its full hold time.
        if (GetCurrentState() != kActive || GetNextState() == kFading) return;
        mbFadingIn = false;
    }
    mfTimer = kFadeTime;
    SetNextState(kFading);
}

void WiiNoHomeMenuHUD::EnterActive(uint32_t) { mfTimer = kHoldTime; }

void WiiNoHomeMenuHUD::UpdateActive(float) {
    mfTimer -= NhFrameTime();
    if (mfTimer > 0.0f) return;
    mfTimer = kFadeTime;
    mbFadingIn = false;
    SetNextState(kFading);
}

void WiiNoHomeMenuHUD::UpdateFading(float) {
    mfTimer -= NhFrameTime();
    // With 0.5 left a fade-in gives alpha 0, with 0.25 left 0.5, and with 0 left 1; a fade-out
    // runs the other way. A last step past zero, such as -0.1, gives 1.2 or -0.2, which
    // SetWndAlpha clamps.
    const float a = mbFadingIn ? 1.0f - 2.0f * mfTimer : 2.0f * mfTimer;
    SetWndAlpha(mhFade, a);
    if (mfTimer > 0.0f) return;
    if (mbFadingIn) {
        SetWndAlpha(mhFade, 1.0f);
        SetNextState(kActive);
    } else {
        SetWndAlpha(mhFade, 0.0f);
        if (mhRoot != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->WndRemoveFlags(mhRoot, 1);
        VK_LOG("gamehud", "home notice out");
        SetNextState(kNoState);
    }
}

void WiiNoHomeMenuHUD::ExitFading(uint32_t next) {
    // This exit also runs when the fade-in hands over to kActive, where the object must stay
    // active.
    if (next == kNoState && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // The busy flag outlives the fade-out until this posted message reaches HandleMessage.
    if (!mbFadingIn && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_WiiNoHomeMenuRelease, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    }
}

int32_t WiiNoHomeMenuHUD::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_HUDAppear) {
        uint8_t show = 0;
        // Only the first byte of the payload is read, and a null payload counts as hide.
        if (data != nullptr) std::memcpy(&show, data, sizeof show);
        Show(show != 0);
        return 1;
    }
    if (message == kMsg_WiiNoHomeMenuRelease) {
        ReleaseBusy();
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(WiiNoHomeMenuHUD)
