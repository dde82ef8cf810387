#include "crash/CWLog.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/foundation/NSLog.h"

namespace {
std::atomic<bool> gDebugMode{false};
}

void CWRawLog(const char* text) {
    if (!text) text = "(NULL)";
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

bool CWDebugMode() { return gDebugMode.load(std::memory_order_relaxed); }
void CWSetDebugMode(bool on) { gDebugMode.store(on, std::memory_order_relaxed); }

void CWDebugLog(std::string_view line) {
    if (CWDebugMode()) NSLog(line);
}

void CWAlwaysLog(std::string_view line) { NSLog(line); }
