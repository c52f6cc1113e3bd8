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

// Shows the running combo count and hides it when the count drops to zero or the timer runs out.
// The constructor describes the animations, CountChanged restarts them and the timer for each
// count, and Update advances them. Init creates the timer and registers the object with
// PlayerData, and the destructor takes both back. Windows that were not found are skipped
// throughout.
GL_LOGIC_FACTORY(HUDCombo)

namespace {
// Checked together with the timer's handle when an elapsed message arrives.
constexpr uint32_t kComboTimerId = 1;
uint32_t ComboFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

HUDCombo::HUDCombo(void* params)
    : BaseHUDElement(params, false),
      mFrame(kWindowFrame),
      mBurst(kWindowBurst),
      mSign(kWindowSign),
      mNumber(kWindowNumber),
      muiTimer(0),
      mbTimedOut(0),
      muiShown(0) {
    const uint32_t loop = AnimatedHUD::kFlag_Restart | AnimatedHUD::kFlag_ThereAndBack;
    if (mFrame.IsValid()) {
        mFrame.AnimSetAlpha(1.0f, 0.5f);
        mFrame.AnimSetTiming(1.0f, 0.0f);
        mFrame.SetFlags(loop);
    }
    if (mBurst.IsValid()) {
        // The laid-out place and size are read before any animation has moved the window; they
        // become the start values for each replay.
        const BURect r = mBurst.GetSizeAndPos();
        mBurst.AnimSetTranslation(BXVector2(r.x, r.y), BXVector2(0.0f, 0.0f));
        mBurst.AnimSetScaling(BXVector2(r.width, r.height), BXVector2(1.0f, 1.0f));
        mBurst.AnimSetAlpha(1.0f, 0.0f);
        mBurst.AnimSetTiming(0.3f, 0.0f);
    }
    if (mSign.IsValid()) {
        mSign.AnimSetAlpha(0.0f, 1.0f);
        mSign.AnimSetTiming(0.1f, 0.0f);
    }
    if (mNumber.IsValid()) {
        const BURect r = mNumber.GetSizeAndPos();
        // Kept because the window's own position changes during the slide, while CountChanged
        // needs the resting place. With x = 0.4 the slide runs from 0.55 to 0.4.
        mNumberPos = BXVector2(r.x, r.y);
        mNumber.AnimSetTranslation(BXVector2(r.x + 0.15f, r.y), mNumberPos);
        mNumber.AnimSetTiming(0.3f, 0.0f);
        mNumber.SetFlags(AnimatedHUD::kFlag_Restart);
    }
}

// Kills the timer and clears the registration so that neither refers to an object that is gone.
HUDCombo::~HUDCombo() {
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    PlayerData::RegisterComboMeter(kInvalidGameObjHandle, 0);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDCombo::Init() {
    // Set before the base's Init so that the base already has its window there.
    mhBaseWindow = mFrame.GetHandle();
    BaseHUDElement::Init();
    // The animations advance in Update, which runs while the counter is shown.
    mbUpdateWhileVisible = 1;
    muiAppearKind = kKind_Instant;
    muiDisappearKind = kKind_Instant;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    if (gpAPIGameObj != nullptr) {
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kComboTimerId);
        if (muiTimer != 0) {
            gpAPIGameObj->TimerSetInterval(muiTimer, PlayerData::smfMaxTimeToHit);
            // The timer stays stopped until the first count, so nothing can run out before a combo
            // starts.
            gpAPIGameObj->TimerStop(muiTimer);
        }
    }
    PlayerData::RegisterComboMeter(self, 0);
}

void HUDCombo::SetElementAlpha(float alpha) {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetAlpha(alpha, true);
}

void HUDCombo::Update(float dt) {
    // The list holds pointers so that the windows themselves advance and not copies of them.
    for (AnimatedHUD* w : {&mFrame, &mBurst, &mSign, &mNumber}) {
        if (w->IsValid()) w->AnimUpdate(dt);
    }
}

void HUDCombo::ShowRecord(bool show) { HUDManager::ShowHUDElement(kElementId, show); }

// Takes the count from PlayerData and not from the message. Zero hides the counter and leaves the
// windows' contents as they were.
void HUDCombo::CountChanged() {
    const uint32_t c = PlayerData::GetCurrentCombo(0);
    muiShown = c;
    ShowRecord(c != 0);
    if (c == 0) return;
    if (mBurst.IsValid()) {
        mBurst.SetVisible(true);
        mBurst.AnimReset();
    }
    if (mSign.IsValid()) {
        BURect r = mSign.GetSizeAndPos();
        // The x position is set again for each count because the number grows wider with its
        // digits.
        r.x = herohud::ComboSignX(c);
        mSign.SetSizeAndPos(r);
        mSign.AnimReset();
    }
    if (mNumber.IsValid()) {
        if (gpAPIHUD != nullptr) gpAPIHUD->TextWndSetString(mNumber.GetHandle(), "%i", int(c));
        // Starts the slide from the stored resting place again, wherever the last one had got to.
        mNumber.AnimSetTranslation(BXVector2(mNumberPos.x + 0.15f, mNumberPos.y), mNumberPos);
        mNumber.AnimReset();
    }
    if (muiTimer != 0 && gpAPIGameObj != nullptr) {
        // Every count gets the full time again, and the interval is read anew so that a changed
        // smfMaxTimeToHit takes effect.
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
            // Both words must match, and other timers go on to the base. Without a payload the id
            // stays 0 and cannot equal 1, even if no timer was created and muiTimer is 0 as well.
            if (words[0] != muiTimer || words[1] != kComboTimerId) break;
            mbTimedOut = 1;
            if (mBurst.IsValid()) {
                BURect r = mBurst.GetSizeAndPos();
                // Collapses the burst to nothing; the next count sizes it again from the values
                // stored in its animation.
                r.width = 0.0f, r.height = 0.0f;
                mBurst.SetSizeAndPos(r);
            }
            // No further timeout is wanted until the next count starts the timer.
            if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
            ShowRecord(false);
            VK_LOG("gamehud", "F%u combo timeout", ComboFrame());
            return 2;
        }
        case kMsg_HUDAppear:
            // Only the flag is cleared here; the break lets the base do the actual appearing.
            mbTimedOut = 0;
            break;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
