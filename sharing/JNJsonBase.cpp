/*
 * Keeps the shared error trace and nesting count: addErrorWithCode chains each new error to the
 * one before it, each change to the trace is wrapped in change notifications for "errorTrace", and
 * enterContainer enforces the depth limit.
 */
#include "sharing/JNJsonBase.h"

void JNJsonBase::addErrorWithCode(long code, std::string description) {
    Value userInfo = Value::dictionary({{NSLocalizedDescriptionKey, Value(std::move(description))}});
    if (!errorTrace_.empty()) userInfo.set(NSUnderlyingErrorKey, Value(errorTrace_.back()));
    willChangeValueForKey("errorTrace");
    errorTrace_.push_back(NSError::errorWithDomain(JNJsonErrorDomain, code, std::move(userInfo)));
    didChangeValueForKey("errorTrace");
}

void JNJsonBase::clearErrorTrace() {
    willChangeValueForKey("errorTrace");
    errorTrace_.clear();
    didChangeValueForKey("errorTrace");
}

void JNJsonBase::adoptErrorTrace(const std::vector<NSErrorPtr>& trace) {
    willChangeValueForKey("errorTrace");
    errorTrace_ = trace;
    didChangeValueForKey("errorTrace");
}

Value JNJsonBase::valueForKey(const std::string& key) const {
    if (key != "errorTrace") return NSObject::valueForKey(key);
    if (errorTrace_.empty()) return Value();
    Value trace = Value::array();
    for (const auto& error : errorTrace_) trace.append(Value(error));
    return trace;
}

bool JNJsonBase::enterContainer() {
    // The level is counted even when the check below fails.
    ++depth_;
    const uint32_t setting = maxDepth();
    // Example: a setting of 0 or 5000 gives a limit of 2048, and a setting of 512 fails on
    // entering the 513th level.
    const uint32_t limit = setting == 0 || setting > kHardDepthLimit ? kHardDepthLimit : setting;
    if (depth_ > limit) {
        addErrorWithCode(7, "Nested too deep");
        return false;
    }
    return true;
}
