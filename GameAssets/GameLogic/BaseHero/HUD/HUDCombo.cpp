// HUDCombo: the combo counter.
#include "GameAssets/GameLogic/BaseHero/HUD/HUDCombo.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HeroHudMath.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(HUDCombo)

namespace {
constexpr uint32_t kComboTimerId = 1;
uint32_t ComboFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

HUDCombo::HUDCombo(void* params)
    : BaseHUDElement(params, false),
      mhBurst(HUD(kWindowBurst).GetHandle()),
      mhSign(HUD(kWindowSign).GetHandle()),
      mhNumber(HUD(kWindowNumber).GetHandle()),
      muiTimer(0),
      mbTimedOut(0),
      muiShown(0) {}

HUDCombo::~HUDCombo() {
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    PlayerData::RegisterComboMeter(kInvalidGameObjHandle, 0);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDCombo::Init() {
    mhBaseWindow = HUD(kWindowFrame).GetHandle();
    BaseHUDElement::Init();
    muiAppearKind = kKind_Instant;
    muiDisappearKind = kKind_Instant;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    if (gpAPIGameObj != nullptr) {
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kComboTimerId);
        if (muiTimer != 0) {
            gpAPIGameObj->TimerSetInterval(muiTimer, PlayerData::smfMaxTimeToHit);
            gpAPIGameObj->TimerStop(muiTimer);
        }
    }
    PlayerData::RegisterComboMeter(self, 0);
}

void HUDCombo::SetElementAlpha(float alpha) {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetAlpha(alpha, true);
}

void HUDCombo::ShowRecord(bool show) { HUDManager::ShowHUDElement(kElementId, show); }

void HUDCombo::CountChanged() {
    const uint32_t c = PlayerData::GetCurrentCombo(0);
    muiShown = c;
    ShowRecord(c != 0);
    if (c == 0) return;
    if (mhNumber != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->TextWndSetString(mhNumber, "%i", int(c));
    if (mhSign != kInvalidHUDWndHandle) {
        const HUD sign = HUD::FromHandle(mhSign);
        BURect r = sign.GetSizeAndPos();
        r.x = herohud::ComboSignX(c);
        sign.SetSizeAndPos(r);
    }
    if (mhBurst != kInvalidHUDWndHandle) HUD::FromHandle(mhBurst).SetVisible(true);
    if (muiTimer != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerReset(muiTimer);
        gpAPIGameObj->TimerSetInterval(muiTimer, PlayerData::smfMaxTimeToHit);
        gpAPIGameObj->TimerStart(muiTimer);
    }
    VK_LOG("gamehud", "F%u combo %u", ComboFrame(), c);
}

int32_t HUDCombo::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ComboMeterChanged:
            CountChanged();
            return 1;
        case kMsg_TimerElapsed: {
            // The engine's record: the timer's handle, then its id.
            uint32_t words[2] = {0, 0};
            if (data != nullptr) std::memcpy(words, data, sizeof words);
            if (words[0] != muiTimer || words[1] != kComboTimerId) break;
            mbTimedOut = 1;
            if (mhBurst != kInvalidHUDWndHandle) {
                const HUD burst = HUD::FromHandle(mhBurst);
                BURect r = burst.GetSizeAndPos();
                r.width = 0.0f, r.height = 0.0f;
                burst.SetSizeAndPos(r);
            }
            if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
            ShowRecord(false);
            VK_LOG("gamehud", "F%u combo timeout", ComboFrame());
            return 2;
        }
        case kMsg_HUDAppear:
            mbTimedOut = 0;
            break;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
