/*
 * Collects text for one logging behavior and writes it to NSLog. A logger is active only if its
 * behavior is enabled in SNSettings when it is built; inactive loggers ignore writes and report no
 * contents. One mutex-guarded table, shared by the whole process, holds the replacement strings
 * and the start times keyed by tag; registerCurrentTime and singleShotLogEntryWithTimestamp use
 * those times to log elapsed milliseconds.
 */
#include "social/SNLogger.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// Text longer than this, counted in UTF-16 units, is cut to this length and marked TRUNCATED.
constexpr std::size_t kMaxEmittedCharacters = 10000;
// Once the table holds this many start times, each further registration logs a warning but is
// still stored.
constexpr std::size_t kTooManyStartTimes = 1000;

// Atomic, so loggers built on different threads get distinct numbers starting from 1111.
std::atomic<uint32_t> serialCounter{1111};

struct ClassTables {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> replacements;  // in registration order
    std::map<uintptr_t, uint64_t> startTimes;
};

ClassTables& tables() {
    // Never deleted, so the tables remain usable during static destruction at exit.
    static ClassTables* shared = new ClassTables();  // lives for the process
    return *shared;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // An empty search string would match at every position and never end the loop. The search
    // resumes after the inserted text, so replacing "a" with "aa" in "a" gives "aa" and not an
    // endless expansion.
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

SNLogger::SNLogger(std::string loggingBehavior) : loggingBehavior_(std::move(loggingBehavior)) {
    // Decided once; enabling or disabling the behavior later does not change this logger.
    isActive_ = isBehaviorEnabled(loggingBehavior_);
    if (isActive_) loggerSerialNumber_ = newSerialNumber();
}

bool SNLogger::isBehaviorEnabled(const std::string& loggingBehavior) {
    return SNSettings::loggingBehavior().count(loggingBehavior) > 0;
}

std::optional<std::string> SNLogger::contents() const {
    if (!isActive_) return std::nullopt;
    return internalContents_;
}

void SNLogger::setContents(const std::string& contents) {
    if (isActive_) internalContents_ = contents;
}

void SNLogger::appendString(const std::string& text) {
    if (isActive_) internalContents_ += text;
}

void SNLogger::appendKeyValue(const std::string& key, const std::string& value) {
    // Empty values are skipped. For example, key "url" and value "x" add "  url:\tx\n".
    if (isActive_ && !value.empty()) internalContents_ += "  " + key + ":\t" + value + "\n";
}

void SNLogger::emitToNSLog() {
    if (!isActive_) return;
    {
        auto& shared = tables();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Applied in registration order under the lock, so a later replacement can match text
        // produced by an earlier one.
        for (const auto& [text, replacement] : shared.replacements) replaceAll(internalContents_, text, replacement);
    }
    // The limit counts characters as the platform did (UTF-16 code units).
    if (NSString::length(internalContents_) <= kMaxEmittedCharacters) {
        NSLog("SNSDKLog: " + internalContents_);
    } else {
        NSLog("SNSDKLog: TRUNCATED: " + NSString::substringToIndex(internalContents_, kMaxEmittedCharacters));
    }
    // Cleared after each emit, so the next emit logs only text added since.
    internalContents_.clear();
}

uint32_t SNLogger::newSerialNumber() { return serialCounter.fetch_add(1); }

void SNLogger::singleShotLogEntry(const std::string& loggingBehavior, const std::string& logEntry) {
    // Checked first so a disabled behavior does not build a logger or use up a serial number.
    if (!isBehaviorEnabled(loggingBehavior)) return;
    SNLogger logger(loggingBehavior);
    logger.appendString(logEntry);
    logger.emitToNSLog();
}

void SNLogger::registerCurrentTime(const std::string& loggingBehavior, uintptr_t tag) {
    if (!isBehaviorEnabled(loggingBehavior)) return;
    bool tooMany = false;
    {
        auto& shared = tables();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The size is read before inserting. Registering a tag again overwrites its start time
        // without adding an entry.
        tooMany = shared.startTimes.size() >= kTooManyStartTimes;
        shared.startTimes[tag] = SNUtility::currentTimeInMilliseconds();
    }
    if (tooMany)
        singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                           "Unexpectedly large number of outstanding perf logging start times, something is likely wrong.");
}

void SNLogger::singleShotLogEntryWithTimestamp(const std::string& loggingBehavior, uintptr_t tag,
                                               const std::string& message) {
    if (!isBehaviorEnabled(loggingBehavior)) return;
    std::optional<uint64_t> start;
    {
        auto& shared = tables();
        std::lock_guard<std::mutex> lock(shared.mutex);
        auto found = shared.startTimes.find(tag);
        if (found != shared.startTimes.end()) {
            start = found->second;
            shared.startTimes.erase(found);
        }
    }
    // An unknown tag, or one already used, logs nothing; each start time is used once. For
    // example, a start of 1000 ms and a current time of 1250 ms add "250 msec" to the message.
    if (!start) return;
    uint64_t elapsed = SNUtility::currentTimeInMilliseconds() - *start;
    singleShotLogEntry(loggingBehavior, message + std::to_string(elapsed) + " msec");
}

void SNLogger::registerStringToReplace(const std::string& text, const std::string& replacement) {
    // While no behavior is enabled, registrations are dropped and are not kept for later.
    // Registering a known text again updates its replacement in place and keeps its position in
    // the order.
    if (SNSettings::loggingBehavior().empty()) return;
    auto& shared = tables();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (auto& entry : shared.replacements) {
        if (entry.first == text) {
            entry.second = replacement;
            return;
        }
    }
    shared.replacements.emplace_back(text, replacement);
}
