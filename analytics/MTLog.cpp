/*
 * Formats and writes log lines. MTLogLine prefixes the library name, version, function, file base
 * name and line, then MTLogWriteLine passes the text to the installed sink or to standard error,
 * one line at a time under a mutex. The debug switch is a relaxed atomic, since it only decides
 * whether DEBUG lines are formatted at all.
 */
#include "analytics/MTLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
std::atomic<bool> debugEnabled{false};
std::mutex sinkMutex;
std::function<void(const std::string&)>& sink() {
    // Never destroyed: any thread may still log while the process exits.
    static auto* current = new std::function<void(const std::string&)>;
    return *current;
}
}  // namespace

bool MTDebugEnabled() { return debugEnabled.load(std::memory_order_relaxed); }
void MTSetDebugEnabled(bool enabled) { debugEnabled.store(enabled, std::memory_order_relaxed); }

void MTLogLine(const char* function, const char* file, int line, const char* level, const std::string& message) {
    std::string path = file ? file : "";
    // Keeps only what follows the last '/', so "src/analytics/MTHit.cpp" gives "MTHit.cpp"; a name
    // without a slash is kept whole.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    MTLogWriteLine(fmt::format("{} {} {} ({}:{}) {}: {}", kMTLibraryName, kMTLibraryVersion, function, name, line,
                               level, message));
}

void MTLogWriteLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    // The sink runs under the mutex, so lines never interleave, and a sink must not log through
    // here itself or it would block on the same mutex.
    if (sink()) {
        sink()(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void MTSetLogSinkForTesting(std::function<void(const std::string&)> newSink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sink() = std::move(newSink);
}
