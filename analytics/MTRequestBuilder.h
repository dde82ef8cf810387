#pragma once
// Turns a stored hit into the HTTP request that delivers it: a form-encoded
// POST of its parameters (the cache buster "z" last), plus the hit time "ht"
// and, when positive, the queue time "qt" in milliseconds, with the
// "Content-Type", "Content-Length" and "User-Agent" headers.
// Used on the dispatcher's thread; keeps only the user agent.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analytics/MTModel.h"
#include "platform/foundation/NSDate.h"

class MTHit;
class NSMutableURLRequest;

class MTRequestBuilder final {
public:
    MTRequestBuilder();

    const std::string& userAgent() const { return userAgent_; }
    void setUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }

    // Null when the hit lacks its time or parameters, or its URL is missing or does not parse.
    std::shared_ptr<NSMutableURLRequest> requestForHit(const MTHit& hit) const;
    // The body for parameters stored at timestamp and sent at now.
    static std::string bodyForParameters(const MTHitParameters& parameters, const NSDate& timestamp, const NSDate& now);
    // "name=value" per parameter, in order, leaving out "z".
    static std::vector<std::string> encodeParameters(const MTHitParameters& parameters);
    // The bare name for an empty value, else name=percent-encoded value.
    static std::string encodeParameter(const std::string& name, const std::string& value);

private:
    std::string userAgent_;
};
