#pragma once
// NKHTTPRequestOperation: the URL connection operation with a response
// serializer. When the exchange ends, the serializer turns response and body
// into responseObject() once, on the shared concurrent processing queue
// "com.vessamont.networking.http-request.processing", and then exactly one
// of the success and failure blocks runs on completionQueue() (the main
// queue when none is set). Transport errors and cancellation go to the
// failure block without asking the serializer; a response the serializer
// refuses goes there with the serializer's error.
//
// Members are safe from any thread (responseObject() works under the
// operation's lock). Pausing asks the server to resume where the body
// stopped ("Range", and "If-Range" with the entity tag when there was one).

#include <functional>
#include <memory>

#include "networking/http/NKURLConnectionOperation.h"

class NKHTTPResponseSerializer;
class NSHTTPURLResponse;

class NKHTTPRequestOperation : public NKURLConnectionOperation {
public:
    using SuccessBlock = std::function<void(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                            const Value& responseObject)>;
    using FailureBlock = std::function<void(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                            const std::shared_ptr<NSError>& error)>;

    // The plain NKHTTPResponseSerializer (status and type checks, the data as
    // object). It is made on first use, since most operations are given
    // another one at once.
    explicit NKHTTPRequestOperation(std::shared_ptr<NSURLRequest> request);

    // The response as an HTTP response (nullptr for anything else).
    std::shared_ptr<NSHTTPURLResponse> response() const;

    std::shared_ptr<NKHTTPResponseSerializer> responseSerializer() const;
    // Replacing the serializer forgets the object and error it gave.
    void setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer);
    // Null before the operation has finished; computed on first read after.
    Value responseObject();
    // The serializer's error when it refused the response, else the transport's.
    std::shared_ptr<NSError> error() const override;

    // Either block may be empty (that outcome is then dropped).
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);

    void pause() override;
    // A new operation on the same request with a copy of the serializer and
    // the completion queue and group; no progress or challenge blocks.
    std::shared_ptr<NKURLConnectionOperation> copy() const override;

    // The base's keys, then "responseSerializer".
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKHTTPRequestOperation> initWithCoder(NSCoder& decoder);

protected:
    // An archive without a serializer keeps the plain one from the
    // constructor: without any, every status code would pass as a success.
    void decodeWithCoder(NSCoder& decoder) override;

private:
    // The serializer, made plain on first use if none was set; under the lock.
    const std::shared_ptr<NKHTTPResponseSerializer>& serializerLocked() const;

    mutable std::shared_ptr<NKHTTPResponseSerializer> responseSerializer_;
    mutable bool responseSerializerChosen_ = false;
    Value responseObject_;
    std::shared_ptr<NSError> responseSerializationError_;
};
