// The platform step: quit countdown, sleep, power button, close orders, the HOME button and
// frame throttling; the HOME menu; the sleep callbacks; the console language and clock.
#include "Engine/3ds/KNEngineMgrImp.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLRegisteredLogic.h"
#include "Engine/Input/INInputMgr.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Clock/DateTime.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

// Answers the console's requests from the main thread and turns close orders into a short
// countdown that ends in the base class's quit flag. Sleep, the power menu and the HOME menu all
// run between EnterPlatformControl and LeavePlatformControl, which stop the frame timer and hold
// both storage locks. A HOME press passes through two stages: Update marks it accepted, and
// ProcessHomeButton opens the menu later. The sleep callbacks meet the main thread at
// smAwakeEvent, which the query clears and the wake-up signals.
BUWaitableEvent KNEngineMgrImp::smAwakeEvent;
BUCriticalSection KNEngineMgrImp::smFileSystemCS;
BUCriticalSection KNEngineMgrImp::smSaveGameCS;
KNEngineMgrImp::PlatformStepHook KNEngineMgrImp::smpPlatformStepHook = nullptr;

namespace {

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t DateToDays(int year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds towards zero; taking off 399 first makes negative years round down
    // to their 400-year era.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yoe = unsigned(year - era * 400);
    // March is month 0 here. For 1 March 2000 the era is 5 and both yoe and doy are 0, so the
    // result is 5 * 146097 - 719468 = 11017.
    unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// 0 Sunday - 6 Saturday (1 January 1970 was a Thursday).
uint8_t DaysToWeekday(int64_t days) {
    // The remainder keeps the sign of a date before 1970: day -5 gives -1, which becomes 6, a
    // Saturday.
    int64_t w = (days + 4) % 7;
    return uint8_t(w < 0 ? w + 7 : w);
}

}  // namespace

bool KNEngineMgrImp::CloseOrdered() const {
    return platform::AppletIsCloseOrdered() || platform::AppletIsWokenByCancel();
}

void KNEngineMgrImp::EnterPlatformControl() {
    mFrameTimer.Pause();
    // Each Enter waits until the thread holding that lock lets go, so the system takes over only
    // between storage operations. Taking the locks in the other order elsewhere could deadlock.
    smFileSystemCS.Enter();
    smSaveGameCS.Enter();
}

void KNEngineMgrImp::LeavePlatformControl() {
    smSaveGameCS.Leave();
    smFileSystemCS.Leave();
    mFrameTimer.Resume();
}

bool KNEngineMgrImp::Update() {
    platform::AppletAdvanceFrame();
    if (smpPlatformStepHook) smpPlatformStepHook(this, platform::AppletFrame());

    // 1. Quit countdown.
    if (muiQuitCountdown != kNoQuitCountdown && muiQuitCountdown != 0) {
        // From 3, the next three steps count 2, 1, 0, and the last sets the quit flag. The count
        // then stays at 0, which Quit also treats as already started.
        --muiQuitCountdown;
        if (muiQuitCountdown == 0) {
            VK_LOG("engine", "quit countdown over: quit flag set");
            // The base class is named because this class's own Quit only starts the countdown.
            KNEngineMgrBC::Quit();
            return false;
        }
        VK_LOG("engine", "quit countdown: %u frame(s) left", unsigned(muiQuitCountdown));
    }

    // 2. Sleep: the reply waits while a save-game operation is pending, so that the service's
    // thread never sleeps holding the medium half-written.
    if (platform::AppletIsExpectedToReplySleepQuery()) {
        // Without a reply the query stays open, and the rest of the step runs as usual.
        if (gpSaveGameMgrPtr && gpSaveGameMgrPtr->IsBusy()) {
            VK_LOG("platform", "sleep query: reply deferred, a save-game operation is pending");
        } else {
            VK_LOG("platform", "sleep query: accepted; waiting for the wake-up");
            // The frame timer stops too, so the sleep never enters a frame time.
            EnterPlatformControl();
            // The reply goes out only once both locks are held, since the system may sleep from
            // here on. The main thread then blocks until the wake-up callback signals.
            platform::AppletReplySleepQuery(platform::kAppletReply_Accept);
            smAwakeEvent.Wait();
            VK_LOG("platform", "awake: displays restarted");
            LeavePlatformControl();
        }
    }

    // 3. Power button (not while a countdown runs).
    if (platform::AppletGetPowerButtonState() && muiQuitCountdown == kNoQuitCountdown) {
        VK_LOG("platform", "power button: menu open");
        EnterPlatformControl();
        platform::AppletDisableSleep();
        if (platform::AppletProcessPowerButton()) platform::AppletWaitForStarting();
        LeavePlatformControl();
        // Tested after the locks are released, so the countdown frames run without them. Sleep is
        // enabled again only on the way back to the game.
        if (CloseOrdered()) {
            VK_LOG("platform", "power button: close chosen");
            Quit();
            return false;
        }
        VK_LOG("platform", "power button: back to the game");
        platform::AppletEnableSleep();
    }

    // 4. Close order.
    if (CloseOrdered()) {
        // A standing order ends the step here each frame, so HOME handling and throttling are
        // skipped; repeated calls do not restart the countdown.
        Quit();
        return false;
    }

    // 5. HOME button.
    if (!platform::AppletIsExpectedToProcessHomeButton()) {
        // A press that is no longer pending takes its accepted mark with it.
        muiHomeFlags &= uint8_t(~kHomeFlag_Accepted);
    } else if (muiHomeFlags & kHomeFlag_Allowed) {
        if (!(muiHomeFlags & kHomeFlag_Accepted)) VK_LOG("platform", "HOME button: accepted, menu at the next flip");
        muiHomeFlags |= kHomeFlag_Accepted;
    } else {
        // Without an input manager the handle is -1, and the log tells whether the message was
        // sent.
        GameObjHandle receiver = gpInputMgrPtr ? gpInputMgrPtr->GetLogicInputMgr() : GameObjHandle(-1);
        bool sent = GLSendToRegisteredLogic(&receiver, kMsg_HomeButtonRefused, nullptr);
        VK_LOG("platform", "HOME button: refused (menu not allowed), message %u %s", unsigned(kMsg_HomeButtonRefused),
               sent ? "sent" : "not sent (no logic input manager)");
        platform::AppletClearHomeButtonState();
    }

    // 6. Throttle.
    if (mbBlockingLoadingScreen) {
        platform::SleepMilliseconds(10);
    } else if (gpMovieMgr && gpMovieMgr->IsAnyMoviePlaying()) {
        platform::SleepMilliseconds(2);
    } else if (gpPackageMgrPtr && gpPackageMgrPtr->GetLoadingPackage()) {
        platform::SleepMilliseconds(1);
    }
    return false;
}

void KNEngineMgrImp::ProcessHomeButton() {
    // Asked again because the press may have gone since Update accepted it; then only the mark is
    // cleared.
    if (platform::AppletIsExpectedToProcessHomeButton()) {
        int64_t start = platform::GetTicks();
        VK_LOG("platform", "HOME menu: frame timer paused");
        EnterPlatformControl();
        if (gpMovieMgr) gpMovieMgr->EnterHomeMenu();
        platform::AppletDisableSleep();
        platform::AppletProcessHomeButton();
        platform::AppletWaitForStarting();
        // The movie manager is told before the locks are released and the frame timer resumes.
        if (gpMovieMgr) gpMovieMgr->LeaveHomeMenu();
        LeavePlatformControl();
        VK_LOG("platform", "HOME menu: closed after %.3f s, frame timer resumed",
               platform::TicksToSeconds(platform::GetTicks() - start));
        if (CloseOrdered()) {
            Quit();
            return;
        }
        platform::AppletEnableSleep();
        platform::AppletClearHomeButtonState();
    }
    muiHomeFlags &= uint8_t(~kHomeFlag_Accepted);
}

void KNEngineMgrImp::Quit() {
    if (muiQuitCountdown != kNoQuitCountdown) return;
    muiQuitCountdown = kQuitCountdownFrames;
    VK_LOG("engine", "close order taken: quitting in %u frames", unsigned(kQuitCountdownFrames));
}

void KNEngineMgrImp::AllowHomeMenu(bool allowed) {
    if (allowed) {
        muiHomeFlags |= kHomeFlag_Allowed;
    } else {
        muiHomeFlags &= uint8_t(~kHomeFlag_Allowed);
    }
}

platform::AppletQueryReply KNEngineMgrImp::SleepCallBack(uintptr_t) {
    // Clearing has to precede the answer: done later, it could wipe out the wake-up's signal and
    // leave Update waiting.
    smAwakeEvent.Clear();
    return platform::AppletIsActive() ? platform::kAppletReply_Later : platform::kAppletReply_Accept;
}

void KNEngineMgrImp::AwakeCallBack(uintptr_t) { smAwakeEvent.Signal(); }

Languages_e KNEngineMgrImp::LanguageFromConsole(uint8_t consoleCode) {
    // The console code is the index, so the order of entries matters. Code 6 gives Simplified
    // Chinese; 9 is past the end and gives English.
    static const Languages_e kTable[] = {
        kLanguage_Japanese, kLanguage_English, kLanguage_French,            kLanguage_German, kLanguage_Italian,
        kLanguage_Spanish,  kLanguage_SimplifiedChinese, kLanguage_Korean, kLanguage_Dutch,
    };
    if (consoleCode < sizeof(kTable) / sizeof(kTable[0])) return kTable[consoleCode];
    return kLanguage_English;
}

void KNEngineMgrImp::LoadHardwareLanguageSetting() {
    Languages_e language = LanguageFromConsole(platform::GetSystemLanguage());
    // All three start out equal, so no language change is pending after this call.
    muiActiveLanguage = language;
    muiConsoleLanguage = language;
    muiRequestedLanguage = language;
}

void KNEngineMgrImp::GetSysClock(SysTime* time) {
    platform::DateTime now = platform::GetLocalDateTime();
    time->year = now.year;
    time->month = now.month;
    time->day = now.day;
    time->weekday = DaysToWeekday(DateToDays(now.year, now.month, now.day));
    time->hour = now.hour;
    time->minute = now.minute;
    time->second = now.second;
}

void KNEngineMgrImp::SaveFrontBuf(const char*) {}
