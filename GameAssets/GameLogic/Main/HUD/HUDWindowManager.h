// Modal windows: a caller describes a window as a BaseWindowComponent, hands it to
// HUDWindowManager::AddComponent and gets a window id (slot | serial << 16). The manager keeps
// up to 10 windows and shows the one of highest priority inside one animated frame (ties to
// the lower slot, negative priorities never), hides the gameplay notices (elements 9 and 16)
// and stereo while a window is up, and tells the caller by message when the window produced
// its result (kMsg_WindowResult) and when its component was freed (kMsg_WindowComponentFreed).
// Each window runs in a window object that holds the pause, busy and input-mask requests its
// component asked for. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// Payload of kMsg_WindowResult.
struct BaseWindowComponentResult {
    uint32_t uiWindowId;
    uint8_t ucKind;   // 0 plain, 1 text, 2 yes/no, 4 options page, 5 two-way choice
    uint8_t ucValue;
};

enum WindowResultKind_e : uint8_t {
    kWindowResult_Plain = 0,
    kWindowResult_Text = 1,
    kWindowResult_YesNo = 2,
    kWindowResult_Options = 4,
    kWindowResult_Choice = 5,
};

class BaseWindowComponent {
public:
    enum Flags_e : uint8_t {
        kFlag_PauseOverlay = 0x01,   // pause flag kind 0
        kFlag_PauseWindow = 0x02,    // pause flag kind 4
        kFlag_InputMask = 0x04,      // input mask 0x10 at priority 11
        kFlag_BusyWindow = 0x08,     // busy flag kind 4
        kFlag_BusyBlocking = 0x10,   // busy flag kind 14
        kFlag_CallerOwned = 0x20,    // never deleted by the window object
        kFlag_Overlay = 0x40,
    };
    static constexpr uint32_t kTitleCount = 6;

    BaseWindowComponent();
    virtual ~BaseWindowComponent();
    virtual void NotifyActive(bool active) = 0;
    virtual void NotifyVisible(bool visible);
    // True when the window is done.
    virtual bool Update(float dt) = 0;
    virtual void Free() {}
    virtual void SendResult(uint32_t windowId, GameObjHandle requester);
    virtual void HandleWindowResult(BaseWindowComponentResult*) {}
    virtual void HandleMsgCueEnd(void*) {}

    void Initialize(bool callerOwned, bool secondaryWindow);
    bool IsCallerOwned() const { return (mucFlags & kFlag_CallerOwned) != 0; }

    int8_t mcPriority = 0;
    uint32_t muiPlayerMask = 1;
    float mfDelay = 0.0f;
    float mfFadeInTime = 0.25f;
    float mfFadeOutTime = 0.15f;
    float mfBackgroundAlpha = 0.65f;
    uint8_t mucFlags = 0;
    StringHandle mahTitles[kTitleCount];
    uint32_t muiTitleIndex = 0;
    HUD mContentWindow;
    HUD mShownWindow;
    HUD mSecondaryWindow;
    HUD mExtraWindow;
    bool mbSecondaryWindow = false;
    bool mbSavedStereo = true;

protected:
    // Sends the result to the requester.
    static void SendWindowResult(GameObjHandle requester, uint32_t windowId, uint8_t kind, uint8_t value);
};

// Holds a window's component: deletes it on Reset only when it is not the caller's, so a
// caller-owned component is never deleted and a heap one is deleted exactly once.
class WindowComponentHolder {
public:
    WindowComponentHolder() = default;
    ~WindowComponentHolder() { Reset(); }
    WindowComponentHolder(const WindowComponentHolder&) = delete;
    WindowComponentHolder& operator=(const WindowComponentHolder&) = delete;
    void Take(BaseWindowComponent* component) {
        Reset();
        mp = component;
        mbOwned = component != nullptr && !component->IsCallerOwned();
    }
    void Reset() {
        BaseWindowComponent* p = mp;
        const bool owned = mbOwned;
        mp = nullptr;
        mbOwned = false;
        if (owned) delete p;
    }
    BaseWindowComponent* Get() const { return mp; }

private:
    BaseWindowComponent* mp = nullptr;
    bool mbOwned = false;
};

// What a window's object holds: the component, its requester and window id, and the pause,
// busy and input-mask requests the component's flags asked for; it answers the window messages.
class WindowObjectState {
public:
    WindowObjectState() = default;
    ~WindowObjectState();
    int32_t HandleMessage(uint32_t message, void* data);
    BaseWindowComponent* GetComponent() const { return mComponent.Get(); }

private:
    void ReleaseFlags();

    WindowComponentHolder mComponent;
    GameObjHandle mhRequester = kInvalidGameObjHandle;
    uint32_t muiWindowId = 0xFFFFFFFFu;
    uint32_t muiPauseFlag = 0;
    uint32_t muiBusyWindow = 0;
    uint32_t muiBusyBlocking = 0;
    uint32_t muiInputMask = 0;
};

// The logic of a window's game object, a copy of the template object named 0xA2243083 (type
// 257) in the HUD package: an engine object, so that its package's pausing and the group
// masks reach it; it is killed when its window is freed.
class BaseWindowComponentObj : public BaseObject {
public:
    static constexpr uint32_t kTemplateCRC = 0xA2243083u;
    explicit BaseWindowComponentObj(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    WindowObjectState mState;
};

// Payload of kMsg_WindowInitialize.
struct WindowInitializeMsg {
    BaseWindowComponent* pComponent;
    GameObjHandle hRequester;
    uint32_t uiWindowId;
};
// Payload of kMsg_WindowShow.
struct WindowShowMsg {
    uint8_t ucVisible;
    HUDWndHandle hContainer;
    HUDWndHandle hTitle;
};
// Payload of kMsg_WindowUpdate.
struct WindowUpdateMsg {
    float fDt;
    uint8_t ucDone;
};

struct WindowComponentParams {
    GameObjHandle hWindowObject = kInvalidGameObjHandle;  // -1: a free slot
    bool bKeep = true;
    bool bOverlay = false;
    int8_t cPriority = 0;
    float fFadeInTime = 0.0f;
    float fFadeOutTime = 0.0f;
    float fBackgroundAlpha = 0.65f;
    float fDelay = 0.0f;
};

class HUDWindowManager : public BaseObject {
public:
    static constexpr uint32_t kSlotCount = 10;
    static constexpr uint32_t kNoWindow = 0xFFFFFFFFu;
    enum State : uint32_t { kIdle = 0, kIn = 1, kInDelay = 2, kLoop = 3, kOut = 4 };

    explicit HUDWindowManager(void* paramData);
    ~HUDWindowManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The window id, or -1 when all 10 slots are in use (the caller keeps the component).
    static uint32_t AddComponent(BaseWindowComponent* component);
    static uint32_t AddComponentEx(BaseWindowComponent* component, const BXVector2& size);
    static void OnResult();
    static void RemoveAllComponents();
    // Closes and frees the window `windowId` (its component is no longer referenced after); false
    // when no such window is up. The next window waiting is shown.
    static bool RemoveComponent(uint32_t windowId);
    // The windows up or waiting (tests).
    static uint32_t ComponentCount();

    static WindowComponentParams smWindows[kSlotCount];
    static bool smbDirty;
    static WindowComponentParams* smpTopWindow;
    static GameObjHandle smhMyID;
    // The window object of a slot, -1 for a free slot (tests).
    static GameObjHandle WindowObject(uint32_t slot);
    // The shown slot, or -1.
    static int32_t TopSlot();

private:
    void EnterIdle(uint32_t);
    void UpdateIdle(float);
    void EnterIn(uint32_t);
    void UpdateIn(float);
    void EnterInDelay(uint32_t);
    void UpdateInDelay(float);
    void EnterLoop(uint32_t);
    void ExitLoop(uint32_t);
    void UpdateLoop(float);
    void EnterOut(uint32_t);
    void UpdateOut(float);
    // Background fade and frame animation, each frame before the state's update.
    void UpdateBackground(float dt);
    void BuildFrameAnimation();
    void EndOut();
    static void FreeWindow(WindowComponentParams& slot);
    static int32_t ChooseWindow(int32_t except);
    static int32_t SendToWindow(const WindowComponentParams& slot, uint32_t message, void* data);
    static float FrameTime();

    HUD mTitle;
    HUD mContainer;
    HUD mBackground;
    AnimatedHUD mFrame;
    HUD mOverlay;
    HUD mOverlay2;
    bool mbFrameResized = false;
    BURect mSavedFrame;
    float mfCurrentAlpha = 0.0f;
    float mfTargetAlpha = 0.0f;
    float mfFadeInRate = 0.0f;
    float mfFadeOutRate = 0.0f;
    float mfTimer = 0.0f;
    bool mbDisplayAdjusted = false;
    bool mbExternalDeactivated = false;
    uint32_t muiForce9 = 0;
    uint32_t muiForce16 = 0;
};
