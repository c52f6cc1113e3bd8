// Platform part of the engine manager: the platform step of each frame, quit requests and the
// console's language.
#pragma once

#include <cstdint>

#include "Engine/KNEngineMgrBC.h"

// Answers the platform's requests once per frame. Main thread.
class KNEngineMgrImp : public KNEngineMgrBC {
public:
    // Frames between a close order (or Quit) and the quit flag.
    static constexpr uint8_t kQuitCountdownFrames = 3;
    static constexpr uint8_t kNoQuitCountdown = 255;

    // Platform step (last update pass of a frame): advances the platform's frame, runs the quit
    // countdown, turns a close order into a countdown and throttles the frame while a blocking
    // loading screen, a movie or a package load runs. True would leave the main loop at once;
    // always false on this platform.
    bool Update();
    // Starts the quit countdown unless one runs. The facade's Quit calls it.
    void Quit();
    // Sets the active, requested and console languages from the console's setting.
    void LoadHardwareLanguageSetting();
    // The engine language of a console language code (English for codes it does not know).
    static Languages_e LanguageFromConsole(uint8_t consoleCode);

    // wired later: static BUWaitableEvent smAwakeEvent; static BUCriticalSection smFileSystemCS, smSaveGameCS;
};
