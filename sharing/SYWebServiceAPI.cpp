#include "sharing/SYWebServiceAPI.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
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

void SYWebServiceAPI::didReceiveResponse(NSURLConnection&, const std::shared_ptr<NSURLResponse>&) {
    isConnected_ = true;
    receivedData_ = NSData();
}

void SYWebServiceAPI::didReceiveData(NSURLConnection&, const NSData& data) {
    if (!receivedData_) receivedData_ = NSData();
    receivedData_->appendData(data);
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
    const NSData data = receivedData_.value_or(NSData());
    receivedData_.reset();
    auto json = std::make_shared<JNJSON>();
    auto document = json->objectWithString(std::string_view(reinterpret_cast<const char*>(data.bytes()), data.length()));
    // A top-level array holds no catalogue: read it as an empty document.
    jsonContentReceived_ = document && document->isDictionary() ? std::move(*document) : Value::dictionary();
    if (jsonContentReceived_.count() == 0) {
        if (auto delegate = this->delegate()) delegate->atConnectionDidFail(*this);
        return;
    }
    parseJson();
}
