#include "platform/foundation/URLConnectionLoader.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSHTTPCookieStorage.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLLoadingCookieJar.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/URLLoadingGlobal.h"
#include "platform/security/SecTrust.h"
#include "platform/security/SecTrustOpenSSL.h"

namespace {

// Redirects followed for one connection before it fails.
constexpr unsigned kMaxRedirects = 16;
// The smallest time-out honoured, so that a zero or negative one still loads.
constexpr double kMinimumTimeout = 0.001;

std::string lowercased(std::string_view text) { return NSString::lowercaseString(text); }

std::string trimmed(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(start, end - start));
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool hasCacheDirective(const HTTPHeaderFields& fields, std::string_view directive) {
    const std::string* value = fields.find("Cache-Control");
    return value && lowercased(*value).find(directive) != std::string::npos;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    std::string clean = trimmed(text);
    int64_t value = 0;
    auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (error != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
    return value;
}

// Whether a stored response may answer without loading, by its
// "Cache-Control: max-age" or else its "Expires", both against its "Date".
bool isFresh(const NSHTTPURLResponse& response) {
    const HTTPHeaderFields& fields = response.allHeaderFields();
    if (hasCacheDirective(fields, "no-cache")) return false;
    const std::string* date = fields.find("Date");
    if (!date) return false;
    time_t sent = curl_getdate(date->c_str(), nullptr);
    if (sent < 0) return false;
    time_t now = static_cast<time_t>(NSDate::now().timeIntervalSince1970());
    if (const std::string* control = fields.find("Cache-Control")) {
        std::string lower = lowercased(*control);
        std::size_t at = lower.find("max-age=");
        if (at != std::string::npos) {
            std::string_view rest = std::string_view(lower).substr(at + 8);
            rest = rest.substr(0, rest.find(','));
            auto maxAge = parseInteger(rest);
            return maxAge && now - sent < *maxAge;
        }
    }
    if (const std::string* expires = fields.find("Expires")) {
        time_t until = curl_getdate(expires->c_str(), nullptr);
        return until > 0 && now < until;
    }
    return false;
}

// Answers of a server-trust challenge, read by the connection once the
// delegate method has returned.
class ChallengeSender final : public NSURLAuthenticationChallengeSender {
public:
    enum class Answer { None, UseCredential, Default, Cancel };

    void useCredential(const std::shared_ptr<NSURLCredential>& credential,
                       const NSURLAuthenticationChallenge&) override {
        answer(Answer::UseCredential, credential);
    }
    void continueWithoutCredentialForAuthenticationChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Default, nullptr);
    }
    void cancelAuthenticationChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Cancel, nullptr);
    }
    void performDefaultHandlingForAuthenticationChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Default, nullptr);
    }
    void rejectProtectionSpaceAndContinueWithChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Default, nullptr);
    }

    // Later answers are ignored.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    Answer result() const {
        std::lock_guard lock(mutex_);
        return answer_;
    }
    std::shared_ptr<NSURLCredential> credential() const {
        std::lock_guard lock(mutex_);
        return credential_;
    }

private:
    void answer(Answer answer, std::shared_ptr<NSURLCredential> credential) {
        std::lock_guard lock(mutex_);
        if (closed_ || answer_ != Answer::None) return;
        answer_ = answer;
        credential_ = std::move(credential);
    }

    mutable std::mutex mutex_;
    bool closed_ = false;
    Answer answer_ = Answer::None;
    std::shared_ptr<NSURLCredential> credential_;
};

}  // namespace

URLConnectionLoader::URLConnectionLoader(std::shared_ptr<NSURLRequest> request,
                                         std::shared_ptr<NSURLConnectionDelegate> delegate)
    : delegate_(std::move(delegate)) {
    originalRequest_ = request ? request->copy() : nullptr;
    currentRequest_ = originalRequest_;
}

URLConnectionLoader::~URLConnectionLoader() {
    if (idleTimer_) idleTimer_->invalidate();
    if (easy_) {
        if (inMulti_ && multi_) multi_->removeTransfer(easy_);
        curl_easy_cleanup(easy_);
    }
    if (headerList_) curl_slist_free_all(headerList_);
}

// ---- Scheduling, start and cancel (any thread) ----

void URLConnectionLoader::schedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode) {
    if (!loop) return;
    std::lock_guard lock(mutex_);
    auto current = loop_.lock();
    if (current && current != loop)
        NSException::raise(NSInvalidArgumentException, "a URL connection can be scheduled in one run loop only");
    loop_ = loop;
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) modes_.push_back(mode);
}

void URLConnectionLoader::unschedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode) {
    std::lock_guard lock(mutex_);
    if (loop_.lock() != loop) return;
    std::erase(modes_, mode);
}

void URLConnectionLoader::start() {
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(mutex_);
        if (started_ || cancelled_) return;
        started_ = true;
        if (loop_.expired()) {
            loop_ = NSRunLoop::currentRunLoop();
            modes_ = {NSDefaultRunLoopMode};
        }
        if (modes_.empty()) modes_ = {NSDefaultRunLoopMode};
        keepAlive_ = connection_.lock();
        loop = loop_.lock();
        modes = modes_;
    }
    std::weak_ptr<URLConnectionLoader> weak = weak_from_this();
    loop->performBlock(
        [weak] {
            if (auto self = weak.lock()) self->begin();
        },
        modes);
}

void URLConnectionLoader::cancel() {
    if (cancelled_.exchange(true)) return;
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            delegate_.reset();
            return;
        }
        loop = loop_.lock();
        modes = modes_;
    }
    if (!loop) return;
    if (onLoopThread() && !(multi_ && multi_->isInsideLibrary())) {
        end();
        return;
    }
    // Inside the transfer engine, or on another thread: let the loop tidy up.
    auto self = shared_from_this();
    loop->performBlock([self] { self->end(); }, modes.empty() ? std::vector<std::string>{NSRunLoopCommonModes} : modes);
}

std::shared_ptr<NSURLRequest> URLConnectionLoader::originalRequest() const {
    std::lock_guard lock(mutex_);
    return originalRequest_;
}

std::shared_ptr<NSURLRequest> URLConnectionLoader::currentRequest() const {
    std::lock_guard lock(mutex_);
    return currentRequest_;
}

std::shared_ptr<NSURLConnectionDelegate> URLConnectionLoader::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::vector<std::string> URLConnectionLoader::modes() const {
    std::lock_guard lock(mutex_);
    return modes_;
}

bool URLConnectionLoader::onLoopThread() const {
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        loop = loop_.lock();
    }
    return loop && NSRunLoop::currentRunLoop() == loop;
}

// ---- Loading (loop thread) ----

void URLConnectionLoader::begin() {
    if (cancelled_ || ended_) return;
    auto self = shared_from_this();
    auto connection = connection_.lock();
    auto delegate = this->delegate();
    std::shared_ptr<NSURLRequest> request = currentRequest();
    if (delegate && connection) request = delegate->willSendRequest(*connection, request, nullptr);
    if (cancelled_) return;
    if (!request) {
        end();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        currentRequest_ = request->copy();
    }
    if (answerFromCache()) return;
    startHop();
}

bool URLConnectionLoader::answerFromCache() {
    auto request = currentRequest();
    if (request->HTTPMethod() != "GET") return false;
    NSURLRequestCachePolicy policy = request->cachePolicy();
    bool anyAge = policy == NSURLRequestReturnCacheDataElseLoad || policy == NSURLRequestReturnCacheDataDontLoad;
    if (policy != NSURLRequestUseProtocolCachePolicy && !anyAge) return false;
    auto cached = NSURLCache::sharedURLCache()->cachedResponseForRequest(*request);
    bool usable = false;
    if (cached && cached->response()) {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(cached->response());
        usable = anyAge || (http && isFresh(*http));
    }
    if (!usable) {
        if (policy != NSURLRequestReturnCacheDataDontLoad) return false;
        Event failure(Event::Kind::Done, hop_);
        failure.error = URLLoadingError(NSURLErrorResourceUnavailable, request->URL());
        queue(std::move(failure));
        return true;
    }
    Event response(Event::Kind::Response, hop_);
    response.response = std::dynamic_pointer_cast<NSHTTPURLResponse>(cached->response());
    queue(std::move(response));
    if (!cached->data().empty()) {
        Event data(Event::Kind::Data, hop_);
        data.data = cached->data();
        queue(std::move(data));
    }
    queue(Event(Event::Kind::Done, hop_));
    answeredFromCache_ = true;
    return true;
}

void URLConnectionLoader::startHop() {
    std::shared_ptr<NSError> error;
    if (!configureHop(&error)) {
        Event failure(Event::Kind::Done, hop_);
        failure.error = error;
        queue(std::move(failure));
        return;
    }
    auto loop = loop_.lock();
    if (!loop) return;
    if (!multi_) multi_ = URLTransferMulti::forRunLoop(loop);
    multi_->addModes(modes());
    lastActivity_ = MonotonicClock::now();
    armIdleTimer(std::max(currentRequest()->timeoutInterval(), kMinimumTimeout));
    inMulti_ = true;
    multi_->addTransfer(easy_);
}

bool URLConnectionLoader::configureHop(std::shared_ptr<NSError>* error) {
    auto request = currentRequest();
    const auto& URL = request->URL();
    if (!URL) {
        *error = URLLoadingError(NSURLErrorBadURL, nullptr);
        return false;
    }
    std::string scheme = URL->scheme() ? lowercased(*URL->scheme()) : std::string();
    if ((scheme != "http" && scheme != "https") || !URL->host() || URL->host()->empty()) {
        *error = URLLoadingError(NSURLErrorUnsupportedURL, URL);
        return false;
    }

    URLLoadingGlobalInit();
    if (!easy_) {
        easy_ = curl_easy_init();
    } else {
        curl_easy_reset(easy_);
    }
    if (headerList_) curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    status_ = 0;
    version_.clear();
    headers_.clear();
    lastHeaderName_.clear();
    headersDone_ = false;
    sentSoFar_ = 0;
    bodyBytesRead_ = 0;
    trustError_.reset();
    bodyStreamError_.reset();

    CURL* easy = easy_;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<URLTransferClient*>(this));
    curl_easy_setopt(easy, CURLOPT_URL, URL->absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy from the environment
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLConnectionLoader::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLConnectionLoader::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Trust is decided in the handshake (verifyPeer), not by the library's own checks.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &URLConnectionLoader::onSSLContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    if (request->HTTPShouldHandleCookies()) NSHTTPCookieStorage::sharedHTTPCookieStorage()->jar().attach(easy);

    // Body.
    bodyData_.reset();
    if (bodyStream_) bodyStream_->close();
    bodyStream_.reset();
    bodyLength_ = -1;
    const std::string& method = request->HTTPMethod();
    bool hasBody = method != "HEAD" && (request->HTTPBody() || request->HTTPBodyStream());
    if (hasBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (request->HTTPBody()) {
            bodyData_ = request->HTTPBody();
            bodyLength_ = static_cast<int64_t>(bodyData_->length());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(bodyData_->bytes()));
        } else {
            bodyStream_ = request->HTTPBodyStream();
            if (bodyStream_ == consumedBodyStream_) {
                *error = URLLoadingError(NSURLErrorRequestBodyStreamExhausted, URL);
                return false;
            }
            consumedBodyStream_ = bodyStream_;
            if (auto length = request->valueForHTTPHeaderField("Content-Length")) {
                auto parsed = parseInteger(*length);
                if (parsed && *parsed >= 0) bodyLength_ = *parsed;
            }
            bodyStream_->open();
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &URLConnectionLoader::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
        }
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLConnectionLoader::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Header fields. The library works out the body's length itself, and
    // asks for no "100 Continue" before a body.
    for (const auto& [name, value] : request->allHTTPHeaderFields()) {
        if (HTTPHeaderFields::sameName(name, "Content-Length")) continue;
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    if (!request->allHTTPHeaderFields().contains("Expect")) headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);
    return true;
}

void URLConnectionLoader::abortHop() {
    if (inMulti_ && multi_) multi_->removeTransfer(easy_);
    inMulti_ = false;
    if (idleTimer_) idleTimer_->invalidate();
    idleTimer_.reset();
    if (bodyStream_) bodyStream_->close();
}

void URLConnectionLoader::transferDidComplete(CURL* easy, CURLcode result) {
    auto self = shared_from_this();
    if (multi_) multi_->removeTransfer(easy);
    inMulti_ = false;
    if (idleTimer_) idleTimer_->invalidate();
    idleTimer_.reset();
    if (bodyStream_) bodyStream_->close();
    if (cancelled_) {
        end();
        return;
    }
    Event done(Event::Kind::Done, hop_);
    if (result != CURLE_OK) {
        auto URL = currentRequest()->URL();
        if (trustError_) {
            done.error = trustError_;
        } else if (bodyStreamError_) {
            done.error = bodyStreamError_;
        } else if (result == CURLE_ABORTED_BY_CALLBACK || result == CURLE_READ_ERROR) {
            done.error = URLLoadingError(NSURLErrorRequestBodyStreamExhausted, URL);
        } else {
            long osErrno = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
            done.error = URLLoadingError(URLLoadingErrorCodeForTransfer(result, osErrno), URL);
        }
    } else if (!headersDone_) {
        done.error = URLLoadingError(NSURLErrorBadServerResponse, currentRequest()->URL());
    }
    queue(std::move(done));
}

void URLConnectionLoader::queue(Event event) {
    events_.push_back(std::move(event));
    postDrain();
}

void URLConnectionLoader::postDrain() {
    if (drainPosted_) return;
    auto loop = loop_.lock();
    if (!loop) return;
    drainPosted_ = true;
    std::weak_ptr<URLConnectionLoader> weak = weak_from_this();
    loop->performBlock(
        [weak] {
            if (auto self = weak.lock()) self->drain();
        },
        modes());
}

void URLConnectionLoader::drain() {
    drainPosted_ = false;
    auto self = shared_from_this();
    auto connection = connection_.lock();
    while (!events_.empty()) {
        if (cancelled_ || ended_ || !connection) {
            events_.clear();
            return;
        }
        Event event = std::move(events_.front());
        events_.pop_front();
        if (event.hop != hop_) continue;  // from a hop left for a redirect
        auto delegate = this->delegate();
        switch (event.kind) {
            case Event::Kind::Response:
                if (event.followable && followRedirect(event.response)) break;
                deliverResponse(event.response);
                break;
            case Event::Kind::Data:
                if (cacheable_) {
                    auto limit = NSURLCache::sharedURLCache()->memoryCapacity() / 20;
                    if (cacheData_.length() + event.data.length() > limit) {
                        cacheable_ = false;
                        cacheData_ = NSData();
                    } else {
                        cacheData_.appendData(event.data);
                    }
                }
                if (delegate) delegate->didReceiveData(*connection, event.data);
                break;
            case Event::Kind::Sent:
                if (delegate)
                    delegate->didSendBodyData(*connection, event.sent, event.totalSent, event.expectedToSend);
                break;
            case Event::Kind::Done:
                if (event.error) {
                    fail(event.error);
                } else {
                    finishLoading();
                }
                break;
        }
    }
}

void URLConnectionLoader::deliverResponse(const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    auto request = currentRequest();
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    cacheable_ = !answeredFromCache_ && http && request->HTTPMethod() == "GET" && http->statusCode() == 200 &&
                 !hasCacheDirective(http->allHeaderFields(), "no-store") &&
                 !hasCacheDirective(request->allHTTPHeaderFields(), "no-store");
    cacheData_ = NSData();
    auto connection = connection_.lock();
    if (auto delegate = this->delegate(); delegate && connection) delegate->didReceiveResponse(*connection, response);
}

bool URLConnectionLoader::followRedirect(const std::shared_ptr<NSHTTPURLResponse>& response) {
    auto connection = connection_.lock();
    auto request = currentRequest();
    const std::string* location = response->allHeaderFields().find("Location");
    auto target = location ? NSURL::URLWithString(trimmed(*location), request->URL()) : nullptr;
    if (!target) return false;
    if (++redirects_ > kMaxRedirects) {
        abortHop();
        fail(URLLoadingError(NSURLErrorHTTPTooManyRedirects, request->URL()));
        return true;
    }

    auto next = request->mutableCopy();
    next->setURL(target->absoluteURL());
    long status = response->statusCode();
    const std::string& method = request->HTTPMethod();
    bool toGet = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
    if (toGet) {
        next->setHTTPMethod("GET");
        next->setHTTPBody(std::nullopt);
        next->setHTTPBodyStream(nullptr);
        next->setValue(std::nullopt, "Content-Type");
        next->setValue(std::nullopt, "Content-Length");
    }
    auto oldHost = request->URL() ? request->URL()->host() : std::nullopt;
    auto newHost = target->host();
    if (!oldHost || !newHost || lowercased(*oldHost) != lowercased(*newHost)) {
        // Credentials and cookies meant for one server never go to another.
        next->setValue(std::nullopt, "Authorization");
        next->setValue(std::nullopt, "Cookie");
    }

    std::shared_ptr<NSURLRequest> chosen = next;
    auto delegate = this->delegate();
    if (delegate && connection) chosen = delegate->willSendRequest(*connection, chosen, response);
    if (cancelled_) return true;
    if (!chosen) return false;
    if (chosen->HTTPBodyStream() && chosen->HTTPBodyStream() == consumedBodyStream_) {
        std::shared_ptr<NSInputStream> fresh;
        if (delegate && connection) fresh = delegate->needNewBodyStream(*connection, chosen);
        if (cancelled_) return true;
        if (fresh) {
            auto withStream = chosen->mutableCopy();
            withStream->setHTTPBodyStream(fresh);
            chosen = withStream;
        }
    }

    abortHop();
    {
        std::lock_guard lock(mutex_);
        currentRequest_ = chosen->copy();
    }
    ++hop_;
    startHop();
    return true;
}

void URLConnectionLoader::finishLoading() {
    auto connection = connection_.lock();
    auto delegate = this->delegate();
    if (cacheable_ && response_) {
        auto proposed = std::make_shared<NSCachedURLResponse>(response_, std::move(cacheData_));
        cacheData_ = NSData();
        std::shared_ptr<NSCachedURLResponse> chosen = proposed;
        if (delegate && connection) chosen = delegate->willCacheResponse(*connection, proposed);
        if (cancelled_) return;
        if (chosen) NSURLCache::sharedURLCache()->storeCachedResponse(chosen, *currentRequest());
    }
    if (delegate && connection) delegate->connectionDidFinishLoading(*connection);
    end();
}

void URLConnectionLoader::fail(const std::shared_ptr<NSError>& error) {
    auto connection = connection_.lock();
    if (auto delegate = this->delegate(); delegate && connection) delegate->didFailWithError(*connection, error);
    end();
}

void URLConnectionLoader::end() {
    if (ended_) return;
    ended_ = true;
    auto self = shared_from_this();
    abortHop();
    events_.clear();
    bodyStream_.reset();
    bodyData_.reset();
    std::shared_ptr<NSURLConnection> keepAlive;
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        keepAlive.swap(keepAlive_);
        delegate.swap(delegate_);
    }
    // Both are released here, after the loader's state is final.
}

void URLConnectionLoader::armIdleTimer(double seconds) {
    auto loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<URLConnectionLoader> weak = weak_from_this();
    idleTimer_ = NSTimer::timerWithTimeInterval(seconds, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto self = weak.lock()) self->idleTimerFired();
    });
    for (const auto& mode : modes()) loop->addTimer(idleTimer_, mode);
}

void URLConnectionLoader::idleTimerFired() {
    if (!inMulti_ || cancelled_ || ended_) return;
    double timeout = std::max(currentRequest()->timeoutInterval(), kMinimumTimeout);
    double idle = MonotonicClock::now() - lastActivity_;
    if (idle < timeout) {
        armIdleTimer(timeout - idle);
        return;
    }
    auto URL = currentRequest()->URL();
    abortHop();
    Event timedOut(Event::Kind::Done, hop_);
    timedOut.error = URLLoadingError(NSURLErrorTimedOut, URL);
    queue(std::move(timedOut));
}

// ---- Transfer library callbacks ----

size_t URLConnectionLoader::onHeader(char* buffer, size_t size, size_t count, void* self) {
    static_cast<URLConnectionLoader*>(self)->headerLine(std::string_view(buffer, size * count));
    return size * count;
}

void URLConnectionLoader::headerLine(std::string_view raw) {
    lastActivity_ = MonotonicClock::now();
    if (headersDone_) return;  // trailer fields after a chunked body
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        std::size_t space = line.find(' ');
        version_ = std::string(line.substr(0, space));
        status_ = 0;
        if (space != std::string_view::npos) {
            std::string_view rest = line.substr(space + 1);
            std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(rest.size(), 3), status_);
        }
        headers_.clear();
        lastHeaderName_.clear();
        return;
    }
    if (line.empty()) {
        if (status_ >= 100 && status_ < 200) return;  // an interim "100 Continue"; the real one follows
        headersDone_ = true;
        auto response =
            std::make_shared<NSHTTPURLResponse>(currentRequest()->URL(), status_, version_, headers_);
        Event event(Event::Kind::Response, hop_);
        event.response = std::move(response);
        event.followable = isRedirectStatus(status_) && headers_.contains("Location");
        queue(std::move(event));
        return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !lastHeaderName_.empty()) {
        headers_.add(lastHeaderName_, trimmed(line), " ");
        return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 1));
    if (headers_.contains(name)) {
        headers_.add(name, value, ", ");
    } else {
        headers_.set(name, value);
    }
    lastHeaderName_ = name;
}

size_t URLConnectionLoader::onWrite(char* buffer, size_t size, size_t count, void* selfPointer) {
    auto* self = static_cast<URLConnectionLoader*>(selfPointer);
    size_t length = size * count;
    self->lastActivity_ = MonotonicClock::now();
    if (length > 0) {
        Event event(Event::Kind::Data, self->hop_);
        event.data = NSData(buffer, length);
        self->queue(std::move(event));
    }
    return length;
}

size_t URLConnectionLoader::onRead(char* buffer, size_t size, size_t count, void* selfPointer) {
    auto* self = static_cast<URLConnectionLoader*>(selfPointer);
    if (!self->bodyStream_) return 0;
    long read = self->bodyStream_->read(reinterpret_cast<uint8_t*>(buffer), size * count);
    if (read > 0) {
        self->lastActivity_ = MonotonicClock::now();
        self->bodyBytesRead_ += read;
        return static_cast<size_t>(read);
    }
    if (read < 0) {
        self->bodyStreamError_ = self->bodyStream_->streamError();
        if (!self->bodyStreamError_)
            self->bodyStreamError_ = URLLoadingError(NSURLErrorRequestBodyStreamExhausted, self->currentRequest()->URL());
        return CURL_READFUNC_ABORT;
    }
    NSStreamStatus status = self->bodyStream_->streamStatus();
    if (status == NSStreamStatusAtEnd || status == NSStreamStatusClosed || status == NSStreamStatusNotOpen) return 0;
    // The stream has nothing yet: ask again on the next turn of the loop.
    if (auto loop = self->loop_.lock()) {
        std::weak_ptr<URLConnectionLoader> weak = self->weak_from_this();
        unsigned hop = self->hop_;
        loop->performBlock(
            [weak, hop] {
                auto strong = weak.lock();
                if (strong && strong->inMulti_ && strong->hop_ == hop) curl_easy_pause(strong->easy_, CURLPAUSE_CONT);
            },
            self->modes());
    }
    return CURL_READFUNC_PAUSE;
}

int URLConnectionLoader::onProgress(void* selfPointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* self = static_cast<URLConnectionLoader*>(selfPointer);
    // Chunked framing counts in what the library has sent; the delegate hears
    // about body bytes only.
    if (self->bodyStream_) uploaded = std::min<curl_off_t>(uploaded, self->bodyBytesRead_);
    if (uploaded > self->sentSoFar_) {
        self->lastActivity_ = MonotonicClock::now();
        int64_t delta = uploaded - self->sentSoFar_;
        self->sentSoFar_ = uploaded;
        Event event(Event::Kind::Sent, self->hop_);
        event.sent = delta;
        event.totalSent = uploaded;
        event.expectedToSend = self->bodyLength_;
        self->queue(std::move(event));
    }
    return 0;
}

CURLcode URLConnectionLoader::onSSLContext(CURL*, void* context, void* self) {
    auto* ssl = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ssl, &URLConnectionLoader::onVerifyPeer, self);
    // The callback's loader lives as long as the handshake of its own
    // transfer; renegotiating later could call it for another.
    SSL_CTX_set_options(ssl, SSL_OP_NO_RENEGOTIATION);
    return CURLE_OK;
}

int URLConnectionLoader::onVerifyPeer(X509_STORE_CTX* store, void* self) {
    bool trusted = static_cast<URLConnectionLoader*>(self)->verifyPeer(store);
    if (!trusted) X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return trusted ? 1 : 0;
}

bool URLConnectionLoader::verifyPeer(X509_STORE_CTX* store) {
    lastActivity_ = MonotonicClock::now();
    auto self = shared_from_this();
    auto request = currentRequest();
    const auto& URL = request->URL();
    std::string host = URL && URL->host() ? *URL->host() : std::string();
    auto trust = SecTrustCreateWithPeerChain(X509_STORE_CTX_get0_cert(store), X509_STORE_CTX_get0_untrusted(store), host);
    if (!trust) {
        trustError_ = URLLoadingError(NSURLErrorSecureConnectionFailed, URL);
        return false;
    }
    if (cancelled_) return false;

    auto sender = std::make_shared<ChallengeSender>();
    int port = URL->port().value_or(443);
    auto space = std::make_shared<NSURLProtectionSpace>(host, port, "https", std::nullopt,
                                                        NSURLAuthenticationMethodServerTrust, trust);
    auto challenge = std::make_shared<NSURLAuthenticationChallenge>(space, nullptr, 0, nullptr, nullptr, sender);
    auto connection = connection_.lock();
    auto delegate = this->delegate();
    if (delegate && connection) {
        delegate->willSendRequestForAuthenticationChallenge(*connection, challenge);
    } else {
        sender->performDefaultHandlingForAuthenticationChallenge(*challenge);
    }
    sender->close();
    if (cancelled_) return false;

    switch (sender->result()) {
        case ChallengeSender::Answer::UseCredential: {
            auto credential = sender->credential();
            if (credential && credential->serverTrust() == trust) {
                // Trusted on this delegate's word only: no other connection may reuse it.
                curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
                return true;
            }
            trustError_ = URLLoadingError(NSURLErrorServerCertificateUntrusted, URL,
                                          Value::dictionary({{NSURLErrorFailingURLPeerTrustErrorKey, Value(trust)}}));
            return false;
        }
        case ChallengeSender::Answer::Default: {
            SecTrustResultType result = trust->evaluate();
            if (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed) return true;
            trustError_ = URLLoadingError(NSURLErrorServerCertificateUntrusted, URL,
                                          Value::dictionary({{NSURLErrorFailingURLPeerTrustErrorKey, Value(trust)}}));
            return false;
        }
        case ChallengeSender::Answer::Cancel:
        case ChallengeSender::Answer::None:
            trustError_ = URLLoadingError(NSURLErrorCancelled, URL);
            return false;
    }
    return false;
}
