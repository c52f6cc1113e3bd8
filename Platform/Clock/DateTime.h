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

// Starts the clock at `start` and moves it on with the installed clock's ticks (the frame clock
// of a repeatable run); null returns to the host clock. The weekday is computed. A fixed value
// wins over it. Main thread, at start-up.
void SetStartDateTime(const DateTime* start);

// The date and time of a repeatable run when --date gives none: 2011-06-15 10:20:30.
DateTime DefaultStartDateTime();

// Parses "YYYY-MM-DDTHH:MM:SS" (years 2000 to 2099, a real date); false when it is not one.
bool ParseDateTime(const char* text, DateTime* out);

}  // namespace platform
