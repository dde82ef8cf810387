/*
 * Forwards to the shared MTMetrics instance and returns its Ads parameters as a Value.
 */
#include "analytics/MTAdsInfo.h"

#include "analytics/MTMetrics.h"

Value MTAdsInfo::adMobInfo() { return MTMetrics::sharedInstance()->adMobParameters(); }
