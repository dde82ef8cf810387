/*
 * Sends a screen view on every appearance, using the controller's own tracker or, when that is
 * unset or expired, the facade's default tracker.
 */
#include "analytics/MTTrackedViewController.h"

#include "analytics/MTLog.h"
#include "analytics/MTMetrics.h"
#include "analytics/MTTracker.h"

void MTTrackedViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (!trackedViewName_) {
        MT_LOG_DEBUG("Tracked view controller missing view name.");
        return;
    }
    auto tracker = this->tracker();
    if (!tracker) tracker = MTMetrics::sharedInstance()->defaultTracker();
    // A missing default tracker logs the same ERROR line as a refused send.
    if (!tracker || !tracker->sendView(trackedViewName_)) MT_LOG_ERROR("Tracked view controller sendView: failed.");
}
