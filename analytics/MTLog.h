#pragma once
// The analytics library's log lines:
//   "AppMetrics 2.0b4 <function> (<file>:<line>) ERROR: <message>"
// ERROR lines are always written; DEBUG lines only while the process-wide
// debug switch is on. Lines go to standard error, or to a sink that tests
// install. Callable from any thread; the switch is a plain atomic flag.

#include <fmt/format.h>

#include <functional>
#include <string>

inline constexpr const char* kMTLibraryName = "AppMetrics";
inline constexpr const char* kMTLibraryVersion = "2.0b4";

bool MTDebugEnabled();
void MTSetDebugEnabled(bool enabled);

void MTLogLine(const char* function, const char* file, int line, const char* level, const std::string& message);
// Writes a finished line where log lines go.
void MTLogWriteLine(const std::string& line);
// Replaces where lines go (nullptr: standard error again). For tests.
void MTSetLogSinkForTesting(std::function<void(const std::string&)> sink);

#define MT_LOG_ERROR(...) MTLogLine(__func__, __FILE__, __LINE__, "ERROR", fmt::format(__VA_ARGS__))
#define MT_LOG_DEBUG(...)                                                                   \
    do {                                                                                   \
        if (MTDebugEnabled()) MTLogLine(__func__, __FILE__, __LINE__, "DEBUG", fmt::format(__VA_ARGS__)); \
    } while (0)
