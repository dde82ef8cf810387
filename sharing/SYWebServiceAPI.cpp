#include "sharing/SYWebServiceAPI.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLResponseLimit.h"
#include "sharing/JNJSON.h"

void SYWebServiceAPI::performRequestWithContents(const Value& contents) {
    auto self = sharedFromThis<SYWebServiceAPI>();  // the delegate may let go of us
    isConnected_ = false;
    auto URL = NSURL::URLWithString(baseURL_ + contents["jsonPath"].stringValue());
    if (URL) {
        activeConnection_ = NSURLConnection::connectionWithRequest(NSURLRequest::requestWithURL(URL),
                                                                   sharedFromThis<SYWebServiceAPI>());
    }
    if (!URL || !activeConnection_) {
        // Said as a failure, so that the owner is not left waiting for the
        // rest of the run.
        NSLog("Sharely : Connection failed");
        if (auto delegate = this->delegate()) delegate->atConnectionDidFail(*this);
        return;
    }
    isConnected_ = true;
}

void SYWebServiceAPI::cancelConnection() {
    if (activeConnection_) activeConnection_->cancel();
    activeConnection_.reset();
    isConnected_ = false;
    receivedData_.reset();
}

void SYWebServiceAPI::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    isConnected_ = true;
    receivedData_ = NSData();
    if (URLResponseAnnouncesMoreThan(response.get(), kURLParsedResponseMaximumLength))
        failTooLong(connection, response->URL());
}

void SYWebServiceAPI::didReceiveData(NSURLConnection& connection, const NSData& data) {
    if (!receivedData_) receivedData_ = NSData();
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and ends as soon as the reply would pass the bound.
    if (URLResponseBodyExceedsLimit(receivedData_->length(), data.length(), kURLParsedResponseMaximumLength)) {
        const auto current = connection.currentRequest();
        failTooLong(connection, current ? current->URL() : nullptr);
        return;
    }
    receivedData_->appendData(data);
}

void SYWebServiceAPI::failTooLong(NSURLConnection& connection, const std::shared_ptr<NSURL>& URL) {
    auto self = sharedFromThis<SYWebServiceAPI>();  // the connection lets go of us as it is cancelled
    connection.cancel();
    didFailWithError(connection, URLResponseTooLongError(kURLParsedResponseMaximumLength, URL));
}

void SYWebServiceAPI::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) {
    isConnected_ = false;
    activeConnection_.reset();
    NSLog("Sharely : Connection failed");
    receivedData_.reset();
    if (auto delegate = this->delegate()) delegate->atConnectionDidFail(*this);
}

void SYWebServiceAPI::connectionDidFinishLoading(NSURLConnection&) {
    isConnected_ = false;
    activeConnection_.reset();
    // Parsed where it was kept, and let go of before the document is read.
    std::optional<Value> document;
    {
        const NSData none;
        const NSData& body = receivedData_ ? *receivedData_ : none;
        auto json = std::make_shared<JNJSON>();
        document = json->objectWithString(std::string_view(reinterpret_cast<const char*>(body.bytes()), body.length()));
    }
    receivedData_.reset();
    // A top-level array holds no catalogue: read it as an empty document.
    jsonContentReceived_ = document && document->isDictionary() ? std::move(*document) : Value::dictionary();
    if (jsonContentReceived_.count() == 0) {
        if (auto delegate = this->delegate()) delegate->atConnectionDidFail(*this);
        return;
    }
    parseJson();
}
