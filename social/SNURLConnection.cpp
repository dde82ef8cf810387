/*
 * Runs one HTTP request over a platform URL connection and reports it to a handler at most once,
 * with the error, the response and the body. Before starting, and again on a redirect, it can
 * answer from the shared disk cache; only bodies from content-delivery hosts are stored there. The
 * connection calls back in order through willSendRequest, didReceiveResponse, didReceiveData and
 * then connectionDidFinishLoading or didFailWithError. Redirects of requests carrying a body or an
 * access token are checked against a redirect policy, and bodies above a length limit are cut off
 * with an error. invokeHandler clears the handler, so whichever path answers first is the only
 * answer.
 */
#include "social/SNURLConnection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLRedirectPolicy.h"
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

// Whether `request` sends something a redirect must not carry elsewhere: a
// body (a Graph POST holds the access token and the user's content) or an
// access token in its query. Picture loads carry neither and may follow a
// redirect to a content-delivery host.
bool carriesSecretOrBody(const NSURLRequest& request) {
    const std::string& method = request.HTTPMethod();
    // Any method other than GET or HEAD, or any body or body stream, counts as sensitive without
    // looking at the query.
    if ((method != "GET" && method != "HEAD") || request.HTTPBody() || request.HTTPBodyStream()) return true;
    const auto query = request.URL() ? request.URL()->query() : std::nullopt;
    if (!query) return false;
    std::size_t start = 0;
    // Walks the query field by field split on '&'; e.g. "a=1&access_token=x" gives "a=1" then
    // "access_token=x", whose key before '=' matches. A field without '=' is compared whole; after
    // the last field start passes the size and the loop ends.
    while (start <= query->size()) {
        std::size_t end = query->find('&', start);
        if (end == std::string::npos) end = query->size();
        const std::string_view field(query->data() + start, end - start);
        if (field.substr(0, field.find('=')) == "access_token") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::shared_ptr<SNURLConnection> SNURLConnection::createWithURL(const std::shared_ptr<NSURL>& url, Handler handler) {
    // Plain URL loads skip the network when the disk cache holds the URL.
    return create(NSURLRequest::requestWithURL(url), true, std::move(handler));
}

std::shared_ptr<SNURLConnection> SNURLConnection::create(const std::shared_ptr<NSURLRequest>& request,
                                                         bool skipRoundtripIfCached, Handler handler) {
    // UINT64_MAX sets no limit of the caller's own; start still applies the settings' limit.
    return create(request, skipRoundtripIfCached, UINT64_MAX, std::move(handler));
}

std::shared_ptr<SNURLConnection> SNURLConnection::create(const std::shared_ptr<NSURLRequest>& request,
                                                         bool skipRoundtripIfCached, uint64_t maximumResponseLength,
                                                         Handler handler) {
    auto connection = std::make_shared<SNURLConnection>(Passkey{});
    connection->skipRoundtripIfCached_ = skipRoundtripIfCached;
    connection->handler_ = std::move(handler);
    // On a cache hit the handler runs before create returns and no network connection is ever
    // made.
    if (skipRoundtripIfCached && request && request->URL()) {
        if (auto cached = SNDataDiskCache::sharedCache()->dataForURL(*request->URL())) {
            log(fmt::format("SNUrlConnection: <#{}>.  Cached response {} kB\n", connection->loggerSerialNumber_,
                            cached->length() / 1024));
            connection->invokeHandler(nullptr, nullptr, *cached);
            SNSettings::autoPublishInstall(std::nullopt);
            return connection;
        }
    }
    connection->start(request, maximumResponseLength);
    return connection;
}

bool SNURLConnection::isCDNURL(const NSURL& url) {
    auto host = url.host();
    if (!host) return false;
    for (const auto& domain : SNSettings::contentDeliveryDomains())
        if (!domain.empty() && endsWith(*host, domain)) return true;
    return false;
}

void SNURLConnection::start(const std::shared_ptr<NSURLRequest>& request, uint64_t maximumResponseLength) {
    requestStartTime_ = SNUtility::currentTimeInMilliseconds();
    // The smaller of the global and the per-call limit applies.
    maximumResponseLength_ = std::min(SNSettings::maximumResponseLength(), maximumResponseLength);
    loggerSerialNumber_ = SNLogger::newSerialNumber();
    // Created with this object as delegate and not started at once, so it can be scheduled on the
    // current run loop before it starts.
    connection_ = NSURLConnection::create(request, shared_from_this(), false);
    connection_->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    connection_->start();
    log(fmt::format("SNURLConnection <#{}>:\n  URL: '{}'\n\n", loggerSerialNumber_,
                    request && request->URL() ? request->URL()->absoluteString() : std::string()));
    SNSettings::autoPublishInstall(std::nullopt);
}

void SNURLConnection::invokeHandler(const std::shared_ptr<NSError>& error, const std::shared_ptr<NSURLResponse>& response,
                                    const NSData& data) {
    // Moved out and cleared before the call, so a handler that cancels or re-enters this
    // connection cannot be invoked twice.
    Handler handler = std::move(handler_);
    handler_ = nullptr;
    if (handler) handler(*this, error, response, data);
}

void SNURLConnection::cancel() {
    // Keeps this object alive while cancelling, since the handler may drop the last reference to
    // it.
    auto keepAlive = shared_from_this();
    if (connection_) connection_->cancel();
    connection_ = nullptr;
    // A connection that has already answered reports nothing further on cancel.
    if (!handler_) return;
    auto error = SNMakeError(SNErrorOperationCancelled);
    log(fmt::format("SNURLConnection <#{}>:\n  Error: '{}'\n{}\n", loggerSerialNumber_, error->localizedDescription(),
                    error->userInfo().description()));
    invokeHandler(error, nullptr, NSData());
}

std::shared_ptr<NSURLRequest> SNURLConnection::willSendRequest(NSURLConnection& connection,
                                                               std::shared_ptr<NSURLRequest> request,
                                                               const std::shared_ptr<NSURLResponse>& redirectResponse) {
    // A refused redirect cancels the transfer and reports a refusal error; returning null stops
    // the redirect.
    if (redirectResponse && request && !redirectAllowed(connection, *request, redirectResponse)) {
        auto keepAlive = shared_from_this();
        connection.cancel();
        didFailWithError(connection, URLRedirectRefusedError(redirectResponse->URL()));
        return nullptr;
    }
    // If the redirect target is cached, the answer is built from the cache and null stops the
    // transfer; connectionDidFinishLoading then finds no handler.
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

bool SNURLConnection::redirectAllowed(NSURLConnection& connection, const NSURLRequest& next,
                                      const std::shared_ptr<NSURLResponse>& redirectResponse) {
    // The request being redirected is still the connection's current one.
    const auto redirected = connection.currentRequest();
    // Redirects are free when neither the request being redirected nor the next one carries a body
    // or token; otherwise both URLs must pass the redirect policy, and a missing URL refuses.
    if (!(redirected && carriesSecretOrBody(*redirected)) && !carriesSecretOrBody(next)) return true;
    const auto from = redirectResponse->URL();
    return from && next.URL() && URLRedirectIsAllowed(*from, *next.URL());
}

void SNURLConnection::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    // Each new response starts an empty body, so bytes from an earlier response are not joined to
    // the next one.
    data_ = NSData();
    // Fails before any body arrives when the announced length is already above the limit.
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
    // Cleared before the error is reported.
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
    // Also reached after a cancel or failure that already answered.
    if (!handler_) return;  // answered already (a cached redirect)
    // Only content-delivery responses are written to the disk cache, which the create and redirect
    // paths read.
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
    // Only text/javascript bodies are written to the log in full; other types log just size and
    // duration.
    if (mimeType == "text/javascript") text += "  Response:\n" + data.toString() + "\n\n";
    log(text);
}
