// Platform part of the engine manager: the platform step of each frame (quit countdown, sleep,
// power button, close order, HOME button, throttling), the HOME menu, the sleep callbacks, the
// console's language and clock.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUWaitableEvent.h"
#include "Engine/KNEngineMgrBC.h"
#include "Platform/Applet/Applet.h"

// The console's date and time as the engine reads it.
struct SysTime {
    uint16_t year;
    uint8_t month;    // 1-12
    uint8_t day;      // 1-31
    uint8_t weekday;  // 0 Sunday - 6 Saturday
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

// Answers the platform's requests. Main thread unless a member says otherwise.
class KNEngineMgrImp : public KNEngineMgrBC {
public:
    // Frames between a close order (or Quit) and the quit flag.
    static constexpr uint8_t kQuitCountdownFrames = 3;
    static constexpr uint8_t kNoQuitCountdown = 255;
    // HOME flags: the menu is allowed; a press was accepted and waits for the renderer's flip.
    static constexpr uint8_t kHomeFlag_Allowed = 0x1;
    static constexpr uint8_t kHomeFlag_Accepted = 0x2;

    // Signalled while the system is awake (the entry function signals it at start); cleared by
    // the sleep query, signalled again by the wake-up. Any thread.
    static BUWaitableEvent smAwakeEvent;
    // Storage locks, always taken file system first, then save game. The streamed-file layer
    // holds the first around its file calls, the save-game thread the second around each
    // operation, and the main thread both while the platform has control.
    static BUCriticalSection smFileSystemCS;
    static BUCriticalSection smSaveGameCS;

    // Platform step (last update pass of a frame), in order: advances the platform's frame; runs
    // the quit countdown; answers a pending sleep query unless a save-game operation is pending
    // (the reply then waits for a later frame); handles the power button; turns a close order
    // into the quit countdown; accepts a HOME press (flag for the renderer) or refuses it with
    // message 56 to the logic input manager; throttles the frame while a blocking loading
    // screen, a movie or a package load runs. The frame timer is paused while the system
    // sleeps and while the power menu is open. True would leave the main loop at once; always
    // false on this platform.
    bool Update();
    // Runs the HOME menu: called by the graphics device from its flip after an accepted press.
    // The frame timer is paused meanwhile, so the menu's time never enters a frame time.
    void ProcessHomeButton();
    // Starts the quit countdown unless one runs. The facade's Quit calls it.
    void Quit();
    // Allows or forbids the HOME menu (the facade's AllowHomeMenu).
    void AllowHomeMenu(bool allowed);
    // Sets the active, requested and console languages from the console's setting.
    void LoadHardwareLanguageSetting();
    // The engine language of a console language code (English for codes it does not know).
    static Languages_e LanguageFromConsole(uint8_t consoleCode);
    // The console's current date and time; the weekday is computed from the date.
    static void GetSysClock(SysTime* time);
    // Screenshot request; does nothing on this platform.
    static void SaveFrontBuf(const char* name);

    // The platform's sleep query (platform thread): clears smAwakeEvent and answers "later"
    // while the application is active, so that the main thread replies from its platform step
    // with the storage locks held; "accept" otherwise.
    static platform::AppletQueryReply SleepCallBack(uintptr_t argument);
    // The platform's wake-up (platform thread): signals smAwakeEvent.
    static void AwakeCallBack(uintptr_t argument);

    // A function run by every platform step right after the platform's frame has advanced and
    // before the step answers the platform: tools and tests that script a game act there.
    // Null removes it. Main thread.
    using PlatformStepHook = void (*)(KNEngineMgrImp* engine, uint32_t platformFrame);
    static void SetPlatformStepHook(PlatformStepHook hook) { smpPlatformStepHook = hook; }

private:
    // Takes both storage locks (file system first) and pauses the frame timer; the reverse.
    void EnterPlatformControl();
    void LeavePlatformControl();
    bool CloseOrdered() const;

    static PlatformStepHook smpPlatformStepHook;
};
