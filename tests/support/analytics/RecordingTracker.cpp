/*
 * Records views, events and exception descriptions in memory under one mutex, so tests may read
 * copies from any thread while the code under test reports; every send returns true.
 */
#include "tests/support/analytics/RecordingTracker.h"

std::vector<std::string> RecordingTracker::views() const {
    std::lock_guard guard(mutex_);
    return views_;
}

std::vector<TrackedEvent> RecordingTracker::events() const {
    std::lock_guard guard(mutex_);
    return events_;
}

std::vector<std::string> RecordingTracker::exceptions() const {
    std::lock_guard guard(mutex_);
    return exceptions_;
}

bool RecordingTracker::sendView(const MTValue& screen) {
    std::lock_guard guard(mutex_);
    // A screen without a value is recorded as "(null)".
    views_.push_back(screen.value_or("(null)"));
    return true;
}

bool RecordingTracker::sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                                             const Value& value) {
    std::lock_guard guard(mutex_);
    // A missing category or action becomes an empty string; the label is kept as passed.
    events_.push_back({category.value_or(""), action.value_or(""), label, value});
    return true;
}

bool RecordingTracker::sendExceptionWithDescription(bool isFatal, const std::string& description) {
    std::lock_guard guard(mutex_);
    // Fatal exceptions are prefixed "fatal: ", so a fatal "timeout" is recorded as "fatal:
    // timeout".
    exceptions_.push_back(isFatal ? "fatal: " + description : description);
    return true;
}

bool RecordingTracker::sendExceptionWithNSException(bool isFatal, const NSException& exception) {
    // Only the exception's name is recorded.
    return sendExceptionWithDescription(isFatal, exception.name());
}

bool RecordingTracker::sendExceptionWithNSError(bool isFatal, const std::shared_ptr<NSError>& error) {
    // An error is recorded as its domain and code separated by a space, and a null error as "(no
    // error)".
    return sendExceptionWithDescription(isFatal,
                                        error ? error->domain() + " " + std::to_string(error->code()) : "(no error)");
}
