#include "social/SNURLConnection.h"

#include <fmt/format.h>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLResponseLimit.h"
#include "social/SNDataDiskCache.h"
#include "social/SNErrors.h"
#include "social/SNLogger.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

void log(const std::string& text) { SNLogger::singleShotLogEntry(SNLoggingBehaviorFBURLConnections, text); }

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

std::shared_ptr<SNURLConnection> SNURLConnection::createWithURL(const std::shared_ptr<NSURL>& url, Handler handler) {
    return create(NSURLRequest::requestWithURL(url), true, std::move(handler));
}

std::shared_ptr<SNURLConnection> SNURLConnection::create(const std::shared_ptr<NSURLRequest>& request,
                                                         bool skipRoundtripIfCached, Handler handler) {
    auto connection = std::make_shared<SNURLConnection>(Passkey{});
    connection->skipRoundtripIfCached_ = skipRoundtripIfCached;
    connection->handler_ = std::move(handler);
    if (skipRoundtripIfCached && request && request->URL()) {
        if (auto cached = SNDataDiskCache::sharedCache()->dataForURL(*request->URL())) {
            log(fmt::format("SNUrlConnection: <#{}>.  Cached response {} kB\n", connection->loggerSerialNumber_,
                            cached->length() / 1024));
            connection->invokeHandler(nullptr, nullptr, *cached);
            SNSettings::autoPublishInstall(std::nullopt);
            return connection;
        }
    }
    connection->start(request);
    return connection;
}

bool SNURLConnection::isCDNURL(const NSURL& url) {
    auto host = url.host();
    if (!host) return false;
    for (const auto& domain : SNSettings::contentDeliveryDomains())
        if (!domain.empty() && endsWith(*host, domain)) return true;
    return false;
}

void SNURLConnection::start(const std::shared_ptr<NSURLRequest>& request) {
    requestStartTime_ = SNUtility::currentTimeInMilliseconds();
    maximumResponseLength_ = SNSettings::maximumResponseLength();
    loggerSerialNumber_ = SNLogger::newSerialNumber();
    connection_ = NSURLConnection::create(request, shared_from_this(), false);
    connection_->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    connection_->start();
    log(fmt::format("SNURLConnection <#{}>:\n  URL: '{}'\n\n", loggerSerialNumber_,
                    request && request->URL() ? request->URL()->absoluteString() : std::string()));
    SNSettings::autoPublishInstall(std::nullopt);
}

void SNURLConnection::invokeHandler(const std::shared_ptr<NSError>& error, const std::shared_ptr<NSURLResponse>& response,
                                    const NSData& data) {
    Handler handler = std::move(handler_);
    handler_ = nullptr;
    if (handler) handler(*this, error, response, data);
}

void SNURLConnection::cancel() {
    auto keepAlive = shared_from_this();
    if (connection_) connection_->cancel();
    connection_ = nullptr;
    if (!handler_) return;
    auto error = SNMakeError(SNErrorOperationCancelled);
    log(fmt::format("SNURLConnection <#{}>:\n  Error: '{}'\n{}\n", loggerSerialNumber_, error->localizedDescription(),
                    error->userInfo().description()));
    invokeHandler(error, nullptr, NSData());
}

std::shared_ptr<NSURLRequest> SNURLConnection::willSendRequest(NSURLConnection&, std::shared_ptr<NSURLRequest> request,
                                                               const std::shared_ptr<NSURLResponse>& redirectResponse) {
    if (redirectResponse && skipRoundtripIfCached_ && request && request->URL()) {
        if (auto cached = SNDataDiskCache::sharedCache()->dataForURL(*request->URL())) {
            auto response = std::make_shared<NSURLResponse>(request->URL(), "application/octet-stream",
                                                            static_cast<int64_t>(cached->length()), "utf8");
            logFinish(response, *cached);
            invokeHandler(nullptr, response, *cached);
            return nullptr;
        }
    }
    return request;
}

void SNURLConnection::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    data_ = NSData();
    if (URLResponseAnnouncesMoreThan(response.get(), maximumResponseLength_))
        failTooLong(connection, response ? response->URL() : nullptr);
}

void SNURLConnection::didReceiveData(NSURLConnection& connection, const NSData& data) {
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes while the run loop is busy, and fails as soon as it is too long.
    if (URLResponseBodyExceedsLimit(data_.length(), data.length(), maximumResponseLength_)) {
        const auto current = connection.currentRequest();
        failTooLong(connection, current ? current->URL() : nullptr);
        return;
    }
    data_.appendData(data);
}

void SNURLConnection::failTooLong(NSURLConnection& connection, const std::shared_ptr<NSURL>& url) {
    auto keepAlive = shared_from_this();
    connection.cancel();
    data_ = NSData();  // what arrived will never be used
    didFailWithError(connection, URLResponseTooLongError(maximumResponseLength_, url));
}

void SNURLConnection::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) {
    connection_ = nullptr;
    log(fmt::format("SNURLConnection <#{}>:\n  Error: '{}'\n{}\n", loggerSerialNumber_,
                    error ? error->localizedDescription() : "", error ? error->userInfo().description() : ""));
    invokeHandler(error, nullptr, NSData());
}

void SNURLConnection::connectionDidFinishLoading(NSURLConnection&) {
    connection_ = nullptr;
    if (!handler_) return;  // answered already (a cached redirect)
    if (response_ && response_->URL() && isCDNURL(*response_->URL()))
        SNDataDiskCache::sharedCache()->setData(data_, *response_->URL());
    logFinish(response_, data_);
    invokeHandler(nullptr, response_, data_);
}

void SNURLConnection::logFinish(const std::shared_ptr<NSURLResponse>& response, const NSData& data) {
    std::string mimeType = response ? response->MIMEType() : "";
    std::string text = fmt::format("SNURLConnection <#{}>:\n  Duration: {} msec\nResponse Size: {} kB\n  MIME type: {}\n",
                                   loggerSerialNumber_, SNUtility::currentTimeInMilliseconds() - requestStartTime_,
                                   data.length() / 1024, mimeType);
    if (mimeType == "text/javascript") text += "  Response:\n" + data.toString() + "\n\n";
    log(text);
}
