// The generic timer HUD.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDGenericTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a clock or counter that a start action configures and shows. Each Update advances the
// value, then the slide between the two rectangles, then the pulse, and last checks the warning
// threshold. The stages hand over through muiFlags and mfMoveTimer: an opening pulse that runs out
// starts the slide home, and crossing the threshold starts the slide back, whose arrival starts
// the warning pulse. Format turns the value into a format index and numbers, both when the timer
// starts and on each step. Init must run first, as it loads the format strings and the rectangles.
constexpr uint32_t kExpiryResourceType = 21;
constexpr uint32_t kCurveResourceType = 27;
constexpr float kPulseTurn = 6.2831855f;  // one turn per second
}  // namespace

HUDGenericTimer::HUDGenericTimer(void* params)
    : BaseHUDElement(params, false),
      mfValue(0.0f),
      mfBaseScaleX(1.0f),
      mfBaseScaleY(1.0f),
      mHomeRect(0.0f, 0.0f, 0.0f, 0.0f),
      mIntroRect(0.0f, 0.0f, 0.0f, 0.0f),
      mfMoveTimer(-1.0f),
      mfPulseDuration(0.0f),
      mfPulseTimer(0.0f),
      muiFlags(0),
      mfWarning(0.0f),
      mfAmplitude(0.0f),
      muiExpiryCRC(0xFFFFFFFFu),
      mfMoveDuration(0.0f),
      muiTitle(0xFFFFFFFFu),
      mfEnd(0.0f),
      mfDivisor(1.0f),
      mauiFormats{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu} {}

HUDGenericTimer::~HUDGenericTimer() {
    HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_SlowMotion);
    HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_ChallengeTimer);
    HUDManager::UnsetHUDElementID(kElementId);
}

// Picks the format and splits the value without touching the element. Fractions are cut, not
// rounded: 12.5 gives format 0 with 12 and 50, 75.5 gives format 1 with 1, 15 and 50, and a
// counter of 7 with divisor 2 gives 3.
HUDGenericTimer::Shown HUDGenericTimer::Format(float value, bool counter, float divisor) {
    Shown s{0, {0, 0, 0}};
    if (counter) {
        // A divisor of 0 or below counts as 1; the count is clamped to what 32 bits hold.
        const double q = double(value) / double(divisor > 0.0f ? divisor : 1.0f);
        s.uiFormat = 2;
        // The negated test also turns a quotient that is not a number into 0. The bounds come
        // before the cast because converting a double outside the range of uint32_t is undefined.
        s.auiArgs[0] = !(q > 0.0) ? 0u : q >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(q);
        return s;
    }
    const float v = value > 0.0f ? value : 0.0f;
    // Exactly 60 still uses the seconds format and reads 60 and 0; minutes begin just above it.
    if (v <= 60.0f) {
        const uint32_t whole = uint32_t(v);
        s.auiArgs[0] = whole;
        s.auiArgs[1] = uint32_t((v - float(whole)) * 100.0f);
        return s;
    }
    s.uiFormat = 1;
    // Beyond what 32 bits of minutes hold, the clock stops at its largest reading.
    if (!(double(v) * (1.0 / 60.0) < 4294967295.0)) {
        s.auiArgs[0] = 0xFFFFFFFFu;
        s.auiArgs[1] = 59;
        s.auiArgs[2] = 99;
        return s;
    }
    const uint32_t minutes = uint32_t(double(v) * (1.0 / 60.0));
    // Multiplying by 1/60 can round near a whole minute, so the rest may land slightly below 0 or
    // reach 60. The limits here and below keep the reading within 0 to 59 seconds and 0 to 99
    // hundredths.
    const double rest = std::fmax(0.0, double(v) - double(minutes) * 60.0);
    const uint32_t seconds = rest < 59.0 ? uint32_t(rest) : 59u;
    s.auiArgs[0] = minutes;
    s.auiArgs[1] = seconds;
    s.auiArgs[2] = uint32_t(std::fmin(99.0, (rest - double(seconds)) * 100.0));
    return s;
}

void HUDGenericTimer::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::ShowHUDElement(kElementId, false);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_SlowMotion);
    trigger::AddGroups(trigger::kGroup_LevelRespawn);
    mauiFormats[0] = HUD::FindString(kSecondsFormatCRC);
    mauiFormats[1] = HUD::FindString(kMinutesFormatCRC);
    mauiFormats[2] = HUD::FindString(kCounterFormatCRC);
    ReadRects();
    Reset();
}

void HUDGenericTimer::ReadRects() {
    mHomeRect = HUD::FromHandle(mhBaseWindow).GetSizeAndPos();
    const BUVector2 intro = HUD(kIntroWindowCRC).GetPos();
    // Takes only the position from the intro window and keeps the home size, so a slide changes
    // the place but not the size.
    mIntroRect = BURect(intro.x, intro.y, mHomeRect.width, mHomeRect.height);
    float x = 0.0f, y = 0.0f;
    if (gpAPIHUD != nullptr) gpAPIHUD->TextWndGetXYScale(mhBaseWindow, &x, &y);
    // The pulse multiplies this scale, so a reading of 0, or no HUD interface, falls back to 1.
    mfBaseScaleX = x > 0.0f ? x : 1.0f;
    mfBaseScaleY = y > 0.0f ? y : 1.0f;
}

void HUDGenericTimer::SetTitleVisible(bool visible) {
    const HUD title(kTitleWindowCRC);
    // With no title string the window is hidden even when asked to show, so an earlier timer's
    // title cannot remain.
    if (visible && muiTitle != 0xFFFFFFFFu) {
        title.SetText(muiTitle);
        title.SetVisible(true);
    } else {
        title.SetVisible(false);
    }
}

// Clears the running state but keeps what the start action configured, such as the threshold, the
// end value and the count direction.
void HUDGenericTimer::Reset() {
    ShowHud(false);
    mfValue = 0.0f;
    mfMoveTimer = -1.0f;
    mfPulseTimer = 0.0f;
    Set(kFlag_Pulsing | kFlag_Warning | kFlag_Paused, false);
    SetTitleVisible(false);
}

void HUDGenericTimer::ShowHud(bool show) {
    HUDManager::ShowHUDElement(kElementId, show);
    if (!show) SetTitleVisible(false);
    // Counters stay out of the challenge timer layer. The flag must therefore be up to date before
    // this call, which is why the start action sets its flags first.
    if (Has(kFlag_Counter)) return;
    if (show) {
        HUDManager::AddHudToLayer(kElementId, kHUDLayer_ChallengeTimer);
    } else {
        HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_ChallengeTimer);
    }
}

void HUDGenericTimer::Appear() {
    BaseHUDElement::Appear();
    // A pulse duration above 0 asks for the opening in the intro place; UpdateScale later ends
    // that pulse and starts the slide home. Otherwise the window is not moved here.
    if (mfPulseDuration > 0.0f) {
        HUD::FromHandle(mhBaseWindow).SetSizeAndPos(mIntroRect);
        Set(kFlag_Pulsing, true);
        mfPulseTimer = 0.0f;
        SetTitleVisible(true);
    }
}

// Setting the timer to 0 starts the slide, since -1 is the idle value that UpdatePosition tests
// for.
void HUDGenericTimer::StartMove(bool home) {
    mfMoveTimer = 0.0f;
    Set(kFlag_MovingHome, home);
}

void HUDGenericTimer::Update(float dt) {
    const HUDElementData* record = HUDManager::GetElementData(kElementId);
    if (record == nullptr || record->bShown == 0) return;
    // With the flag set the clock uses the dt passed in; without it the step comes from the
    // engine, or from dt when there is no engine interface.
    const float step = Has(kFlag_RealTime) || gpAPIEngine == nullptr ? dt : gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited);
    UpdateTimer(step);
    UpdatePosition(step);
    UpdateScale(step);
    if (!Has(kFlag_Warning) && mfValue < mfWarning) {
        // The pulse is switched off for the slide, and UpdatePosition turns it on again on
        // arrival. The warning flag lets this block run once per start and tells UpdateScale not
        // to end the pulse. With a threshold of 10, a step from 10.01 to 9.98 triggers it.
        mfPulseDuration = mfWarning;
        StartMove(false);
        Set(kFlag_Pulsing, false);
        Set(kFlag_Warning, true);
        VK_LOG("gamehud", "F%u timer warning", trigger::Frame());
    }
}

void HUDGenericTimer::UpdateTimer(float step) {
    // A pause stops only the value and its text; the slide and the pulse carry on.
    if (Has(kFlag_Paused)) return;
    bool expired;
    if (Has(kFlag_CountUp)) {
        mfValue += step;
        // The comparison is strict, so a value exactly equal to the end is still drawn and the
        // timer expires on a later step.
        expired = mfValue > mfEnd;
    } else {
        mfValue -= step;
        expired = mfValue < mfEnd;
    }
    if (expired) {
        VK_LOG("gamehud", "F%u timer expired", trigger::Frame());
        ShowHud(false);
        if (muiExpiryCRC == 0xFFFFFFFFu || gpAPIResource == nullptr) return;
        const uint32_t resource = gpAPIResource->FindResourceFromCRC(kExpiryResourceType, muiExpiryCRC);
        const GLParamBlock* block = resource != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(resource) : nullptr;
        const trigger::Block expiry(block != nullptr ? block->GetData() : nullptr);
        // The actions run only when the word at byte 4 matches the tag; their list starts at byte
        // 12.
        if (expiry.U32(4) == kExpiryTag) expiry.SendList(12);
        return;
    }
    const Shown s = Format(mfValue, Has(kFlag_Counter), mfDivisor);
    HUD::FromHandle(mhBaseWindow).SetText(mauiFormats[s.uiFormat], s.auiArgs[0], s.auiArgs[1], s.auiArgs[2]);
}

void HUDGenericTimer::UpdatePosition(float step) {
    if (mfMoveTimer <= -1.0f) return;
    mfMoveTimer += step;
    const bool home = Has(kFlag_MovingHome);
    // Both ends are fixed rectangles, not the current position, so each frame is computed afresh
    // and no error builds up.
    const BURect& from = home ? mIntroRect : mHomeRect;
    const BURect& to = home ? mHomeRect : mIntroRect;
    const HUD base = HUD::FromHandle(mhBaseWindow);
    // A move duration of 0 fails this test on the first update, so the window jumps straight to
    // its target and the division never sees 0.
    if (mfMoveTimer < mfMoveDuration) {
        float t = mfMoveTimer / mfMoveDuration;
        if (gpAPIResource != nullptr && gpAPICurve != nullptr) {
            const uint32_t curve = gpAPIResource->FindResourceFromCRC(kCurveResourceType, kMoveCurveCRC);
            // The curve reshapes the linear progress; without it the slide is linear. At 0.1 s of
            // a 0.5 s move the progress passed in is 0.2.
            if (curve != 0xFFFFFFFFu) t = gpAPICurve->GetYFromXPercent(curve, t);
        }
        // Keeps the window between the two places even if the curve returns a value outside 0 to
        // 1.
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        base.SetPos(BUVector2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
        return;
    }
    base.SetSizeAndPos(to);
    // Only the warning starts a slide away from home, so arriving there begins the warning pulse
    // and shows the title.
    if (!home) {
        Set(kFlag_Pulsing, true);
        mfPulseTimer = 0.0f;
        SetTitleVisible(true);
    }
    mfMoveTimer = -1.0f;
}

void HUDGenericTimer::UpdateScale(float step) {
    if (!Has(kFlag_Pulsing) || gpAPIHUD == nullptr) return;
    mfPulseTimer += step;
    // Only the opening pulse ends by time. During a warning it goes on until the timer is hidden,
    // reset or started again.
    if (mfPulseTimer > mfPulseDuration && !Has(kFlag_Warning)) {
        Set(kFlag_Pulsing, false);
        gpAPIHUD->TextWndSetScale(mhBaseWindow, 0.0f);
        SetTitleVisible(false);
        StartMove(true);
        return;
    }
    // A one-second pulse that never shrinks the text below its own scale.
    const float s = std::sin(mfPulseTimer * kPulseTurn) * mfAmplitude;
    gpAPIHUD->TextWndSetXYScale(mhBaseWindow, std::max(mfBaseScaleX, mfBaseScaleX * s),
                                std::max(mfBaseScaleY, mfBaseScaleY * s));
}

int32_t HUDGenericTimer::HandleMessage(uint32_t message, void* data) {
    if (message == 18) ReadRects();
    if (message == kMsg_LevelRespawned) Reset();
    // Both messages handled above still go on to the base class.
    return BaseHUDElement::HandleMessage(message, data);
}

int32_t HUDGenericTimer::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_GenericTimerStart: {
        uint32_t w[kStartWords];
        // The length is checked once for all twelve words, before anything is stored, so a refused
        // start leaves the current timer as it was.
        if (!a.HasWords(kStartWords)) {
            VK_LOG("gamehud", "F%u timer start refused: record of %u bytes", trigger::Frame(), a.uiSize);
            return 0;
        }
        for (uint32_t i = 0; i < kStartWords; ++i) a.Word(i, w[i]);
        // Reads the word's bits as a float and replaces infinities and values that are not numbers
        // with 0, so they cannot enter the clock or the layout arithmetic.
        auto f = [&w](uint32_t i) {
            float v;
            std::memcpy(&v, &w[i], 4);
            return std::isfinite(v) ? v : 0.0f;
        };
        mfValue = f(0);
        mfPulseDuration = f(1);
        mfWarning = f(2);
        mfAmplitude = f(3);
        muiTitle = w[4] != 0xFFFFFFFFu ? HUD::FindString(w[4]) : 0xFFFFFFFFu;
        muiExpiryCRC = w[5];
        mfMoveDuration = f(6);
        mfEnd = f(8);
        mfDivisor = f(11);
        Set(kFlag_CountUp, w[7] != 0);
        Set(kFlag_RealTime, w[9] != 0);
        Set(kFlag_Counter, w[10] != 0);
        // Drops what the previous run left behind, including a slide still under way, so a restart
        // can warn again and does not begin paused.
        Set(kFlag_Pulsing | kFlag_Warning | kFlag_Paused, false);
        mfMoveTimer = -1.0f;
        VK_LOG("gamehud", "F%u timer show %.2f", trigger::Frame(), double(mfValue));
        const Shown s = Format(mfValue, Has(kFlag_Counter), mfDivisor);
        // The text is set before the element is shown, so that it does not appear with the
        // previous timer's reading.
        HUD::FromHandle(mhBaseWindow).SetText(mauiFormats[s.uiFormat], s.auiArgs[0], s.auiArgs[1], s.auiArgs[2]);
        ShowHud(true);
        return 1;
    }
    case kAction_GenericTimerPause:
        Set(kFlag_Paused, true);
        return 1;
    case kAction_GenericTimerResume:
        Set(kFlag_Paused, false);
        return 1;
    case kAction_GenericTimerHide:
        // Hiding leaves the value and the settings as they are; only Reset or a new start changes
        // them.
        ShowHud(false);
        return 1;
    default:
        return BaseHUDElement::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(HUDGenericTimer)
