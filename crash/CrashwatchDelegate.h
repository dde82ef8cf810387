#pragma once
// CrashwatchDelegate: what the application may hear from the crash reporter.
// Every method has a default body; the crash notices come on the main queue.

#include <memory>
#include <optional>

class Crashwatch;
class CWCrashReport;

class CrashwatchDelegate {
public:
    virtual ~CrashwatchDelegate() = default;
    // Once per start, when the previous run crashed.
    virtual void crashwatchDidDetectCrashDuringPreviousExecution(Crashwatch&) {}
    // For each crash record of the previous run as it becomes a report.
    virtual void crashwatchDidDetectCrashDuringPreviousExecution(Crashwatch&, const std::shared_ptr<CWCrashReport>&) {}
    // Asked at start for each captured signal; true keeps the matching
    // exception kind out of the capture. nullopt: the delegate does not say,
    // and no kind is left out.
    virtual std::optional<bool> ensureDeliveryOfUnixSignal(Crashwatch&, int) { return std::nullopt; }
};
