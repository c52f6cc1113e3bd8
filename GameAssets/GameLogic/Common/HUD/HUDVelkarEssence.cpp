// The essence counter.
#include "GameAssets/GameLogic/Common/HUD/HUDVelkarEssence.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Shows an essence counter that chases the player's real count, with a bonus label and icon beside
// it. miDisplayed is the shown value; HandleMessage stores a bonus in miBonus, and RestartBonus
// puts it on screen. While hidden, the counter compares its value with the real count and asks for
// kIn; while active, it steps the number, then runs down mfHoldTimer and asks for kOut. Init must
// come first, since it finds the windows, format string and sound that the other methods use.
const RGBA kEssenceTextColour = {230, 220, 220, 255};
constexpr uint32_t kEssenceSoundType = 12;
}  // namespace

HUDVelkarEssence::HUDVelkarEssence(void* paramData)
    : HUDCollectibleElement(paramData, kElementId, kBaseWindowCRC, GameMessages::kMsg_HUDVelkarEssenceShow,
                            GameMessages::kMsg_HUDVelkarEssenceHold) {}

void HUDVelkarEssence::Init() {
    HUDCollectibleElement::Init();
    mCounterText.Init(kCounterTextCRC);
    mCounterText.SetColor(kEssenceTextColour, false);
    mBonusText.Init(kBonusTextCRC);
    mBonusText.SetColor(kEssenceTextColour, false);
    mBonusIcon.Init(kBonusIconCRC);
    mhBonusFormat = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kBonusFormatCRC) : kInvalidStringHandle;
    mhBonusSound = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kEssenceSoundType, kBonusSoundCRC)
                                            : 0xFFFFFFFFu;
    // The icon grows to 1.2 times its size about its centre and fades in to 0.65; the text
    // fades in over 3.5 s; both after half a second.
    const BUVector2 size = mBonusIcon.GetSize();
    mBonusIcon.AnimSetTiming(kIconTime, kBonusDelay);
    mBonusIcon.AnimSetCenteredScaling(BXVector2(size.x, size.y), BXVector2(size.x * 1.2f, size.y * 1.2f));
    mBonusIcon.AnimSetAlpha(0.0f, 0.65f);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // The value 1 is the one for which PlayAnimSound picks mhBonusSound.
    mBonusIcon.AnimSetNotifications(self, 1);
    mBonusText.AnimSetTiming(3.5f, kBonusDelay);
    mBonusText.AnimSetAlpha(0.0f, 1.0f);
    // Starting at the real count means there is no gap to count up at load. The text is written
    // directly because SetDisplayed returns early when the value is unchanged, so a count of 0
    // would never be drawn.
    miDisplayed = RealCount();
    mCounterText.SetFormattedNumber(uint32_t(miDisplayed));
}

int32_t HUDVelkarEssence::RealCount() { return int32_t(PlayerData::smuiVelkarEssenceCount); }

// A gap of 57 moves by 5 (5.7 truncated) and a gap of -57 by -5. Below ten the product truncates
// to 0, so the step is forced to 1 or -1; without that the value would stop short of the target.
int32_t HUDVelkarEssence::StepTowards(int32_t displayed, int32_t real) {
    if (displayed == real) return displayed;
    int32_t step = int32_t(float(real - displayed) * 0.1f);
    if (step == 0) step = real > displayed ? 1 : -1;
    return displayed + step;
}

void HUDVelkarEssence::SetDisplayed(int32_t value) {
    if (value == miDisplayed) return;
    miDisplayed = value;
    // Only the text is clamped at zero; miDisplayed keeps the value as given.
    mCounterText.SetFormattedNumber(uint32_t(value < 0 ? 0 : value));
    VK_LOG("gamehud", "essence %d", value);
}

int32_t HUDVelkarEssence::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_HUDVelkarEssenceRefresh) {
        SetDisplayed(RealCount());
    } else if (message == GameMessages::kMsg_HUDVelkarEssenceBonus && data != nullptr) {
        uint32_t bonus = 0;
        std::memcpy(&bonus, data, sizeof bonus);
        // A zero bonus is ignored, so a label already showing is left alone.
        if (bonus != 0) {
            miBonus = int32_t(bonus);
            RestartBonus();
        }
    }
    return HUDCollectibleElement::HandleMessage(message, data);
}

// Both animations are rewound together so that icon and text stay in step. With miBonus at 0 this
// hides them instead.
void HUDVelkarEssence::RestartBonus() {
    mBonusIcon.AnimReset();
    mBonusText.AnimReset();
    mbIconEnabled = miBonus != 0;
    mBonusIcon.SetVisible(mbIconEnabled);
    mBonusText.SetVisible(mbIconEnabled);
    if (mbIconEnabled) mBonusText.SetText(mhBonusFormat, miBonus);
}

void HUDVelkarEssence::OnEnterDisabled() {
    miBonus = 0;
    mbIconEnabled = false;
    mBonusText.SetVisible(false);
    mBonusIcon.SetVisible(false);
}

void HUDVelkarEssence::OnEnterIn() {
    mBonusIcon.AnimSetTiming(kIconTime, kBonusDelay);
    // Replays a bonus that arrived while the counter was hidden, so its animation starts with the
    // slide-in.
    RestartBonus();
    mfHoldTimer = 0.0f;
}

void HUDVelkarEssence::OnUpdateDisabled(float) {
    const int32_t real = RealCount();
    if (miHoldCounter == 0 && miDisplayed == real) return;
    // On kSilentLevel the number catches up at once and the counter stays hidden, even when it is
    // held.
    if (GameManager::smuiCurrentLevel != kSilentLevel) {
        SetNextState(kIn);
    } else {
        SetDisplayed(real);
    }
}

void HUDVelkarEssence::OnUpdateActive(float dt) {
    mBonusIcon.AnimUpdate(dt);
    mBonusText.AnimUpdate(dt);
    const int32_t real = RealCount();
    // The order of the branches matters: the number waits until the icon's animation time reaches
    // 1.0, then counts, and only then does the timer run. Both earlier branches refill the timer,
    // so the full hold time starts after the last step. A non-zero miHoldCounter stops the
    // countdown.
    if (mbIconEnabled && mBonusIcon.AnimGetTime() < 1.0f) {
        mfHoldTimer = kHoldTime;
    } else if (miDisplayed != real) {
        mfHoldTimer = kHoldTime;
        SetDisplayed(StepTowards(miDisplayed, real));
    } else if (miHoldCounter == 0) {
        mfHoldTimer -= dt;
        if (mfHoldTimer <= 0.0f) SetNextState(kOut);
    }
}

void HUDVelkarEssence::PlayAnimSound(uint32_t value) {
    const ResourceHandle cue = value == 0 ? mhAnimSound : (value == 1 ? mhBonusSound : 0xFFFFFFFFu);
    // Also covers a sound that Init could not look up because gpAPIResource was null.
    if (cue == 0xFFFFFFFFu) return;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, 0xFFFFFFFFu, false, 0xFFFFFFFFu, false,
                            BXVector3::sZero);
}

GL_LOGIC_FACTORY(HUDVelkarEssence)
