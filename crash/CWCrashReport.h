#pragma once
// CWCrashReport: what the application's delegate may ask about a crash of
// the previous run when the reporter tells it of one. Answers are absent
// when the record does not hold them.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"

class CWCrashReport {
public:
    virtual ~CWCrashReport() = default;
    virtual std::optional<std::string> identifier() const = 0;
    virtual std::map<std::string, std::string> customKeys() const = 0;
    virtual std::optional<std::string> bundleVersion() const = 0;
    virtual std::optional<std::string> bundleShortVersionString() const = 0;
    virtual std::optional<NSDate> crashedOnDate() const = 0;
    virtual std::optional<std::string> OSVersion() const = 0;
    virtual std::optional<std::string> OSBuildVersion() const = 0;
};
