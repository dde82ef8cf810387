/*
 * Forwards errors and event names to the analytics registry's default tracker, doing nothing when
 * no tracker exists or, for exceptions, when the error is null.
 */
#include "common/QDAnalytics.h"

#include "analytics/MTMetrics.h"
#include "platform/foundation/NSError.h"

void QDAnalyticsSendException(const std::shared_ptr<NSError>& error) {
    if (!error)
        return;
    if (auto tracker = MTMetrics::sharedInstance()->defaultTracker())
        tracker->sendExceptionWithNSError(false, error);
}

void QDAnalyticsSendEvent(const std::string& action) {
    if (auto tracker = MTMetrics::sharedInstance()->defaultTracker())
        tracker->sendEventWithCategory(std::string("events"), action, std::nullopt, Value());
}
