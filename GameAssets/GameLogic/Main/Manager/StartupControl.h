// The game's first object, placed in the permanent package: sets what has to be in place before
// anything else (the game's name for the platform, the default text style, the random seed from
// the console's clock, the world's lowest limit, the level-of-detail transition time), resets
// the camera-lens table, forbids the HOME menu and starts the activation of the start-up level
// (package 4); then it removes itself. Main thread.
//
// A quick start (debug variable kGLDebugVar_QuickStart set) skips the start-up level and the
// front end: it activates the game HUD's package, loads the save file as the title's sign-in
// does, makes slot 0 the current, used slot of a new game (the options and the other slots
// kept) and loads the arena (level 10) at the input script's start area; then it removes itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "API/BaseObject.h"

struct SysTime;

class StartupControl : public BaseObject {
public:
    static constexpr uint32_t kGameNameCRC = 0x5A7A2C5Bu;
    static constexpr uint32_t kTextStyleCRC = 0xC92C84F8u;
    static constexpr uint32_t kGameSettingsCRC = 0x79286601u;
    static constexpr uint32_t kStartupPackage = 4;
    static constexpr uint32_t kGameHudPackage = 999;
    static constexpr uint32_t kQuickStartLevel = 10;
    static constexpr uint32_t kNameBytes = 256;

    enum State_e : uint32_t { kState_RandomSeed = 0, kState_QuickStart = 1, kStateCount = 2 };

    explicit StartupControl(void* paramData);
    void Init() override;
    // The save manager's answer to the quick start's load.
    int32_t HandleMessage(uint32_t message, void* data) override;

    // ((((year × 12 + month) × 31 + day) × 24 + hour) × 60 + minute) × 60 + second, in 32 bits.
    static uint32_t SeedFromClock(const SysTime& time);
    // Ends a UTF-8 text of `size` bytes (its terminator included) at the last whole character:
    // a sequence the buffer cut short is removed. Answers the new length.
    static size_t TrimIncompleteUtf8(char* text, size_t size);

    uint32_t GetSeed() const { return muiSeed; }

private:
    void EnterRandomSeed(uint32_t previous);
    void UpdateQuickStart(float dt);
    void StartQuickGame();
    uint32_t muiSeed;
    bool mbLoadAsked = false;
    bool mbLoadAnswered = false;
};
