#pragma once
// Turns dates into text and back by a pattern or by the locale's styles.
//
// A pattern ("yyyy-MM-dd'T'HH:mm:ssZZZZZ", "MMM d, yyyy") names each field by
// letters and quotes literal text between apostrophes. Without a pattern the
// date and time styles pick the locale's own short, medium, long or full
// forms; setting a style replaces the pattern and setting a pattern replaces
// the styles. Neither set: dates write as "" and no text parses.
// Fields are read in the formatter's time zone (the system's until set) and
// locale (the current one when the formatter is made, until set); use the
// "en_US_POSIX" locale for text that machines read.
//
// Parsing is strict: the whole text must match the pattern, else nil.
//
// Making the ICU formatter is costly, so one is kept per formatter and rebuilt
// only after a property changes: keep a formatter and reuse it.
//
// Thread-safe: calls from several threads are serialised by a lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSLocale.h"

enum NSDateFormatterStyle : unsigned long {
    NSDateFormatterNoStyle = 0,
    NSDateFormatterShortStyle = 1,
    NSDateFormatterMediumStyle = 2,
    NSDateFormatterLongStyle = 3,
    NSDateFormatterFullStyle = 4,
};

class NSDateFormatter final {
public:
    NSDateFormatter();
    ~NSDateFormatter();
    NSDateFormatter(const NSDateFormatter&) = delete;
    NSDateFormatter& operator=(const NSDateFormatter&) = delete;

    // The pattern in use: the one set, else the one the styles stand for.
    std::string dateFormat() const;
    void setDateFormat(std::string pattern);
    NSDateFormatterStyle dateStyle() const;
    void setDateStyle(NSDateFormatterStyle style);
    NSDateFormatterStyle timeStyle() const;
    void setTimeStyle(NSDateFormatterStyle style);

    std::shared_ptr<NSLocale> locale() const;
    // nullptr stands for the current locale.
    void setLocale(std::shared_ptr<NSLocale> locale);

    // The time zone's identifier, e.g. "Europe/Berlin", "UTC", "GMT+01:00".
    std::string timeZone() const;
    // "" returns to the system's time zone. An identifier no time zone has
    // leaves the formatter as it was and answers false.
    bool setTimeZone(std::string_view identifier);

    std::string stringFromDate(const NSDate& date) const;
    std::optional<NSDate> dateFromString(std::string_view text) const;

private:
    struct Engine;
    Engine& engine() const;  // with mutex_ held
    void changed();          // with mutex_ held

    mutable std::mutex mutex_;
    std::string dateFormat_;
    bool usesStyles_{true};  // false once a pattern is set
    NSDateFormatterStyle dateStyle_{NSDateFormatterNoStyle};
    NSDateFormatterStyle timeStyle_{NSDateFormatterNoStyle};
    std::shared_ptr<NSLocale> locale_;
    std::string timeZone_;  // "" for the system's
    mutable std::unique_ptr<Engine> engine_;  // nullptr until used or after a change
};
