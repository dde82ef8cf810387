/*
 * Maps time-period values 0-3 to their words through a table indexed by value. Each public
 * function returns one column of the row, and only the day-count column can be absent.
 */
#include "common/QDTimePeriod.h"

#include <array>

namespace {

// One row per period, in value order. days is null for all time, where the website takes no days
// value.
struct PeriodWords {
    const char* api;
    const char* display;
    const char* analytics;
    const char* days;
};

constexpr std::array<PeriodWords, 4> kPeriods{{
    {"last-day", "last day", "lastday", "1"},
    {"last-week", "last week", "lastweek", "7"},
    {"last-month", "last month", "lastmonth", "30"},
    {"all-time", "all time", "alltime", nullptr},
}};

// Checks bounds before indexing: 4 or -1 give null, which callers turn into empty text or nullopt.
const PeriodWords* wordsFor(int period) {
    if (period < 0 || period >= static_cast<int>(kPeriods.size())) return nullptr;
    return &kPeriods[static_cast<std::size_t>(period)];
}

}  // namespace

std::string QDTimePeriod::apiStringForTimePeriodType(int period) {
    const PeriodWords* words = wordsFor(period);
    return words ? words->api : "";
}

std::string QDTimePeriod::stringForTimePeriodType(int period) {
    const PeriodWords* words = wordsFor(period);
    return words ? words->display : "";
}

std::string QDTimePeriod::analyticsStringForTimePeriodType(int period) {
    const PeriodWords* words = wordsFor(period);
    return words ? words->analytics : "";
}

std::optional<std::string> QDTimePeriod::websiteUrlParameter(int period) {
    const PeriodWords* words = wordsFor(period);
    if (!words || !words->days) return std::nullopt;
    return std::string(words->days);
}

// Only the three bounded periods are matched. "all-time" and any other text give the default, 3,
// which is all time anyway.
int QDTimePeriod::timePeriodTypeForString(std::string_view text) {
    if (text == "last-day") return 0;
    if (text == "last-week") return 1;
    if (text == "last-month") return 2;
    return defaultTimePeriod;
}
