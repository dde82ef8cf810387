#pragma once
// Turns a tracker's model into the parameters of one hit of a type, after
// writing the hit type, screen resolution and language into it, and checks
// that every parameter the type needs is present. Building always clears the
// model's temporary values. The caller holds the tracker's lock.

#include <optional>
#include <string>
#include <vector>

#include "analytics/MTModel.h"

class MTHitBuilder final {
public:
    MTHitBuilder() = delete;

    // nullopt, with "Missing parameter(s): ..." logged, when a required key is missing.
    static std::optional<MTHitParameters> hitWithType(const std::string& hitType, MTModel& model);
    // The long keys a hit of the type needs, the common ones last.
    static std::vector<std::string> requiredParametersForHitType(const std::string& hitType);
    // The required long keys whose URL parameter is absent from params, in order.
    static std::vector<std::string> check(const MTHitParameters& params, const std::vector<std::string>& required,
                                          const MTModel& model);
};
