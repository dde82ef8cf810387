#pragma once
// A point in time: seconds since the reference date (2001-01-01 00:00:00 UTC),
// as a double, exactly as the platform counts.
//
// NSDate::now() reads the process clock, which tests may replace with a
// clock of their own (setClockForTesting); timers and "after" in the
// concurrency layer keep their own monotonic clock.

#include <functional>
#include <string>

class NSDate {
public:
    static constexpr double kTimeIntervalSince1970 = 978307200.0;

    NSDate() = default;
    explicit NSDate(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    static NSDate now();
    static NSDate dateWithTimeIntervalSinceNow(double seconds) { return NSDate(now().seconds_ + seconds); }
    static NSDate dateWithTimeIntervalSince1970(double seconds) {
        return NSDate(seconds - kTimeIntervalSince1970);
    }
    static NSDate distantFuture() { return NSDate(63113904000.0); }
    static NSDate distantPast() { return NSDate(-63114076800.0); }

    double timeIntervalSinceReferenceDate() const { return seconds_; }
    double timeIntervalSince1970() const { return seconds_ + kTimeIntervalSince1970; }
    double timeIntervalSinceNow() const { return seconds_ - now().seconds_; }
    double timeIntervalSinceDate(const NSDate& other) const { return seconds_ - other.seconds_; }
    NSDate dateByAddingTimeInterval(double seconds) const { return NSDate(seconds_ + seconds); }

    // "2001-01-01 00:00:00 +0000", the platform's description of a date.
    std::string description() const;

    bool operator==(const NSDate& o) const { return seconds_ == o.seconds_; }
    bool operator!=(const NSDate& o) const { return seconds_ != o.seconds_; }
    bool operator<(const NSDate& o) const { return seconds_ < o.seconds_; }
    bool operator<=(const NSDate& o) const { return seconds_ <= o.seconds_; }
    bool operator>(const NSDate& o) const { return seconds_ > o.seconds_; }
    bool operator>=(const NSDate& o) const { return seconds_ >= o.seconds_; }

    // Replaces the wall clock (seconds since the reference date) until reset
    // with an empty function. For tests only.
    static void setClockForTesting(std::function<double()> clock);

private:
    double seconds_ = 0;
};
