#pragma once
// How far back a card list reaches, a plain int: 0 last day, 1 last week,
// 2 last month, 3 all time (the default). QDTimePeriod turns a value into the
// words each place uses and reads the server's words back.
//
// Class functions only; pure and safe from any thread. A value outside 0-3
// gives an empty text (and no website value).

#include <optional>
#include <string>
#include <string_view>

class QDTimePeriod {
public:
    QDTimePeriod() = delete;

    static constexpr int defaultTimePeriod = 3;

    // "last-day", "last-week", "last-month", "all-time".
    static std::string apiStringForTimePeriodType(int period);
    // "last day", "last week", "last month", "all time".
    static std::string stringForTimePeriodType(int period);
    // "lastday", "lastweek", "lastmonth", "alltime".
    static std::string analyticsStringForTimePeriodType(int period);
    // The website's "days" value: "1", "7", "30", none for all time.
    static std::optional<std::string> websiteUrlParameter(int period);
    // The API strings read back, compared exactly; any other text gives 3.
    static int timePeriodTypeForString(std::string_view text);
};
