#include "Platform/Clock/DateTime.h"

#include <mutex>
#include <time.h>

namespace platform {
namespace {
std::mutex sClockLock;
bool sFixed = false;
DateTime sFixedValue{};
}  // namespace

DateTime GetLocalDateTime() {
    {
        std::lock_guard<std::mutex> guard(sClockLock);
        if (sFixed) return sFixedValue;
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

}  // namespace platform
