// Play-time stamps: the game's play time and the current level's time, two static clocks that
// the TimeStamp object advances on unscaled frame time while counting is on and the game is
// not busy. The game manager, the player data and the save-game manager read and store them.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct TimeStampTime {
    uint32_t uiHours;  // 0xFFFFFFFF stops the carry into hours
    uint32_t uiMinutes;
    float fSeconds;
};

class TimeStamp : public BaseLogic {
public:
    explicit TimeStamp(void* paramData);
    ~TimeStamp() override;
    void Init() override;

    // Adds dt seconds to a clock, carrying into minutes and hours.
    static void Advance(TimeStampTime& time, float dt);
    // Advances both clocks unless counting is off or the game is busy.
    static void Count(float dt);
    // The clock in seconds.
    static float Seconds(const TimeStampTime& time);

    static TimeStampTime smPlayTime;
    static TimeStampTime smLevelTime;
    static bool smbCalculateTime;
    static GameObjHandle smhInstance;

private:
    void UpdateCalculatetime(float dt);
};
