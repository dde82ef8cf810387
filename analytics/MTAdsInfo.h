#pragma once
// The facade's Ads parameters, for code that only needs to read them.
// Any thread (the facade locks).

#include "platform/foundation/Value.h"

class MTAdsInfo final {
public:
    MTAdsInfo() = delete;
    // A copy of MTMetrics' adMobParameters (null by default).
    static Value adMobInfo();
};
