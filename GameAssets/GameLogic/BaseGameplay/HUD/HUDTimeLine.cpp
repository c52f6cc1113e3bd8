// HUDTimeLine: the timeline banner.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDTimeLine.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace timeline {
// Runs a banner that slides in, stays for a time and fades out, showing either up to two text
// strings or a copy of another window. HandleAction reads a show record, stores content, timings
// and flags, and requests the In state; from there the states go In, Active, Out and Disabled.
// They share mfTimer, which counts up during the slide and down in Active and Out. A valid mCopy
// selects the window form in EnterIn, so the content must be set before that state is entered.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kUpperRoot = 0xFFFFFFFEu, kLowerRoot = 0xFFFFFFFDu;
constexpr uint32_t kCopyFlag = 32;
// Replaces only NaN; infinities pass through unchanged.
float Finite(float v) { return v == v ? v : 0.0f; }
}  // namespace timeline

HUDTimeLine::HUDTimeLine(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mHome(0.0f, 0.0f, 0.0f, 0.0f),
      mhString1(timeline::kNone),
      mhString2(timeline::kNone),
      mfTimer(0.0f),
      mfDisplay(0.0f),
      mfFadeOut(0.0f),
      mfDelay(0.0f),
      mfSlide(0.0f),
      muiFlags(0) {
    // Disabled has no update function, so the banner rests there until a message or action
    // requests another state.
    SetStateFn(kState_Disabled, nullptr, StateFn(&HUDTimeLine::EnterDisabled), nullptr);
    SetStateFn(kState_In, UpdateFn(&HUDTimeLine::UpdateIn), StateFn(&HUDTimeLine::EnterIn), StateFn(&HUDTimeLine::ExitIn));
    SetStateFn(kState_Active, UpdateFn(&HUDTimeLine::UpdateActive), StateFn(&HUDTimeLine::EnterActive), StateFn(&HUDTimeLine::ExitActive));
    SetStateFn(kState_Out, UpdateFn(&HUDTimeLine::UpdateOut), StateFn(&HUDTimeLine::EnterOut), nullptr);
}

HUDTimeLine::~HUDTimeLine() {
    DestroyCopy();
    HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_SlowMotion);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDTimeLine::Init() {
    BaseLogic::Init();
    mMain.Init(kMainWindowCRC);
    mBack1.Init(kBackground1CRC);
    mBack2.Init(kBackground2CRC);
    mText1.Init(kText1CRC);
    mText2.Init(kText2CRC);
    mContainer.Init(kContainerCRC);
    mMain.SetVisible(false);
    // The resting place is read before any slide has moved the window. Later slides end at
    // mHome.x, and its width gives the start position on the left.
    mHome = mMain.IsValid() ? mMain.GetSizeAndPos() : BURect(0.0f, 0.0f, 0.0f, 0.0f);
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_SlowMotion);
    SetNextState(kState_Disabled);
}

float HUDTimeLine::SlideX(float from, float to, float t) {
    const float u = std::clamp(t, 0.0f, 1.0f);
    // Eases in and out with zero speed at both ends. For t = 0.25 this gives 0.0625 * 2.5 =
    // 0.15625, so a slide from -0.4 to 0.1 stands at about -0.322.
    const float eased = u * u * (3.0f - 2.0f * u);
    return from + (to - from) * eased;
}

// The updates use this unscaled, limited time instead of their dt argument. Without the engine
// interface it is 0 and the timers stand still.
float HUDTimeLine::Delta() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

bool HUDTimeLine::SlideStep(HUD& window, float* timer, float from, float to, float delay, float duration) {
    *timer += Delta();
    // During the delay the ratio is negative and SlideX clamps it, holding the window at from.
    // With delay 2 and duration 0.5, time 2.25 is halfway and 2.5 ends the slide. A duration of 0
    // puts the window at its target at once, but the step still reports completion only after the
    // delay.
    window.SetPosX(SlideX(from, to, duration > 0.0f ? (*timer - delay) / duration : 1.0f));
    return *timer >= delay + duration;
}

bool HUDTimeLine::HandleMainWindowMessage(HUD& main, uint32_t message, void* data) {
    switch (message) {
    case kMsg_HUDForceFadeIn:
        main.SetVisible(true);
        return true;
    case kMsg_HUDForceFadeOut:
        main.SetVisible(false);
        return true;
    case kMsg_HUDGetBaseWindow: {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : timeline::kNone;
        // An unknown size is accepted, but a known size below 4 bytes gets no handle. The message
        // counts as handled either way.
        if (data != nullptr && (size == timeline::kNone || size >= 4)) {
            const uint32_t h = main.GetHandle();
            std::memcpy(data, &h, 4);
        }
        return true;
    }
    default:
        return false;
    }
}

void HUDTimeLine::LogState(const char* name) const { VK_LOG("pip", "F%u hud %u %s", trigger::Frame(), kElementId, name); }

void HUDTimeLine::DestroyCopy() {
    if (!mCopy.IsValid()) return;
    mCopy.ClearParent();
    mCopy.Destroy();
    // Resetting the wrapper makes mCopy invalid, which EnterIn reads as the text form and a
    // repeated call as nothing to do.
    mCopy = HUD();
}

void HUDTimeLine::TellHero(uint8_t shown) const {
    const GameObjHandle hero = trigger::ControlledHero();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_ForceWalk /* kMsg_HeroTimeLineShown */, &shown);
}

void HUDTimeLine::EnterDisabled(uint32_t previous) {
    if (previous != trigger::kNoState) LogState("Disabled");
    // The copy ends with the banner but the strings are kept. A later kMsg_HUDAppear can therefore
    // replay the last text, while a banner that had only a window finds no content and returns
    // here.
    DestroyCopy();
    mMain.SetVisible(false);
}

void HUDTimeLine::EnterIn(uint32_t) {
    // Needed because kMsg_HUDAppear can request In without a show record having supplied any
    // content.
    if (!mCopy.IsValid() && mhString1 == timeline::kNone && mhString2 == timeline::kNone) {
        SetNextState(kState_Disabled);
        return;
    }
    LogState("In");
    mfTimer = 0.0f;
    // The previous fade-out leaves the window at alpha 0, so it must be made opaque again.
    mMain.SetAlpha(1.0f, true);
    if (mCopy.IsValid()) {
        mBack1.SetVisible(false);
        mBack2.SetVisible(false);
        mContainer.SetVisible(true);
        mCopy.SetVisible(true);
    } else {
        mBack1.SetVisible(true);
        mBack2.SetVisible(true);
        mContainer.SetVisible(false);
        const HUD* texts[2] = {&mText1, &mText2};
        const uint32_t strings[2] = {mhString1, mhString2};
        for (uint32_t i = 0; i < 2; ++i) {
            if (strings[i] != timeline::kNone) {
                texts[i]->SetText(strings[i]);
                texts[i]->SetVisible(true);
            } else {
                // An absent string also clears its window, so text from an earlier banner can't
                // remain.
                texts[i]->ClearText();
                texts[i]->SetVisible(false);
            }
        }
    }
    // Starts at x = 1 from the right, or one window width left of 0: a width of 0.4 starts at
    // -0.4. UpdateIn repeats this expression, and the two must agree or the window jumps on the
    // first step.
    mMain.SetPosX((muiFlags & kFlag_FromRight) != 0 ? 1.0f : -mHome.width);
    mMain.SetVisible(true);
    if (gpAPIResource != nullptr && gpAPIAudio != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(12, kShowCue);
        if (cue != timeline::kNone) gpAPIAudio->PlayCueOnce(cue);
    }
}

void HUDTimeLine::UpdateIn(float) {
    const float from = (muiFlags & kFlag_FromRight) != 0 ? 1.0f : -mHome.width;
    if (SlideStep(mMain, &mfTimer, from, mHome.x, mfDelay, mfSlide)) SetNextState(kState_Active);
}

void HUDTimeLine::ExitIn(uint32_t next) {
    // Covers a slide that is cut short. On the normal way to Active the hero isn't told yet,
    // because ExitActive does that when the display time is over.
    if ((muiFlags & kFlag_TellHero) != 0 && next != kState_Active) TellHero(0);
}

void HUDTimeLine::EnterActive(uint32_t) {
    LogState("Active");
    mMain.SetAlpha(1.0f, true);
    mMain.SetPosX(mHome.x);
    // The timer changes direction here: it held the elapsed slide time and now holds the time
    // left. A display time of 0 leads to Out on the first update.
    mfTimer = mfDisplay;
}

void HUDTimeLine::UpdateActive(float) {
    mfTimer -= Delta();
    if (mfTimer <= 0.0f) SetNextState(kState_Out);
}

void HUDTimeLine::ExitActive(uint32_t) {
    if ((muiFlags & kFlag_TellHero) != 0) TellHero(0);
}

void HUDTimeLine::EnterOut(uint32_t) {
    LogState("Out");
    mfTimer = mfFadeOut;
    mMain.SetAlpha(1.0f, true);
}

void HUDTimeLine::UpdateOut(float) {
    mfTimer -= Delta();
    // Alpha is the share of fade time left: with a 2 s fade and 0.5 s remaining it is 0.25. A fade
    // time of 0 avoids the division, goes straight to 0 and ends on the same update.
    mMain.SetAlpha(mfFadeOut > 0.0f ? std::max(mfTimer / mfFadeOut, 0.0f) : 0.0f, true);
    if (mfTimer <= 0.0f) SetNextState(kState_Disabled);
}

int32_t HUDTimeLine::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : timeline::kNone;
    const bool hasByte = data != nullptr && size != 0;
    const uint8_t byte = hasByte ? *static_cast<const uint8_t*>(data) : 0;
    switch (message) {
    case kMsg_HUDAppear:
        if (!hasByte) return 1;
        if (byte == 0) {
            SetNextState(kState_Disabled);
        } else if (!mMain.IsVisible()) {
            SetNextState(kState_In);
        }
        return 1;
    case kMsg_HUDForceHide:
        // Changes only the window's visibility. The state and its timer carry on, so the banner
        // can run out while hidden.
        if (hasByte) mMain.SetVisible(byte != 0);
        return 1;
    default:
        return HandleMainWindowMessage(mMain, message, data) ? 1 : BaseLogic::HandleMessage(message, data);
    }
}

int32_t HUDTimeLine::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_HUDDisappear) {
        HUDManager::ShowHUDElement(kElementId, false);
        return 1;
    }
    if (a.uiAction != kAction_HUDTimeLineShow) return 0;
    uint32_t w[kShowWords];
    // The record is checked before anything is stored, so a short one leaves the current banner
    // untouched.
    if (!a.HasWords(kShowWords)) {
        VK_LOG("pip", "F%u hud %u show refused: record of %u bytes", trigger::Frame(), kElementId, a.uiSize);
        return 0;
    }
    for (uint32_t i = 0; i < kShowWords; ++i) a.Word(i, w[i]);
    auto f = [&w](uint32_t i) {
        float v;
        std::memcpy(&v, &w[i], 4);
        // Negative and NaN times become 0, which the slide and fade code accept as immediate.
        return std::max(timeline::Finite(v), 0.0f);
    };
    // This optional cue comes from the record and plays before the content is checked, so it
    // sounds even when there turns out to be nothing to show. EnterIn plays its own cue
    // separately.
    if (w[9] != timeline::kNone && w[9] != 0 && gpAPIResource != nullptr && gpAPIAudio != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(12, w[9]);
        if (cue != timeline::kNone) gpAPIAudio->PlayCueOnce(cue);
    }
    // This wrapper only tests that the window exists; the copy below is made from the CRC, in the
    // container.
    const HUD source = w[6] != timeline::kNone ? HUD(w[6]) : HUD();
    mhString1 = w[0] != timeline::kNone ? HUD::FindString(w[0]) : timeline::kNone;
    mhString2 = w[1] != timeline::kNone ? HUD::FindString(w[1]) : timeline::kNone;
    if (!source.IsValid() && mhString1 == timeline::kNone && mhString2 == timeline::kNone) {
        SetNextState(kState_Disabled);
        return 1;
    }
    // The old copy must go before a new one is made, also when the new banner has only text, since
    // a valid copy would take precedence in EnterIn.
    DestroyCopy();
    mContainer.SetVisible(false);
    if (source.IsValid() && mContainer.IsValid()) {
        mCopy.CreateCopyInParent(w[6], mContainer);
        const bool upper = w[10] != 0;
        // The record chooses the screen root on each show, and the flag is set or cleared with it
        // because the container is reused between banners.
        mContainer.SetParent(HUD::FromHandle(upper ? timeline::kUpperRoot : timeline::kLowerRoot));
        if (upper) {
            mContainer.SetFlag(timeline::kCopyFlag);
        } else {
            mContainer.ClearFlag(timeline::kCopyFlag);
        }
    }
    mfDelay = f(2);
    mfSlide = f(3);
    mfDisplay = f(4);
    mfFadeOut = f(5);
    muiFlags = (w[7] != 0 ? kFlag_FromRight : 0) | (w[8] != 0 ? kFlag_TellHero : 0);
    const uint16_t s = GetCurrentState();
    if (s == kState_Disabled || s == trigger::kNoState) {
        // The element is shown through the manager only when starting from rest; a banner already
        // running just goes back to In with the new values.
        HUDManager::ShowHUDElement(kElementId, true);
        SetNextState(kState_In);
    } else if (s == kState_In) {
        SetNextState(kState_In);
        // Restarts a slide in progress. Leaving In for anything but Active tells the hero 0, so
        // the restart is forced before the 1 is sent below.
        if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
    } else {
        SetNextState(kState_In);
    }
    if ((muiFlags & kFlag_TellHero) != 0) TellHero(1);
    return 1;
}

GL_LOGIC_FACTORY(HUDTimeLine)
