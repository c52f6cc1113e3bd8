// The modal window manager and the window component protocol.
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows one modal window at a time out of a fixed set of slots. AddComponent puts a component into
// a free slot; a state machine picks the slot of highest priority in idle, opens the frame, shows
// and updates the window, then closes the frame and returns to idle. The static functions work on
// the shared slots and send messages to the manager object where its own windows or state must
// change. The slots reach their components through WindowObjectState, which also holds the pause,
// input and busy flags until the component is freed.
WindowComponentParams HUDWindowManager::smWindows[HUDWindowManager::kSlotCount];
// Asks for a new choice of window. A higher priority window, a finished one or the removal of the
// shown one sets it; UpdateLoop reacts by closing, and UpdateIdle clears it when it chooses.
bool HUDWindowManager::smbDirty = false;
// Points into smWindows, or is null when no window is chosen. A removal can make it null between
// two updates, so the state functions test it.
WindowComponentParams* HUDWindowManager::smpTopWindow = nullptr;
GameObjHandle HUDWindowManager::smhMyID = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kTitleCRC = 0xAE495FEEu;
constexpr uint32_t kContainerCRC = 0x183ECA69u;
constexpr uint32_t kBackgroundCRC = 0x0F7C4BF2u;
constexpr uint32_t kFrameCRC = 0xBD4021A8u;
constexpr uint32_t kOverlayCRC = 0x2CA0E7E4u;
constexpr uint32_t kOverlay2CRC = 0x77780621u;
// Same window as the base window of the button help bar.
constexpr uint32_t kButtonHelpCRC = 0x14967AFEu;
constexpr uint32_t kOpenCue = 0x77E4D8A4u;
constexpr uint32_t kCloseCue = 0x5D7DADA1u;
constexpr uint32_t kNotices[2] = {9, 16};
constexpr uint32_t kCueEndMessage = 12;

constexpr uint32_t kWindowObjectType = 257;

uint16_t sSerial = 0;  // the window ids' serial
// Without the template object (a package that has none) a window runs in its slot's own state.
WindowObjectState sObjects[HUDWindowManager::kSlotCount];
bool sEngineObject[HUDWindowManager::kSlotCount] = {};
// Ids stay here after a window is freed, so an id counts only together with an occupied slot.
uint32_t sWindowIds[HUDWindowManager::kSlotCount] = {};

void PlayCue(uint32_t crc) {
    if (gpAPIResource == nullptr || gpAPIAudio == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(12, crc);
    if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
}

void SendButtonHelpMask(uint32_t mask) {
    ButtonHelpMaskData d{0, mask};
    HUDManager::SendMessageHUD(1, GameMessages::kMsg_SetButtonHelpMask, &d);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Component base

BaseWindowComponent::BaseWindowComponent() {
    for (StringHandle& t : mahTitles) t = 0xFFFFFFFFu;
}

BaseWindowComponent::~BaseWindowComponent() = default;

// Sets the defaults and assigns mucFlags outright, so a derived Initialize calls this first and
// adds its flags after. The component's windows are not touched.
void BaseWindowComponent::Initialize(bool callerOwned, bool secondaryWindow) {
    mcPriority = 0;
    muiPlayerMask = 1;
    mfDelay = 0.0f;
    mfFadeInTime = 0.25f;
    mfFadeOutTime = 0.15f;
    mfBackgroundAlpha = 0.65f;
    muiTitleIndex = 0;
    for (StringHandle& t : mahTitles) t = 0xFFFFFFFFu;
    mbSecondaryWindow = secondaryWindow;
    mbSavedStereo = true;
    mucFlags = callerOwned ? kFlag_CallerOwned : 0;
}

// Showing saves the stereo state and turns stereo off; hiding restores it. The calls must come in
// pairs: a second showing would save the state already switched off.
void BaseWindowComponent::NotifyVisible(bool visible) {
    mShownWindow.SetVisible(visible);
    mSecondaryWindow.SetVisible(visible && mbSecondaryWindow);
    if (gpAPI3DS == nullptr) return;
    if (visible) {
        mbSavedStereo = gpAPI3DS->IsStereoActive();
        gpAPI3DS->SetStereoActive(false);
    } else {
        gpAPI3DS->SetStereoActive(mbSavedStereo);
    }
}

void BaseWindowComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_Plain, 0);
}

void BaseWindowComponent::SendWindowResult(GameObjHandle requester, uint32_t windowId, uint8_t kind, uint8_t value) {
    if (requester == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    BaseWindowComponentResult r{windowId, kind, value};
    gpAPILogic->SendMessage(requester, nullptr, GameMessages::kMsg_WindowResult, &r);
}

// ---------------------------------------------------------------------------------------------
// Window object

WindowObjectState::~WindowObjectState() { ReleaseFlags(); }

// Zero means no handle is held. Clearing them makes a second call, such as the destructor's after
// a freed component, do nothing.
void WindowObjectState::ReleaseFlags() {
    if (muiPauseFlag != 0) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiInputMask != 0) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiBusyWindow != 0) GameStateManager::RemoveBusyFlag(muiBusyWindow);
    if (muiBusyBlocking != 0) GameStateManager::RemoveBusyFlag(muiBusyBlocking);
    muiPauseFlag = muiInputMask = muiBusyWindow = muiBusyBlocking = 0;
}

// Only the cue end message returns 1; the others return 0 and therefore also reach the base object
// when an engine object carries this state.
int32_t WindowObjectState::HandleMessage(uint32_t message, void* data) {
    BaseWindowComponent* c = mComponent.Get();
    switch (message) {
        case GameMessages::kMsg_WindowInitialize: {
            WindowInitializeMsg m;
            std::memcpy(&m, data, sizeof m);
            mComponent.Take(m.pComponent);
            mhRequester = m.hRequester;
            muiWindowId = m.uiWindowId;
            c = mComponent.Get();
            if (c == nullptr) return 0;
            if (c->mucFlags & BaseWindowComponent::kFlag_InputMask)
                muiInputMask = GameStateManager::smInputMask.AddMask(0x10, 11);
            // One handle holds the pause flag, so a component with both pause flags gets only the
            // window's.
            if (c->mucFlags & BaseWindowComponent::kFlag_PauseWindow)
                muiPauseFlag = GameStateManager::AddPauseFlag(PauseFlag_e(4));
            else if (c->mucFlags & BaseWindowComponent::kFlag_PauseOverlay)
                muiPauseFlag = GameStateManager::AddPauseFlag(PauseFlag_e(0));
            if ((c->mucFlags & BaseWindowComponent::kFlag_BusyWindow) && muiBusyWindow == 0)
                muiBusyWindow = GameStateManager::AddBusyFlag(kBusyFlag_Window);
            if ((c->mucFlags & BaseWindowComponent::kFlag_BusyBlocking) && muiBusyBlocking == 0)
                muiBusyBlocking = GameStateManager::AddBusyFlag(kBusyFlag_BlockingWindow);
            return 0;
        }
        case GameMessages::kMsg_WindowShow: {
            if (c == nullptr) return 0;
            WindowShowMsg m;
            std::memcpy(&m, data, sizeof m);
            const HUD title = HUD::FromHandle(m.hTitle);
            if (m.ucVisible) {
                c->mContentWindow.SetParent(HUD::FromHandle(m.hContainer));
                c->mContentWindow.SetVisible(true);
                const StringHandle t =
                    c->muiTitleIndex < BaseWindowComponent::kTitleCount ? c->mahTitles[c->muiTitleIndex] : 0xFFFFFFFFu;
                // Without a title the shared title window is cleared, as it would otherwise still
                // show the previous window's title.
                if (t != 0xFFFFFFFFu) title.FitTextUppercase(t);
                else title.SetText(0xFFFFFFFFu);
            } else {
                // Detaches the content from the shared container before the next window uses it.
                // Neither handle of the message is needed here, so removals send invalid ones.
                c->mContentWindow.SetVisible(false);
                c->mContentWindow.ClearParent();
            }
            c->NotifyVisible(m.ucVisible != 0);
            return 0;
        }
        case GameMessages::kMsg_WindowActivate:
            if (c != nullptr) c->NotifyActive(*static_cast<uint8_t*>(data) != 0);
            return 0;
        case GameMessages::kMsg_WindowUpdate: {
            if (c == nullptr) return 0;
            // Used in place and not copied, because the sender reads ucDone from its own struct
            // afterwards.
            WindowUpdateMsg* m = static_cast<WindowUpdateMsg*>(data);
            m->ucDone = c->Update(m->fDt) ? 1 : 0;
            return 0;
        }
        case GameMessages::kMsg_WindowSendResult:
            if (c != nullptr) c->SendResult(muiWindowId, mhRequester);
            return 0;
        case GameMessages::kMsg_WindowFreeComponent: {
            if (c != nullptr) c->Free();
            ReleaseFlags();
            // A heap component is deleted here, once; the caller's own is only forgotten.
            mComponent.Reset();
            // The requester may have been killed meanwhile. It is told last, when this state no
            // longer refers to the component, so a component the requester owns is its own again.
            const bool alive = mhRequester != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
                               !gpAPIGameObj->IsKilled(mhRequester, nullptr);
            if (alive && gpAPILogic != nullptr) {
                uint32_t id = muiWindowId;
                gpAPILogic->SendMessage(mhRequester, nullptr, GameMessages::kMsg_WindowComponentFreed, &id);
            }
            mhRequester = kInvalidGameObjHandle;
            return 0;
        }
        case GameMessages::kMsg_WindowResult:
            if (c != nullptr) c->HandleWindowResult(static_cast<BaseWindowComponentResult*>(data));
            return 0;
        case kCueEndMessage:
            if (c != nullptr) c->HandleMsgCueEnd(data);
            return 1;
        default:
            return 0;
    }
}

GL_LOGIC_FACTORY(BaseWindowComponentObj)

BaseWindowComponentObj::BaseWindowComponentObj(void* paramData) : BaseObject(0, paramData, false, 1) {}

void BaseWindowComponentObj::Init() {
    BaseObject::Init();
    // The windows run while the game is paused, as the manager does.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

int32_t BaseWindowComponentObj::HandleMessage(uint32_t message, void* data) {
    const int32_t handled = mState.HandleMessage(message, data);
    return handled != 0 ? handled : BaseObject::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------
// Manager

HUDWindowManager::HUDWindowManager(void* paramData) : BaseObject(5, paramData, false, 1) {
    // Idle waits and chooses, in opens the frame, in-delay waits, loop runs the window and out
    // closes the frame. Only loop has an exit function, to undo the activation made on entry.
    SetStateFn(kIdle, UpdateFn(&HUDWindowManager::UpdateIdle), StateFn(&HUDWindowManager::EnterIdle), nullptr);
    SetStateFn(kIn, UpdateFn(&HUDWindowManager::UpdateIn), StateFn(&HUDWindowManager::EnterIn), nullptr);
    SetStateFn(kInDelay, UpdateFn(&HUDWindowManager::UpdateInDelay), StateFn(&HUDWindowManager::EnterInDelay),
               nullptr);
    SetStateFn(kLoop, UpdateFn(&HUDWindowManager::UpdateLoop), StateFn(&HUDWindowManager::EnterLoop),
               StateFn(&HUDWindowManager::ExitLoop));
    SetStateFn(kOut, UpdateFn(&HUDWindowManager::UpdateOut), StateFn(&HUDWindowManager::EnterOut), nullptr);
    SetNextState(kIdle);
}

// Clears the handle only if it is this object's own, so another manager that has registered since
// stays reachable.
HUDWindowManager::~HUDWindowManager() {
    if (smhMyID != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
        smhMyID == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr))
        smhMyID = kInvalidGameObjHandle;
}

void HUDWindowManager::Init() {
    for (WindowComponentParams& s : smWindows) s = WindowComponentParams();
    smpTopWindow = nullptr;
    smbDirty = false;
    smhMyID = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    mTitle.Init(kTitleCRC);
    mContainer.Init(kContainerCRC);
    mBackground.Init(kBackgroundCRC);
    mFrame.Init(kFrameCRC);
    mOverlay.Init(kOverlayCRC);
    mOverlay2.Init(kOverlay2CRC);
    mTitle.SetVisible(false);
    mContainer.SetVisible(false);
    mOverlay.SetVisible(false);
    mOverlay2.SetVisible(false);
    mBackground.SetAlpha(0.0f, false);
    mSavedFrame = mFrame.GetSizeAndPos();
    BuildFrameAnimation();
    mfCurrentAlpha = mfTargetAlpha = 0.0f;
    mfTimer = 0.0f;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

// Without a template this handle is the window id and not an engine object.
GameObjHandle HUDWindowManager::WindowObject(uint32_t slot) {
    return slot < kSlotCount ? smWindows[slot].hWindowObject : kInvalidGameObjHandle;
}

int32_t HUDWindowManager::TopSlot() { return smpTopWindow != nullptr ? int32_t(smpTopWindow - smWindows) : -1; }

// The state functions take their time step from here and ignore the one passed to them; without
// the engine it is 0, and fades with a duration stand still.
float HUDWindowManager::FrameTime() {
    return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
}

int32_t HUDWindowManager::SendToWindow(const WindowComponentParams& slot, uint32_t message, void* data) {
    // The index comes from the address, so the argument must be an element of smWindows, not a
    // copy.
    const uint32_t index = uint32_t(&slot - smWindows);
    if (index >= kSlotCount || slot.hWindowObject == kInvalidGameObjHandle) return 0;
    if (!sEngineObject[index]) return sObjects[index].HandleMessage(message, data);
    return gpAPILogic != nullptr ? gpAPILogic->SendMessage(slot.hWindowObject, nullptr, message, data) : 0;
}

// Returns the window's id, or kNoWindow for a null component or when the slots are full. A refused
// component is not taken over, so the caller still has to deal with it.
uint32_t HUDWindowManager::AddComponent(BaseWindowComponent* component) {
    if (component == nullptr) return kNoWindow;
    uint32_t index = 0;
    while (index < kSlotCount && smWindows[index].hWindowObject != kInvalidGameObjHandle) ++index;
    if (index == kSlotCount) {
        VK_LOG("gamehud", "window refused: all %u slots in use", kSlotCount);
        return kNoWindow;
    }
    WindowComponentParams& slot = smWindows[index];
    ++sSerial;
    // Slot 2 with serial 5 gives 0x00050002. The low half finds the slot again, and the serial
    // tells a reused slot's window from the earlier one.
    const uint32_t id = index | uint32_t(sSerial) << 16;
    // The window's object: a copy of the template; without one, the slot's own state (its
    // handle the window id).
    const GameObjHandle tmpl = gpAPIGameObj != nullptr
                                   ? gpAPIGameObj->FindGameObjFromCRC(kWindowObjectType, BaseWindowComponentObj::kTemplateCRC)
                                   : kInvalidGameObjHandle;
    const GameObjHandle copy =
        tmpl != kInvalidGameObjHandle ? gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    sEngineObject[index] = copy != kInvalidGameObjHandle;
    sWindowIds[index] = id;
    slot.hWindowObject = copy != kInvalidGameObjHandle ? copy : GameObjHandle(id);
    WindowInitializeMsg init{component,
                             gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                     : kInvalidGameObjHandle,
                             id};
    SendToWindow(slot, GameMessages::kMsg_WindowInitialize, &init);
    // Copied once, so the component's priority, times, alpha and overlay flag must be set before
    // it is added; later changes do not reach the slot.
    slot.cPriority = component->mcPriority;
    slot.fFadeInTime = component->mfFadeInTime;
    slot.fFadeOutTime = component->mfFadeOutTime;
    slot.fBackgroundAlpha = component->mfBackgroundAlpha;
    slot.bOverlay = (component->mucFlags & BaseWindowComponent::kFlag_Overlay) != 0;
    slot.fDelay = component->mfDelay;
    // A window of equal priority does not interrupt the shown one; it waits until that one
    // finishes and sets the flag.
    if (smpTopWindow == nullptr || slot.cPriority > smpTopWindow->cPriority) smbDirty = true;
    VK_LOG("gamehud", "window 0x%08X added (priority %d, %s)", id, int(slot.cPriority),
           sEngineObject[index] ? "its own object" : "no window template: the slot's state");
    return id;
}

// The frame is resized before the window is added, so that it opens at the new size; the size
// holds until OnResult.
uint32_t HUDWindowManager::AddComponentEx(BaseWindowComponent* component, const BXVector2& size) {
    if (smhMyID != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        BXVector2 s = size;
        gpAPILogic->SendMessage(smhMyID, nullptr, GameMessages::kMsg_WindowFrameSize, &s);
    }
    return AddComponent(component);
}

// Puts the frame back to its initial size after a window added with AddComponentEx; without a
// resize the message does nothing.
void HUDWindowManager::OnResult() {
    if (smhMyID != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(smhMyID, nullptr, GameMessages::kMsg_WindowFrameReset, nullptr);
}

// Hides and frees the waiting windows too. No results are sent; requesters still alive get only
// the freed notice.
void HUDWindowManager::RemoveAllComponents() {
    for (WindowComponentParams& slot : smWindows) {
        if (slot.hWindowObject == kInvalidGameObjHandle) continue;
        WindowShowMsg hide{0, kInvalidHUDWndHandle, kInvalidHUDWndHandle};
        SendToWindow(slot, GameMessages::kMsg_WindowShow, &hide);
        FreeWindow(slot);
    }
    smpTopWindow = nullptr;
    if (smhMyID != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(smhMyID, nullptr, GameMessages::kMsg_WindowsRemoved, nullptr);
}

bool HUDWindowManager::RemoveComponent(uint32_t windowId) {
    // An old id fails here: after slot 2 was reused with serial 9, 0x00050002 no longer equals the
    // stored 0x00090002.
    const uint32_t index = windowId & 0xFFFFu;
    if (windowId == kNoWindow || index >= kSlotCount || sWindowIds[index] != windowId ||
        smWindows[index].hWindowObject == kInvalidGameObjHandle) {
        return false;
    }
    WindowComponentParams& slot = smWindows[index];
    const bool shown = smpTopWindow == &slot;
    if (shown) {
        WindowShowMsg hide{0, kInvalidHUDWndHandle, kInvalidHUDWndHandle};
        SendToWindow(slot, GameMessages::kMsg_WindowShow, &hide);
    }
    FreeWindow(slot);
    if (shown) {
        // The manager goes back to idle and picks the next window waiting.
        smpTopWindow = nullptr;
        smbDirty = true;
        if (smhMyID != kInvalidGameObjHandle && gpAPILogic != nullptr)
            gpAPILogic->SendMessage(smhMyID, nullptr, GameMessages::kMsg_WindowsRemoved, nullptr);
    }
    return true;
}

uint32_t HUDWindowManager::ComponentCount() {
    uint32_t count = 0;
    for (const WindowComponentParams& slot : smWindows) count += slot.hWindowObject != kInvalidGameObjHandle ? 1u : 0u;
    return count;
}

// The component is released while the handle still leads to its object; only then is the object
// killed and the slot emptied. An emptied slot is free for AddComponent at once.
void HUDWindowManager::FreeWindow(WindowComponentParams& slot) {
    SendToWindow(slot, GameMessages::kMsg_WindowFreeComponent, nullptr);
    const uint32_t index = uint32_t(&slot - smWindows);
    if (index >= kSlotCount) return;
    if (sEngineObject[index]) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(slot.hWindowObject, nullptr);
        sEngineObject[index] = false;
    }
    VK_LOG("gamehud", "window 0x%08X freed", sWindowIds[index]);
    if (smpTopWindow == &slot) smpTopWindow = nullptr;
    slot = WindowComponentParams();
}

// Priorities are compared strictly from -1, so negative ones are never chosen and a tie goes to
// the lowest slot: priorities 0, 3, 3 give slot 1. Slot order need not be order of arrival, as
// freed slots are reused.
int32_t HUDWindowManager::ChooseWindow(int32_t except) {
    int32_t best = -1;
    int32_t bestPriority = -1;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (int32_t(i) == except || smWindows[i].hWindowObject == kInvalidGameObjHandle) continue;
        if (smWindows[i].cPriority > bestPriority) {
            best = int32_t(i);
            bestPriority = smWindows[i].cPriority;
        }
    }
    return best;
}

// Ends at the frame's present pose and starts at a tenth of its size about the same centre,
// transparent. A width of 0.8 at x 0.1 starts as 0.08 at 0.1 + 0.72 * 0.5 = 0.46; both are centred
// on 0.5. The frame must have its full size when this is called.
void HUDWindowManager::BuildFrameAnimation() {
    const BURect r = mFrame.GetSizeAndPos();
    const BXVector2 size(r.width, r.height);
    const BXVector2 pos(r.x, r.y);
    const BXVector2 startSize(size.x * 0.1f, size.y * 0.1f);
    const BXVector2 startPos(pos.x + (size.x - startSize.x) * 0.5f, pos.y + (size.y - startSize.y) * 0.5f);
    mFrame.AnimSetTranslation(startPos, pos);
    mFrame.AnimSetScaling(startSize, size);
    const BUVector4 c = mFrame.GetColor();
    mFrame.AnimSetColor(BXVector4(c.x, c.y, c.z, 0.0f), BXVector4(c.x, c.y, c.z, c.w));
}

void HUDWindowManager::UpdateBackground(float dt) {
    mFrame.AnimUpdate(dt);
    if (std::fabs(mfTargetAlpha - mfCurrentAlpha) < 0.001f) {
        mfCurrentAlpha = mfTargetAlpha;
        mBackground.SetVisible(mfTargetAlpha > 0.05f);
        return;
    }
    if (mfTargetAlpha > mfCurrentAlpha) {
        // A rate of 0 means a jump, and the clamp keeps a long frame from passing the target.
        mfCurrentAlpha = mfFadeInRate <= 0.0f ? mfTargetAlpha : std::fmin(mfTargetAlpha, mfCurrentAlpha + dt * mfFadeInRate);
    } else {
        mfCurrentAlpha =
            mfFadeOutRate <= 0.0f ? mfTargetAlpha : std::fmax(mfTargetAlpha, mfCurrentAlpha - dt * mfFadeOutRate);
    }
    mBackground.SetAlpha(mfCurrentAlpha, false);
    mBackground.SetVisible(true);
}

void HUDWindowManager::EnterIdle(uint32_t) {
    mfTimer = 0.0f;
    SendButtonHelpMask(0);
    // Frees the window that finished; one still marked bKeep stays in its slot and can be chosen
    // again.
    if (smpTopWindow != nullptr && !smpTopWindow->bKeep) FreeWindow(*smpTopWindow);
    smpTopWindow = nullptr;
}

void HUDWindowManager::UpdateIdle(float) {
    const float dt = FrameTime();
    UpdateBackground(dt);
    mfTimer += dt;
    if (!smbDirty) return;
    smbDirty = false;
    const int32_t chosen = ChooseWindow(-1);
    if (chosen >= 0) {
        smpTopWindow = &smWindows[chosen];
        mfTargetAlpha = smpTopWindow->fBackgroundAlpha;
        // An alpha of 0.65 over 0.25 seconds gives 2.6 per second. The rates are copied to members
        // because the fade out goes on after the window is freed.
        mfFadeInRate = smpTopWindow->fFadeInTime > 0.0f ? mfTargetAlpha / smpTopWindow->fFadeInTime : 0.0f;
        mfFadeOutRate = smpTopWindow->fFadeOutTime > 0.0f ? mfTargetAlpha / smpTopWindow->fFadeOutTime : 0.0f;
        SetNextState(kIn);
        return;
    }
    // Reached when no window waits, so between two windows in a row the notices stay hidden and
    // the background is not sent to 0.
    if (muiForce9 != 0) HUDManager::RemoveForceHUDAction(kNotices[0], muiForce9);
    if (muiForce16 != 0) HUDManager::RemoveForceHUDAction(kNotices[1], muiForce16);
    muiForce9 = muiForce16 = 0;
    mfTargetAlpha = 0.0f;
}

void HUDWindowManager::EnterIn(uint32_t) {
    auto force = [](uint32_t id, uint32_t& handle) {
        // A non-zero handle means the element is still hidden from the window before; adding again
        // would lose that handle. A full table is stored as 0, so the next window tries again.
        if (handle != 0) return;
        const uint32_t h = HUDManager::AddForceHUDAction(id, kHUDForce_Hide, 30);
        handle = h == kHUDForceActionFull ? 0 : h;
    };
    force(kNotices[0], muiForce9);
    force(kNotices[1], muiForce16);
    const float fadeIn = smpTopWindow != nullptr ? smpTopWindow->fFadeInTime : 0.0f;
    // EnterOut left the animation reversed, so the flag is cleared before the restart.
    mFrame.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mFrame.AnimSetTiming(fadeIn, 0.0f);
    mFrame.AnimReset();
    mFrame.SetVisible(true);
    const bool overlay = smpTopWindow != nullptr && smpTopWindow->bOverlay;
    mOverlay.SetVisible(overlay);
    if (overlay && !mbDisplayAdjusted) {
        const HUD help(kButtonHelpCRC);
        // Only a visible help bar is hidden and recorded, so EndOut does not show one that was
        // already hidden.
        if (help.IsVisible()) {
            help.SetVisible(false);
            mbExternalDeactivated = true;
        }
        mbDisplayAdjusted = true;
    }
    PlayCue(kOpenCue);
}

void HUDWindowManager::UpdateIn(float) {
    UpdateBackground(FrameTime());
    if (smpTopWindow == nullptr) {
        SetNextState(kIdle);
        return;
    }
    // The content appears only when the frame has fully opened; a fade time of 0 does not wait for
    // the animation.
    if (mFrame.AnimGetTime() < 1.0f && smpTopWindow->fFadeInTime > 0.0f) return;
    mTitle.SetVisible(true);
    mContainer.SetVisible(true);
    mOverlay2.SetVisible(false);
    WindowShowMsg show{1, mContainer.GetHandle(), mTitle.GetHandle()};
    SendToWindow(*smpTopWindow, GameMessages::kMsg_WindowShow, &show);
    SetNextState(smpTopWindow->fDelay > 0.0f ? kInDelay : kLoop);
}

void HUDWindowManager::EnterInDelay(uint32_t) { mfTimer = 0.0f; }

void HUDWindowManager::UpdateInDelay(float) {
    const float dt = FrameTime();
    UpdateBackground(dt);
    mfTimer += dt;
    if (smpTopWindow == nullptr || mfTimer >= smpTopWindow->fDelay) SetNextState(kLoop);
}

void HUDWindowManager::EnterLoop(uint32_t) {
    uint8_t active = 1;
    if (smpTopWindow != nullptr) SendToWindow(*smpTopWindow, GameMessages::kMsg_WindowActivate, &active);
}

void HUDWindowManager::ExitLoop(uint32_t) {
    uint8_t active = 0;
    if (smpTopWindow != nullptr) SendToWindow(*smpTopWindow, GameMessages::kMsg_WindowActivate, &active);
}

void HUDWindowManager::UpdateLoop(float) {
    const float dt = FrameTime();
    UpdateBackground(dt);
    if (smpTopWindow == nullptr) {
        SetNextState(kIdle);
        return;
    }
    // A window of higher priority came: the shown one closes without a result, and the flag stays
    // set for UpdateIdle.
    if (smbDirty) {
        SetNextState(kOut);
        return;
    }
    WindowUpdateMsg update{dt, 0};
    SendToWindow(*smpTopWindow, GameMessages::kMsg_WindowUpdate, &update);
    if (update.ucDone == 0) return;
    // Lets EnterIdle free the window and UpdateIdle choose the next. The result goes out now,
    // before the closing animation, while the component still exists.
    smpTopWindow->bKeep = false;
    smbDirty = true;
    SendToWindow(*smpTopWindow, GameMessages::kMsg_WindowSendResult, nullptr);
    SetNextState(kOut);
}

void HUDWindowManager::EnterOut(uint32_t) {
    const int32_t current = TopSlot();
    // Looks past the closing window; if an overlay window follows, the second overlay bridges the
    // gap until UpdateIn hides it.
    const int32_t next = ChooseWindow(current);
    if (next >= 0 && smWindows[next].bOverlay) mOverlay2.SetVisible(true);
    if (smpTopWindow != nullptr) {
        WindowShowMsg hide{0, mContainer.GetHandle(), mTitle.GetHandle()};
        SendToWindow(*smpTopWindow, GameMessages::kMsg_WindowShow, &hide);
    }
    // Plays the opening animation backwards over the fade-out time; without a top window the time
    // is 0, and UpdateOut does not wait.
    mFrame.SetFlags(AnimatedHUD::kFlag_Reversed);
    mFrame.AnimSetTiming(smpTopWindow != nullptr ? smpTopWindow->fFadeOutTime : 0.0f, 0.0f);
    mFrame.AnimReset();
    mTitle.SetVisible(false);
    mContainer.SetVisible(false);
    PlayCue(kCloseCue);
}

// Also called when windows are removed, whatever the state. The flags are cleared, so a second
// call does not show the help bar again.
void HUDWindowManager::EndOut() {
    mFrame.SetVisible(false);
    mOverlay.SetVisible(false);
    if (mbDisplayAdjusted) {
        if (mbExternalDeactivated && !mOverlay2.IsVisible()) HUD(kButtonHelpCRC).SetVisible(true);
    }
    mbDisplayAdjusted = false;
    mbExternalDeactivated = false;
}

void HUDWindowManager::UpdateOut(float) {
    UpdateBackground(FrameTime());
    const float fadeOut = smpTopWindow != nullptr ? smpTopWindow->fFadeOutTime : 0.0f;
    if (mFrame.AnimGetTime() < 1.0f && fadeOut > 0.0f) return;
    SetNextState(kIdle);
    EndOut();
}

int32_t HUDWindowManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_WindowFrameSize: {
            if (data == nullptr) return 0;
            BXVector2 size;
            std::memcpy(&size, data, sizeof size);
            mbFrameResized = true;
            // The new size comes first, then the animation is rebuilt from it and reset to its
            // start.
            mFrame.SetSize(size.x, size.y);
            BuildFrameAnimation();
            mFrame.AnimReset();
            return 0;
        }
        case GameMessages::kMsg_WindowFrameReset:
            if (mbFrameResized) {
                mFrame.SetSizeAndPos(mSavedFrame);
                mbFrameResized = false;
                BuildFrameAnimation();
            }
            return 0;
        case GameMessages::kMsg_WindowsRemoved:
            // The closing state is skipped, so its clean-up runs here; entering idle clears the
            // help mask and the top pointer.
            SetNextState(kIdle);
            EndOut();
            return 0;
        case kCueEndMessage:
            // Sounds a shown window plays name the manager as their receiver: the end goes to it.
            if (smpTopWindow != nullptr) SendToWindow(*smpTopWindow, message, data);
            return 1;
        default:
            return BaseObject::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDWindowManager)
