#pragma once
// ASIdentifierManager: the device's advertising identifier. This platform
// has none, and says that advertising tracking is off, so nothing that asks
// can tie the user to adverts. One process-wide instance; safe from any thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class ASIdentifierManager final : public NSObject {
public:
    static std::shared_ptr<ASIdentifierManager> sharedManager();

    // The identifier as UUID text; none here.
    std::optional<std::string> advertisingIdentifier() const { return std::nullopt; }
    bool isAdvertisingTrackingEnabled() const { return false; }
};
