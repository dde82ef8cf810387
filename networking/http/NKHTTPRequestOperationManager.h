#pragma once
// NKHTTPRequestOperationManager: the front door for requests to one server.
// Each verb resolves its URL text against baseURL() (RFC 3986; an absolute
// text ignores the base), has requestSerializer() build the request, makes
// the operation through HTTPRequestOperationWithRequest() sent to itself and
// adds it to operationQueue(). Success and failure blocks run on the
// operation's completion queue, the main queue unless the factory sets one.
//
// Subclasses (the site's API client) override the initialiser's choices by
// replacing the serializers, and the factory to configure every operation:
// HTTPRequestOperationWithRequest() is virtual and every verb goes through it.
//
// A base URL with a non-empty path gets a trailing "/" so that relative
// paths resolve beneath it ("/api" + "cards" is "/api/cards"). The verbs may
// be called from any thread; configure the manager before using it.
// Archives keep the base URL and the two serializers only; a subclass
// registers a factory for its own class name that starts from its
// constructor and then calls decodeWithCoder().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKHTTPRequestSerializer.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSObject.h"

class NKHTTPResponseSerializer;
class NKNetworkReachabilityManager;
class NKSecurityPolicy;
class NSOperationQueue;
class NSURL;
class NSURLCredential;

class NKHTTPRequestOperationManager : public NSObject, public NSCoding {
public:
    using SuccessBlock = NKHTTPRequestOperation::SuccessBlock;
    using FailureBlock = NKHTTPRequestOperation::FailureBlock;
    using HEADSuccessBlock = std::function<void(const std::shared_ptr<NKHTTPRequestOperation>& operation)>;

    // Serializers (plain HTTP requests, JSON responses), the default security
    // policy, the shared reachability manager (not started) and a new queue.
    explicit NKHTTPRequestOperationManager(std::shared_ptr<NSURL> baseURL);
    // A manager without base URL.
    static std::shared_ptr<NKHTTPRequestOperationManager> manager();

    const std::shared_ptr<NSURL>& baseURL() const { return baseURL_; }
    std::shared_ptr<NKHTTPRequestSerializer> requestSerializer() const { return requestSerializer_; }
    void setRequestSerializer(std::shared_ptr<NKHTTPRequestSerializer> serializer);
    // Given to every operation as it is (not copied).
    std::shared_ptr<NKHTTPResponseSerializer> responseSerializer() const { return responseSerializer_; }
    void setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer);
    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }
    bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_; }
    void setShouldUseCredentialStorage(bool use) { shouldUseCredentialStorage_ = use; }
    std::shared_ptr<NSURLCredential> credential() const { return credential_; }
    void setCredential(std::shared_ptr<NSURLCredential> credential) { credential_ = std::move(credential); }
    std::shared_ptr<NKSecurityPolicy> securityPolicy() const { return securityPolicy_; }
    void setSecurityPolicy(std::shared_ptr<NKSecurityPolicy> policy) { securityPolicy_ = std::move(policy); }
    // Given to every operation: the longest body it keeps in memory (see
    // NKURLConnectionOperation.h).
    uint64_t maximumResponseLength() const { return maximumResponseLength_; }
    void setMaximumResponseLength(uint64_t length) { maximumResponseLength_ = length; }
    std::shared_ptr<NKNetworkReachabilityManager> reachabilityManager() const { return reachabilityManager_; }
    void setReachabilityManager(std::shared_ptr<NKNetworkReachabilityManager> manager) {
        reachabilityManager_ = std::move(manager);
    }

    // A new operation for `request` with the manager's response serializer,
    // credential settings, security policy and body limit and the two blocks;
    // not enqueued.
    virtual std::shared_ptr<NKHTTPRequestOperation> HTTPRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, SuccessBlock success, FailureBlock failure);

    std::shared_ptr<NKHTTPRequestOperation> GET(const std::string& URLString, const Value& parameters,
                                                SuccessBlock success, FailureBlock failure);
    // The success block receives the operation only.
    std::shared_ptr<NKHTTPRequestOperation> HEAD(const std::string& URLString, const Value& parameters,
                                                 HEADSuccessBlock success, FailureBlock failure);
    std::shared_ptr<NKHTTPRequestOperation> POST(const std::string& URLString, const Value& parameters,
                                                 SuccessBlock success, FailureBlock failure);
    // A multipart POST: one part per parameter, then what `block` appends.
    std::shared_ptr<NKHTTPRequestOperation> POST(const std::string& URLString, const Value& parameters,
                                                 const NKHTTPRequestSerializer::ConstructingBodyBlock& block,
                                                 SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NKHTTPRequestOperation> PUT(const std::string& URLString, const Value& parameters,
                                                SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NKHTTPRequestOperation> PATCH(const std::string& URLString, const Value& parameters,
                                                  SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NKHTTPRequestOperation> DELETE(const std::string& URLString, const Value& parameters,
                                                   SuccessBlock success, FailureBlock failure);

    // A new manager on the same base URL with copies of both serializers, a
    // new queue, the default policy and no credential; a subclass overrides
    // it to copy as its own class.
    virtual std::shared_ptr<NKHTTPRequestOperationManager> copy() const;

    // "<Class: 0x..., baseURL: ..., operationQueue: ...>"
    std::string description() const override;

    // Writes "baseURL", "requestSerializer" and "responseSerializer".
    void encodeWithCoder(NSCoder& coder) const override;
    // A manager made for the archived base URL (the trailing "/" rule
    // applies again), then given the archived serializers; credential,
    // policy, queue and reachability manager are the initial ones.
    static std::shared_ptr<NKHTTPRequestOperationManager> initWithCoder(NSCoder& decoder);

protected:
    // Sets the archived serializers; an archive without one keeps the
    // initial serializer, so the verbs always have one to build with.
    virtual void decodeWithCoder(NSCoder& decoder);

private:
    std::shared_ptr<NKHTTPRequestOperation> enqueue(const std::string& method, const std::string& URLString,
                                                    const Value& parameters, SuccessBlock success, FailureBlock failure);
    std::string resolvedURLString(const std::string& URLString) const;

    std::shared_ptr<NSURL> baseURL_;
    std::shared_ptr<NKHTTPRequestSerializer> requestSerializer_;
    std::shared_ptr<NKHTTPResponseSerializer> responseSerializer_;
    std::shared_ptr<NKSecurityPolicy> securityPolicy_;
    std::shared_ptr<NKNetworkReachabilityManager> reachabilityManager_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    bool shouldUseCredentialStorage_ = false;
    std::shared_ptr<NSURLCredential> credential_;
    uint64_t maximumResponseLength_ = NKURLConnectionOperation::kDefaultMaximumResponseLength;
};
