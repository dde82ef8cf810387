/*
 * Finds web and e-mail links, street addresses, dates, phone numbers and flight numbers in text by
 * running ICU regular expressions over the requested range of the text converted to UTF-16. Each
 * match callback builds an NSTextCheckingResult and offers it to keep. keep drops the result when
 * it overlaps a finding already kept, so a pattern that runs earlier wins a contested span. After
 * every requested kind has run, the findings are sorted by start and returned. Their ranges are
 * UTF-16 offsets into the converted text.
 */
#include "platform/foundation/NSDataDetector.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string_view>

#include "platform/foundation/NSURL.h"

namespace {

// dataDetectorWithTypes makes a detector only when the requested types share at least one bit with
// this set.
constexpr NSTextCheckingType kSupportedTypes = NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber |
                                               NSTextCheckingTypeDate | NSTextCheckingTypeAddress |
                                               NSTextCheckingTypeTransitInformation;

// A kept match with its UTF-16 bounds, used for the overlap test and for the final ordering.
struct Finding {
    int32_t start = 0;
    int32_t end = 0;
    NSTextCheckingResultPtr result;
};

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Calls `found` with every match of `pattern` within [begin, end) of `text`.
template <typename F>
void eachMatch(const char* pattern, const icu::UnicodeString& text, int32_t begin, int32_t end, F found) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), text, 0, status);
    // A pattern ICU cannot compile yields no matches and no error.
    if (U_FAILURE(status)) return;
    // Matching is confined to [begin, end), so text outside the requested range is never reported.
    matcher.region(begin, end, status);
    while (U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher.start(status), stop = matcher.end(status);
        std::vector<icu::UnicodeString> groups;
        // Group 0 is the whole match and groups 1 and up are the captures. All of them are copied
        // before the callback runs.
        for (int32_t g = 0; g <= matcher.groupCount(); ++g) groups.push_back(matcher.group(g, status));
        found(start, stop, groups);
    }
}

NSRange rangeOf(int32_t start, int32_t end) {
    // Example: start 4 and end 10 give location 4 and length 6.
    return NSMakeRange(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::optional<NSDate> utcDate(int year, int month, int day) {
    // This check is coarse: day 31 passes for every month, and the tm_mday test below catches
    // shorter months.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = 12;  // midday, so the day is the same in every zone near UTC
    // timegm normalises an overflowing day into the next month. For example, 2023-02-31 becomes 3
    // March, so tm_mday no longer equals 31.
    const time_t seconds = timegm(&time);
    if (time.tm_mday != day) return std::nullopt;  // 31 February and the like
    return NSDate::dateWithTimeIntervalSince1970(double(seconds));
}

int monthNumber(const std::string& name) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower;
    // Only the first three letters count, ignoring case, so "September", "Sep" and "SEPT" all give
    // 9.
    for (char c : name.substr(0, 3)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 12; ++i)
        if (lower == names[i]) return i + 1;
    // An unknown name gives 0, which makes utcDate reject the date.
    return 0;
}

}  // namespace

std::shared_ptr<NSDataDetector> NSDataDetector::dataDetectorWithTypes(NSTextCheckingType types) {
    if (!(types & kSupportedTypes)) return nullptr;
    return std::make_shared<NSDataDetector>(types);
}

std::vector<NSTextCheckingResultPtr> NSDataDetector::matchesInString(const std::string& text, unsigned long,
                                                                     NSRange range) const {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    const int32_t length = source.length();
    // Both bounds are capped at INT32_MAX before narrowing and then at the text's length. A range
    // that runs past the end is shortened, and one that starts past it becomes empty.
    const int32_t begin = std::min<int32_t>(length, int32_t(std::min<std::size_t>(range.location, INT32_MAX)));
    const int32_t end = std::min<int32_t>(length, int32_t(std::min<std::size_t>(range.location + range.length,
                                                                                  std::size_t(INT32_MAX))));
    std::vector<Finding> findings;
    // Half-open spans overlap when each starts before the other ends. Touching spans such as [0,5)
    // and [5,9) are both kept.
    auto overlaps = [&](int32_t start, int32_t stop) {
        return std::any_of(findings.begin(), findings.end(),
                           [&](const Finding& f) { return start < f.end && f.start < stop; });
    };
    auto keep = [&](int32_t start, int32_t stop, NSTextCheckingResultPtr result) {
        // A null result is never kept.
        if (result && !overlaps(start, stop)) findings.push_back({start, stop, std::move(result)});
    };

    // The kinds run in this fixed order: web links, e-mail, addresses, ISO dates, month-name
    // dates, phone numbers, flights. Because keep rejects overlaps, a web address containing "@"
    // is taken as a web link before the e-mail pattern runs.
    if (types_ & NSTextCheckingTypeLink) {
        eachMatch(R"((?i)\b(?:(?:https?|ftp)://|www\.)[^\s<>"]+)", source, begin, end,
                  [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>&) {
                      // Sentence punctuation after an address is not part of it.
                      while (stop > start && std::u16string_view(u".,;:!?)'\"").find(source.charAt(stop - 1)) !=
                                                std::u16string_view::npos)
                          --stop;
                      std::string address = utf8(source.tempSubStringBetween(start, stop));
                      if (address.rfind("www.", 0) == 0 || address.rfind("WWW.", 0) == 0)
                          address = "http://" + address;
                      // A match that NSURL rejects is dropped.
                      if (auto url = NSURL::URLWithString(address))
                          keep(start, stop, NSTextCheckingResult::linkCheckingResultWithRange(rangeOf(start, stop), url));
                  });
        eachMatch(R"((?i)\b[A-Z0-9._%+-]+@[A-Z0-9-]+(?:\.[A-Z0-9-]+)*\.[A-Z]{2,}\b)", source, begin, end,
                  [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>& groups) {
                      // The whole match becomes a mailto: URL. The pattern requires a dot and a
                      // top-level part of at least two letters after the "@".
                      if (auto url = NSURL::URLWithString("mailto:" + utf8(groups[0])))
                          keep(start, stop, NSTextCheckingResult::linkCheckingResultWithRange(rangeOf(start, stop), url));
                  });
    }
    if (types_ & NSTextCheckingTypeAddress) {
        // A match needs a house number of one to five digits, one to three capitalised words and a
        // street word. The whole match is stored under the "Street" key.
        eachMatch(R"(\b\d{1,5}(?: [A-Z][a-z]+){1,3} (?:Street|St|Avenue|Ave|Road|Rd|Boulevard|Blvd|Lane|Ln|Drive|Dr|Way|Place|Pl)\b\.?)",
                  source, begin, end, [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>& groups) {
                      keep(start, stop,
                           NSTextCheckingResult::addressCheckingResultWithRange(
                               rangeOf(start, stop), Value::dictionary({{"Street", Value(utf8(groups[0]))}})));
                  });
    }
    if (types_ & NSTextCheckingTypeDate) {
        eachMatch(R"(\b(\d{4})-(\d{2})-(\d{2})\b)", source, begin, end,
                  [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>& g) {
                      // The captures are all digits, so stoi cannot throw here. utcDate rejects
                      // impossible months and days.
                      if (auto date = utcDate(std::stoi(utf8(g[1])), std::stoi(utf8(g[2])), std::stoi(utf8(g[3]))))
                          keep(start, stop, NSTextCheckingResult::dateCheckingResultWithRange(rangeOf(start, stop), *date));
                  });
        eachMatch(R"((?i)\b(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:tember)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.? (\d{1,2}),? (\d{4})\b)",
                  source, begin, end, [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>& g) {
                      // The captures are month name, day and year, and the year goes first to
                      // utcDate. Example: "Mar. 5, 2024" gives month 3, day 5, year 2024 at midday
                      // UTC.
                      if (auto date = utcDate(std::stoi(utf8(g[3])), monthNumber(utf8(g[1])), std::stoi(utf8(g[2]))))
                          keep(start, stop, NSTextCheckingResult::dateCheckingResultWithRange(rangeOf(start, stop), *date));
                  });
    }
    if (types_ & NSTextCheckingTypePhoneNumber) {
        // The lookbehind and lookahead stop a number from starting or ending inside a word or
        // right after a "+".
        eachMatch(R"((?<![\w+])(?:\+\d{1,3}[ .-]?)?(?:\(\d{1,4}\)[ .-]?)?\d{2,4}(?:[ .-]\d{2,4}){1,4}(?![\w]))", source,
                  begin, end, [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>& g) {
                      const std::string number = utf8(g[0]);
                      const auto digits = std::count_if(number.begin(), number.end(),
                                                        [](char c) { return c >= '0' && c <= '9'; });
                      // A date-shaped run of digits is not a phone number, even when not a real date.
                      const bool dateShaped = number.size() == 10 && number[4] == '-' && number[7] == '-';
                      // Example: "555-0123" has 7 digits and is kept. "2024-13-45" has 8 digits
                      // but is date-shaped, so it is dropped.
                      if (digits >= 7 && digits <= 15 && !dateShaped)
                          keep(start, stop,
                               NSTextCheckingResult::phoneNumberCheckingResultWithRange(rangeOf(start, stop), number));
                  });
    }
    if (types_ & NSTextCheckingTypeTransitInformation) {
        // The pattern captures a two-character airline code and up to four digits, with an
        // optional space between. For example, "flight AB 123" stores Airline "AB" and Flight
        // "123".
        eachMatch(R"((?i)\bflight\s+([A-Z0-9]{2})\s?(\d{1,4})\b)", source, begin, end,
                  [&](int32_t start, int32_t stop, const std::vector<icu::UnicodeString>& g) {
                      keep(start, stop,
                           NSTextCheckingResult::transitInformationCheckingResultWithRange(
                               rangeOf(start, stop),
                               Value::dictionary({{"Airline", Value(utf8(g[1]))}, {"Flight", Value(utf8(g[2]))}})));
                  });
    }

    // Findings were collected kind by kind, so sorting by start restores text order.
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.start < b.start; });
    std::vector<NSTextCheckingResultPtr> results;
    for (auto& finding : findings) results.push_back(std::move(finding.result));
    return results;
}
