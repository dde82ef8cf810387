/*
 * Sends each log message to a replaceable sink or, when none is installed, to standard error with
 * a timestamp, the program name and the process and thread ids. NSLog and NSLogSetSink both lock
 * one recursive mutex in a process-lifetime LogDestination, so messages reach the sink one at a
 * time and a sink may call NSLog again on the same thread.
 */
#include "platform/foundation/NSLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/foundation/ProcessLifetime.h"

namespace {

// Any thread may log until the process has ended: never destroyed.
struct LogDestination {
    // Recursive, so a sink that logs from within its own call does not deadlock.
    std::recursive_mutex mutex;
    NSLogSink sink;
};

LogDestination& destination() {
    static ProcessLifetime<LogDestination> destination;
    return *destination;
}

void writeToStandardError(std::string_view message) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    // Only the milliseconds within the second are kept: an epoch count ending in 123007 ms prints
    // as ".007" through {:03}.
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = fmt::format("{}.{:03} {}[{}:{}] {}\n", stamp, millis, program_invocation_short_name,
                                   ::getpid(), static_cast<long>(::syscall(SYS_gettid)), message);
    // The whole line goes out in one write, after the prefix and message are joined.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void NSLog(std::string_view message) {
    LogDestination& to = destination();
    std::lock_guard<std::recursive_mutex> lock(to.mutex);
    if (to.sink)
        to.sink(message);
    else
        writeToStandardError(message);
}

NSLogSink NSLogSetSink(NSLogSink sink) {
    LogDestination& to = destination();
    std::lock_guard<std::recursive_mutex> lock(to.mutex);
    // The old sink is moved out under the lock, so a concurrent NSLog sees either the old sink or
    // the new one.
    NSLogSink previous = std::move(to.sink);
    to.sink = std::move(sink);
    return previous;
}
