#pragma once
// The outcome of one OAuth fetch as its delegate sees it: the request, the
// response and reply bytes (either may be missing) and whether the reply
// counts as success (an HTTP status below 400). Made by the fetchers and
// valid for use inside the callback; any thread that holds it may read it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"

class NSError;
class NSURLResponse;
class OAMutableURLRequest;

class OAServiceTicket final {
public:
    OAServiceTicket(std::shared_ptr<OAMutableURLRequest> request, std::shared_ptr<NSURLResponse> response,
                    std::optional<NSData> data, bool didSucceed)
        : request_(std::move(request)), response_(std::move(response)), data_(std::move(data)),
          didSucceed_(didSucceed) {}

    const std::shared_ptr<OAMutableURLRequest>& request() const { return request_; }
    const std::shared_ptr<NSURLResponse>& response() const { return response_; }
    const std::optional<NSData>& data() const { return data_; }
    bool didSucceed() const { return didSucceed_; }
    // The data as UTF-8 text; nullopt without data.
    std::optional<std::string> body() const { return data_ ? std::optional(data_->toString()) : std::nullopt; }

    // The success rule of both fetchers.
    static bool isSuccessfulResponse(const std::shared_ptr<NSURLResponse>& response);

private:
    std::shared_ptr<OAMutableURLRequest> request_;
    std::shared_ptr<NSURLResponse> response_;
    std::optional<NSData> data_;
    bool didSucceed_ = false;
};

// What a fetcher calls: the finish callback with the reply bytes (also for
// an HTTP error, with didSucceed false), or the fail callback with the
// network error (nullptr when no connection could be made).
using OAFetcherDidFinish = std::function<void(const OAServiceTicket&, const NSData&)>;
using OAFetcherDidFail = std::function<void(const OAServiceTicket&, const std::shared_ptr<NSError>&)>;
