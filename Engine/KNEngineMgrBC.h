// Portable part of the engine manager: the engine-wide state that other managers read (time
// scale, languages, quit flag, frame timers, load factor, engine state) and frame timing.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUTimer.h"
#include "Engine/EngineStates.h"
#include "Engine/Languages.h"

class GOGameObj;

// Fields and operations shared by every platform. Main thread unless a member says otherwise.
class KNEngineMgrBC {
public:
    // Most engine states recorded in one frame (the rest are not recorded).
    static constexpr unsigned kMaxStateTrace = 32;
    // The frame-time floor and the time-step ceiling, in seconds.
    static constexpr float kMinFrameTime = 1.0f / 60.0f;
    static constexpr float kMaxFrameTime = 0.1f;
    // A frame whose work takes longer than this raises the load factor.
    static constexpr float kLoadFactorWorkLimit = 0.032f;

    KNEngineMgrBC();

    // Sets the quit flag: the main loop ends at the end of the frame and Init fails.
    void Quit() { mbQuit.store(1, std::memory_order_release); }
    // Any thread (the reference request thread and the loaders read it).
    bool IsQuitRequested() const { return mbQuit.load(std::memory_order_acquire) != 0; }

    // Changes the language. Not deferred: active = requested = language, and the packages pick
    // their texts now. Deferred: dropped while the discardable data loader still has a change
    // pending; otherwise active = requested = language and the loader is asked to change the
    // packages' language on its thread (it then raises the language-changed flag).
    void SetActiveLanguage(Languages_e language, bool deferred);
    // The facade's request; the main loop hands it to the loader when the loader is idle.
    void SetRequestedLanguage(Languages_e language) { muiRequestedLanguage = language; }
    Languages_e GetActiveLanguage() const { return Languages_e(muiActiveLanguage); }
    Languages_e GetRequestedLanguage() const { return Languages_e(muiRequestedLanguage); }
    Languages_e GetConsoleLanguage() const { return Languages_e(muiConsoleLanguage); }
    // Object whose logic gets message 88 when a language change completes (null: none).
    void SetLanguageListener(GOGameObj* listener) { mpLanguageListener = listener; }
    // Raised by the discardable data loader's thread when a language change is in place; the
    // main loop clears it. Any thread.
    void SetLanguageChanged() { mbLanguageChanged.store(1, std::memory_order_release); }
    // One of the three texts a package's chunk 26 carries (at most 31 characters kept).
    void SetText(unsigned index, const char* text);
    const char* GetText(unsigned index) const { return index < 3 ? mszTexts[index] : ""; }
    bool IsLanguageChanged() const { return mbLanguageChanged.load(std::memory_order_acquire) != 0; }

    // The game's name: at most 259 characters are kept, always terminated (null: empty).
    void SetGameName(const char* name);
    const char* GetGameName() const { return mszGameName; }
    // The game-logic target byte (1 at start); stored as given.
    void SetGameLogicTarget(uint8_t target) { muiGameLogicTarget = target; }
    uint8_t GetGameLogicTarget() const { return muiGameLogicTarget; }

    // Stores ",prefix," as the assertion filter; a prefix of 253 characters or more is ignored.
    void SetAssertFilterPrefix(const char* prefix);
    const char* GetAssertFilterPrefix() const { return mszAssertFilterPrefix; }

    // Time scale: the requested one (positive finite values only) becomes current at the first
    // pass of the next frame.
    void SetRequestedTimeScale(float scale);
    float GetTimeScale() const { return mfTimeScale; }
    float GetRequestedTimeScale() const { return mfRequestedTimeScale; }

    // Makes the platform step sleep 10 ms per frame while set.
    void SetIsInBlockingLoadingScreen(bool on) { mbBlockingLoadingScreen = on ? 1 : 0; }
    bool IsInBlockingLoadingScreen() const { return mbBlockingLoadingScreen != 0; }

    // Measures the time since the previous call (restarting the frame timer), holds the frame
    // to at least 1/60 s by sleeping whole milliseconds, stores the unclamped measured time and
    // returns it limited to [1/60, 0.1] seconds.
    float UpdateFrameTime();
    // Raises the load factor by 0.1 when the frame's work exceeded 0.032 s (and no load relief
    // is asked), else lowers it by 0.01; keeps it within [1.0, 1.5].
    void UpdateLoadFactor(float workSeconds, bool loadRelief);

    // Records the pass that is about to run. Main thread; the state may be read by any thread.
    void SetEngineState(EngineStates_e state);
    EngineStates_e GetEngineState() const { return EngineStates_e(muiEngineState.load(std::memory_order_acquire)); }
    // Engine states recorded since the start of the current frame, in order.
    unsigned GetStateTraceCount() const { return muiStateTraceCount; }
    const uint32_t* GetStateTrace() const { return muiStateTrace; }

    // Logic frames run so far. Any thread.
    uint32_t GetFrameCounter() const { return muiFrameCounter.load(std::memory_order_acquire); }
    // The last measured frame time (seconds, unclamped; times the time scale during the passes).
    float GetMeasuredFrameTime() const { return mfMeasuredFrameTime; }
    float GetLoadFactor() const { return mfLoadFactor; }
    bool IsInObjectUpdate() const { return mbInObjectUpdate != 0; }
    uint8_t GetHomeFlags() const { return muiHomeFlags; }
    // 255 when no quit countdown runs, else the frames left before quitting.
    uint8_t GetQuitCountdown() const { return muiQuitCountdown; }
    BUTimer& GetFrameTimer() { return mFrameTimer; }
    BUTimer& GetWorkTimer() { return mWorkTimer; }

protected:
    float mfTimeScale = 1.0f;
    float mfRequestedTimeScale = 1.0f;
    uint8_t muiActiveLanguage = kLanguage_English;
    uint8_t muiRequestedLanguage = kLanguage_English;
    GOGameObj* mpLanguageListener = nullptr;
    std::atomic<uint8_t> mbLanguageChanged{0};
    char mszTexts[3][32] = {};
    char mszGameName[260] = {};
    char mszAssertFilterPrefix[256] = {};
    BUTimer mFrameTimer;
    std::atomic<uint8_t> mbQuit{0};
    uint8_t mbBlockingLoadingScreen = 0;
    float mfMeasuredFrameTime = 0.0f;
    std::atomic<uint32_t> muiFrameCounter{0};
    float mfLoadFactor = 1.0f;
    BUTimer mWorkTimer;
    uint8_t muiGameLogicTarget = 1;
    uint8_t mbInObjectUpdate = 0;
    uint8_t muiConsoleLanguage = kLanguage_English;
    uint8_t muiHomeFlags = 1;
    uint8_t muiQuitCountdown = 255;
    std::atomic<uint32_t> muiEngineState{kEngineState_None};

    // Debug record of the states set during the current frame.
    uint32_t muiStateTrace[kMaxStateTrace] = {};
    unsigned muiStateTraceCount = 0;
};
