#pragma once
// NKHTTPSessionManager: the twin of the HTTP request operation manager on
// URL sessions: the same base URL rule (a base URL with a path gets a
// trailing "/", so relative paths resolve beneath it), the same default
// serializers (plain HTTP requests, JSON responses) and the same verbs, but
// each verb makes a session task, resumes it and returns it. Success and
// failure blocks run where the base class runs completion handlers (the
// main queue unless completionQueue() is set).
//
// Threads, ownership and invalidation are the base class's
// (NKURLSessionManager.h). Archives keep the base URL, the session's
// configuration and the two serializers.

#include <functional>
#include <memory>
#include <string>

#include "networking/http/NKHTTPRequestSerializer.h"
#include "networking/http/NKURLSessionManager.h"

class NSURL;
class Value;

class NKHTTPSessionManager : public NKURLSessionManager {
public:
    using SuccessBlock = std::function<void(const std::shared_ptr<NSURLSessionDataTask>& task, const Value& responseObject)>;
    using HEADSuccessBlock = std::function<void(const std::shared_ptr<NSURLSessionDataTask>& task)>;
    using FailureBlock =
        std::function<void(const std::shared_ptr<NSURLSessionDataTask>& task, const std::shared_ptr<NSError>& error)>;

    // A manager without base URL and with the default configuration.
    static std::shared_ptr<NKHTTPSessionManager> manager();
    // A null configuration lets the base class choose its default.
    static std::shared_ptr<NKHTTPSessionManager> create(
        std::shared_ptr<NSURL> baseURL, const std::shared_ptr<NSURLSessionConfiguration>& configuration = nullptr);

    const std::shared_ptr<NSURL>& baseURL() const { return baseURL_; }
    std::shared_ptr<NKHTTPRequestSerializer> requestSerializer() const;
    void setRequestSerializer(std::shared_ptr<NKHTTPRequestSerializer> serializer);
    void setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer) override;

    std::shared_ptr<NSURLSessionDataTask> GET(const std::string& URLString, const Value& parameters,
                                              SuccessBlock success, FailureBlock failure);
    // The success block receives the task only.
    std::shared_ptr<NSURLSessionDataTask> HEAD(const std::string& URLString, const Value& parameters,
                                               HEADSuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> POST(const std::string& URLString, const Value& parameters,
                                               SuccessBlock success, FailureBlock failure);
    // A multipart POST, streamed: one part per parameter, then what `block` appends.
    std::shared_ptr<NSURLSessionDataTask> POST(const std::string& URLString, const Value& parameters,
                                               const NKHTTPRequestSerializer::ConstructingBodyBlock& block,
                                               SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> PUT(const std::string& URLString, const Value& parameters,
                                              SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> PATCH(const std::string& URLString, const Value& parameters,
                                                SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> DELETE(const std::string& URLString, const Value& parameters,
                                                 SuccessBlock success, FailureBlock failure);

    // Same class, base URL and configuration, copies of both serializers.
    std::shared_ptr<NKURLSessionManager> copy() const override;
    // "<Class: 0x..., baseURL: ..., session: ..., operationQueue: ...>"
    std::string description() const override;
    // The base class's keys, then "baseURL", "sessionConfiguration",
    // "requestSerializer" and "responseSerializer".
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKHTTPSessionManager> initWithCoder(NSCoder& decoder);

protected:
    NKHTTPSessionManager() = default;
    void initWithBaseURL(std::shared_ptr<NSURL> baseURL, const std::shared_ptr<NSURLSessionConfiguration>& configuration);

private:
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithMethod(const std::string& method, const std::string& URLString,
                                                             const Value& parameters, SuccessBlock success,
                                                             FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> resumeWithCallbacks(
        const std::function<std::shared_ptr<NSURLSessionDataTask>(CompletionHandler)>& make, SuccessBlock success,
        FailureBlock failure);
    std::string resolvedURLString(const std::string& URLString) const;

    std::shared_ptr<NSURL> baseURL_;
    std::shared_ptr<NKHTTPRequestSerializer> requestSerializer_;
};
