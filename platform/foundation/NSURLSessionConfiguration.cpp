/*
 * Builds session configurations, copies and compares them, folds their settings into requests, and
 * archives them through NSCoder. defaultSessionConfiguration attaches the process-wide cache and
 * cookie storage, while ephemeralSessionConfiguration leaves both null. requestByApplyingSettings
 * is where the settings take effect: it works on a mutable copy of the request and never changes
 * the caller's request. Encoding and decoding round-trip the plain fields, but the cache and
 * cookie storage are stored only as whether they were the shared ones.
 */
#include "platform/foundation/NSURLSessionConfiguration.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSHTTPCookieStorage.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/Value.h"

namespace {

// The registration ties the archive name "NSURLSessionConfiguration" to initWithCoder, so a
// decoder meeting that name can rebuild the object.
const NSCodingRegistration registration("NSURLSessionConfiguration", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NSURLSessionConfiguration::initWithCoder(decoder);
});

}  // namespace

NSURLSessionConfiguration::NSURLSessionConfiguration() = default;

// Sessions made from this share one cache and one cookie store, so cookies and cached answers
// stored by one are seen by the others.
std::shared_ptr<NSURLSessionConfiguration> NSURLSessionConfiguration::defaultSessionConfiguration() {
    auto configuration = std::make_shared<NSURLSessionConfiguration>();
    configuration->URLCache_ = NSURLCache::sharedURLCache();
    configuration->HTTPCookieStorage_ = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    return configuration;
}

// With a null cache and null cookie storage, requestByApplyingSettings forces
// NSURLRequestReloadIgnoringLocalCacheData and turns cookie handling off.
std::shared_ptr<NSURLSessionConfiguration> NSURLSessionConfiguration::ephemeralSessionConfiguration() {
    return std::make_shared<NSURLSessionConfiguration>();
}

// The cache and cookie storage pointers are copied, not the objects, so the copy and the original
// keep using the same store.
std::shared_ptr<NSURLSessionConfiguration> NSURLSessionConfiguration::copy() const {
    auto copy = std::make_shared<NSURLSessionConfiguration>();
    copy->identifier_ = identifier_;
    copy->HTTPAdditionalHeaders_ = HTTPAdditionalHeaders_;
    copy->timeoutIntervalForRequest_ = timeoutIntervalForRequest_;
    copy->timeoutIntervalForResource_ = timeoutIntervalForResource_;
    copy->requestCachePolicy_ = requestCachePolicy_;
    copy->allowsCellularAccess_ = allowsCellularAccess_;
    copy->HTTPShouldSetCookies_ = HTTPShouldSetCookies_;
    copy->HTTPCookieAcceptPolicy_ = HTTPCookieAcceptPolicy_;
    copy->HTTPShouldUsePipelining_ = HTTPShouldUsePipelining_;
    copy->HTTPMaximumConnectionsPerHost_ = HTTPMaximumConnectionsPerHost_;
    copy->URLCache_ = URLCache_;
    copy->HTTPCookieStorage_ = HTTPCookieStorage_;
    return copy;
}

std::shared_ptr<NSURLRequest> NSURLSessionConfiguration::requestByApplyingSettings(
    const std::shared_ptr<NSURLRequest>& request) const {
    // A null request gives a null result rather than a request built from the settings alone.
    if (!request) return nullptr;
    auto applied = request->mutableCopy();
    // The request's own fields win. For example, if the request sets "Accept" and the
    // configuration adds "Accept" and "User-Agent", only "User-Agent" is added.
    for (const auto& [name, value] : HTTPAdditionalHeaders_)
        if (!applied->allHTTPHeaderFields().contains(name)) applied->setValue(value, name);
    // Only a request still carrying the default time-out takes the configuration's value. An
    // explicit time-out on the request is kept.
    if (applied->timeoutInterval() == NSURLRequestDefaultTimeoutInterval)
        applied->setTimeoutInterval(timeoutIntervalForRequest_);
    // This fills in only a protocol-default policy, but the cache check right after it overrides
    // any policy. A request that asks for the cache is still reloaded when the configuration has
    // no cache or a non-shared one.
    if (applied->cachePolicy() == NSURLRequestUseProtocolCachePolicy) applied->setCachePolicy(requestCachePolicy_);
    // The loader reads only the shared cache: any other (or none) means no stored answers.
    if (URLCache_ != NSURLCache::sharedURLCache()) applied->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    // Cookies stay on only when all three conditions hold. An ephemeral configuration, with its
    // null storage, always turns them off.
    bool cookies = HTTPShouldSetCookies_ && HTTPCookieStorage_ && HTTPCookieAcceptPolicy_ != NSHTTPCookieAcceptPolicyNever;
    if (!cookies) applied->setHTTPShouldHandleCookies(false);
    // Pipelining can only be switched on here. A request that already asks for it keeps it even
    // when the configuration leaves it off.
    if (HTTPShouldUsePipelining_) applied->setHTTPShouldUsePipelining(true);
    return applied;
}

// The cache and cookie storage are compared by pointer, so two default configurations are equal
// because they hold the same shared objects. An object of any other class gives false.
bool NSURLSessionConfiguration::isEqual(const NSObject& other) const {
    auto* that = dynamic_cast<const NSURLSessionConfiguration*>(&other);
    return that && identifier_ == that->identifier_ && HTTPAdditionalHeaders_ == that->HTTPAdditionalHeaders_ &&
           timeoutIntervalForRequest_ == that->timeoutIntervalForRequest_ &&
           timeoutIntervalForResource_ == that->timeoutIntervalForResource_ &&
           requestCachePolicy_ == that->requestCachePolicy_ && allowsCellularAccess_ == that->allowsCellularAccess_ &&
           HTTPShouldSetCookies_ == that->HTTPShouldSetCookies_ &&
           HTTPCookieAcceptPolicy_ == that->HTTPCookieAcceptPolicy_ &&
           HTTPShouldUsePipelining_ == that->HTTPShouldUsePipelining_ &&
           HTTPMaximumConnectionsPerHost_ == that->HTTPMaximumConnectionsPerHost_ && URLCache_ == that->URLCache_ &&
           HTTPCookieStorage_ == that->HTTPCookieStorage_;
}

void NSURLSessionConfiguration::encodeWithCoder(NSCoder& coder) const {
    // A missing identifier is archived as an empty Value, which initWithCoder skips because it is
    // not text.
    coder.encodeObject(identifier_ ? Value(*identifier_) : Value(), "identifier");
    Value headers = Value::dictionary();
    for (const auto& [name, value] : HTTPAdditionalHeaders_) headers.set(name, Value(value));
    coder.encodeObject(headers, "HTTPAdditionalHeaders");
    coder.encodeDouble(timeoutIntervalForRequest_, "timeoutIntervalForRequest");
    coder.encodeDouble(timeoutIntervalForResource_, "timeoutIntervalForResource");
    coder.encodeInt64(static_cast<int64_t>(requestCachePolicy_), "requestCachePolicy");
    coder.encodeBool(allowsCellularAccess_, "allowsCellularAccess");
    coder.encodeBool(HTTPShouldSetCookies_, "HTTPShouldSetCookies");
    coder.encodeInt64(static_cast<int64_t>(HTTPCookieAcceptPolicy_), "HTTPCookieAcceptPolicy");
    coder.encodeBool(HTTPShouldUsePipelining_, "HTTPShouldUsePipelining");
    coder.encodeInt64(HTTPMaximumConnectionsPerHost_, "HTTPMaximumConnectionsPerHost");
    // Caches and stores are process objects: an archive names only whether the shared one was used.
    coder.encodeBool(URLCache_ && URLCache_ == NSURLCache::sharedURLCache(), "usesSharedURLCache");
    coder.encodeBool(HTTPCookieStorage_ && HTTPCookieStorage_ == NSHTTPCookieStorage::sharedHTTPCookieStorage(),
                     "usesSharedHTTPCookieStorage");
}

// Values that cannot be used are skipped: a non-text identifier or header, or a policy number
// outside the enum's range. Each skipped field keeps the value the constructor gave it.
std::shared_ptr<NSURLSessionConfiguration> NSURLSessionConfiguration::initWithCoder(NSCoder& decoder) {
    auto configuration = std::make_shared<NSURLSessionConfiguration>();
    Value identifier = decoder.decodeObjectForKey("identifier");
    if (identifier.isText()) configuration->identifier_ = *identifier.ifText();
    Value headers = decoder.decodeObjectForKey("HTTPAdditionalHeaders");
    if (const auto* fields = headers.ifDictionary())
        for (const auto& [name, value] : *fields)
            if (value.isText()) configuration->HTTPAdditionalHeaders_.set(name, *value.ifText());
    configuration->timeoutIntervalForRequest_ = decoder.decodeDoubleForKey("timeoutIntervalForRequest");
    configuration->timeoutIntervalForResource_ = decoder.decodeDoubleForKey("timeoutIntervalForResource");
    int64_t policy = decoder.decodeInt64ForKey("requestCachePolicy");
    if (policy >= 0 && policy <= static_cast<int64_t>(NSURLRequestReloadRevalidatingCacheData))
        configuration->requestCachePolicy_ = static_cast<NSURLRequestCachePolicy>(policy);
    configuration->allowsCellularAccess_ = decoder.decodeBoolForKey("allowsCellularAccess");
    configuration->HTTPShouldSetCookies_ = decoder.decodeBoolForKey("HTTPShouldSetCookies");
    int64_t accept = decoder.decodeInt64ForKey("HTTPCookieAcceptPolicy");
    if (accept >= 0 && accept <= static_cast<int64_t>(NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain))
        configuration->HTTPCookieAcceptPolicy_ = static_cast<NSHTTPCookieAcceptPolicy>(accept);
    configuration->HTTPShouldUsePipelining_ = decoder.decodeBoolForKey("HTTPShouldUsePipelining");
    // Going through the setter means whatever it enforces also applies to archived values.
    configuration->setHTTPMaximumConnectionsPerHost(decoder.decodeInt64ForKey("HTTPMaximumConnectionsPerHost"));
    // A configuration that had its own non-shared cache decodes with none.
    // requestByApplyingSettings then treats it as having no stored answers.
    if (decoder.decodeBoolForKey("usesSharedURLCache")) configuration->URLCache_ = NSURLCache::sharedURLCache();
    if (decoder.decodeBoolForKey("usesSharedHTTPCookieStorage"))
        configuration->HTTPCookieStorage_ = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    return configuration;
}
