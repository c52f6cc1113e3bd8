// HUDCombatVelkar: the combat banner.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDCombatVelkar.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays a timed banner: Appear arms it, Update takes it through growth, hold and fade-out and then
// asks the HUD manager to hide it, and Disappear clears what is left. No state variable exists;
// the phase follows from mBanner's progress and the fade and hold timers. While the banner is up,
// a second HUD element, the counter, is told so, and mbCounterTold records that it still has to be
// released.
GL_LOGIC_FACTORY(HUDCombatVelkar)

namespace {
uint32_t BannerFrameNow() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

HUDCombatVelkar::HUDCombatVelkar(void* params)
    : BaseHUDElement(params, false), mfFadeIn(0.0f), mfHold(0.0f), mfFadeOut(0.0f), mbShown(0), mbCounterTold(0) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupBits);
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
}

HUDCombatVelkar::~HUDCombatVelkar() {
    HUDManager::UnsetHUDElementID(kElementId);
    // A banner destroyed while shown still releases the counter.
    if (mbCounterTold != 0) TellCounter(0);
}

void HUDCombatVelkar::Init() {
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    // The banner grows from the start window's place and size to its own.
    mBanner.Init(kWindowCRC);
    const HUD start(kStartWindowCRC), own(kWindowCRC);
    // If either window is missing no growth is set up, but the timing below still is, as Update
    // waits for that animation before it starts the hold.
    if (start.IsValid() && own.IsValid()) {
        const BURect from = start.GetSizeAndPos(), to = own.GetSizeAndPos();
        mBanner.AnimSetTranslation(BXVector2(from.x, from.y), BXVector2(to.x, to.y));
        mBanner.AnimSetScaling(BXVector2(from.width, from.height), BXVector2(to.width, to.height));
    }
    mBanner.AnimSetTiming(kAnimDuration, kAnimDelay);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDUtil::SetVisible(mhBaseWindow, false);
}

// mbCounterTold mirrors the last value sent, so callers can avoid telling the counter the same
// thing twice.
void HUDCombatVelkar::TellCounter(uint32_t shown) {
    HUDManager::SendSimpleMessageHUD<uint32_t>(kCounterElementId, kMsg_HUDHiddenVelkarsHold, shown);
    mbCounterTold = shown != 0 ? 1 : 0;
}

// Restarts the whole sequence, even when the banner is already up; in that case neither the log
// line nor the counter message is repeated.
void HUDCombatVelkar::Appear() {
    BaseHUDElement::Appear();
    // Starts fully transparent, so nothing shows at full strength before the first update of the
    // fade-in.
    HUD::FromHandle(mhBaseWindow).SetAlpha(0.0f, true);
    mBanner.AnimReset();
    mfFadeIn = kFadeInTime;
    mfHold = kHoldTime;
    mfFadeOut = 0.0f;
    if (mbShown == 0) VK_LOG("gamehud", "F%u banner shown", BannerFrameNow());
    mbShown = 1;
    if (mbCounterTold == 0) TellCounter(1);
}

void HUDCombatVelkar::Update(float) {
    if (mbShown == 0) return;
    // The engine's unscaled step replaces the parameter, so slowed game time doesn't stretch the
    // banner. Without an engine the step is 0 and the banner stands still.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    const HUD window = HUD::FromHandle(mhBaseWindow);
    // The fade-in runs beside the growth (which starts after its delay).
    if (mfFadeIn > 0.0f) {
        mfFadeIn -= dt;
        // With a quarter of the fade-in left the alpha is 0.75; the step that passes zero sets
        // exactly 1.
        window.SetAlpha(mfFadeIn > 0.0f ? 1.0f - mfFadeIn / kFadeInTime : 1.0f, true);
    }
    // The hold doesn't count down until the growth is complete.
    if (mBanner.AnimGetTime() < 1.0f) {
        mBanner.AnimUpdate(dt);
        return;
    }
    // A fade-out timer of zero means the banner is still holding. When the hold runs out the timer
    // is armed, and the fade itself begins on the next update with its full length.
    if (mfFadeOut <= 0.0f) {
        mfHold -= dt;
        if (mfHold > 0.0f) return;
        mfFadeOut = kFadeOutTime;
        return;
    }
    mfFadeOut -= dt;
    if (mfFadeOut > 0.0f) {
        // Falls in a straight line: half the time left gives an alpha of 0.5.
        window.SetAlpha(mfFadeOut / kFadeOutTime, true);
        return;
    }
    mfFadeOut = 0.0f;
    HUDManager::ShowHUDElement(kElementId, false);
}

void HUDCombatVelkar::Disappear() {
    HUD::FromHandle(mhBaseWindow).SetVisible(false);
    mfFadeIn = 0.0f;
    mfFadeOut = 0.0f;
    if (mbShown != 0) VK_LOG("gamehud", "F%u banner hidden", BannerFrameNow());
    // From here Update returns at once, until Appear sets the flag again.
    mbShown = 0;
    if (mbCounterTold != 0) TellCounter(0);
    BaseHUDElement::Disappear();
}

// Goes through the manager, as the normal end of the banner does.
void HUDCombatVelkar::Reset() { HUDManager::ShowHUDElement(kElementId, false); }

int32_t HUDCombatVelkar::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LevelRespawned || message == kMsg_LevelReload) {
        Reset();
        return BaseHUDElement::HandleMessage(message, data);
    }
    return BaseHUDElement::HandleMessage(message, data);
}
