#include "platform/foundation/NSLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::recursive_mutex gMutex;
NSLogSink gSink;

void writeToStandardError(std::string_view message) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = fmt::format("{}.{:03} {}[{}:{}] {}\n", stamp, millis, program_invocation_short_name,
                                   ::getpid(), static_cast<long>(::syscall(SYS_gettid)), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void NSLog(std::string_view message) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (gSink)
        gSink(message);
    else
        writeToStandardError(message);
}

NSLogSink NSLogSetSink(NSLogSink sink) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    NSLogSink previous = std::move(gSink);
    gSink = std::move(sink);
    return previous;
}
