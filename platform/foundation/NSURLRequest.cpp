/*
 * Implements construction, copying and header editing over one Fields struct. copy() and
 * mutableCopy() both build a new object from a copy of fields_, so header edits on a mutable copy
 * never reach the source, while the shared_ptr bodyStream points to the same stream in both. The
 * body setters keep at most one of bytes and stream set.
 */
#include "platform/foundation/NSURLRequest.h"

#include <fmt/format.h>

#include "platform/foundation/NSURL.h"

NSURLRequest::NSURLRequest(std::shared_ptr<NSURL> URL, NSURLRequestCachePolicy cachePolicy, double timeoutInterval) {
    fields_.URL = std::move(URL);
    fields_.cachePolicy = cachePolicy;
    fields_.timeoutInterval = timeoutInterval;
}

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(std::shared_ptr<NSURL> URL) {
    return std::make_shared<NSURLRequest>(std::move(URL));
}

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(std::shared_ptr<NSURL> URL,
                                                           NSURLRequestCachePolicy cachePolicy,
                                                           double timeoutInterval) {
    return std::make_shared<NSURLRequest>(std::move(URL), cachePolicy, timeoutInterval);
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(std::string_view field) const {
    return fields_.headers.value(field);
}

std::shared_ptr<NSURLRequest> NSURLRequest::copy() const {
    // new is used instead of make_shared because the Fields constructors are protected or private;
    // NSMutableURLRequest's is reachable here only through its friend declaration.
    return std::shared_ptr<NSURLRequest>(new NSURLRequest(fields_));
}

std::shared_ptr<NSMutableURLRequest> NSURLRequest::mutableCopy() const {
    return std::shared_ptr<NSMutableURLRequest>(new NSMutableURLRequest(fields_));
}

std::string NSURLRequest::description() const {
    return fmt::format("<{}: {}> {{ URL: {} }}", className(), static_cast<const void*>(this),
                       fields_.URL ? fields_.URL->absoluteString() : std::string("(null)"));
}

std::shared_ptr<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(std::shared_ptr<NSURL> URL) {
    return std::make_shared<NSMutableURLRequest>(std::move(URL));
}

void NSMutableURLRequest::setValue(const std::optional<std::string>& value, std::string_view field) {
    if (value) {
        fields_.headers.set(field, *value);
    } else {
        fields_.headers.remove(field);
    }
}

void NSMutableURLRequest::addValue(std::string_view value, std::string_view field) {
    // The "," passed here is the separator the header store puts between an existing value and the
    // new one.
    fields_.headers.add(field, value, ",");
}

void NSMutableURLRequest::setHTTPBody(std::optional<NSData> body) {
    fields_.body = std::move(body);
    // Only a present body clears the stream: setHTTPBody(nullopt) drops the bytes and leaves any
    // stream in place.
    if (fields_.body) fields_.bodyStream.reset();
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<NSInputStream> stream) {
    fields_.bodyStream = std::move(stream);
    // Likewise a null stream clears only the stream and keeps any bytes already set.
    if (fields_.bodyStream) fields_.body.reset();
}
