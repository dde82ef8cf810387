#pragma once
// SNLogger: the client's diagnostic log. Each logger belongs to one logging
// behaviour ("fb_requests", ...) and is active only when that behaviour was
// switched on in SNSettings when it was made; an inactive logger ignores
// everything, so callers build their lines without checking first.
//
// Emitting writes "SNSDKLog: <text>" through NSLog, after masking every text
// registered with registerStringToReplace (access tokens) and cutting the
// text at 10000 characters. The class also keeps start times by tag for
// "elapsed milliseconds" entries and hands out serial numbers (from 1111) that
// number the lines of one request or connection.
//
// A logger object belongs to the one operation that made it; the class tables
// and the serial counter are safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

class SNLogger {
public:
    explicit SNLogger(std::string loggingBehavior);

    const std::string& loggingBehavior() const { return loggingBehavior_; }
    bool isActive() const { return isActive_; }
    uint32_t loggerSerialNumber() const { return loggerSerialNumber_; }
    // The gathered text; nullopt for an inactive logger.
    std::optional<std::string> contents() const;
    void setContents(const std::string& contents);

    void appendString(const std::string& text);
    template <typename... Args>
    void appendFormat(fmt::format_string<Args...> format, Args&&... args) {
        if (isActive_) internalContents_ += fmt::format(format, std::forward<Args>(args)...);
    }
    // "  key:\tvalue\n", only for a non-empty value.
    void appendKeyValue(const std::string& key, const std::string& value);
    // Writes the gathered text (masked, at most 10000 characters) and empties it.
    void emitToNSLog();

    static uint32_t newSerialNumber();
    static void singleShotLogEntry(const std::string& loggingBehavior, const std::string& logEntry);
    template <typename... Args>
    static void singleShotLogEntryFormat(const std::string& loggingBehavior, fmt::format_string<Args...> format,
                                         Args&&... args) {
        if (isBehaviorEnabled(loggingBehavior))
            singleShotLogEntry(loggingBehavior, fmt::format(format, std::forward<Args>(args)...));
    }
    // Records now (milliseconds) as the start time of `tag`.
    static void registerCurrentTime(const std::string& loggingBehavior, uintptr_t tag);
    // "<message><elapsed> msec" when a start time is recorded for `tag` (and forgets it).
    static void singleShotLogEntryWithTimestamp(const std::string& loggingBehavior, uintptr_t tag,
                                                const std::string& message);
    // Masks `text` in every later emitted line; kept only while some behaviour is on.
    static void registerStringToReplace(const std::string& text, const std::string& replacement);

    static bool isBehaviorEnabled(const std::string& loggingBehavior);

private:
    std::string loggingBehavior_;
    bool isActive_ = false;
    uint32_t loggerSerialNumber_ = 0;
    std::string internalContents_;
};
