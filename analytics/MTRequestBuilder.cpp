/*
 * Turns a stored hit into a POST request with a form-encoded body. requestForHit needs the hit's
 * dispatch URL, timestamp and parameters; the body lists the parameters in name order, then hit
 * time "ht", queue time "qt" and last the "z" parameter. The User-Agent text is computed once,
 * when the builder is made.
 */
#include "analytics/MTRequestBuilder.h"

#include <fmt/format.h>

#include "analytics/MTHit.h"
#include "analytics/MTHitUtil.h"
#include "analytics/MTStringUtil.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"

MTRequestBuilder::MTRequestBuilder() : userAgent_(MTHitUtil::userAgentString()) {}

std::string MTRequestBuilder::encodeParameter(const std::string& name, const std::string& value) {
    // An empty value is sent as the bare name, without "=".
    if (value.empty()) return name;
    return name + "=" + MTStringUtil::percentEncode(value);
}

std::vector<std::string> MTRequestBuilder::encodeParameters(const MTHitParameters& parameters) {
    std::vector<std::string> parts;
    for (const auto& [name, value] : parameters)
        if (name != "z") parts.push_back(encodeParameter(name, value));
    return parts;
}

std::string MTRequestBuilder::bodyForParameters(const MTHitParameters& parameters, const NSDate& timestamp,
                                                const NSDate& now) {
    std::vector<std::string> parts = encodeParameters(parameters);
    // "ht" is milliseconds since 1970, truncated by the integer cast: 1000.2345 s gives
    // ht=1000234.
    parts.push_back(fmt::format("ht={}", static_cast<uint64_t>(static_cast<int64_t>(timestamp.timeIntervalSince1970() * 1000.0))));
    int64_t queueTime = MTHitUtil::millisecondsElapsed(timestamp, now);
    // A zero or negative elapsed time adds no "qt".
    if (queueTime > 0) parts.push_back(fmt::format("qt={}", static_cast<uint64_t>(queueTime)));
    auto cacheBuster = parameters.find("z");
    if (cacheBuster != parameters.end()) parts.push_back(encodeParameter("z", cacheBuster->second));
    std::string body;
    for (const auto& part : parts) body += (body.empty() ? "" : "&") + part;
    return body;
}

std::shared_ptr<NSMutableURLRequest> MTRequestBuilder::requestForHit(const MTHit& hit) const {
    auto url = hit.dispatchUrl();
    auto timestamp = hit.timestamp();
    auto parameters = hit.parameters();
    // A hit missing its URL, timestamp or parameters, or with an empty URL, yields no request.
    if (!url || url->empty() || !timestamp || !parameters) return nullptr;
    auto URL = NSURL::URLWithString(*url);
    if (!URL) return nullptr;
    auto request = std::make_shared<NSMutableURLRequest>(URL, NSURLRequestReloadIgnoringLocalAndRemoteCacheData);
    NSData body = NSData::fromString(bodyForParameters(*parameters, *timestamp, NSDate::now()));
    request->setHTTPMethod("POST");
    // The length is read before the body is moved into the request below.
    request->setValue(fmt::format("{}", body.length()), "Content-Length");
    request->setValue(fmt::format("{}; charset={}", "application/x-www-form-urlencoded", "UTF-8"), "Content-Type");
    request->setValue(userAgent_, "User-Agent");
    request->setHTTPBody(std::move(body));
    return request;
}
