// The platform step: quit countdown, close orders and frame throttling; the console language.
#include "Engine/3ds/KNEngineMgrImp.h"

#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

bool KNEngineMgrImp::Update() {
    platform::AppletAdvanceFrame();

    if (muiQuitCountdown != kNoQuitCountdown && muiQuitCountdown != 0) {
        --muiQuitCountdown;
        if (muiQuitCountdown == 0) {
            VK_LOG("engine", "quit countdown over: quit flag set");
            KNEngineMgrBC::Quit();
            return false;
        }
        VK_LOG("engine", "quit countdown: %u frame(s) left", unsigned(muiQuitCountdown));
    }

    // Sleep requests, the power button and the HOME button are answered here once the
    // platform's applet events are handled.

    if (platform::AppletIsCloseOrdered() || platform::AppletIsWokenByCancel()) {
        Quit();
        return false;
    }

    if (mbBlockingLoadingScreen) {
        platform::SleepMilliseconds(10);
    } else if (gpMovieMgr && gpMovieMgr->IsAnyMoviePlaying()) {
        platform::SleepMilliseconds(2);
    } else if (gpPackageMgrPtr && gpPackageMgrPtr->GetLoadingPackage()) {
        platform::SleepMilliseconds(1);
    }
    return false;
}

void KNEngineMgrImp::Quit() {
    if (muiQuitCountdown != kNoQuitCountdown) return;
    muiQuitCountdown = kQuitCountdownFrames;
    VK_LOG("engine", "close order taken: quitting in %u frames", unsigned(kQuitCountdownFrames));
}

Languages_e KNEngineMgrImp::LanguageFromConsole(uint8_t consoleCode) {
    static const Languages_e kTable[] = {
        kLanguage_Japanese, kLanguage_English, kLanguage_French,            kLanguage_German, kLanguage_Italian,
        kLanguage_Spanish,  kLanguage_SimplifiedChinese, kLanguage_Korean, kLanguage_Dutch,
    };
    if (consoleCode < sizeof(kTable) / sizeof(kTable[0])) return kTable[consoleCode];
    return kLanguage_English;
}

void KNEngineMgrImp::LoadHardwareLanguageSetting() {
    Languages_e language = LanguageFromConsole(platform::GetSystemLanguage());
    muiActiveLanguage = language;
    muiConsoleLanguage = language;
    muiRequestedLanguage = language;
}
