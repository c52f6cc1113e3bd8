// The goal banner.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDGoalReminder.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a goal banner as a four-state machine: texts and times arrive in one message, the banner
// slides in, waits out its display time, slides out and may return after an interval. The static
// senders format the texts into a fixed-size record and post it to smGoalReminderObj;
// SetFromMessage copies the record and picks the state. Trigger actions that carry texts take the
// same route, while hide, show, pin and clear change flags and state directly. The timed states
// share mfTimer and zero it on entry. All four updates advance the slide, so a slide-out can
// finish after Active has ended.
constexpr uint32_t kGrNone = 0xFFFFFFFFu;
constexpr uint32_t kGrCueType = 12;
constexpr uint32_t kGrAppearCue = 0x30EAE08Eu;
constexpr uint32_t kGrDisappearCue = 0x198F898Fu;
constexpr uint32_t kGrActiveCue = 0x635737D4u;
constexpr uint32_t kGrSlideOffset = 12;     // parameter block: slide time
constexpr uint32_t kGrEngineReread = 18;    // engine message: settings changed
constexpr uint32_t kGrFormatLimit = 1024;   // characters a formatted text may take
constexpr uint32_t kGrDescriptionLines = 6;
// The texts' alternate colour 0: 0xFFDCDCE6 read as alpha, red, green, blue.
constexpr RGBA kGrTextColour = {0xDC, 0xDC, 0xE6, 0xFF};
const char* const kGrStateNames[] = {"InitialDelay", "Active", "TimedOut", "Disabled"};

// Stops at capacity when no terminator turns up, so an unterminated area is not read past its end.
uint32_t GrLength(const char16_t* text, uint32_t capacity) {
    uint32_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return n;
}
}  // namespace

// Lets the static senders reach the banner without an instance; Init fills it and the destructor
// resets it.
GameObjHandle HUDGoalReminder::smGoalReminderObj = kInvalidGameObjHandle;

HUDGoalReminder::HUDGoalReminder(void* params)
    : BaseLogic(4, params),
      macTitle{},
      muiTitleLength(0),
      macDescription{},
      muiDescriptionLength(0),
      mfTimer(0.0f),
      mfDisplayTime(0.0f),
      mfInitialDelay(0.0f),
      mfRepeatInterval(0.0f),
      mfSlideTime(0.5f),
      muiFlags(0) {
    // Functions go in as update, enter, exit. Active alone has an exit function, because leaving
    // it starts the slide-out.
    SetStateFn(kState_InitialDelay, UpdateFn(&HUDGoalReminder::UpdateInitialDelay),
               StateFn(&HUDGoalReminder::EnterInitialDelay), nullptr);
    SetStateFn(kState_Active, UpdateFn(&HUDGoalReminder::UpdateActive), StateFn(&HUDGoalReminder::EnterActive),
               StateFn(&HUDGoalReminder::ExitActive));
    SetStateFn(kState_TimedOut, UpdateFn(&HUDGoalReminder::UpdateTimedOut), StateFn(&HUDGoalReminder::EnterTimedOut),
               nullptr);
    SetStateFn(kState_Disabled, UpdateFn(&HUDGoalReminder::UpdateDisabled), StateFn(&HUDGoalReminder::EnterDisabled),
               nullptr);
}

HUDGoalReminder::~HUDGoalReminder() {
    HUDManager::UnsetHUDElementID(kElementId);
    // If another banner has registered itself meanwhile, its handle must stay, so the slot is
    // reset only while it still names this object.
    if (smGoalReminderObj == trigger::Self()) smGoalReminderObj = kGrNone;
}

void HUDGoalReminder::Init() {
    BaseLogic::Init();
    smGoalReminderObj = trigger::Self();
    mBanner.Init(kMainWndCRC);
    mTitle.Init(kTitleWndCRC);
    mDescription.Init(kDescriptionWndCRC);
    mExtra.Init(kExtraWndCRC);
    if (mTitle.IsValid()) mTitle.SetAlternateTextColor(0, kGrTextColour);
    if (mDescription.IsValid()) mDescription.SetAlternateTextColor(0, kGrTextColour);
    if (mBanner.IsValid()) {
        // Slides in from beyond the left edge; starts reversed at its end, that is out of view.
        const BURect r = mBanner.GetSizeAndPos();
        mBanner.AnimSetTranslation(BXVector2(-r.width, r.y), BXVector2(r.x, r.y));
        mBanner.AnimSetNotifications(trigger::Self(), 0);
        mBanner.SetFlags(AnimatedHUD::kFlag_Reversed);
        mBanner.AnimSetTime(1.0f);
    }
    ClearTexts();
    mfDisplayTime = mfInitialDelay = mfRepeatInterval = 0.0f;
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Collectibles);
    HUDManager::ShowHUDElement(kElementId, true);
    // The banner rests in Disabled until a message or action brings it something to show.
    SetNextState(kState_Disabled);
}

void HUDGoalReminder::PostInit() {
    BaseLogic::PostInit();
    ReadSlideTime();
}

void HUDGoalReminder::ReadSlideTime() {
    const ParamFields block(GetParamData());
    mfSlideTime = block.F32(kGrSlideOffset, 0.5f);
    // Written as a negated test so that NaN is replaced by 0.5 along with zero and negative times.
    // A new value takes effect at the next EnterActive, which passes it to the animation.
    if (!(mfSlideTime > 0.0f)) mfSlideTime = 0.5f;
}

void HUDGoalReminder::Log(const char* state) { VK_LOG("gamehud", "F%u goal %s", trigger::Frame(), state); }

void HUDGoalReminder::ClearTexts() {
    macTitle[0] = 0;
    macDescription[0] = 0;
    muiTitleLength = muiDescriptionLength = 0;
}

void HUDGoalReminder::SetMainVisible(bool visible) {
    if (mBanner.IsValid()) mBanner.SetVisible(visible);
}

void HUDGoalReminder::PlayCue(uint32_t crc) {
    if (gpAPIResource == nullptr || gpAPIAudio == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kGrCueType, crc);
    if (cue != kGrNone) gpAPIAudio->PlayCueOnce(cue);
}

void HUDGoalReminder::UpdateHUDAnim(float) {
    // The slide runs on the engine's unscaled, limited delta and ignores the dt passed in, whereas
    // the state timers count that dt.
    if (mBanner.IsValid() && gpAPIEngine != nullptr) mBanner.AnimUpdate(gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited));
}

void HUDGoalReminder::EnterInitialDelay(uint32_t) {
    mfTimer = 0.0f;
    Log("InitialDelay");
}

void HUDGoalReminder::UpdateInitialDelay(float dt) {
    UpdateHUDAnim(dt);
    // A pinned banner skips the wait: with a delay of 3 and a dt of 0.02 the timer becomes 3.02,
    // which passes the test below in the same update.
    if (IsPinned()) mfTimer = mfInitialDelay;
    mfTimer += dt;
    if (mfTimer > mfInitialDelay) SetNextState(kState_Active);
}

// SetFromMessage also calls this directly when a new goal replaces the one on show, so it sets up
// texts, cue and slide from scratch and must not rely on a state change having happened.
void HUDGoalReminder::EnterActive(uint32_t) {
    mfTimer = 0.0f;
    if (gpAPIString != nullptr) gpAPIString->WStrUpper(macTitle);
    if (mTitle.IsValid()) {
        mTitle.SetString(macTitle, muiTitleLength);
        mTitle.FitString(macTitle, muiTitleLength);
    }
    if (mDescription.IsValid()) {
        mDescription.SetString(macDescription, muiDescriptionLength);
        mDescription.FitCurrentText(kGrDescriptionLines);
    }
    PlayCue(kGrAppearCue);
    if (mBanner.IsValid()) {
        // Init and ExitActive leave the animation reversed. The flag has to go before the reset,
        // or the banner would run its slide-out here.
        mBanner.ClearFlags(AnimatedHUD::kFlag_Reversed);
        mBanner.AnimSetTiming(mfSlideTime, 0.0f);
        mBanner.AnimReset();
    }
    SetMainVisible(true);
    if (!IsPinned()) PlayCue(kGrActiveCue);
    Log("Active");
}

void HUDGoalReminder::UpdateActive(float dt) {
    UpdateHUDAnim(dt);
    if (IsPinned()) return;
    mfTimer += dt;
    // With a display time of 5 and a repeat interval of 30, the banner shows for 5 seconds, waits
    // 30 in TimedOut and shows again, until it is hidden or cleared. A repeat interval of 0 ends
    // in Disabled after one showing.
    if (mfTimer > mfDisplayTime) SetNextState(mfRepeatInterval > 0.0f ? kState_TimedOut : kState_Disabled);
}

void HUDGoalReminder::ExitActive(uint32_t) {
    // While pinned, an attempt to leave is answered by asking for Active again, with no cue and no
    // slide-out. Code that wants to release the banner must therefore clear kFlag_Pinned before it
    // changes the state.
    if (IsPinned()) {
        SetNextState(kState_Active);
        return;
    }
    PlayCue(kGrDisappearCue);
    if (mBanner.IsValid()) {
        // This only turns the animation round and restarts it; the movement itself comes from
        // UpdateHUDAnim in the updates of the state that follows.
        mBanner.SetFlags(AnimatedHUD::kFlag_Reversed);
        mBanner.AnimReset();
    }
}

void HUDGoalReminder::EnterTimedOut(uint32_t) {
    mfTimer = 0.0f;
    Log("TimedOut");
}

void HUDGoalReminder::UpdateTimedOut(float dt) {
    UpdateHUDAnim(dt);
    mfTimer += dt;
    if (mfTimer > mfRepeatInterval) SetNextState(kState_Active);
}

void HUDGoalReminder::EnterDisabled(uint32_t) { Log("Disabled"); }

void HUDGoalReminder::UpdateDisabled(float dt) {
    UpdateHUDAnim(dt);
    // Clear requests wait for this state, so the texts stay intact while the banner is still
    // Active.
    if ((muiFlags & kFlag_Clear) == 0) return;
    ClearTexts();
    mfDisplayTime = mfInitialDelay = mfRepeatInterval = 0.0f;
    muiFlags &= ~kFlag_Clear;
}

void HUDGoalReminder::CopyCut(char16_t* area, uint32_t capacity, const char16_t* text) {
    if (capacity == 0) return;
    // One character is held back for the terminator: a capacity of 128 takes at most 127
    // characters. The rest of the area is zeroed, so nothing of a longer earlier text remains. A
    // capacity of 0 writes nothing.
    const uint32_t n = GrLength(text, capacity - 1);
    std::memcpy(area, text, n * sizeof(char16_t));
    std::memset(area + n, 0, (capacity - n) * sizeof(char16_t));
}

// Works without a banner instance. If the string interface is absent, the record still goes out
// with empty texts and its times; if no banner is registered, nothing is posted.
void HUDGoalReminder::VSetEx(const HUDGoalReminderInfo* info, va_list args) {
    if (info == nullptr) return;
    GoalReminderSetData m{};
    char16_t text[kGrFormatLimit + 1] = {};
    if (gpAPIString != nullptr) {
        va_list copy;
        // Formatting uses up a va_list, so both texts work on their own copy and read the same
        // arguments from the first one.
        va_copy(copy, args);
        gpAPIString->VFormatWString(text, kGrFormatLimit, info->hTitle, copy);
        va_end(copy);
        text[kGrFormatLimit] = 0;
        CopyCut(m.acTitle, GoalReminderSetData::kTitleChars, text);
        // Wipes the title from the shared buffer so that it cannot show up as the description if
        // the second call writes nothing.
        std::memset(text, 0, sizeof text);
        va_copy(copy, args);
        gpAPIString->VFormatWString(text, kGrFormatLimit, info->hDescription, copy);
        va_end(copy);
        text[kGrFormatLimit] = 0;
        CopyCut(m.acDescription, GoalReminderSetData::kDescriptionChars, text);
    }
    m.fDisplayTime = info->fDisplayTime;
    m.fInitialDelay = info->fInitialDelay;
    m.fRepeatInterval = info->fRepeatInterval;
    if (gpAPILogic != nullptr && smGoalReminderObj != kGrNone)
        gpAPILogic->PostMessage(smGoalReminderObj, nullptr, kMsg_GoalReminderSet, &m, sizeof m, kPostQueue_Auto);
}

void HUDGoalReminder::SetEx(const HUDGoalReminderInfo* info, ...) {
    va_list args;
    va_start(args, info);
    VSetEx(info, args);
    va_end(args);
}

// The lengths are counted again from the cut copies and do not depend on the sender. What happens
// next depends on the current state: a running delay or showing starts over, and otherwise a new
// cycle begins.
void HUDGoalReminder::SetFromMessage(const GoalReminderSetData& m) {
    CopyCut(macTitle, GoalReminderSetData::kTitleChars, m.acTitle);
    CopyCut(macDescription, GoalReminderSetData::kDescriptionChars, m.acDescription);
    muiTitleLength = GrLength(macTitle, GoalReminderSetData::kTitleChars);
    muiDescriptionLength = GrLength(macDescription, GoalReminderSetData::kDescriptionChars);
    mfDisplayTime = m.fDisplayTime;
    mfInitialDelay = m.fInitialDelay;
    mfRepeatInterval = m.fRepeatInterval;
    // A clear still waiting for UpdateDisabled would wipe the goal that has just arrived.
    muiFlags &= ~kFlag_Clear;
    const uint32_t state = GetCurrentState(0);
    // A display time of zero, below zero or NaN stores the texts without showing them. The SetText
    // action uses this by sending 0.
    if (!(mfDisplayTime > 0.0f)) {
        SetNextState(kState_Disabled);
    } else if (state == kState_InitialDelay) {
        mfTimer = 0.0f;
    } else if (state == kState_Active) {
        mfTimer = 0.0f;
        // The state stays Active, so the entry work is run by hand to put the new texts on screen
        // and restart the slide.
        EnterActive(kState_Active);
    } else {
        SetNextState(mfInitialDelay > 0.0f ? kState_InitialDelay : kState_Active);
    }
}

int32_t HUDGoalReminder::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    const auto find = [](uint32_t crc) {
        return gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kInvalidStringHandle;
    };
    switch (a.uiAction) {
    case kAction_GoalReminderClear:
        muiFlags |= kFlag_Clear;
        SetNextState(kState_Disabled);
        return 1;
    case kAction_GoalReminderHide:
        SetNextState(kState_Disabled);
        return 1;
    case kAction_GoalReminderShow:
        // Both a title and a description must be present; with either one empty the action is
        // accepted but does nothing.
        if (HasTexts()) {
            mfTimer = 0.0f;
            SetNextState(kState_Active);
        }
        return 1;
    case kAction_GoalReminderSetAndShow:
    case kAction_GoalReminderSetText: {
        const bool show = a.uiAction == kAction_GoalReminderSetAndShow;
        uint32_t title = kGrNone, text = kGrNone;
        float delay = 0.0f, repeat = 0.0f;
        if (show) {
            // The two actions lay out their parameters differently: SetAndShow has delay, repeat,
            // title and text in slots 0 to 3, SetText has title and text in slots 0 and 1. If a
            // string is missing, the action ends without touching the current goal.
            if (!a.Word(2, title) || !a.Word(3, text)) return 1;
            a.Float(0, delay);
            a.Float(1, repeat);
        } else if (!a.Word(0, title) || !a.Word(1, text)) {
            return 1;
        }
        // SetAndShow gets a fixed display time of 5; with a delay of 2 the banner would go through
        // InitialDelay first, with 0 straight to Active.
        const HUDGoalReminderInfo info{find(title), find(text), show ? 5.0f : 0.0f, delay, repeat};
        SetEx(&info);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t HUDGoalReminder::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kGrNone;
    switch (message) {
    case kGrEngineReread:
        ReadSlideTime();
        break;
    case kMsg_HUDAppear:
    case kMsg_HUDForceHide:
        if (data != nullptr) SetMainVisible(*static_cast<const uint8_t*>(data) != 0);
        break;
    case kMsg_GoalReminderPin:
        // Pinning needs a non-zero byte and both texts. Anything else, a null pointer included,
        // unpins and disables; the flag is cleared first so that ExitActive lets the banner go.
        if (data != nullptr && *static_cast<const uint8_t*>(data) != 0 && HasTexts()) {
            muiFlags |= kFlag_Pinned;
            mfTimer = 0.0f;
            SetNextState(kState_Active);
        } else {
            muiFlags &= ~kFlag_Pinned;
            SetNextState(kState_Disabled);
        }
        break;
    case kMsg_GoalReminderClear:
        muiFlags |= kFlag_Clear;
        SetNextState(kState_Disabled);
        break;
    case kMsg_HUDForceFadeIn:
    case kMsg_HUDForceFadeOut:
        SetMainVisible(message == kMsg_HUDForceFadeIn);
        break;
    case kMsg_GoalReminderHideText:
    case kMsg_GoalReminderShowText:
        if (mDescription.IsValid()) mDescription.SetVisible(message == kMsg_GoalReminderShowText);
        if (mExtra.IsValid()) mExtra.SetVisible(message == kMsg_GoalReminderShowText);
        break;
    case kMsg_GoalReminderSet:
        // An unknown size, reported as kGrNone when there is no logic interface, is accepted. A
        // known size must cover the whole record, because the copy below reads all of it.
        if (data != nullptr && (size == kGrNone || size >= sizeof(GoalReminderSetData))) {
            GoalReminderSetData m;
            std::memcpy(&m, data, sizeof m);
            SetFromMessage(m);
        } else {
            VK_LOG("gamehud", "F%u goal refused: a set message of %u bytes", trigger::Frame(), size);
        }
        break;
    case kMsg_HUDGetBaseWindow:
        if (data != nullptr) {
            const HUDWndHandle h = mBanner.GetHandle();
            std::memcpy(data, &h, sizeof h);
        }
        // The answer is already in the caller's storage, so this returns at once, while the other
        // messages go on to BaseLogic.
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDGoalReminder)
