#include "platform/foundation/NSDate.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/foundation/ProcessLifetime.h"

namespace {

// Any thread may ask for the time until the process has ended: never destroyed.
struct ClockForTesting {
    std::mutex mutex;
    std::function<double()> clock;
};

ClockForTesting& clockForTesting() {
    static ProcessLifetime<ClockForTesting> clock;
    return *clock;
}

}  // namespace

NSDate NSDate::now() {
    {
        ClockForTesting& testing = clockForTesting();
        std::lock_guard<std::mutex> lock(testing.mutex);
        if (testing.clock) return NSDate(testing.clock());
    }
    using namespace std::chrono;
    double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return NSDate(unix - kTimeIntervalSince1970);
}

void NSDate::setClockForTesting(std::function<double()> clock) {
    ClockForTesting& testing = clockForTesting();
    std::lock_guard<std::mutex> lock(testing.mutex);
    testing.clock = std::move(clock);
}

std::string NSDate::description() const {
    // Dates read from files and replies may hold any double. One more than
    // some 300 million years away prints as that limit, and one that is not a
    // number as the reference date, so that the conversion to whole seconds
    // and the calendar are always defined.
    constexpr double kLimit = 1e16;
    const double seconds = std::isnan(seconds_) ? kTimeIntervalSince1970 : std::floor(timeIntervalSince1970());
    std::time_t t = static_cast<std::time_t>(std::clamp(seconds, -kLimit, kLimit));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}
