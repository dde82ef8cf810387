/*
 * Builds and starts HTTP session tasks. Each verb has the request serializer turn the method, the
 * URL (resolved against the base URL) and the parameters into a request, and asks the base class
 * for a data task or a streamed upload task. The completion handler is wrapped so it calls the
 * success or failure block, and the task is resumed before it is returned. The manager itself
 * holds only the normalised base URL and the request serializer; the response serializer is stored
 * by the base class. Every path to a manager, including copy() and initWithCoder(), goes through
 * create(), so default serializers are in place before any archived or copied ones replace them.
 */
#include "networking/http/NKHTTPSessionManager.h"

#include <fmt/format.h>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "platform/foundation/Value.h"

namespace {

// Pairs the archived class name with initWithCoder(), so a decoder meeting that name rebuilds the
// manager through create() and its defaults.
const NSCodingRegistration registration("NKHTTPSessionManager", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKHTTPSessionManager::initWithCoder(decoder);
});

// A base URL with a path must end in "/" to resolve relative paths beneath it.
std::shared_ptr<NSURL> normalisedBaseURL(std::shared_ptr<NSURL> URL) {
    if (URL && !URL->path().empty() && !NSString::hasSuffix(URL->absoluteString(), "/"))
        return URL->URLByAppendingPathComponent("");
    return URL;
}

}  // namespace

std::shared_ptr<NKHTTPSessionManager> NKHTTPSessionManager::manager() { return create(nullptr); }

std::shared_ptr<NKHTTPSessionManager> NKHTTPSessionManager::create(
    std::shared_ptr<NSURL> baseURL, const std::shared_ptr<NSURLSessionConfiguration>& configuration) {
    // The constructor is protected, which std::make_shared cannot reach, so the object is built
    // with new and then initialised as a separate step.
    std::shared_ptr<NKHTTPSessionManager> manager(new NKHTTPSessionManager());
    manager->initWithBaseURL(std::move(baseURL), configuration);
    return manager;
}

void NKHTTPSessionManager::initWithBaseURL(std::shared_ptr<NSURL> baseURL,
                                           const std::shared_ptr<NSURLSessionConfiguration>& configuration) {
    // The base class's session setup comes first, and a null configuration is passed on for the
    // base class to choose. Only then are the defaults set (plain HTTP requests, JSON responses),
    // the response serializer through the overridden setter.
    initWithSessionConfiguration(configuration);
    baseURL_ = normalisedBaseURL(std::move(baseURL));
    requestSerializer_ = NKHTTPRequestSerializer::serializer();
    setResponseSerializer(NKJSONResponseSerializer::serializer());
}

std::shared_ptr<NKHTTPRequestSerializer> NKHTTPSessionManager::requestSerializer() const { return requestSerializer_; }

void NKHTTPSessionManager::setRequestSerializer(std::shared_ptr<NKHTTPRequestSerializer> serializer) {
    requestSerializer_ = std::move(serializer);
}

void NKHTTPSessionManager::setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer) {
    // Only narrows the accepted type to NKHTTPResponseSerializer; the base class stores the
    // serializer.
    NKURLSessionManager::setResponseSerializer(std::move(serializer));
}

std::string NKHTTPSessionManager::resolvedURLString(const std::string& URLString) const {
    auto URL = NSURL::URLWithString(URLString, baseURL_);
    // A text that does not resolve is passed on as given; the serializer then
    // makes a request without URL, whose task fails when it runs.
    return URL ? URL->absoluteString() : URLString;
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::resumeWithCallbacks(
    const std::function<std::shared_ptr<NSURLSessionDataTask>(CompletionHandler)>& make, SuccessBlock success,
    FailureBlock failure) {
    // The handler reaches its task through a slot filled once the task exists.
    auto slot = std::make_shared<std::weak_ptr<NSURLSessionDataTask>>();
    // The handler has to exist before the task does, so it cannot capture the task itself. It
    // holds a weak slot instead, which keeps the task from owning itself through its own handler.
    // If the task is already gone when the handler runs, the blocks receive a null task. Any error
    // selects the failure block whatever the response object is, and a missing block is simply
    // skipped.
    auto task = make([slot, success, failure](const std::shared_ptr<NSURLResponse>&, const Value& responseObject,
                                              const std::shared_ptr<NSError>& error) {
        auto task = slot->lock();
        if (error) {
            if (failure) failure(task, error);
        } else if (success) {
            success(task, responseObject);
        }
    });
    *slot = task;
    // The task is resumed only after the slot is filled, so a completion that arrives quickly
    // still finds its task.
    task->resume();
    return task;
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::dataTaskWithMethod(const std::string& method,
                                                                               const std::string& URLString,
                                                                               const Value& parameters,
                                                                               SuccessBlock success, FailureBlock failure) {
    // The request is built before the task maker runs. The maker captures the request by
    // reference, which holds only because resumeWithCallbacks() calls it before returning, while
    // `request` is still alive.
    auto request = requestSerializer_->requestWithMethod(method, resolvedURLString(URLString), parameters);
    return resumeWithCallbacks(
        [this, &request](CompletionHandler handler) { return dataTaskWithRequest(request, std::move(handler)); },
        std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::GET(const std::string& URLString, const Value& parameters,
                                                                SuccessBlock success, FailureBlock failure) {
    return dataTaskWithMethod("GET", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::HEAD(const std::string& URLString, const Value& parameters,
                                                                 HEADSuccessBlock success, FailureBlock failure) {
    // Drops the response object for HEAD. Passing null when there is no success block means a
    // successful HEAD calls nothing.
    SuccessBlock taskOnly = [success](const std::shared_ptr<NSURLSessionDataTask>& task, const Value&) {
        if (success) success(task);
    };
    return dataTaskWithMethod("HEAD", URLString, parameters, success ? taskOnly : nullptr, std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::POST(const std::string& URLString, const Value& parameters,
                                                                 SuccessBlock success, FailureBlock failure) {
    return dataTaskWithMethod("POST", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::POST(
    const std::string& URLString, const Value& parameters, const NKHTTPRequestSerializer::ConstructingBodyBlock& block,
    SuccessBlock success, FailureBlock failure) {
    // The serializer builds the multipart body from the parameters and then from `block`. The
    // request is sent as a streamed upload task rather than a data task.
    auto request =
        requestSerializer_->multipartFormRequestWithMethod("POST", resolvedURLString(URLString), parameters, block);
    return resumeWithCallbacks(
        [this, &request](CompletionHandler handler) {
            return uploadTaskWithStreamedRequest(request, nullptr, std::move(handler));
        },
        std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::PUT(const std::string& URLString, const Value& parameters,
                                                                SuccessBlock success, FailureBlock failure) {
    return dataTaskWithMethod("PUT", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::PATCH(const std::string& URLString, const Value& parameters,
                                                                  SuccessBlock success, FailureBlock failure) {
    return dataTaskWithMethod("PATCH", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionDataTask> NKHTTPSessionManager::DELETE(const std::string& URLString, const Value& parameters,
                                                                   SuccessBlock success, FailureBlock failure) {
    return dataTaskWithMethod("DELETE", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<NKURLSessionManager> NKHTTPSessionManager::copy() const {
    // baseURL_ is already normalised, so normalising it again leaves it as it is. Each serializer
    // is copied, so configuring the copy does not change this manager, and a null serializer stays
    // null.
    auto copy = create(baseURL_, session()->configuration());
    copy->setRequestSerializer(requestSerializer_ ? requestSerializer_->copy() : nullptr);
    auto serializer = responseSerializer();
    copy->setResponseSerializer(serializer ? serializer->copy() : nullptr);
    return copy;
}

std::string NKHTTPSessionManager::description() const {
    // A missing base URL prints as "(null)"; the address identifies this instance.
    return fmt::format("<{}: {}, baseURL: {}, session: {}, operationQueue: {}>", className(),
                       static_cast<const void*>(this), baseURL_ ? baseURL_->absoluteString() : "(null)",
                       session()->description(), operationQueue()->description());
}

void NKHTTPSessionManager::encodeWithCoder(NSCoder& coder) const {
    NKURLSessionManager::encodeWithCoder(coder);
    // These keys must match the ones initWithCoder() reads; the base class's keys are written
    // first.
    coder.encodeObject(Value(baseURL_), "baseURL");
    coder.encodeObject(Value(session()->configuration()), "sessionConfiguration");
    coder.encodeObject(Value(requestSerializer_), "requestSerializer");
    coder.encodeObject(Value(responseSerializer()), "responseSerializer");
}

std::shared_ptr<NKHTTPSessionManager> NKHTTPSessionManager::initWithCoder(NSCoder& decoder) {
    // create() installs the default serializers before any archived ones are read. A missing base
    // URL or configuration decodes as null, which create() handles like a manager built without
    // them.
    auto manager = create(decoder.decodeObjectOfClass<NSURL>("baseURL"),
                          decoder.decodeObjectOfClass<NSURLSessionConfiguration>("sessionConfiguration"));
    // An archive without a serializer keeps the initial one, so the verbs always have one.
    if (auto serializer = decoder.decodeObjectOfClass<NKHTTPRequestSerializer>("requestSerializer"))
        manager->setRequestSerializer(std::move(serializer));
    if (auto serializer = decoder.decodeObjectOfClass<NKHTTPResponseSerializer>("responseSerializer"))
        manager->setResponseSerializer(std::move(serializer));
    return manager;
}
