// The HUD element base.
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "Platform/Os/Log.h"

// Drives one HUD window through a state machine, and everything that shows or hides it ends up
// requesting a state. Appear and Disappear, reached by direct call, message or action, pick the
// state; its enter function places the window and sets the speed, and its update function advances
// alpha or position until it requests Visible or Inactive. Slides are measured against mHome,
// which Init records, so the base window has to be in place before Init runs. Forced fades use
// their own timer, duration and reference alpha, and mbForcedOut links a fade-out to the fade-in
// that may follow.
BaseHUDElement::BaseHUDElement(void* params, bool keepActive)
    : BaseHUDElement(kStateCount, params, keepActive, false, 1) {}

// A subclass may ask for more states, but never gets fewer than the six registered here. The
// negative mfSlideDuration means no duration is set, so slides run at mfSlideSpeed as it stands.
BaseHUDElement::BaseHUDElement(uint32_t states, void* params, bool keepActive, bool ownTable, uint32_t layers)
    : BaseObject(states < kStateCount ? kStateCount : states, params, ownTable, layers),
      mhBaseWindow(kInvalidHUDWndHandle),
      muiAppearKind(kKind_Instant),
      muiDisappearKind(kKind_Instant),
      mbUpdateWhileVisible(0),
      mbUpdateDuringTransitions(0),
      mfSlideDuration(-1.0f),
      mfFadeTimer(0.0f),
      muiParamWord(0),
      mHome(0.0f, 0.0f, 0.0f, 0.0f),
      mfSlideSpeed(kDefaultSlideSpeed),
      mfForcedRef(1.0f),
      mfForcedDuration(0.0f),
      mfForcedTimer(0.0f),
      mbForcedOut(0),
      mbKeepActive(keepActive ? 1 : 0) {
    // Copies the first four bytes of the parameters, so a non-null params must point to at least
    // that many.
    if (params != nullptr) std::memcpy(&muiParamWord, params, sizeof muiParamWord);
    RegisterStates();
}

BaseHUDElement::~BaseHUDElement() = default;

// Runs from the constructor after mbKeepActive is set, and that value decides whether Inactive
// gets an update function at all; changing the flag later does not add or remove it. The
// registered functions are not virtual, so subclasses hook in through the virtuals these call,
// such as Update, OnVisible and the custom transition functions.
void BaseHUDElement::RegisterStates() {
    SetStateFn(kState_Visible, UpdateFn(&BaseHUDElement::UpdateVisible), StateFn(&BaseHUDElement::EnterVisible),
               nullptr);
    SetStateFn(kState_Inactive, mbKeepActive != 0 ? UpdateFn(&BaseHUDElement::UpdateInactive) : nullptr,
               StateFn(&BaseHUDElement::EnterInactive), nullptr);
    SetStateFn(kState_TransitIn, UpdateFn(&BaseHUDElement::UpdateTransitIn),
               StateFn(&BaseHUDElement::EnterTransitIn), StateFn(&BaseHUDElement::ExitTransitIn));
    SetStateFn(kState_TransitOut, UpdateFn(&BaseHUDElement::UpdateTransitOut),
               StateFn(&BaseHUDElement::EnterTransitOut), StateFn(&BaseHUDElement::ExitTransitOut));
    SetStateFn(kState_ForceFadeIn, UpdateFn(&BaseHUDElement::UpdateForceFadeIn),
               StateFn(&BaseHUDElement::EnterForceFadeIn), nullptr);
    SetStateFn(kState_ForceFadeOut, UpdateFn(&BaseHUDElement::UpdateForceFadeOut),
               StateFn(&BaseHUDElement::EnterForceFadeOut), nullptr);
}

// At a time scale of 0.5, a dt of 0.01 s becomes 0.02 s. Without an engine the scale counts as 1.
float BaseHUDElement::Unscaled(float dt) {
    const float scale = gpAPIEngine != nullptr ? gpAPIEngine->GetTimeScale() : 1.0f;
    return scale > 0.0f ? dt / scale : dt;
}

// The names must stay in the order of State_e, which indexes them. States that a subclass adds
// from 6 upwards give "?".
const char* BaseHUDElement::StateName(uint32_t state) {
    static const char* const kNames[kStateCount] = {"Visible",    "Inactive",    "TransitIn",
                                                    "TransitOut", "ForceFadeIn", "ForceFadeOut"};
    return state < kStateCount ? kNames[state] : "?";
}

// Logs nothing for an object whose id from the HUD manager is not below kHUDElementCount.
void BaseHUDElement::LogState(uint32_t state) {
    if (gpAPIGameObj == nullptr) return;
    const uint32_t id = HUDManager::FindElementId(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr));
    if (id < kHUDElementCount) VK_LOG("gamehud", "element %u %s", id, StateName(state));
}

void BaseHUDElement::Activate(bool on) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1 : 0);
}


// mHome is taken from wherever the window sits now, and this class does not update it afterwards.
// The object is activated and then sent to Inactive, whose enter function hides the window and,
// without mbKeepActive, deactivates the object again.
void BaseHUDElement::Init() {
    if (GetBaseWindow() != 0) mHome = GetPos();
    Activate(true);
    SetNextState(kState_Inactive, 0);
}

// The second word of the action record selects the action, so the record must hold at least eight
// bytes. Returns 1 when handled and 0 otherwise.
int32_t BaseHUDElement::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t words[2] = {};
    std::memcpy(words, data->pAction, sizeof words);
    if (words[1] == kAction_HUDAppear) {
        Appear();
        return 1;
    }
    if (words[1] == kAction_HUDDisappear) {
        Disappear();
        return 1;
    }
    return 0;
}

// The qualified calls skip any override of HandleMessage, so a subclass can call this from its own
// override without recursing. The fade-in passes a time of 0, which UpdateForceFadeIn completes on
// its first update.
int32_t BaseHUDElement::HandleForcedFadeRequest(uint32_t message) {
    float time = 0.0f;
    if (message == kMsg_HUDForcedFadeOut) {
        time = 1.0f;
        return BaseHUDElement::HandleMessage(kMsg_HUDForceFadeOut, &time);
    }
    if (message == kMsg_HUDForcedFadeIn) return BaseHUDElement::HandleMessage(kMsg_HUDForceFadeIn, &time);
    return -1;
}

// Cases that break also hand the message to BaseObject, whose result is returned. Payloads are
// copied out by size, so data must point to at least the bytes its message needs; what null means
// differs by case.
int32_t BaseHUDElement::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDAppear: {
            uint8_t show = 0;
            // Only a byte of exactly 1 shows the element; null data or any other value makes it
            // disappear.
            if (data != nullptr) std::memcpy(&show, data, 1);
            if (show == 1) {
                Appear();
            } else {
                Disappear();
            }
            break;
        }
        // Acts on the window and the object directly and leaves the state as it is. Null data
        // counts as hide = 0 and therefore shows the element.
        case kMsg_HUDForceHide: {
            if (GetBaseWindow() == 0) return 1;
            uint8_t hide = 0;
            if (data != nullptr) std::memcpy(&hide, data, 1);
            HUDUtil::SetVisible(GetBaseWindow(), hide == 0);
            Activate(hide == 0);
            break;
        }
        case kMsg_HUDForceFadeIn:
            // A forced fade-in is taken up only after a forced fade-out has begun. Null data keeps
            // the duration of the previous forced fade.
            if (mbForcedOut != 0) {
                Activate(true);
                if (data != nullptr) std::memcpy(&mfForcedDuration, data, sizeof(float));
                SetNextState(kState_ForceFadeIn, 0);
            }
            break;
        case kMsg_HUDForceFadeOut:
            if (mbForcedOut == 0) Activate(true);
            if (data != nullptr) std::memcpy(&mfForcedDuration, data, sizeof(float));
            // Already fading out: the state is not entered again, so the timer restarts here.
            if (GetCurrentState(0) == kState_ForceFadeOut) mfForcedTimer = mfForcedDuration;
            SetNextState(kState_ForceFadeOut, 0);
            break;
        case kMsg_HUDIsVisible:
            // Tests the window's flag, not the state, so an element still in TransitOut counts as
            // visible until EnterInactive hides it.
            return gpAPIHUD != nullptr && (gpAPIHUD->WndGetFlags(GetBaseWindow()) & kHUDWndFlag_Visible) != 0 ? 1 : 0;
        case kMsg_HUDGetBaseWindow:
            if (data != nullptr) {
                const HUDWndHandle base = GetBaseWindow();
                std::memcpy(data, &base, sizeof base);
            }
            break;
        case kMsg_HUDValueUpdate:
            // Refreshes the content at once with no time passing, whatever state the element is
            // in.
            Update(0.0f);
            break;
        case kMsg_DoAction:
            return HandleAction(static_cast<DoActionData*>(data));
        default:
            break;
    }
    return BaseObject::HandleMessage(message, data);
}

// Going home first undoes the position left by an earlier slide; EnterTransitIn then moves a
// sliding window to its start. The instant kind also restores full alpha, since a fade may have
// left it at 0. With the other kinds, an element already visible or bound for Visible does not
// replay its transition.
void BaseHUDElement::Appear() {
    SetPos(mHome);
    if (muiAppearKind == kKind_Instant) {
        SetElementAlpha(1.0f);
        SetNextState(kState_Visible, 0);
        HUDUtil::SetVisible(GetBaseWindow(), true);
    } else if (GetNextState() != kState_Visible) {
        SetNextState(kState_TransitIn, 0);
        UpdateOnAppearance();
    }
    Activate(true);
}

void BaseHUDElement::Disappear() {
    // The fade-out counts from here, because EnterTransitOut does not reset this timer.
    mfFadeTimer = 0.0f;
    const bool inactive = GetNextState() == kState_Inactive;
    if (muiDisappearKind == kKind_Instant) {
        if (!inactive) {
            SetNextState(kState_Inactive, 0);
        } else {
            // Inactive is already the next state, so the hiding and deactivation of EnterInactive
            // are applied directly.
            HUDUtil::SetVisible(GetBaseWindow(), false);
            if (mbKeepActive == 0) Activate(false);
        }
    } else if (!inactive) {
        Activate(true);
        SetNextState(kState_TransitOut, 0);
    }
}

void BaseHUDElement::SetElementAlpha(float alpha) { HUD::FromHandle(GetBaseWindow()).SetAlpha(alpha, false); }

float BaseHUDElement::GetElementAlpha() { return HUD::FromHandle(GetBaseWindow()).GetAlpha(); }

void BaseHUDElement::SetPos(const BURect& rect) { HUD::FromHandle(GetBaseWindow()).SetSizeAndPos(rect); }

BURect BaseHUDElement::GetPos() { return HUD::FromHandle(GetBaseWindow()).GetSizeAndPos(); }

// Does not show the window itself: Appear, EnterTransitIn or EnterForceFadeIn has done that on the
// way here.
void BaseHUDElement::EnterVisible(uint32_t) {
    LogState(kState_Visible);
    OnVisible();
}

void BaseHUDElement::UpdateVisible(float dt) {
    if (mbUpdateWhileVisible == 1) Update(dt);
}

void BaseHUDElement::EnterInactive(uint32_t) {
    LogState(kState_Inactive);
    // The subclass hook runs before the window is hidden and the object deactivated. It also runs
    // for the Inactive state requested by Init.
    EndDisappear();
    HUDUtil::SetVisible(GetBaseWindow(), false);
    if (mbKeepActive == 0) Activate(false);
}

void BaseHUDElement::UpdateInactive(float dt) { Update(dt); }

// The slide kinds name the direction of movement, not the side of entry: SlideLeft starts beyond
// the right edge and SlideUp at the bottom edge. Positions are fractions of the screen, so 1.0 is
// the far edge.
void BaseHUDElement::EnterTransitIn(uint32_t) {
    LogState(kState_TransitIn);
    BURect r = mHome;
    switch (muiAppearKind) {
        case kKind_Fade:
            SetPos(mHome);
            SetElementAlpha(0.0f);
            mfFadeTimer = 0.0f;
            break;
        case kKind_SlideLeft: r.x = 1.0f + mHome.width; SetPos(r); break;
        case kKind_SlideRight: r.x = -mHome.width; SetPos(r); break;
        case kKind_SlideUp: r.y = 1.0f; SetPos(r); break;
        case kKind_SlideDown: r.y = -mHome.height; SetPos(r); break;
        case kKind_Custom: EnterCustomIn(); break;
        default: break;
    }
    // Turns a set duration into a speed. With home x 0.7 and width 0.2, SlideLeft starts at 1.2;
    // the distance of 0.5 over 0.25 s gives 2.0 screen widths per second.
    if (mfSlideDuration > 0.0f) {
        const BURect now = GetPos();
        float distance = 0.0f;
        if (muiAppearKind == kKind_SlideLeft || muiAppearKind == kKind_SlideRight) {
            distance = now.x > mHome.x ? now.x - mHome.x : mHome.x - now.x;
        } else if (muiAppearKind == kKind_SlideUp || muiAppearKind == kKind_SlideDown) {
            distance = now.y > mHome.y ? now.y - mHome.y : mHome.y - now.y;
        }
        mfSlideSpeed = distance / mfSlideDuration;
    }
    // Shown only after it has been placed, so the window does not flash at home before sliding in.
    HUDUtil::SetVisible(GetBaseWindow(), true);
}

void BaseHUDElement::EnterTransitOut(uint32_t) {
    LogState(kState_TransitOut);
    // Distances run from home to the limits that Slide tests for leaving. With home x 0.7 and
    // width 0.2, SlideLeft has to reach -0.2, a distance of 0.9.
    if (mfSlideDuration > 0.0f) {
        float distance = 0.0f;
        switch (muiDisappearKind) {
            case kKind_SlideLeft: distance = mHome.x + mHome.width; break;
            case kKind_SlideRight: distance = 1.0f - mHome.x; break;
            case kKind_SlideUp: distance = mHome.y + mHome.height; break;
            case kKind_SlideDown: distance = 1.0f - mHome.y; break;
            default: break;
        }
        mfSlideSpeed = distance / mfSlideDuration;
    }
    if (muiDisappearKind == kKind_Custom) EnterCustomOut();
}

void BaseHUDElement::ExitTransitIn(uint32_t) {
    if (muiAppearKind == kKind_Custom) ExitCustomIn();
}

void BaseHUDElement::ExitTransitOut(uint32_t) {
    if (muiDisappearKind == kKind_Custom) ExitCustomOut();
}

void BaseHUDElement::UpdateFadeIn(float dt) {
    mfFadeTimer += Unscaled(dt);
    const float fade = GetFadeTime();
    // A fade time of 0 gives a ratio of 1 and finishes at once, without dividing by zero.
    const float ratio = fade != 0.0f ? mfFadeTimer / fade : 1.0f;
    if (ratio < 1.0f) {
        SetElementAlpha(ratio);
    } else {
        SetElementAlpha(1.0f);
        SetNextState(kState_Visible, 0);
    }
}

void BaseHUDElement::UpdateFadeOut(float dt) {
    mfFadeTimer += Unscaled(dt);
    const float fade = GetFadeTime();
    // A value of exactly 0 still counts as fading, so a fade time of 0 uses -1 to finish at once.
    const float value = fade != 0.0f ? 1.0f - mfFadeTimer / fade : -1.0f;
    if (value >= 0.0f) {
        SetElementAlpha(value);
    } else {
        SetElementAlpha(0.0f);
        SetNextState(kState_Inactive, 0);
    }
}

// Kinds that do not slide return false and leave the window alone.
bool BaseHUDElement::Slide(uint32_t kind, bool in, float dt) {
    BURect r = GetPos();
    const float step = mfSlideSpeed * Unscaled(dt);
    bool done = false;
    switch (kind) {
        case kKind_SlideLeft:
            r.x -= step;
            done = in ? r.x <= mHome.x : r.x <= -mHome.width;
            break;
        case kKind_SlideRight:
            r.x += step;
            done = in ? r.x >= mHome.x : r.x >= 1.0f;
            break;
        case kKind_SlideUp:
            r.y -= step;
            done = in ? r.y <= mHome.y : r.y <= -mHome.height;
            break;
        case kKind_SlideDown:
            r.y += step;
            done = in ? r.y >= mHome.y : r.y >= 1.0f;
            break;
        default:
            return false;
    }
    // Arriving snaps to mHome, so overshoot is dropped: from x 0.72 with home 0.7 and a step of
    // 0.032, the window lands on 0.7, not 0.688. On leaving, the final step is not applied, since
    // EnterInactive hides the window and Appear puts it back home.
    if (in && done) {
        SetPos(mHome);
    } else if (!done) {
        SetPos(r);
    }
    return done;
}

void BaseHUDElement::UpdateTransitIn(float dt) {
    // Needs both flags here, whereas the forced fades look only at mbUpdateDuringTransitions.
    if (mbUpdateDuringTransitions != 0 && mbUpdateWhileVisible == 1) Update(dt);
    switch (muiAppearKind) {
        case kKind_Fade: UpdateFadeIn(dt); break;
        case kKind_SlideLeft:
        case kKind_SlideRight:
        case kKind_SlideUp:
        case kKind_SlideDown:
            if (Slide(muiAppearKind, true, dt)) SetNextState(kState_Visible, 0);
            break;
        // A custom transition has to request Visible itself; nothing here ends it.
        case kKind_Custom: UpdateCustomIn(dt); break;
        default: break;
    }
}

void BaseHUDElement::UpdateTransitOut(float dt) {
    if (mbUpdateDuringTransitions != 0 && mbUpdateWhileVisible == 1) Update(dt);
    switch (muiDisappearKind) {
        case kKind_Fade: UpdateFadeOut(dt); break;
        case kKind_SlideLeft:
        case kKind_SlideRight:
        case kKind_SlideUp:
        case kKind_SlideDown:
            if (Slide(muiDisappearKind, false, dt)) SetNextState(kState_Inactive, 0);
            break;
        // As with the custom way in, the subclass must request Inactive when it is done.
        case kKind_Custom: UpdateCustomOut(dt); break;
        default: break;
    }
}

void BaseHUDElement::EnterForceFadeIn(uint32_t) {
    LogState(kState_ForceFadeIn);
    mfForcedTimer = 0.0f;
    HUDUtil::SetVisible(GetBaseWindow(), true);
    // The fade rises to the initial alpha, not to the one saved by the fade-out, which is
    // overwritten here.
    mfForcedRef = GetInitialAlpha();
}

void BaseHUDElement::UpdateForceFadeIn(float dt) {
    mfForcedTimer += Unscaled(dt);
    // Testing the duration here also keeps the division below from seeing zero. With a reference
    // of 0.8 and a duration of 2 s, 0.5 s gives alpha 0.2.
    if (mfForcedTimer > mfForcedDuration || mfForcedDuration <= 0.0f) {
        SetElementAlpha(mfForcedRef);
        // Cleared only when the fade-in completes, so a fade-out that interrupts it does not take
        // the partial alpha as its reference.
        mbForcedOut = 0;
        SetNextState(kState_Visible, 0);
    } else {
        SetElementAlpha(mfForcedTimer / mfForcedDuration * mfForcedRef);
    }
    if (mbUpdateDuringTransitions != 0) Update(dt);
}

void BaseHUDElement::EnterForceFadeOut(uint32_t) {
    LogState(kState_ForceFadeOut);
    mfForcedTimer = mfForcedDuration;
    // Only the first fade-out saves the alpha; a repeated one would save a value already reduced.
    // The flag is set as the fade starts, so a fade-in can reverse it midway.
    if (mbForcedOut == 0) mfForcedRef = GetElementAlpha();
    mbForcedOut = 1;
}

void BaseHUDElement::UpdateForceFadeOut(float dt) {
    mfForcedTimer -= Unscaled(dt);
    // The timer runs down from the duration and ends below 0. mbForcedOut stays set in Inactive,
    // which is what lets a later forced fade-in through.
    if (mfForcedTimer < 0.0f) {
        SetElementAlpha(0.0f);
        SetNextState(kState_Inactive, 0);
    } else {
        SetElementAlpha(mfForcedDuration > 0.0f ? mfForcedTimer / mfForcedDuration * mfForcedRef : 0.0f);
    }
    if (mbUpdateDuringTransitions != 0) Update(dt);
}
