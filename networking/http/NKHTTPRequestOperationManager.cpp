/*
 * Builds, configures and enqueues HTTP request operations relative to an optional base URL. Each
 * verb method resolves its URL text against baseURL_ and has the request serializer build the
 * request. HTTPRequestOperationWithRequest then wraps it with the manager's response serializer,
 * credential settings, security policy and response length limit, and the operation is added to
 * the manager's own queue. Defaults are a plain request serializer, a JSON response serializer,
 * the default security policy and the shared reachability manager. Copies and archives carry only
 * the base URL and the two serializers.
 */
#include "networking/http/NKHTTPRequestOperationManager.h"

#include <fmt/format.h>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKNetworkReachabilityManager.h"
#include "networking/http/NKSecurityPolicy.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/Value.h"

namespace {

const NSCodingRegistration registration("NKHTTPRequestOperationManager",
                                        [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
                                            return NKHTTPRequestOperationManager::initWithCoder(decoder);
                                        });

// A base URL with a path must end in "/" to resolve relative paths beneath it.
std::shared_ptr<NSURL> normalisedBaseURL(std::shared_ptr<NSURL> URL) {
    if (URL && !URL->path().empty() && !NSString::hasSuffix(URL->absoluteString(), "/"))
        return URL->URLByAppendingPathComponent("");
    return URL;
}

}  // namespace

// Every manager gets its own operation queue; the serializers can be replaced afterwards through
// the setters.
NKHTTPRequestOperationManager::NKHTTPRequestOperationManager(std::shared_ptr<NSURL> baseURL)
    : baseURL_(normalisedBaseURL(std::move(baseURL))),
      requestSerializer_(NKHTTPRequestSerializer::serializer()),
      responseSerializer_(NKJSONResponseSerializer::serializer()),
      securityPolicy_(NKSecurityPolicy::defaultPolicy()),
      reachabilityManager_(NKNetworkReachabilityManager::sharedManager()),
      operationQueue_(std::make_shared<NSOperationQueue>()) {}

std::shared_ptr<NKHTTPRequestOperationManager> NKHTTPRequestOperationManager::manager() {
    return std::make_shared<NKHTTPRequestOperationManager>(nullptr);
}

void NKHTTPRequestOperationManager::setRequestSerializer(std::shared_ptr<NKHTTPRequestSerializer> serializer) {
    requestSerializer_ = std::move(serializer);
}

void NKHTTPRequestOperationManager::setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer) {
    responseSerializer_ = std::move(serializer);
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::HTTPRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, SuccessBlock success, FailureBlock failure) {
    // Settings are copied into the operation when it is made, so later changes to the manager do
    // not reach operations already created. The response serializer is shared with the manager,
    // not copied.
    auto operation = std::make_shared<NKHTTPRequestOperation>(request);
    operation->setResponseSerializer(responseSerializer_);
    operation->setShouldUseCredentialStorage(shouldUseCredentialStorage_);
    operation->setCredential(credential_);
    operation->setSecurityPolicy(securityPolicy_);
    operation->setMaximumResponseLength(maximumResponseLength_);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    return operation;
}

std::string NKHTTPRequestOperationManager::resolvedURLString(const std::string& URLString) const {
    auto URL = NSURL::URLWithString(URLString, baseURL_);
    // A text that does not resolve is passed on as given; the serializer then
    // makes a request without URL, which fails when it runs.
    return URL ? URL->absoluteString() : URLString;
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::enqueue(const std::string& method,
                                                                               const std::string& URLString,
                                                                               const Value& parameters,
                                                                               SuccessBlock success,
                                                                               FailureBlock failure) {
    // The request serializer decides how the parameters are encoded for the method; the manager
    // only passes them through.
    auto request = requestSerializer_->requestWithMethod(method, resolvedURLString(URLString), parameters);
    auto operation = HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure));
    // Queueing is what gets the operation run; the returned pointer lets the caller cancel or
    // observe it.
    operationQueue_->addOperation(operation);
    return operation;
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::GET(const std::string& URLString,
                                                                           const Value& parameters,
                                                                           SuccessBlock success, FailureBlock failure) {
    return enqueue("GET", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::HEAD(const std::string& URLString,
                                                                            const Value& parameters,
                                                                            HEADSuccessBlock success,
                                                                            FailureBlock failure) {
    // The response object is dropped and the caller's block receives only the operation. An empty
    // success block is allowed and simply does nothing.
    SuccessBlock dropObject = [success](const std::shared_ptr<NKHTTPRequestOperation>& operation, const Value&) {
        if (success) success(operation);
    };
    return enqueue("HEAD", URLString, parameters, std::move(dropObject), std::move(failure));
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::POST(const std::string& URLString,
                                                                            const Value& parameters,
                                                                            SuccessBlock success, FailureBlock failure) {
    return enqueue("POST", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::POST(
    const std::string& URLString, const Value& parameters, const NKHTTPRequestSerializer::ConstructingBodyBlock& block,
    SuccessBlock success, FailureBlock failure) {
    // Same path as enqueue, except the request comes from the multipart builder, which is given
    // block to add the form parts.
    auto request =
        requestSerializer_->multipartFormRequestWithMethod("POST", resolvedURLString(URLString), parameters, block);
    auto operation = HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure));
    operationQueue_->addOperation(operation);
    return operation;
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::PUT(const std::string& URLString,
                                                                           const Value& parameters,
                                                                           SuccessBlock success, FailureBlock failure) {
    return enqueue("PUT", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::PATCH(const std::string& URLString,
                                                                             const Value& parameters,
                                                                             SuccessBlock success,
                                                                             FailureBlock failure) {
    return enqueue("PATCH", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperationManager::DELETE(const std::string& URLString,
                                                                              const Value& parameters,
                                                                              SuccessBlock success,
                                                                              FailureBlock failure) {
    return enqueue("DELETE", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NKHTTPRequestOperationManager> NKHTTPRequestOperationManager::copy() const {
    // Only the base URL and copies of the two serializers carry over. The copy gets its own queue,
    // and every other setting is that of a fresh manager.
    auto manager = std::make_shared<NKHTTPRequestOperationManager>(baseURL_);
    // A null serializer stays null in the copy rather than falling back to a default.
    manager->setRequestSerializer(requestSerializer_ ? requestSerializer_->copy() : nullptr);
    manager->setResponseSerializer(responseSerializer_ ? responseSerializer_->copy() : nullptr);
    return manager;
}

std::string NKHTTPRequestOperationManager::description() const {
    return fmt::format("<{}: {}, baseURL: {}, operationQueue: {}>", className(), static_cast<const void*>(this),
                       baseURL_ ? baseURL_->absoluteString() : "(null)", operationQueue_->description());
}

void NKHTTPRequestOperationManager::encodeWithCoder(NSCoder& coder) const {
    // Only these three keys are written; the operation queue, credentials, policy and length limit
    // are not archived.
    coder.encodeObject(Value(baseURL_), "baseURL");
    coder.encodeObject(Value(requestSerializer_), "requestSerializer");
    coder.encodeObject(Value(responseSerializer_), "responseSerializer");
}

std::shared_ptr<NKHTTPRequestOperationManager> NKHTTPRequestOperationManager::initWithCoder(NSCoder& decoder) {
    // The base URL goes through the constructor, so it is normalised again on decode.
    auto manager = std::make_shared<NKHTTPRequestOperationManager>(decoder.decodeObjectOfClass<NSURL>("baseURL"));
    manager->decodeWithCoder(decoder);
    return manager;
}

void NKHTTPRequestOperationManager::decodeWithCoder(NSCoder& decoder) {
    // A key that decodes to nothing keeps the constructor's default serializer, so the manager is
    // not left without one.
    if (auto serializer = decoder.decodeObjectOfClass<NKHTTPRequestSerializer>("requestSerializer"))
        requestSerializer_ = std::move(serializer);
    if (auto serializer = decoder.decodeObjectOfClass<NKHTTPResponseSerializer>("responseSerializer"))
        responseSerializer_ = std::move(serializer);
}
