// The console's date and time: the start of a repeatable run, moved on by the installed clock,
// and the --date values accepted and refused.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Clock/DateTime.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"

namespace {

// Puts all fields into one string, so that a single comparison covers them and a failure shows the
// whole date. The weekday comes last as a digit, with Wednesday as w3.
std::string Text(const platform::DateTime& d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u w%u", d.year, d.month, d.day, d.hour, d.minute,
                  d.second, d.weekday);
    return buffer;
}

TEST(DateTime, TheStartMovesOnWithTheInstalledClock) {
    platform::ManualClock clock;
    platform::SetClock(&clock);
    const platform::DateTime start = platform::DefaultStartDateTime();
    // The start is set explicitly, so the result does not depend on a date left by other code in
    // the process.
    platform::SetStartDateTime(&start);
    // 2011-06-15 was a Wednesday.
    EXPECT_EQ(Text(platform::GetLocalDateTime()), "2011-06-15 10:20:30 w3");
    // Half a second does not change the text: fractions are dropped, not rounded up.
    clock.AdvanceSeconds(0.5);
    EXPECT_EQ(Text(platform::GetLocalDateTime()), "2011-06-15 10:20:30 w3");
    // 10:20:30 plus 13:39:30 is exactly 24:00:00, so the day and the weekday must both move on.
    // The half second from before is still carried and still not shown.
    clock.AdvanceSeconds(13 * 3600 + 39 * 60 + 30);  // past midnight
    EXPECT_EQ(Text(platform::GetLocalDateTime()), "2011-06-16 00:00:00 w4");
    // Both settings outlast the test, and clock is a local, so its pointer must not stay
    // installed.
    platform::SetStartDateTime(nullptr);
    platform::SetClock(nullptr);
}

TEST(DateTime, DatesAcceptedAndRefused) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        const char* want;
    };
    const Case cases[] = {
        {"default", "2011-06-15T10:20:30", true, "2011-06-15 10:20:30 w3"},
        {"leap day", "2012-02-29T23:59:59", true, "2012-02-29 23:59:59 w3"},
        {"no leap day", "2011-02-29T00:00:00", false, ""},
        {"31 April", "2011-04-31T00:00:00", false, ""},
        {"hour 24", "2011-06-15T24:00:00", false, ""},
        {"before 2000", "1999-12-31T23:59:59", false, ""},
        {"space for T", "2011-06-15 10:20:30", false, ""},
        {"trailing text", "2011-06-15T10:20:30Z", false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DateTime d{};
        EXPECT_EQ(platform::ParseDateTime(c.text, &d), c.ok);
        // Refused rows have no date to compare; their `want` is empty and never read.
        if (c.ok) EXPECT_EQ(Text(d), c.want);
    }
}

TEST(DateTime, DateOptionIsCheckedWhenParsed) {
    // The first entry stands for the program name, as in main's argv, and is counted in the 3.
    const char* good[] = {"vk3380", "--date", "2020-01-02T03:04:05"};
    platform::Options o;
    std::string error;
    EXPECT_TRUE(platform::ParseOptions(3, const_cast<char**>(good), &o, &error));
    EXPECT_EQ(o.date, "2020-01-02T03:04:05");
    // Month 13 has the right form but is out of range, so the option's value is checked during
    // parsing and not when the date is first used.
    const char* bad[] = {"vk3380", "--date", "2020-13-02T03:04:05"};
    EXPECT_FALSE(platform::ParseOptions(3, const_cast<char**>(bad), &o, &error));
    EXPECT_NE(error.find("bad date"), std::string::npos);
}

}  // namespace
