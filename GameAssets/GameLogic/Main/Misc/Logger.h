// The game's named logging channels and their default flags. Building the logger registers
// the 73 channels; only "Unspecified" and "Logger" stay enabled. Enabling and disabling a
// channel is reported on the game channel. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

enum LoggerId_e : uint32_t { kLoggerId_Count = 73 };

class Logger : public BaseObject {
public:
    // Flag bit numbers of a channel (bit 1, value 2, enables it).
    static constexpr uint32_t kBit_Other = 0;
    static constexpr uint32_t kBit_Enabled = 1;
    static constexpr uint32_t kBit_FileA = 2;
    static constexpr uint32_t kBit_FileB = 3;

    struct LoggerInfo {
        uint32_t uiId = kLoggerId_Count;
        char szName[256] = {};
        uint8_t ucFlags = 0;
        uint32_t uiReserved = 0;
    };

    explicit Logger(void* paramData);

    static void SetLoggerInfoById(LoggerId_e id, const char* name, uint32_t bit);
    static void AddLoggerFlag(LoggerId_e id, uint32_t bit);
    static void RemoveLoggerFlag(LoggerId_e id, uint32_t bit);
    // Forgets every registration, as at program start (tests).
    static void ResetForTest();

    static LoggerInfo smLoggerInfo[kLoggerId_Count];
    static bool smbUseColor;
    static GameObjHandle smuiLoggerHandle;
    static uint32_t smuiLoggingInfoInitCount;
    static uint32_t smuiBuildInfo;
    // The system clock when the logger was built, in seconds of the day.
    static uint32_t smuiStartTime;

private:
    static void RegisterChannels();
};
