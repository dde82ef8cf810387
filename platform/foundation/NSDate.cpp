#include "platform/foundation/NSDate.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {
std::mutex gClockMutex;
std::function<double()> gClock;
}  // namespace

NSDate NSDate::now() {
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gClock) return NSDate(gClock());
    }
    using namespace std::chrono;
    double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return NSDate(unix - kTimeIntervalSince1970);
}

void NSDate::setClockForTesting(std::function<double()> clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
}

std::string NSDate::description() const {
    std::time_t t = static_cast<std::time_t>(std::floor(timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}
