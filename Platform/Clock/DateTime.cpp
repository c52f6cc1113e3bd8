/*
 * Supplies the local date and time from one of three sources, tried in order: a fixed value, a
 * start date moved on by platform ticks, then the host's real-time clock. The setters and the
 * reader share the source state under one lock. Start dates and parsed text pass through a day
 * count since 1970, which also yields the weekday and exposes impossible dates.
 */
#include "Platform/Clock/DateTime.h"

#include <cstdio>
#include <mutex>
#include <time.h>

#include "Platform/Os/Clock.h"

namespace platform {
namespace {
std::mutex sClockLock;
bool sFixed = false;
DateTime sFixedValue{};
bool sDateStarted = false;
int64_t sDateStartSeconds = 0;  // seconds since 1970-01-01 of the start value
int64_t sDateStartTicks = 0;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DateDaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

DateTime DateFromSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 second becomes day -1
    // with 86399 seconds left, 23:59:59 on 1969-12-31.
    if (rest < 0) rest += 86400, --days;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DateTime out{};
    out.year = uint16_t(yoe + era * 400 + (m <= 2));
    out.month = uint8_t(m);
    out.day = uint8_t(d);
    // Adding 11 keeps the sum positive for negative days: day 0 gives 4, Thursday, and day -1
    // gives 3, Wednesday.
    out.weekday = uint8_t(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    out.hour = uint8_t(rest / 3600);
    out.minute = uint8_t(rest / 60 % 60);
    out.second = uint8_t(rest % 60);
    out.millisecond = 0;
    return out;
}

// Ignores weekday and millisecond, so a round trip through DateFromSeconds recomputes the first
// and zeroes the second.
int64_t DateToSeconds(const DateTime& d) {
    return DateDaysFromCivil(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
}
}  // namespace

DateTime GetLocalDateTime() {
    {
        std::lock_guard<std::mutex> guard(sClockLock);
        if (sFixed) return sFixedValue;
        if (sDateStarted) {
            // Whole seconds only, and ticks earlier than the start count as none, so the clock
            // never reads before its start value.
            const int64_t elapsed = (GetTicks() - sDateStartTicks) / kTicksPerSecond;
            return DateFromSeconds(sDateStartSeconds + (elapsed > 0 ? elapsed : 0));
        }
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    tm local;
    localtime_r(&t, &local);
    DateTime d;
    d.year = uint16_t(local.tm_year + 1900);
    d.month = uint8_t(local.tm_mon + 1);
    d.day = uint8_t(local.tm_mday);
    d.weekday = uint8_t(local.tm_wday);
    d.hour = uint8_t(local.tm_hour);
    d.minute = uint8_t(local.tm_min);
    d.second = uint8_t(local.tm_sec);
    d.millisecond = uint16_t(ts.tv_nsec / 1000000);
    return d;
}

void SetFixedDateTime(const DateTime* fixed) {
    std::lock_guard<std::mutex> guard(sClockLock);
    sFixed = fixed != nullptr;
    if (fixed) sFixedValue = *fixed;
}

void SetStartDateTime(const DateTime* start) {
    const int64_t now = GetTicks();
    std::lock_guard<std::mutex> guard(sClockLock);
    sDateStarted = start != nullptr;
    if (start != nullptr) {
        sDateStartSeconds = DateToSeconds(*start);
        sDateStartTicks = now;
    }
}

DateTime DefaultStartDateTime() { return DateFromSeconds(DateToSeconds(DateTime{2011, 6, 15, 0, 10, 20, 30, 0})); }

bool ParseDateTime(const char* text, DateTime* out) {
    if (text == nullptr || out == nullptr) return false;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    // Six full-width fields with their separators take 19 characters; "2011-6-15T10:20:30" takes
    // 18 and is refused, as is any trailing text.
    if (std::sscanf(text, "%4u-%2u-%2uT%2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 || text[used] != 0 ||
        used != 19)
        return false;
    if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    const DateTime value = DateFromSeconds(DateToSeconds(DateTime{uint16_t(y), uint8_t(mo), uint8_t(d), 0, uint8_t(h),
                                                          uint8_t(mi), uint8_t(s), 0}));
    // The round trip carries a surplus day into the next month: April 31 comes back as May 1, so
    // the day differs.
    if (value.day != d || value.month != mo) return false;  // 31 April and the like
    *out = value;
    return true;
}

}  // namespace platform
