// Development objects level data may still place: the soak test that reloads random
// checkpoints of the three story levels with an on-screen clock, and two placeholders that
// remove their own object as soon as they are built. Main thread.
#pragma once

#include <array>
#include <cstdint>

#include "API/BaseObject.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class StressTester : public BaseLogic {
public:
    struct LevelEntry {
        uint32_t uiLevel;
        uint32_t uiGroup;
        uint32_t uiSection;
        uint32_t uiIndex;
    };
    static constexpr uint32_t kLevelListSize = 171;
    static constexpr uint32_t kClockWindowCRC = 0xED1DA395u;
    static constexpr uint32_t kClockStringCRC = 0x138490F5u;
    static constexpr uint32_t kLevelManagerCRC = 0x2BC67980u;
    static constexpr uint32_t kFrontScreenObjCRC = 0xACCC1642u;
    static constexpr uint32_t kClockTimerId = 1;

    explicit StressTester(void* paramData);
    ~StressTester() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void LoadNextLevel();
    // The reload number of a story level (0xFFFF for a level the list does not hold).
    static uint32_t ReloadNumber(uint32_t level);

    // The clock text ("hh.mm.ss") as last written.
    const char* ClockText() const { return mszClock; }
    bool IsArmed() const { return mbArmed != 0; }
    bool IsStarted() const { return mbStarted != 0; }
    uint32_t CurrentIndex() const { return muiIndex; }
    float Countdown() const { return mfCountdown; }

    static const std::array<LevelEntry, kLevelListSize> smLevelList;

private:
    void Start();
    void EnterLoadLevels(uint32_t);
    void UpdateLoadLevels(float dt);
    void DrawCountdown();
    void RefreshClock();

    uint32_t muiListSize = 0;
    uint32_t muiIndex = 0;
    uint8_t mbArmed = 0;
    float mfCountdown = 0.0f;
    float mfSeconds = 0.0f;
    uint32_t muiMinutes = 0;
    uint32_t muiHours = 0;
    uint32_t muiTimer = 0;
    uint8_t mbStarted = 0;
    char mszClock[16] = {};
};

class ProfileControl : public BaseObject {
public:
    explicit ProfileControl(void* paramData);
};

class DataMining : public BaseObject {
public:
    explicit DataMining(void* paramData);
    void Init() override {}
    int32_t HandleMessage(uint32_t, void*) override { return 0; }
    // Called by the level streaming manager on each of its state changes; records nothing here.
    static void SetLevelSectionNames(const char*, const char*, const char*, const char*) {}
};
