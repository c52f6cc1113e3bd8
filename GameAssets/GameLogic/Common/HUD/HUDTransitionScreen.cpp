// The transition screen.
#include "GameAssets/GameLogic/Common/HUD/HUDTransitionScreen.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Covers the screen with a coloured fade and serves several requests at once. They arrive by
// message or action in mQueue; Shown picks the one that gives the colour, while Update ages them
// all, tells requesters when their cover is complete and starts the fade-out once none is holding.
// GetFadeTime fits the fade timer to the queued requests, and UpdateFadeOut announces the moment
// the scene starts to show through. A busy flag and a smooth pause of the heroes are taken in
// Appear and given back by EndDisappear at the latest. The lower window repeats the base window's
// look throughout.
GL_LOGIC_FACTORY(HUDTransitionScreen)

bool HUDTransitionScreen::smbConsoleOverlayShown = false;
const char* const HUDTransitionScreen::kLowerWindowName = "TransitionScreenLower";

namespace {

// Stands in for the current fade time until the first request brings a real one.
constexpr float kHudEndless = 3.0e37f;
// The heroes: type list 0x2 (3D objects), identifier 13.
constexpr uint32_t kHeroTypeList = 0x2u;
constexpr uint32_t kHeroIdentifier = 13;
// Objects told that the game is being revealed: every type list, group mask 0x800.
constexpr uint32_t kRevealGroupMask = 0x800u;

// Seconds until the request is over. A fade-in of 0.5, a hold of 1.0 and a fade-out of 0.5 with
// 1.7 elapsed leave 0.3; a request past its end gives 0, not a negative time.
float Remaining(const HUDTransitionScreenData& r) {
    const float left = r.fFadeIn + r.fHold + r.fFadeOut - r.fElapsed;
    return left > 0.0f ? left : 0.0f;
}

// The object's name for the log (kept, or one the log knows by its CRC); its logic class when
// neither, else its handle.
const char* ObjName(GameObjHandle h, char (&buffer)[16]) {
    const char* name = gpAPIGameObj != nullptr ? gpAPIGameObj->GetObjName(h, nullptr) : nullptr;
    if (name != nullptr && name[0] != 0) return name;
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) {
        const LogNames::Text known = LogNames::Of(gpAPIGameObj->GetGameObjCRC(h, nullptr));
        // A text that only repeats the CRC or says none is no use as a name, and one longer than
        // 15 characters would not fit with its terminator. The result may point into the caller's
        // buffer, so it must not be kept longer than that.
        if (std::strncmp(known.sz, "crc:", 4) != 0 && std::strcmp(known.sz, "none") != 0 && std::strlen(known.sz) < sizeof buffer) {
            std::snprintf(buffer, sizeof buffer, "%s", known.sz);
            return buffer;
        }
    }
    name = gpAPILogic != nullptr ? gpAPILogic->GetClassName(h, nullptr) : nullptr;
    if (name != nullptr && name[0] != 0) return name;
    std::snprintf(buffer, sizeof buffer, "0x%08X", h);
    return buffer;
}

}  // namespace

HUDTransitionScreen::HUDTransitionScreen(void* params)
    : BaseHUDElement(params, false),
      mQueue{},
      mbNotified{},
      muiQueueCount(0),
      muiBusyFlag(kHudNoHandle),
      mfCurrentFadeTime(kHudEndless),
      mfSavedTimer(0.0f),
      mbPaused(0),
      mhSelf(kInvalidGameObjHandle) {}

HUDTransitionScreen::~HUDTransitionScreen() {
    // The object can be destroyed in the middle of a transition, without EndDisappear, and the
    // busy flag must not stay behind.
    ReleaseBusy();
    const HUDElementData* record = HUDManager::GetElementData(0);
    // Element 0 is given up only if it is still this object's, so a successor's registration
    // survives.
    if (record != nullptr && mhSelf != kInvalidGameObjHandle && record->hElement == mhSelf) {
        HUDManager::UnsetHUDElementID(0);
    }
}

void HUDTransitionScreen::Init() {
    mhBaseWindow = gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(kWindowCRC) : kInvalidHUDWndHandle;
    if (mhBaseWindow == kInvalidHUDWndHandle) VK_LOG("gamehud", "transition screen: no window 0x%08X", kWindowCRC);
    BaseHUDElement::Init();
    muiAppearKind = kKind_Fade;
    muiDisappearKind = kKind_Fade;
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    muiBusyFlag = kHudNoHandle;
    mfCurrentFadeTime = kHudEndless;
    mfSavedTimer = 0.0f;
    muiQueueCount = 0;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    HUDManager::SetHUDElementID(0, kGameObjHandle_Self, kHUDLayer_Global);
    // Hidden before MirrorLower runs, so that the lower window starts out hidden too.
    HUDUtil::SetVisible(mhBaseWindow, false);
    mLower.Init(BUCRCGenerate(kLowerWindowName));
    MirrorLower();
    SetNextState(kState_Inactive, 0);
}

// Copies the four corner colours and the visibility of the base window. The wrapper's alpha is
// multiplied in: a base alpha of 0.8 under a wrapper at 0.5 gives 0.4 on the lower screen. It has
// to be called after each change of the base window, as nothing else links the two.
void HUDTransitionScreen::MirrorLower() {
    if (!mLower.IsValid() || gpAPIHUD == nullptr) return;
    const HUD base = HUD::FromHandle(mhBaseWindow);
    bool visible = base.IsValid() && base.IsVisible();
    BUVector4 colours[4];
    base.GetColors(colours);
    // The HUD manager's wrapper around the base window: its forced hides and fades apply too.
    const HUDElementData* record = HUDManager::GetElementData(0);
    // The wrapper counts only if the record's base is this very window; otherwise it belongs to
    // something else.
    const HUD wrapper = HUD::FromHandle(record != nullptr && record->hBase == mhBaseWindow ? record->hWrapper
                                                                                          : kInvalidHUDWndHandle);
    if (wrapper.IsValid() && wrapper.GetHandle() != 0 && gpAPIHUD->WndExists(wrapper.GetHandle(), nullptr, nullptr, nullptr)) {
        visible = visible && wrapper.IsVisible();
        const float a = wrapper.GetAlpha();
        for (BUVector4& c : colours) c.w *= a;
    }
    mLower.SetColors(colours);
    mLower.SetVisible(visible);
}

// The highest kind wins, and among equals the higher index, because of the >=: kinds 1, 2, 2 give
// index 2. That is the newest request until a removal in Update moves entries about. An empty
// queue gives kQueueSize, which callers must test before indexing.
uint32_t HUDTransitionScreen::Shown() const {
    uint32_t shown = kQueueSize;
    for (uint32_t i = 0; i < muiQueueCount; ++i) {
        if (shown == kQueueSize || mQueue[i].uiKind >= mQueue[shown].uiKind) shown = i;
    }
    return shown;
}

void HUDTransitionScreen::ShowColour() {
    const uint32_t s = Shown();
    const BUVector4 colour = s < kQueueSize ? BUVector4(mQueue[s].fRed, mQueue[s].fGreen, mQueue[s].fBlue, mQueue[s].fAlpha)
                                            : BUVector4(0.0f, 0.0f, 0.0f, 0.0f);
    HUD::FromHandle(mhBaseWindow).SetColor(colour, false);
    MirrorLower();
}

void HUDTransitionScreen::Queue(const HUDTransitionScreenData& request) {
    if (muiQueueCount >= kQueueSize) {
        char name[16];
        VK_LOG("gamehud", "transition request of %s dropped: %u queued", ObjName(request.hRequester, name),
               kQueueSize);
        return;
    }
    mQueue[muiQueueCount] = request;
    // The slot may still carry the mark of an earlier request, which would suppress this one's
    // message.
    mbNotified[muiQueueCount] = 0;
    ++muiQueueCount;
    // The first request sets the fade time directly. A later one that finds the screen fading out
    // turns it round, and GetFadeTime then resumes from the point reached. In other states it
    // simply joins the queue.
    if (muiQueueCount == 1) {
        mfCurrentFadeTime = request.fFadeIn;
    } else if (GetNextState(0) == kState_TransitOut) {
        SetNextState(kState_TransitIn, 0);
    }
    ShowColour();
}

void HUDTransitionScreen::Notify(uint32_t index, uint32_t value) {
    HUDTransitionScreenData& r = mQueue[index];
    // Marked before the message goes out, because the receiver may call back into this element and
    // the request must not be announced twice.
    mbNotified[index] = 1;
    char name[16];
    VK_LOG("gamehud", "covered -> %s", ObjName(r.hRequester, name));
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(r.hRequester, nullptr, kMsg_TransitionCovered, &value);
}

int32_t HUDTransitionScreen::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_TransitionScreenRequest) {
        if (data != nullptr) {
            HUDTransitionScreenData request;
            std::memcpy(&request, data, sizeof request);
            Queue(request);
        }
        return 1;
    }
    if (message == kMsg_HUDAppear) {
        // Without a request there is nothing to show or hide, so the message stops here and the
        // base class does not see it.
        if (muiQueueCount == 0) return 1;
        uint8_t show = 0;
        if (data != nullptr) std::memcpy(&show, data, 1);
        for (uint32_t i = 0; i < muiQueueCount; ++i) {
            // A request without a fade-in counts as covered at once and is told here, without
            // waiting for the next Update.
            if (mQueue[i].hRequester != kInvalidGameObjHandle && mbNotified[i] == 0 && mQueue[i].fFadeIn == 0.0f) {
                Notify(i, show);
            }
        }
        // Already fully shown with no change pending, so the base class is not asked to appear a
        // second time.
        if (show != 0 && GetCurrentState(0) == kState_Visible && GetNextState(0) == kState_Visible) return 1;
        const int32_t result = BaseHUDElement::HandleMessage(message, data);
        MirrorLower();
        return result;
    }
    if (message == kMsg_HUDForceHide) {
        const int32_t result = BaseHUDElement::HandleMessage(message, data);
        MirrorLower();
        return result;
    }
    if (message == kMsg_HUDIsVisible) {
        // A deactivated object's current state is left by the engine; its last request stays.
        return GetCurrentState(0) == kState_Inactive || GetNextState(0) == kState_Inactive ? 0 : 1;
    }
    return BaseHUDElement::HandleMessage(message, data);
}

int32_t HUDTransitionScreen::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t words[2] = {};
    std::memcpy(words, data->pAction, sizeof words);
    if (words[1] != kAction_TransitionScreen) return BaseHUDElement::HandleAction(data);
    // After the action word and one more: fade-in, fade-out, hold, red, green, blue, alpha.
    float f[7] = {};
    // The seven floats occupy bytes 12 to 39, so the action block must be at least 40 bytes long.
    // The fade-out comes before the hold in it.
    std::memcpy(f, static_cast<const uint8_t*>(data->pAction) + 12, sizeof f);
    HUDTransitionScreenData request;
    request.fFadeIn = f[0];
    request.fFadeOut = f[1];
    request.fHold = f[2];
    request.fRed = f[3];
    request.fGreen = f[4];
    request.fBlue = f[5];
    request.fAlpha = f[6];
    request.uiKind = kKind_Action;
    // Queued first, because an appear message is ignored while the queue is empty and Appear reads
    // the queue to choose between a fade and an instant cover.
    Queue(request);
    HUDManager::ShowHUDElement(0, true);
    return 1;
}

void HUDTransitionScreen::Appear() {
    muiAppearKind = kKind_Fade;
    // A single request without a fade-in makes the whole appearance instant, even if others in the
    // queue would fade.
    for (uint32_t i = 0; i < muiQueueCount; ++i) {
        if (mQueue[i].fFadeIn <= 0.0f) muiAppearKind = kKind_Instant;
    }
    BaseHUDElement::Appear();
    // One flag is held however often Appear runs. A returned 0 is not stored, so the next Appear
    // tries again.
    if (muiBusyFlag == kHudNoHandle) {
        const uint32_t h = GameStateManager::smBusyFlag.AddFlag(kBusyFlag_TransitionScreen);
        if (h != 0) muiBusyFlag = h;
    }
    SmoothPause(true);
    MirrorLower();
}

// A second call does nothing, which lets the destructor and EndDisappear both use it.
void HUDTransitionScreen::ReleaseBusy() {
    if (muiBusyFlag == kHudNoHandle) return;
    GameStateManager::smBusyFlag.RemoveFlag(muiBusyFlag);
    muiBusyFlag = kHudNoHandle;
}

void HUDTransitionScreen::EndDisappear() {
    // Requests still in the queue are dropped with the cover. The saved timer is cleared so that
    // the next fade-in does not resume from this finished fade-out.
    muiQueueCount = 0;
    mfSavedTimer = 0.0f;
    ReleaseBusy();
    SmoothPause(false);
    // The base window is hidden right after this.
    mLower.SetVisible(false);
}

void HUDTransitionScreen::SmoothPause(bool pause) {
    mbPaused = pause ? 1 : 0;
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GetObjParams query;
    // Pausing looks only for running heroes. The release drops that filter, since the heroes it
    // has to reach may be the ones paused before.
    query.muiFlags = kHeroTypeList | kGetObj_Identifier | (pause ? kGetObj_RunningOnly : 0u);
    query.muiIdentifier = kHeroIdentifier;
    const uint8_t payload[3] = {uint8_t(pause ? 1 : 0), 1, 1};
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        gpAPILogic->PostMessage(h, nullptr, kMsg_SmoothPause, payload, sizeof payload, kHudCurrentQueue);
    }
}

void HUDTransitionScreen::SetElementAlpha(float alpha) {
    const uint32_t s = Shown();
    // The base class fades between 0 and 1, and the request's own alpha scales that: halfway
    // through a fade to 0.8 the element gets 0.4. With no request it becomes fully transparent.
    BaseHUDElement::SetElementAlpha(alpha * (s < kQueueSize ? mQueue[s].fAlpha : 0.0f));
    MirrorLower();
}

void HUDTransitionScreen::Update(float dt) {
    const float step = Unscaled(dt);
    bool held = false;
    // The index advances only when the entry stays, because a removal puts the last entry in this
    // place and that one has still to be aged.
    for (uint32_t i = 0; i < muiQueueCount;) {
        HUDTransitionScreenData& r = mQueue[i];
        const float previous = r.fElapsed;
        r.fElapsed += step;
        // Fires in the frame that crosses the end of the fade-in: with 0.5 s, going from 0.48 to
        // 0.51 passes. A fade-in of 0 can never be crossed from 0 and needs its own test. This
        // stands before the removal below, so a request used up within one long frame is still
        // announced.
        if (r.hRequester != kInvalidGameObjHandle && mbNotified[i] == 0 &&
            ((r.fElapsed >= r.fFadeIn && r.fFadeIn > previous) || r.fFadeIn == 0.0f)) {
            Notify(i, 1);
        }
        if (r.fFadeIn + r.fHold + r.fFadeOut <= r.fElapsed) {
            // The last entry fills the gap, and its notified mark has to move with it or its
            // requester could be told twice or not at all.
            mQueue[i] = mQueue[muiQueueCount - 1];
            mbNotified[i] = mbNotified[muiQueueCount - 1];
            --muiQueueCount;
            continue;
        }
        // The fade-out part does not hold the screen: with a fade-in of 0.5 and a hold of 1.0 the
        // request lets go at 1.5 s.
        if (r.fFadeIn + r.fHold > r.fElapsed) held = true;
        ++i;
    }
    if (GetCurrentState(0) == kState_Visible && GetNextState(0) == kState_Visible && !held && !smbConsoleOverlayShown) {
        Disappear();
    }
    MirrorLower();
}

// More than a getter: it also moves mfFadeTimer to fit the queue. Fading out, the request with the
// most time left leads; with a fade-out of 0.5 s and 0.2 s remaining the timer is set to 0.3.
// Fading in, the request closest to full cover leads.
float HUDTransitionScreen::GetFadeTime() {
    const uint32_t current = GetCurrentState(0);
    const uint32_t next = GetNextState(0);
    if (current == kState_TransitOut && next != kState_TransitIn) {
        uint32_t longest = kQueueSize;
        for (uint32_t i = 0; i < muiQueueCount; ++i) {
            if (longest == kQueueSize || Remaining(mQueue[i]) > Remaining(mQueue[longest])) longest = i;
        }
        if (longest == kQueueSize) {
            // Nothing left: the fade-out ends now.
            mfFadeTimer = mfCurrentFadeTime + 1.0f;
        } else {
            mfCurrentFadeTime = mQueue[longest].fFadeOut;
            mfFadeTimer = mfCurrentFadeTime - Remaining(mQueue[longest]);
            // Kept in case a new request turns the fade round, for the fade-in branch to start
            // from.
            mfSavedTimer = mfFadeTimer;
        }
    } else if (current == kState_TransitIn && next != kState_TransitOut) {
        uint32_t shortest = kQueueSize;
        float best = 0.0f;
        for (uint32_t i = 0; i < muiQueueCount; ++i) {
            const float left = mQueue[i].fFadeIn - mQueue[i].fElapsed;
            // Requests whose fade-in is already complete have nothing left and do not set the
            // pace.
            if (left > 0.0f && (shortest == kQueueSize || left < best)) {
                shortest = i;
                best = left;
            }
        }
        if (shortest != kQueueSize) {
            const float fade = mQueue[shortest].fFadeIn;
            // Suppose a 1.0 s fade-out was turned round at 0.25 and the new timer reads 0.05: it
            // becomes 1.0 - 0.25 + 0.05 = 0.80. Clearing the saved value makes this happen once
            // per reversal.
            if (mfSavedTimer > 0.0f && mfFadeTimer < mfSavedTimer) {
                // Back from a fade-out: continue from the alpha it had reached.
                mfFadeTimer = mfCurrentFadeTime - mfSavedTimer + mfFadeTimer;
                mfSavedTimer = 0.0f;
            }
            // Keeps the fraction done when the length changes: 0.80 of 1.0 s becomes 0.40 of 0.5
            // s. A current time of zero would divide by zero, so the fade then counts as complete.
            mfFadeTimer = mfCurrentFadeTime != 0.0f ? mfFadeTimer * fade / mfCurrentFadeTime : fade;
            mfCurrentFadeTime = fade;
        }
    }
    return mfCurrentFadeTime;
}

bool HUDTransitionScreen::FadeOutHeld() const {
    return smbConsoleOverlayShown || GameStateManager::smBusyFlag.GetFlagCount(kBusyFlag_BlockingWindow) != 0;
}

void HUDTransitionScreen::UpdateFadeOut(float dt) {
    // Returning before the base class runs freezes the fade at its present alpha until the overlay
    // or the blocking window is gone.
    if (FadeOutHeld()) return;
    const float before = GetElementAlpha();
    BaseHUDElement::UpdateFadeOut(dt);
    const float after = GetElementAlpha();
    // The alpha is compared before and after the step, so the announcement is made in the one
    // frame that passes the threshold and not in each frame below it.
    if (before > kRevealAlpha && after <= kRevealAlpha) {
        // The heroes are released here, before the fade-out has ended. EndDisappear releases them
        // again, which covers a screen that goes away without passing this threshold.
        SmoothPause(false);
        if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
        GetObjParams query;
        query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
        query.muiIdentifierMask = kRevealGroupMask;
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
            gpAPILogic->SendMessage(h, nullptr, kMsg_TransitionRevealing, nullptr);
        }
    }
}
