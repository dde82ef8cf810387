/*
 * Checks that describing an NSDate gives a calendar date in UTC for any double: seconds count from
 * the 2001 reference date, fractions round toward the earlier second, NaN is the reference date,
 * and infinities or huge values stop at one fixed far date in each direction.
 */
#include "platform/foundation/NSDate.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

// Dates come from property lists, archives and replies as any double at all.
TEST(NSDate, DescribesEveryDoubleAsACalendarDate) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double seconds;
        const char* text;
    };
    // -0.25 seconds lands on the previous day's 23:59:59, so fractions round toward the earlier
    // second rather than toward zero. Infinity and 1e300 print the same date, so large values are
    // clamped before they are converted.
    const std::array<Case, 7> cases{{
        {"reference date", 0, "2001-01-01 00:00:00 +0000"},
        {"a fraction rounds down", -0.25, "2000-12-31 23:59:59 +0000"},
        {"distant future", NSDate::distantFuture().timeIntervalSinceReferenceDate(), "4001-01-01 00:00:00 +0000"},
        {"not a number is the reference date", std::numeric_limits<double>::quiet_NaN(), "2001-01-01 00:00:00 +0000"},
        {"infinity is the far limit", kInfinity, "316889355-01-25 17:46:40 +0000"},
        {"a huge number is the far limit", 1e300, "316889355-01-25 17:46:40 +0000"},
        {"minus infinity is the far limit back", -kInfinity, "-316885416-12-06 06:13:20 +0000"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSDate(c.seconds).description(), c.text);
    }
}
