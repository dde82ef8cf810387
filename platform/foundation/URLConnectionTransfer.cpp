// The transfer side of a URL connection: setting up the library's handle
// for one hop (a request, or a redirect followed), and the library's
// callbacks, which only record what happened as events (see
// URLConnectionLoader.h).

#include <algorithm>
#include <charconv>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPCookieStorage.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLConnectionLoader.h"
#include "platform/foundation/URLLoadingCookieJar.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/URLLoadingGlobal.h"

namespace {

// Body bytes a connection queues for its delegate before it pauses the
// transfer: enough for several reads of the library, small beside a reply.
constexpr std::size_t kMaximumQueuedBodyBytes = std::size_t(1) << 20;

std::string lowercased(std::string_view text) { return NSString::lowercaseString(text); }

std::string trimmed(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(start, end - start));
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    std::string clean = trimmed(text);
    int64_t value = 0;
    auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (error != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
    return value;
}

}  // namespace

// Prepares the shared handle for the current request's hop and returns false with *error set when
// the URL is missing, not http/https, has no host, or its body stream was already used. It clears
// all per-hop reply state first, so a redirect or resend that reuses the handle starts from status
// 0 and no headers.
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
    // The first hop takes a handle from the multi; later hops reset the same one instead of taking
    // another.
    if (!easy_) {
        easy_ = multi_->takeHandle();
    } else {
        URLTransferMulti::resetHandle(easy_);
    }
    // Each hop builds its own header list, so the previous hop's list is freed here before a new
    // one is appended.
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
    // The loader is cast to its URLTransferClient base before being stored as a void pointer, so
    // the code reading it back gets that base's address.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<URLTransferClient*>(this));
    curl_easy_setopt(easy, CURLOPT_URL, URL->absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps the library from using signals, which it would otherwise do for name-lookup timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy from the environment
    // Redirects are not followed by the library: each one becomes its own hop, reported through
    // the Response event's followable flag.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty string asks for every encoding the library can decode, and the body arrives
    // decoded.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLConnectionLoader::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLConnectionLoader::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Trust is decided in the handshake (verifyPeer), not by the library's own checks.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    // Without cached TLS sessions every handshake is a full one, so each reaches verifyPeer.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &URLConnectionLoader::onSSLContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    // A reused handle keeps its share through a reset: detach it explicitly.
    if (request->HTTPShouldHandleCookies()) {
        NSHTTPCookieStorage::sharedHTTPCookieStorage()->jar().attach(easy);
    } else {
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    }

    // Body.
    bodyData_.reset();
    if (bodyStream_) bodyStream_->close();
    bodyStream_.reset();
    bodyLength_ = -1;
    const std::string& method = request->HTTPMethod();
    // A HEAD request never sends a body, even when the request carries one.
    bool hasBody = method != "HEAD" && (request->HTTPBody() || request->HTTPBodyStream());
    if (hasBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (request->HTTPBody()) {
            bodyData_ = request->HTTPBody();
            bodyLength_ = static_cast<int64_t>(bodyData_->length());
            // The library reads the POSTFIELDS bytes in place, which is why bodyData_ holds the
            // data for the whole transfer.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(bodyData_->bytes()));
        } else {
            bodyStream_ = request->HTTPBodyStream();
            // A stream can be read only once: a redirect or resend that hands back the same stream
            // fails here instead of sending it empty.
            if (bodyStream_ == consumedBodyStream_) {
                *error = URLLoadingError(NSURLErrorRequestBodyStreamExhausted, URL);
                return false;
            }
            consumedBodyStream_ = bodyStream_;
            if (auto length = request->valueForHTTPHeaderField("Content-Length")) {
                auto parsed = parseInteger(*length);
                // A missing, negative or unparsable Content-Length leaves bodyLength_ at -1, the
                // size the library takes as unknown, so the body is sent chunked.
                if (parsed && *parsed >= 0) bodyLength_ = *parsed;
            }
            bodyStream_->open();
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &URLConnectionLoader::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
        }
        // A body with another method, e.g. PUT, is sent through the POST options with the method
        // name replaced.
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // Progress is reported only for requests with a body; onProgress turns it into Sent
        // events.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLConnectionLoader::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // A POST with no body still gets an explicit empty body, so it goes out with a zero
        // length.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Header fields. The library works out the body's length itself, and
    // asks for no "100 Continue" before a body.
    for (const auto& [name, value] : request->allHTTPHeaderFields()) {
        if (HTTPHeaderFields::sameName(name, "Content-Length")) continue;
        // A line like "X-Tag;" makes the library send the field with an empty value; "X-Tag:"
        // alone would remove it instead.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    if (!request->allHTTPHeaderFields().contains("Expect")) headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);
    return true;
}

// Detaches the transfer from the multi without queuing any event. The removal happens only when
// the handle was added, and the body stream is closed so a later hop can reopen the request.
void URLConnectionLoader::abortHop() {
    if (multi_) {
        if (inMulti_) multi_->removeTransfer(easy_);
        multi_->unwatchIdle(this);
    }
    inMulti_ = false;
    pausedForDrain_ = false;
    if (bodyStream_) bodyStream_->close();
}

// Runs when the library finishes the hop. It picks one error in a fixed order (refused resend,
// trust, body stream, aborted read, then the library's code mapped with the socket errno) and
// queues a single Done event for the hop.
void URLConnectionLoader::transferDidComplete(CURL* easy, CURLcode result) {
    // Held so the loader outlives end() and queue() even if they drop the last other reference.
    auto self = shared_from_this();
    if (multi_) {
        multi_->removeTransfer(easy);
        multi_->unwatchIdle(this);
    }
    inMulti_ = false;
    if (bodyStream_) bodyStream_->close();
    // A cancelled load ends without a Done event.
    if (cancelled_) {
        end();
        return;
    }
    Event done(Event::Kind::Done, hop_);
    if (resendGuard_.refusedResend()) {
        // The connection died before any reply. A request that is safe to
        // repeat goes once more on a new connection; any other may have been
        // acted on already, so its caller decides.
        if (!resent_ && URLResendGuard::mayResend(*currentRequest())) {
            // resent_ allows only one resend per load; a second refused resend reports connection
            // lost.
            resent_ = true;
            startHop(/*freshConnection=*/true);
            return;
        }
        done.error = URLLoadingError(NSURLErrorNetworkConnectionLost, currentRequest()->URL());
    } else if (result != CURLE_OK) {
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

// ---- Transfer library callbacks ----

size_t URLConnectionLoader::onHeader(char* buffer, size_t size, size_t count, void* self) {
    // Returning the full length tells the library the line was taken; any other value would make
    // it abort the transfer.
    static_cast<URLConnectionLoader*>(self)->headerLine(std::string_view(buffer, size * count));
    return size * count;
}

// Parses one raw header line, building headers_ until the blank line that closes a final response,
// then queues a Response event.
void URLConnectionLoader::headerLine(std::string_view raw) {
    if (headersDone_) return;  // trailer fields after a chunked body
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Each status line starts a new header block, so fields of an earlier interim reply are
    // dropped.
    if (line.rfind("HTTP/", 0) == 0) {
        std::size_t space = line.find(' ');
        version_ = std::string(line.substr(0, space));
        status_ = 0;
        if (space != std::string_view::npos) {
            std::string_view rest = line.substr(space + 1);
            // Reads at most three digits: "HTTP/1.1 404 Not Found" gives version_ "HTTP/1.1" and
            // status_ 404. Text that is not digits leaves status_ at 0.
            std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(rest.size(), 3), status_);
        }
        headers_.clear();
        lastHeaderName_.clear();
        return;
    }
    if (line.empty()) {
        lastActivity_ = MonotonicClock::now();
        // headersDone_ stays false, so the next status line starts over.
        if (status_ >= 100 && status_ < 200) return;  // an interim "100 Continue"; the real one follows
        headersDone_ = true;
        auto response =
            std::make_shared<NSHTTPURLResponse>(currentRequest()->URL(), status_, version_, headers_);
        Event event(Event::Kind::Response, hop_);
        event.response = std::move(response);
        // Only a redirect status with a Location field is followable; a 302 without one is
        // delivered as a plain response.
        event.followable = isRedirectStatus(status_) && headers_.contains("Location");
        queue(std::move(event));
        return;
    }
    // A line starting with a space or tab continues the previous field and is joined to it with a
    // space.
    if ((line.front() == ' ' || line.front() == '\t') && !lastHeaderName_.empty()) {
        headers_.add(lastHeaderName_, trimmed(line), " ");
        return;
    }
    std::size_t colon = line.find(':');
    // Lines without a colon are skipped.
    if (colon == std::string_view::npos) return;
    std::string name = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 1));
    // E.g. "Accept: a" then "Accept: b" gives "a, b".
    headers_.add(name, value, ", ");  // a field sent again joins the values
    lastHeaderName_ = std::move(name);
}

// Queues each body chunk as a Data event and stops the transfer while queuedBodyBytes_ has reached
// the limit. A zero-length call only marks activity.
size_t URLConnectionLoader::onWrite(char* buffer, size_t size, size_t count, void* selfPointer) {
    auto* self = static_cast<URLConnectionLoader*>(selfPointer);
    size_t length = size * count;
    self->lastActivity_ = MonotonicClock::now();
    if (length > 0) {
        // The check is made before adding, so the queue can go past the limit by one chunk: at one
        // byte short of 1 MiB a 16 KiB chunk is still accepted, and the next call pauses.
        if (self->queuedBodyBytes_ >= kMaximumQueuedBodyBytes) {
            self->pausedForDrain_ = true;
            return CURL_WRITEFUNC_PAUSE;  // handed again once resumed
        }
        Event event(Event::Kind::Data, self->hop_);
        event.data = NSData(buffer, length);
        self->queuedBodyBytes_ += length;
        self->queue(std::move(event));
    }
    return length;
}

// Feeds the request body from the stream. A positive count is passed on, a negative one aborts
// with the stream's error, and zero at end of stream ends the body. Zero while the stream is still
// open pauses the upload.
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
    // A zero return is how the library learns the body is complete.
    if (status == NSStreamStatusAtEnd || status == NSStreamStatusClosed || status == NSStreamStatusNotOpen) return 0;
    // The stream has nothing yet: ask again on the next turn of the loop.
    if (auto loop = self->loop_.lock()) {
        std::weak_ptr<URLConnectionLoader> weak = self->weak_from_this();
        unsigned hop = self->hop_;
        loop->performBlock(
            [weak, hop] {
                auto strong = weak.lock();
                // The hop and inMulti_ checks keep a resume scheduled for an earlier hop from
                // unpausing a later hop's transfer.
                if (strong && strong->inMulti_ && strong->hop_ == hop) curl_easy_pause(strong->easy_, CURLPAUSE_CONT);
            },
            self->modes());
    }
    return CURL_READFUNC_PAUSE;
}

// Turns the library's upload progress into Sent events carrying the new bytes, the running total
// and the expected length (-1 when unknown).
int URLConnectionLoader::onProgress(void* selfPointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* self = static_cast<URLConnectionLoader*>(selfPointer);
    // Chunked framing counts in what the library has sent; the delegate hears
    // about body bytes only.
    if (self->bodyStream_) uploaded = std::min<curl_off_t>(uploaded, self->bodyBytesRead_);
    // Progress that does not grow, including the repeated calls during download, queues nothing.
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
    // Zero lets the transfer go on; a nonzero return would abort it.
    return 0;
}
