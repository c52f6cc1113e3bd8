// The game's first object, placed in the permanent package: sets what has to be in place before
// anything else (the game's name for the platform, the default text style, the random seed from
// the console's clock, the world's lowest limit, the level-of-detail transition time), resets
// the camera-lens table, forbids the HOME menu and starts the activation of the start-up level
// (package 4); then it removes itself. Main thread.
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
    static constexpr uint32_t kNameBytes = 256;

    explicit StartupControl(void* paramData);
    void Init() override;

    // ((((year × 12 + month) × 31 + day) × 24 + hour) × 60 + minute) × 60 + second, in 32 bits.
    static uint32_t SeedFromClock(const SysTime& time);
    // Ends a UTF-8 text of `size` bytes (its terminator included) at the last whole character:
    // a sequence the buffer cut short is removed. Answers the new length.
    static size_t TrimIncompleteUtf8(char* text, size_t size);

    uint32_t GetSeed() const { return muiSeed; }

private:
    void EnterRandomSeed(uint32_t previous);
    uint32_t muiSeed;
};
