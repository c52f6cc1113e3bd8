// Local date and time of the console's clock.
#pragma once

#include <cstdint>

namespace platform {

struct DateTime {
    uint16_t year;
    uint8_t month;    // 1-12
    uint8_t day;      // 1-31
    uint8_t weekday;  // 0 Sunday - 6 Saturday
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint16_t millisecond;
};

// The current local date and time. Any thread.
DateTime GetLocalDateTime();

// Pins the clock to a fixed value (tests, replays); null returns to the host clock.
void SetFixedDateTime(const DateTime* fixed);

}  // namespace platform
