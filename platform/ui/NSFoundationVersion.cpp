/*
 * Keeps the simulated Foundation version in one process-wide atomic, seeded on first use from the
 * environment.
 */
#include "platform/ui/NSFoundationVersion.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

double initialVersion() {
    if (const char* text = std::getenv("QUINDARA_FOUNDATION_VERSION")) {
        char* end = nullptr;
        const double version = std::strtod(text, &end);
        // Only a fully parsed positive number counts: "12abc" or "-3" falls back to the default.
        if (end != text && *end == '\0' && version > 0) return version;
    }
    return NSFoundationVersionNumber_iOS_7_1;
}

std::atomic<double>& version() {
    static std::atomic<double> value{initialVersion()};
    return value;
}

}  // namespace

double NSFoundationVersionNumber() { return version().load(); }

void NSSetFoundationVersionNumber(double value) { version().store(value); }

// Only the integer part counts: 993.9 floors to 993 and so gets the older look.
bool isOlderSystemFoundationVersion(double version) { return std::floor(version) <= NSFoundationVersionNumber_iOS_6_1; }
