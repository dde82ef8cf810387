#pragma once
// One JSON download from the sharing service: a GET of the base URL
// followed by a path, the reply parsed with the kit's JSON parser.
//
// Calls back on the run loop of the thread that started it (the main one):
// atConnectionDidFail for a network failure, a reply longer than the bound of
// replies parsed whole (kURLParsedResponseMaximumLength, URLResponseLimit.h)
// or one that is not a non-empty JSON object (at once, inside the call, when
// the URL cannot be loaded at all), else parseJson, which a subclass
// overrides to read the document and tell the delegate. A reply is checked
// against the bound as its length is announced and as each chunk arrives,
// and its connection is cancelled as soon as it would pass it, so no more
// than the bound is ever held. The download keeps itself alive while it
// loads; the delegate is not retained.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/Value.h"
#include "sharing/SYWebserviceDelegate.h"

class NSURL;
class NSURLConnection;

class SYWebServiceAPI : public NSObject, public NSURLConnectionDelegate {
public:
    explicit SYWebServiceAPI(std::string baseURL) : baseURL_(std::move(baseURL)) {}

    void setDelegate(const std::shared_ptr<SYWebserviceDelegate>& delegate) { delegate_ = delegate; }
    bool isConnected() const { return isConnected_; }
    const Value& jsonContentReceived() const { return jsonContentReceived_; }

    // contents: a dictionary whose "jsonPath" is appended to the base URL.
    void performRequestWithContents(const Value& contents);
    void cancelConnection();

    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;

protected:
    virtual void parseJson() {}
    std::shared_ptr<SYWebserviceDelegate> delegate() const { return delegate_.lock(); }
    // The reply held so far (nothing before the first response).
    const std::optional<NSData>& receivedData() const { return receivedData_; }

    Value jsonContentReceived_ = Value::dictionary();

private:
    void failTooLong(NSURLConnection& connection, const std::shared_ptr<NSURL>& URL);

    std::string baseURL_;
    std::weak_ptr<SYWebserviceDelegate> delegate_;
    std::shared_ptr<NSURLConnection> activeConnection_;
    std::optional<NSData> receivedData_;
    bool isConnected_ = false;
};
