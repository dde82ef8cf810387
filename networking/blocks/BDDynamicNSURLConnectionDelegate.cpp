/*
 * Sits between a URL connection and an optional real delegate: each message is first offered to
 * the real delegate when it answers the selector, and then the proxy updates its own state and
 * fires handlers or runtime blocks. The received byte count, the last response and the collected
 * body are fields guarded by mutex_. They are written by the response, data, failure and finish
 * callbacks and read by the accessors. Two protocol descriptions are registered together: the
 * merged one decides which selectors count as implemented, and both are accepted for conformance.
 */
#include "networking/blocks/BDDynamicNSURLConnectionDelegate.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLResponse.h"

namespace {

// Selector names are kept as strings; responding() and callBlock get them interned with
// sel_registerName on each call.
constexpr const char* kWillSendRequest = "connection:willSendRequest:redirectResponse:";
constexpr const char* kNeedNewBodyStream = "connection:needNewBodyStream:";
constexpr const char* kWillSendChallenge = "connection:willSendRequestForAuthenticationChallenge:";
constexpr const char* kCanAuthenticate = "connection:canAuthenticateAgainstProtectionSpace:";
constexpr const char* kDidReceiveChallenge = "connection:didReceiveAuthenticationChallenge:";
constexpr const char* kShouldUseCredentialStorage = "connectionShouldUseCredentialStorage:";
constexpr const char* kDidReceiveResponse = "connection:didReceiveResponse:";
constexpr const char* kDidReceiveData = "connection:didReceiveData:";
constexpr const char* kDidSendBodyData = "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:";
constexpr const char* kWillCacheResponse = "connection:willCacheResponse:";
constexpr const char* kDidFinishLoading = "connectionDidFinishLoading:";
constexpr const char* kDidFail = "connection:didFailWithError:";

// Every method optional, on the instance side.
using MethodList = std::vector<std::pair<const char*, const char*>>;

// Turns name/type pairs into descriptions marked optional and instance-side, the only kind
// implementsSelectorInCode looks up.
std::vector<Protocol::Method> methods(const MethodList& list) {
    std::vector<Protocol::Method> result;
    for (const auto& [selector, types] : list) result.push_back({selector, types, false, true});
    return result;
}

}  // namespace

namespace {

// Shared by both registrations, so the data protocol and the data part of the merged one hold the
// same seven entries.
MethodList dataMethods() {
    return {
    {kWillSendRequest, "@@:@@@"},
    {kDidReceiveResponse, "v@:@@"},
    {kDidReceiveData, "v@:@^{NSData=}"},
    {kNeedNewBodyStream, "@@:@@"},
    {kDidSendBodyData, "v@:@qqq"},
    {kWillCacheResponse, "@@:@@"},
    {kDidFinishLoading, "v@:@"},
    };
}

}  // namespace

// Our C++ delegate class joins the connection and data protocols in one, so
// the connection protocol's description lists every method (blocks attach to
// any of them); the data protocol's lists its own part.
const Protocol* BDDynamicNSURLConnectionDelegate::protocolDescription() {
    // Built once under the function-local static: five connection-only entries followed by the
    // seven data entries, twelve in all.
    static const Protocol* protocol = [] {
        auto all = methods({
            {kWillSendChallenge, "v@:@@"},
            {kCanAuthenticate, "B@:@@"},
            {kDidReceiveChallenge, "v@:@@"},
            {kShouldUseCredentialStorage, "B@:@"},
            {kDidFail, "v@:@@"},
        });
        auto data = methods(dataMethods());
        all.insert(all.end(), data.begin(), data.end());
        return Protocol::registerProtocol("NSURLConnectionDelegate", all);
    }();
    // Called every time, but it registers only on its first call because its own static is
    // initialized once.
    dataProtocolDescription();  // both are known once either is asked for
    return protocol;
}

const Protocol* BDDynamicNSURLConnectionDelegate::dataProtocolDescription() {
    static const Protocol* protocol = Protocol::registerProtocol("NSURLConnectionDataDelegate", methods(dataMethods()));
    return protocol;
}

bool BDDynamicNSURLConnectionDelegate::conformsToProtocol(const Protocol* protocol) const {
    // Null never conforms; otherwise only the two registered description pointers match, compared
    // by identity.
    return protocol && (protocol == protocolDescription() || protocol == dataProtocolDescription());
}

std::shared_ptr<NSURLConnectionDelegate> BDDynamicNSURLConnectionDelegate::realDelegate() const {
    return std::static_pointer_cast<NSURLConnectionDelegate>(realDelegateObject());
}

void BDDynamicNSURLConnectionDelegate::setRealDelegate(const std::shared_ptr<NSURLConnectionDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

std::shared_ptr<NSURLConnectionDelegate> BDDynamicNSURLConnectionDelegate::responding(const char* selector) const {
    auto real = realDelegate();
    // Checks only whether the real delegate answers the selector, not whether the protocol
    // declares it; callers pass only the declared names above.
    return real && delegateRespondsToSelector(real.get(), sel_registerName(selector)) ? real : nullptr;
}

bool BDDynamicNSURLConnectionDelegate::implementsSelectorInCode(SEL selector) const {
    // True for each of the twelve selectors registered above and false for anything else.
    return protocolDescription()->methodDescription(selector, false, true).name != nullptr;
}

bool BDDynamicNSURLConnectionDelegate::realDelegateRespondsToSelector(SEL selector) const {
    auto real = realDelegate();
    // Both conditions must hold, so a selector outside the description is reported as unanswered
    // even when the real delegate has it.
    return real && implementsSelectorInCode(selector) && delegateRespondsToSelector(real.get(), selector);
}

std::optional<NSData> BDDynamicNSURLConnectionDelegate::responseData() const {
    // Each accessor reads under mutex_, the lock every writer in this class takes.
    std::lock_guard lock(mutex_);
    return responseData_;
}

std::shared_ptr<NSURLResponse> BDDynamicNSURLConnectionDelegate::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

uint64_t BDDynamicNSURLConnectionDelegate::responseLength() const {
    std::lock_guard lock(mutex_);
    return responseLength_;
}

// Keeps a present body object but empties it, and leaves an absent one absent; the failure path
// relies on this.
void BDDynamicNSURLConnectionDelegate::resetBody() {
    std::lock_guard lock(mutex_);
    responseLength_ = 0;
    if (responseData_) responseData_->setLength(0);
}

std::shared_ptr<NSURLRequest> BDDynamicNSURLConnectionDelegate::willSendRequest(
    NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
    const std::shared_ptr<NSURLResponse>& redirectResponse) {
    if (auto real = responding(kWillSendRequest))
        return real->willSendRequest(connection, std::move(request), redirectResponse);
    return request;
}

std::shared_ptr<NSInputStream> BDDynamicNSURLConnectionDelegate::needNewBodyStream(
    NSURLConnection& connection, const std::shared_ptr<NSURLRequest>& request) {
    if (auto real = responding(kNeedNewBodyStream)) return real->needNewBodyStream(connection, request);
    return nullptr;
}

void BDDynamicNSURLConnectionDelegate::willSendRequestForAuthenticationChallenge(
    NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    // The challenge must be answered before this returns; without a real
    // delegate the connection's own default answers it.
    if (auto real = responding(kWillSendChallenge)) {
        real->willSendRequestForAuthenticationChallenge(connection, challenge);
    } else {
        // Falls back to the base class implementation; no runtime block is called for challenges.
        NSURLConnectionDelegate::willSendRequestForAuthenticationChallenge(connection, challenge);
    }
}

bool BDDynamicNSURLConnectionDelegate::canAuthenticateAgainstProtectionSpace(
    NSURLConnection& connection, const NSURLProtectionSpace& protectionSpace) {
    if (auto real = responding(kCanAuthenticate))
        return real->canAuthenticateAgainstProtectionSpace(connection, protectionSpace);
    // Without a responding real delegate no protection space is accepted, while credential storage
    // below defaults to allowed.
    return false;
}

void BDDynamicNSURLConnectionDelegate::didReceiveAuthenticationChallenge(
    NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    if (auto real = responding(kDidReceiveChallenge)) {
        real->didReceiveAuthenticationChallenge(connection, challenge);
    } else {
        NSURLConnectionDelegate::didReceiveAuthenticationChallenge(connection, challenge);
    }
}

bool BDDynamicNSURLConnectionDelegate::connectionShouldUseCredentialStorage(NSURLConnection& connection) {
    if (auto real = responding(kShouldUseCredentialStorage)) return real->connectionShouldUseCredentialStorage(connection);
    return true;
}

void BDDynamicNSURLConnectionDelegate::didReceiveResponse(NSURLConnection& connection,
                                                          const std::shared_ptr<NSURLResponse>& response) {
    // The real delegate sees the response before the count and body are cleared, and each new
    // response restarts both from zero.
    if (auto real = responding(kDidReceiveResponse)) real->didReceiveResponse(connection, response);
    {
        std::lock_guard lock(mutex_);
        responseLength_ = 0;
        if (responseData_) responseData_->setLength(0);
        response_ = response;
    }
    // Called after the lock is released, so a block that reads the accessors does not take mutex_
    // while it is held here.
    callBlock<void>(sel_registerName(kDidReceiveResponse), nullptr, &connection, response.get());
}

void BDDynamicNSURLConnectionDelegate::didReceiveData(NSURLConnection& connection, const NSData& data) {
    std::optional<float> progress;
    {
        std::lock_guard lock(mutex_);
        // Counted before the real delegate check, so the count and progress advance even when the
        // real delegate takes the data.
        responseLength_ += data.length();
        const int64_t expected = response_ ? response_->expectedContentLength() : NSURLResponseUnknownLength;
        // A length of 0 is known but gives no fraction; only a positive one does.
        if (expected > 0) progress = static_cast<float>(static_cast<double>(responseLength_) / static_cast<double>(expected));
    }
    // The handler runs after the lock is released, with the value computed inside it.
    if (progress) {
        // Looked up by its fixed name on each chunk and called only when found and holding a
        // callable.
        if (auto download = handler<ProgressBlock>(std::string(kDownloadHandler)); download && *download)
            (*download)(*progress);
    }
    if (auto real = responding(kDidReceiveData)) {
        real->didReceiveData(connection, data);  // the delegate takes the body; nothing is collected
        return;
    }
    std::lock_guard lock(mutex_);
    // The body is created on the first collected chunk, so a response with no data keeps it
    // absent.
    if (!responseData_) responseData_.emplace();
    responseData_->appendData(data);
}

void BDDynamicNSURLConnectionDelegate::didSendBodyData(NSURLConnection& connection, int64_t bytesWritten,
                                                       int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
    // The real delegate hears about every chunk, including those whose total size is unknown.
    if (auto real = responding(kDidSendBodyData))
        real->didSendBodyData(connection, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
    if (totalBytesExpectedToWrite <= 0) return;  // unknown size: no fraction to report
    // Example: 250 of 1000 bytes written reports 0.25.
    if (auto upload = handler<ProgressBlock>(std::string(kUploadHandler)); upload && *upload)
        (*upload)(static_cast<float>(static_cast<double>(totalBytesWritten) /
                                     static_cast<double>(totalBytesExpectedToWrite)));
}

std::shared_ptr<NSCachedURLResponse> BDDynamicNSURLConnectionDelegate::willCacheResponse(
    NSURLConnection& connection, std::shared_ptr<NSCachedURLResponse> cachedResponse) {
    if (auto real = responding(kWillCacheResponse)) return real->willCacheResponse(connection, std::move(cachedResponse));
    return cachedResponse;
}

void BDDynamicNSURLConnectionDelegate::connectionDidFinishLoading(NSURLConnection& connection) {
    // Unlike the failure path, no runtime block is called here, only the success handler.
    if (auto real = responding(kDidFinishLoading)) real->connectionDidFinishLoading(connection);
    std::shared_ptr<NSURLResponse> response;
    std::optional<NSData> body;
    {
        std::lock_guard lock(mutex_);
        if (responseData_ && responseData_->empty()) responseData_.reset();  // an empty body is nil
        // Response and body are read under the lock so the success block runs without holding it;
        // the body pointer handed on points into the local body and is valid only during the call.
        response = response_;
        body = responseData_;
    }
    if (auto success = handler<SuccessBlock>(std::string(kSuccessHandler)); success && *success)
        (*success)(connection, response, body ? &*body : nullptr);
}

void BDDynamicNSURLConnectionDelegate::didFailWithError(NSURLConnection& connection,
                                                        const std::shared_ptr<NSError>& error) {
    if (auto real = responding(kDidFail)) real->didFailWithError(connection, error);
    // The body is reset before the failure block runs, so a block reading responseData sees it
    // empty or absent.
    resetBody();
    callBlock<void>(sel_registerName(kDidFail), nullptr, &connection, error.get());
}
