/*
 * Drives NSURLConnection end to end against a LoopbackHTTPServer whose replies are scripted per
 * path, with every delegate callback recorded by RecordingDelegate. Most tests start a connection
 * on the main run loop and spin that loop through load until the delegate reports finish or
 * failure. Others schedule the connection on a LoopThread or in a custom mode. The cases cover
 * callback order and thread, request encoding and body streams, retrying dropped requests,
 * connection reuse and sharing, large and held-back bodies, redirects, cancellation, error codes,
 * caching through the shared NSURLCache, and TLS server-trust challenges.
 */
#include "platform/foundation/NSURLConnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/security/SecTrust.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

// Records every callback as a line, with the thread it came on.
class RecordingDelegate : public NSURLConnectionDelegate {
public:
    // How the server-trust challenge is answered. SystemDefault defers to the base class, Accept
    // uses the presented trust, and Cancel cancels. EvaluateWithAnchor makes anchor the only
    // anchor and accepts only on kSecTrustResultUnspecified.
    enum class Trust { SystemDefault, Accept, Cancel, EvaluateWithAnchor };

    // One entry per callback, except that a run of data or sent callbacks collapses into a single
    // entry, so order checks do not depend on how the transfer is chunked.
    std::vector<std::string> events;
    std::vector<std::shared_ptr<NSURLResponse>> redirectResponses;
    std::vector<std::shared_ptr<NSURLRequest>> sentRequests;
    std::vector<std::shared_ptr<NSURLAuthenticationChallenge>> challenges;
    std::shared_ptr<NSURLResponse> response;
    std::string body;
    std::size_t dataCalls = 0;
    int64_t totalSent = 0;
    std::shared_ptr<NSError> error;
    // Atomic because a LoopThread may set it while the main thread polls it.
    std::atomic<bool> done{false};
    // Kernel thread id of each noted event and of every data call, compared against the thread the
    // connection was scheduled on.
    std::vector<pid_t> threads;

    // Supplies a replacement body stream when asked. Left empty, needNewBodyStream returns null,
    // and the redirect test expects the load to fail.
    std::function<std::shared_ptr<NSInputStream>()> freshBodyStream;
    std::string cancelAt;           // the callback inside which to cancel
    std::size_t cancelAfterBytes = 0;  // or the body length past which to cancel, when not 0
    bool refuseRedirects = false;
    bool refuseCaching = false;
    Trust trust = Trust::SystemDefault;
    std::shared_ptr<SecCertificate> anchor;

    void willSendRequestForAuthenticationChallenge(
        NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        note("challenge");
        challenges.push_back(challenge);
        const auto& trustObject = challenge->protectionSpace()->serverTrust();
        switch (trust) {
            case Trust::SystemDefault:
                // Base-class handling; the TLS tests expect it to refuse a server that the system
                // does not trust.
                NSURLConnectionDelegate::willSendRequestForAuthenticationChallenge(connection, challenge);
                break;
            case Trust::Accept:
                challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trustObject), *challenge);
                break;
            case Trust::Cancel:
                challenge->sender()->cancelAuthenticationChallenge(*challenge);
                break;
            case Trust::EvaluateWithAnchor: {
                trustObject->setAnchorCertificates({anchor});
                // kSecTrustResultUnspecified means the chain validated with no explicit user
                // setting, so any other result cancels.
                if (trustObject->evaluate() == kSecTrustResultUnspecified) {
                    challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trustObject), *challenge);
                } else {
                    challenge->sender()->cancelAuthenticationChallenge(*challenge);
                }
                break;
            }
        }
        // The cancel check comes after the sender has been answered, so a cancel inside the
        // challenge still follows a reply.
        maybeCancel(connection, "challenge");
    }
    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        note(redirectResponse ? "redirect" : "request");
        sentRequests.push_back(request);
        if (redirectResponse) redirectResponses.push_back(redirectResponse);
        maybeCancel(connection, redirectResponse ? "redirect" : "request");
        // Returning null for a redirect refuses it, and the redirect response itself is then
        // delivered as the final response.
        if (redirectResponse && refuseRedirects) return nullptr;
        return request;
    }
    std::shared_ptr<NSInputStream> needNewBodyStream(NSURLConnection&, const std::shared_ptr<NSURLRequest>&) override {
        note("stream");
        return freshBodyStream ? freshBodyStream() : nullptr;
    }
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& r) override {
        note("response");
        response = r;
        maybeCancel(connection, "response");
    }
    void didReceiveData(NSURLConnection& connection, const NSData& data) override {
        // Only the first of a run of data calls becomes an event, but each call's thread is still
        // recorded.
        if (events.empty() || events.back() != "data") note("data");
        threads.push_back(NSThread::currentThread()->threadId());
        ++dataCalls;
        body.append(reinterpret_cast<const char*>(data.bytes()), data.length());
        maybeCancel(connection, "data");
        // Cancels once the accumulated body reaches cancelAfterBytes. The done check keeps a later
        // data call from cancelling again.
        if (cancelAfterBytes > 0 && body.size() >= cancelAfterBytes && !done) {
            connection.cancel();
            done = true;
        }
    }
    void didSendBodyData(NSURLConnection& connection, int64_t, int64_t total, int64_t) override {
        if (events.empty() || events.back() != "sent") note("sent");
        totalSent = total;
        maybeCancel(connection, "sent");
    }
    std::shared_ptr<NSCachedURLResponse> willCacheResponse(NSURLConnection& connection,
                                                           std::shared_ptr<NSCachedURLResponse> cached) override {
        note("cache");
        maybeCancel(connection, "cache");
        // Returning null keeps the response out of the cache.
        return refuseCaching ? nullptr : cached;
    }
    void connectionDidFinishLoading(NSURLConnection&) override {
        note("finish");
        done = true;
    }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& e) override {
        note("fail");
        error = e;
        done = true;
    }

    long status() const {
        // A response that is not HTTP, or no response yet, gives status 0.
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        return http ? http->statusCode() : 0;
    }

private:
    void note(const std::string& event) {
        events.push_back(event);
        threads.push_back(NSThread::currentThread()->threadId());
    }
    // Compares with the event name, so a test can cancel inside exactly one kind of callback. done
    // is set here because a cancelled connection sends neither finish nor fail.
    void maybeCancel(NSURLConnection& connection, const std::string& event) {
        if (cancelAt == event) {
            connection.cancel();
            done = true;
        }
    }
};

std::shared_ptr<NSMutableURLRequest> requestFor(const std::string& url) {
    return NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
}

// Starts a connection on the main run loop and waits for its end.
std::shared_ptr<NSURLConnection> load(const std::shared_ptr<NSURLRequest>& request,
                                      const std::shared_ptr<RecordingDelegate>& delegate) {
    // connectionWithRequest starts loading on the current, main, run loop; spinning that loop for
    // up to 20 seconds is what lets its callbacks run.
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return delegate->done.load(); }, 20.0));
    return connection;
}

std::string pattern(std::size_t length) {
    std::string text(length, '\0');
    // The letter depends on the position, shifting again every 251 bytes, so a dropped, repeated
    // or reordered chunk changes the text and the equality checks catch it.
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

ScriptedReply textReply(std::string body) {
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    reply.body = std::move(body);
    return reply;
}

// The "moved" body lets the refused-redirect test see it delivered as the body of the final
// response.
ScriptedReply redirectReply(int status, const std::string& location) {
    ScriptedReply reply;
    reply.status = status;
    reply.reason = "Moved";
    reply.headers = {{"Location", location}};
    reply.body = "moved";
    return reply;
}

// A port that nothing listens on.
int closedPort() {
    // Binds to port 0 on loopback so the kernel picks a free port, reads that port back, and
    // closes the socket so nothing listens on it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A thread that runs its run loop until destroyed, as the network thread does.
class LoopThread {
public:
    // The body adds a port so the run loop has an input source and runMode blocks instead of
    // returning at once. It then publishes the loop under the mutex and runs until the thread is
    // cancelled.
    LoopThread() {
        thread_ = NSThread::create([this] {
            auto loop = NSRunLoop::currentRunLoop();
            loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
            {
                std::lock_guard lock(mutex_);
                loop_ = loop;
            }
            while (!NSThread::currentThread()->isCancelled()) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        });
        thread_->setName("LoopThread");
        thread_->start();
        // Returns only once the thread has published its run loop, so loop() is non-null after
        // construction.
        spinMainRunLoopUntil([this] { return loop() != nullptr; });
    }
    ~LoopThread() {
        // Cancelling before stopping means that, when runMode returns, the while condition already
        // sees the cancel. In the other order the loop could enter another runMode before the flag
        // is set.
        thread_->cancel();
        loop()->stop();
        spinMainRunLoopUntil([this] { return thread_->isFinished(); });
    }
    std::shared_ptr<NSRunLoop> loop() {
        std::lock_guard lock(mutex_);
        return loop_;
    }
    pid_t threadId() const { return thread_->threadId(); }

private:
    // Guards loop_, which is written on the new thread and read from others.
    std::mutex mutex_;
    std::shared_ptr<NSRunLoop> loop_;
    std::shared_ptr<NSThread> thread_;
};

}  // namespace

TEST(NSURLConnection, DeliversResponseDataAndFinishOnTheScheduledRunLoopThread) {
    LoopbackHTTPServer server;
    server.reply("/hello", textReply("hello, world"));
    LoopThread network;
    auto delegate = std::make_shared<RecordingDelegate>();

    // Passing false creates the connection without starting it, which leaves time to schedule it
    // on the network thread's loop first.
    auto connection = NSURLConnection::create(requestFor(server.URL("/hello")), delegate, false);
    // The common modes include the default mode that LoopThread runs.
    connection->scheduleInRunLoop(network.loop(), NSRunLoopCommonModes);
    connection->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->done.load(); }, 20.0));

    // willCacheResponse comes before finish even without caching headers. Every event and every
    // data call must arrive on the network thread, not on the main thread spinning below.
    EXPECT_EQ((std::vector<std::string>{"request", "response", "data", "cache", "finish"}), delegate->events);
    for (pid_t thread : delegate->threads) EXPECT_EQ(network.threadId(), thread);
    EXPECT_EQ(200, delegate->status());
    EXPECT_EQ("hello, world", delegate->body);
    EXPECT_EQ("text/plain", delegate->response->MIMEType());
    EXPECT_EQ("utf-8", delegate->response->textEncodingName().value_or(""));
    EXPECT_EQ(12, delegate->response->expectedContentLength());
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(delegate->response);
    // Header lookup is expected to ignore case.
    EXPECT_EQ("text/plain; charset=utf-8", http->allHeaderFields().value("content-TYPE").value_or(""));
}

TEST(NSURLConnection, NoCallbackRunsInsideStart) {
    LoopbackHTTPServer server;
    server.reply("/hello", textReply("x"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(requestFor(server.URL("/hello")), delegate);
    // Checked right after creation, before the main loop spins, so any callback made synchronously
    // inside start would already show here.
    EXPECT_TRUE(delegate->events.empty());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->done.load(); }, 20.0));
    EXPECT_EQ("finish", delegate->events.back());
}

TEST(NSURLConnection, CallbacksComeOnlyWhileTheLoopRunsAScheduledMode) {
    LoopbackHTTPServer server;
    server.reply("/hello", textReply("hello"));
    const std::string custom = "CustomTrackingMode";
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::create(requestFor(server.URL("/hello")), delegate, false);
    connection->scheduleInRunLoop(NSRunLoop::mainRunLoop(), custom);
    connection->start();

    // A whole exchange in the default mode gives the first one every chance to run.
    auto other = std::make_shared<RecordingDelegate>();
    // load spins the main loop only in the default mode, so the connection scheduled in the custom
    // mode must stay silent through a whole second exchange.
    load(requestFor(server.URL("/hello")), other);
    EXPECT_TRUE(delegate->events.empty());

    // Running the main loop in the custom mode is what finally lets the first connection deliver.
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return delegate->done.load(); }, 20.0, custom));
    EXPECT_EQ("finish", delegate->events.back());
    EXPECT_EQ("hello", delegate->body);
}

TEST(NSURLConnection, SendsTheRequestsMethodHeadersAndBody) {
    LoopbackHTTPServer server;
    server.reply("/submit", textReply("ok"));
    auto request = requestFor(server.URL("/submit?page=2"));
    request->setHTTPMethod("PUT");
    request->setValue("application/xml", "Accept");
    request->setValue("yes", "X-Custom-Field");
    // Eight bytes, the total that didSendBodyData must report.
    request->setHTTPBody(NSData::fromString("<a>1</a>"));
    auto delegate = std::make_shared<RecordingDelegate>();
    load(request, delegate);

    ASSERT_EQ(1u, server.requestCount());
    RecordedRequest seen = server.requests()[0];
    EXPECT_EQ("PUT", seen.method);
    EXPECT_EQ("/submit?page=2", seen.target);
    EXPECT_EQ("application/xml", seen.headers.value("accept").value_or(""));
    EXPECT_EQ("yes", seen.headers.value("X-Custom-Field").value_or(""));
    EXPECT_EQ("<a>1</a>", seen.body);
    // A small body goes without an Expect header, and so without a 100-continue round trip.
    EXPECT_FALSE(seen.headers.contains("Expect"));
    EXPECT_EQ(8, delegate->totalSent);
}

TEST(NSURLConnection, SendsABodyStreamWithOrWithoutAnnouncedLength) {
    LoopbackHTTPServer server;
    server.reply("/upload", textReply("ok"));
    std::string payload = pattern(300000);
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with Content-Length" : "chunked");
        auto request = requestFor(server.URL("/upload"));
        request->setHTTPMethod("POST");
        request->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::fromString(payload)));
        // With no announced length, the body is expected to go without a Content-Length header;
        // the trace calls this chunked.
        if (announced) request->setValue(std::to_string(payload.size()), "Content-Length");
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        // Either way the 300000-byte stream must arrive byte for byte, and the reported total sent
        // must reach its full length.
        ASSERT_FALSE(delegate->error) << delegate->error->description();
        RecordedRequest seen = server.requests().back();
        EXPECT_EQ(payload.size(), seen.body.size());
        EXPECT_TRUE(seen.body == payload);
        EXPECT_EQ(announced, seen.headers.contains("Content-Length"));
        EXPECT_EQ(static_cast<int64_t>(payload.size()), delegate->totalSent);
    }
}

// A server may close a kept-alive connection just as the client sends on it.
// Whatever was sent may have been acted on, so only requests that are safe to
// repeat go again, once, on a new connection; the rest fail for the caller.
TEST(NSURLConnection, ARequestIsSentAgainOnlyWhenRepeatingItIsSafe) {
    struct Case {
        const char* name;
        const char* method;
        bool withBody;
        ScriptedReply::Drop drop;
        bool reusedConnection;
        std::size_t arrivals;
        bool succeeds;
    };
    using Drop = ScriptedReply::Drop;
    // Each row gives the method, whether a body is sent, how the server drops /change, whether a
    // warm request first leaves a kept-alive connection, how many times /change should arrive, and
    // whether the load succeeds. GET and HEAD on a reused connection are sent again once (2
    // arrivals) and succeed. POST, PUT and DELETE arrive once and fail. A GET dropped every time
    // gets one retry and then fails, and a POST dropped on a new connection fails at once.
    const std::array<Case, 7> cases{{
        {"POST on a reused connection the server drops", "POST", true, Drop::onReusedConnection, true, 1, false},
        {"DELETE on a reused connection the server drops", "DELETE", false, Drop::onReusedConnection, true, 1, false},
        {"PUT on a reused connection the server drops", "PUT", true, Drop::onReusedConnection, true, 1, false},
        {"GET on a reused connection the server drops", "GET", false, Drop::onReusedConnection, true, 2, true},
        {"HEAD on a reused connection the server drops", "HEAD", false, Drop::onReusedConnection, true, 2, true},
        {"GET the server drops every time", "GET", false, Drop::always, true, 2, false},
        {"POST on a new connection the server drops", "POST", true, Drop::always, false, 1, false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LoopbackHTTPServer server;
        server.reply("/warm", textReply("warm"));
        ScriptedReply dropped = textReply("answered");
        dropped.closeWithoutReply = row.drop;
        server.reply("/change", dropped);
        // The warm load leaves an idle kept-alive connection, so the next request goes out on a
        // reused one.
        if (row.reusedConnection) {
            auto warming = std::make_shared<RecordingDelegate>();
            load(requestFor(server.URL("/warm")), warming);
            ASSERT_FALSE(warming->error);
        }

        auto request = requestFor(server.URL("/change"));
        request->setHTTPMethod(row.method);
        if (row.withBody) request->setHTTPBody(NSData::fromString("favorited=1"));
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);

        std::size_t arrivals = 0;
        // Counts only /change arrivals, so the warming request does not count.
        for (const auto& seen : server.requests()) arrivals += seen.path == "/change" ? 1 : 0;
        EXPECT_EQ(row.arrivals, arrivals);
        if (row.succeeds) {
            EXPECT_FALSE(delegate->error);
            EXPECT_EQ(200, delegate->status());
        } else {
            ASSERT_TRUE(delegate->error);
            EXPECT_EQ(NSURLErrorDomain, delegate->error->domain());
            EXPECT_EQ(NSURLErrorNetworkConnectionLost, delegate->error->code());
            EXPECT_EQ("fail", delegate->events.back());
            // A dropped request fails before any response callback.
            EXPECT_EQ(0, std::count(delegate->events.begin(), delegate->events.end(), "response"));
        }
    }
}

TEST(NSURLConnection, ConnectionsAreKeptAndReusedForEveryMethod) {
    LoopbackHTTPServer server;
    server.reply("/page", textReply("page"));
    // Eight loads of mixed methods run one after another. Bodies and HEAD included, all of them
    // are expected on the one connection the server saw first.
    for (const char* method : {"GET", "POST", "GET", "DELETE", "PUT", "HEAD", "POST", "GET"}) {
        SCOPED_TRACE(method);
        auto request = requestFor(server.URL("/page"));
        request->setHTTPMethod(method);
        if (std::string(method) == "POST" || std::string(method) == "PUT")
            request->setHTTPBody(NSData::fromString("a=1"));
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        ASSERT_FALSE(delegate->error);
    }
    EXPECT_EQ(8u, server.requestCount());
    // A single connection for all eight shows that it is kept after each method.
    EXPECT_EQ(1u, server.connectionCount());
}

// A dozen loads to one host at once share a few connections rather than
// opening one each; every load still arrives whole.
TEST(NSURLConnection, LoadsToOneHostAtOnceShareAFewConnections) {
    LoopbackHTTPServer server;
    ScriptedReply big;
    // Each reply is 256 KiB, so the twelve loads are in flight at the same time.
    big.fillerBodyLength = 256 * 1024;
    server.reply("/picture", big);
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::vector<std::shared_ptr<NSURLConnection>> connections;
    for (int i = 0; i < 12; ++i) {
        delegates.push_back(std::make_shared<RecordingDelegate>());
        connections.push_back(NSURLConnection::connectionWithRequest(
            requestFor(server.URL("/picture?n=" + std::to_string(i))), delegates.back()));
    }
    ASSERT_TRUE(spinMainRunLoopUntil(
        [&] { return std::all_of(delegates.begin(), delegates.end(), [](const auto& d) { return d->done.load(); }); },
        20.0));
    for (const auto& delegate : delegates) {
        EXPECT_FALSE(delegate->error);
        EXPECT_EQ(big.fillerBodyLength, delegate->body.size());
    }
    EXPECT_EQ(12u, server.requestCount());
    // No more than six connections for twelve simultaneous loads to one host.
    EXPECT_LE(server.connectionCount(), 6u);
}

TEST(NSURLConnection, FiveMegabyteBodyArrivesWholeAndInOrder) {
    LoopbackHTTPServer server;
    std::string big = pattern(5 * 1024 * 1024);
    ScriptedReply plain = textReply(big);
    ScriptedReply chunked = textReply(big);
    // The second variant sends the same body in 100000-byte chunks.
    chunked.chunkSize = 100000;
    server.reply("/plain", plain);
    server.reply("/chunked", chunked);
    for (const char* path : {"/plain", "/chunked"}) {
        SCOPED_TRACE(path);
        auto delegate = std::make_shared<RecordingDelegate>();
        load(requestFor(server.URL(path)), delegate);
        ASSERT_FALSE(delegate->error);
        // More than one data call shows the body is handed over in pieces rather than buffered
        // whole.
        EXPECT_GT(delegate->dataCalls, 1u);
        ASSERT_EQ(big.size(), delegate->body.size());
        EXPECT_TRUE(delegate->body == big);
        EXPECT_EQ("finish", delegate->events.back());
    }
}

// A fast server outruns the delegate, so the transfer is held back while the
// delegate catches up; cancelling then must not leave a held-back transfer
// behind for the next connection.
TEST(NSURLConnection, CancelWhileABigBodyIsHeldBackLeavesLaterLoadsWhole) {
    LoopbackHTTPServer server;
    std::string big = pattern(8 * 1024 * 1024);
    ScriptedReply chunked = textReply(big);
    chunked.chunkSize = 64 * 1024;
    server.reply("/big", chunked);
    auto cancelled = std::make_shared<RecordingDelegate>();
    // Cancels once 3 MiB of the 8 MiB body has arrived; the delegate sets done itself because no
    // finish or fail follows a cancel.
    cancelled->cancelAfterBytes = 3 * 1024 * 1024;
    load(requestFor(server.URL("/big")), cancelled);
    EXPECT_FALSE(cancelled->error);
    // The last event is data, because cancel produces neither finish nor fail.
    EXPECT_EQ("data", cancelled->events.back());
    EXPECT_LT(cancelled->body.size(), big.size());

    // Two full loads afterwards must each get all 8 MiB in order, so nothing from the cancelled
    // transfer is left held back or mixed in.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto whole = std::make_shared<RecordingDelegate>();
        load(requestFor(server.URL("/big")), whole);
        ASSERT_FALSE(whole->error);
        ASSERT_EQ(big.size(), whole->body.size());
        EXPECT_TRUE(whole->body == big);
        EXPECT_EQ("finish", whole->events.back());
    }
}

TEST(NSURLConnection, RedirectIsShownToTheDelegateBeforeItIsFollowed) {
    LoopbackHTTPServer server;
    server.reply("/start", redirectReply(302, "/final"));
    server.reply("/final", textReply("arrived"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = load(requestFor(server.URL("/start")), delegate);

    // The redirect callback comes after the first request and before the response from the new
    // target; only the final response is reported.
    EXPECT_EQ((std::vector<std::string>{"request", "redirect", "response", "data", "cache", "finish"}),
              delegate->events);
    ASSERT_EQ(1u, delegate->redirectResponses.size());
    auto redirect = std::dynamic_pointer_cast<NSHTTPURLResponse>(delegate->redirectResponses[0]);
    EXPECT_EQ(302, redirect->statusCode());
    EXPECT_EQ(server.URL("/start"), redirect->URL()->absoluteString());
    // sentRequests[0] is the original request. sentRequests[1] is the redirected one, with the
    // relative Location resolved against the original URL.
    EXPECT_EQ(server.URL("/final"), delegate->sentRequests[1]->URL()->absoluteString());
    EXPECT_EQ("arrived", delegate->body);
    // currentRequest follows the redirect, while originalRequest stays as created.
    EXPECT_EQ(server.URL("/final"), connection->currentRequest()->URL()->absoluteString());
    EXPECT_EQ(server.URL("/start"), connection->originalRequest()->URL()->absoluteString());
}

TEST(NSURLConnection, RedirectsChangeTheMethodAsThePlatformDid) {
    struct Case {
        const char* name;
        int status;
        const char* method;
        const char* expectedMethod;
        bool bodyKept;
    };
    // 301 and 302 turn POST into GET and drop the body, 302 keeps PUT, 303 turns PUT into GET, and
    // 307 and 308 keep both the method and the body.
    const std::array<Case, 6> cases{{
        {"301 turns POST into GET", 301, "POST", "GET", false},
        {"302 turns POST into GET", 302, "POST", "GET", false},
        {"302 keeps PUT", 302, "PUT", "PUT", true},
        {"303 turns PUT into GET", 303, "PUT", "GET", false},
        {"307 keeps POST and its body", 307, "POST", "POST", true},
        {"308 keeps POST and its body", 308, "POST", "POST", true},
    }};
    LoopbackHTTPServer server;
    server.reply("/final", textReply("done"));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Replacing the /start reply each round lets one server serve every row; the last request
        // it recorded is the followed one.
        server.reply("/start", redirectReply(row.status, "/final"));
        auto request = requestFor(server.URL("/start"));
        request->setHTTPMethod(row.method);
        request->setHTTPBody(NSData::fromString("payload"));
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        ASSERT_FALSE(delegate->error);
        RecordedRequest followed = server.requests().back();
        EXPECT_EQ("/final", followed.path);
        EXPECT_EQ(row.expectedMethod, followed.method);
        EXPECT_EQ(row.bodyKept ? "payload" : "", followed.body);
    }
}

TEST(NSURLConnection, RedirectKeepingTheMethodAsksForTheBodyStreamAgain) {
    LoopbackHTTPServer server;
    server.reply("/start", redirectReply(307, "/final"));
    server.reply("/final", textReply("done"));
    auto streamRequest = [&] {
        auto request = requestFor(server.URL("/start"));
        request->setHTTPMethod("POST");
        request->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::fromString("streamed")));
        return request;
    };

    auto refusing = std::make_shared<RecordingDelegate>();
    load(streamRequest(), refusing);
    ASSERT_TRUE(refusing->error);
    EXPECT_EQ(NSURLErrorRequestBodyStreamExhausted, refusing->error->code());
    // With no new stream, the body is sent, the 307 arrives, needNewBodyStream returns null, and
    // the load fails with NSURLErrorRequestBodyStreamExhausted.
    EXPECT_EQ((std::vector<std::string>{"request", "sent", "redirect", "stream", "fail"}), refusing->events);

    auto giving = std::make_shared<RecordingDelegate>();
    // The first send consumed the original stream, so the repeated POST needs a new stream with
    // the same content.
    giving->freshBodyStream = [] { return NSInputStream::inputStreamWithData(NSData::fromString("streamed")); };
    load(streamRequest(), giving);
    ASSERT_FALSE(giving->error);
    RecordedRequest followed = server.requests().back();
    EXPECT_EQ("/final", followed.path);
    EXPECT_EQ("POST", followed.method);
    EXPECT_EQ("streamed", followed.body);
}

TEST(NSURLConnection, CredentialsAndCookiesAreNotCarriedToAnotherHost) {
    LoopbackHTTPServer server;
    server.reply("/final", textReply("done"));
    struct Case {
        const char* name;
        std::string target;
        bool kept;
    };
    // localhost reaches the same server under another host name, so that row's redirect counts as
    // going to another host.
    const std::array<Case, 2> cases{{
        {"same host", server.URL("/final"), true},
        {"another host", "http://localhost:" + std::to_string(server.port()) + "/final", false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        server.reply("/start", redirectReply(302, row.target));
        auto request = requestFor(server.URL("/start"));
        request->setValue("Basic c2VjcmV0", "Authorization");
        request->setValue("session=1", "Cookie");
        // Authorization and Cookie must be dropped on a redirect to another host, while an
        // ordinary header such as X-Other is kept either way.
        request->setValue("kept", "X-Other");
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        ASSERT_FALSE(delegate->error) << delegate->error->description();
        RecordedRequest followed = server.requests().back();
        EXPECT_EQ(row.kept, followed.headers.contains("Authorization"));
        EXPECT_EQ(row.kept, followed.headers.contains("Cookie"));
        EXPECT_EQ("kept", followed.headers.value("X-Other").value_or(""));
    }
}

TEST(NSURLConnection, RedirectRefusedByTheDelegateIsDeliveredAsTheResponse) {
    LoopbackHTTPServer server;
    server.reply("/start", redirectReply(301, "/final"));
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->refuseRedirects = true;
    // Only one request reaches the server: the 301 is not followed, and its status and body arrive
    // as the final response, followed by finish.
    load(requestFor(server.URL("/start")), delegate);
    EXPECT_EQ(301, delegate->status());
    EXPECT_EQ("moved", delegate->body);
    EXPECT_EQ(1u, server.requestCount());
    EXPECT_EQ("finish", delegate->events.back());
}

TEST(NSURLConnection, EndlessRedirectsFail) {
    LoopbackHTTPServer server;
    server.reply("/loop", redirectReply(302, "/loop"));
    auto delegate = std::make_shared<RecordingDelegate>();
    // A redirect to itself repeats until the connection gives up with
    // NSURLErrorHTTPTooManyRedirects.
    load(requestFor(server.URL("/loop")), delegate);
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(NSURLErrorHTTPTooManyRedirects, delegate->error->code());
}

TEST(NSURLConnection, CancelInsideACallbackStopsEveryLaterCallback) {
    LoopbackHTTPServer server;
    server.reply("/big", textReply(pattern(2 * 1024 * 1024)));
    server.reply("/start", redirectReply(302, "/big"));
    // The /start redirect to the 2 MiB /big gives each of these four callbacks a turn in which to
    // cancel.
    for (const char* at : {"request", "redirect", "response", "data"}) {
        SCOPED_TRACE(at);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->cancelAt = at;
        NSURLConnection::connectionWithRequest(requestFor(server.URL("/start")), delegate);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->done.load(); }, 20.0));
        std::vector<std::string> seen = delegate->events;

        // Give a second exchange with the same server time to complete: anything
        // the first connection still had to say would have come meanwhile.
        auto later = std::make_shared<RecordingDelegate>();
        NSURLConnection::connectionWithRequest(requestFor(server.URL("/big")), later);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return later->done.load(); }, 20.0));
        // No event may arrive after the one in which cancel was called.
        EXPECT_EQ(seen, delegate->events);
        EXPECT_EQ(at, delegate->events.back());
    }
}

TEST(NSURLConnection, CancelBeforeLoadingBeginsGivesNoCallbackAtAll) {
    LoopbackHTTPServer server;
    server.reply("/hello", textReply("x"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(requestFor(server.URL("/hello")), delegate);
    // Cancelled before the main loop spins, while loading is still pending, so only the later load
    // reaches the server.
    connection->cancel();
    auto later = std::make_shared<RecordingDelegate>();
    load(requestFor(server.URL("/hello")), later);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(1u, server.requestCount());
}

TEST(NSURLConnection, TransportFailuresMapToThePlatformsCodes) {
    LoopbackHTTPServer server;
    ScriptedReply cut = textReply(pattern(100000));
    // The server sends 1000 of the 100000 body bytes and then closes.
    cut.closeAfterBodyBytes = 1000;
    server.reply("/cut", cut);
    ScriptedReply silent;
    // hold makes the server never answer, which the 0.3-second time-out row relies on.
    silent.hold = true;
    server.reply("/silent", silent);

    struct Case {
        const char* name;
        std::string url;
        double timeout;
        long code;
    };
    // Each failure must carry its URL under NSURLErrorFailingURLErrorKey. The cases are a refused
    // port, a connection cut mid-body, a 0.3-second time-out against the holding server, and a
    // scheme that is not HTTP.
    const std::array<Case, 4> cases{{
        {"refused port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", 60, NSURLErrorCannotConnectToHost},
        {"connection cut mid-body", server.URL("/cut"), 60, NSURLErrorNetworkConnectionLost},
        {"no answer within the time-out", server.URL("/silent"), 0.3, NSURLErrorTimedOut},
        {"scheme that is not HTTP", "ftp://127.0.0.1/file", 60, NSURLErrorUnsupportedURL},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto request = requestFor(row.url);
        request->setTimeoutInterval(row.timeout);
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(NSURLErrorDomain, delegate->error->domain());
        EXPECT_EQ(row.code, delegate->error->code());
        auto failing = delegate->error->userInfo()[NSURLErrorFailingURLErrorKey].objectAs<NSURL>();
        ASSERT_TRUE(failing);
        EXPECT_EQ(row.url, failing->absoluteString());
        EXPECT_EQ("fail", delegate->events.back());
    }
}

TEST(NSURLConnection, StoresCacheableResponsesAndAnswersFromThemWhileFresh) {
    auto cache = std::make_shared<NSURLCache>(4 * 1024 * 1024, 0, "");
    // The connection uses the shared cache, so this 4 MiB cache becomes shared for the test and is
    // reset to null at the end.
    NSURLCache::setSharedURLCache(cache);
    LoopbackHTTPServer server;
    ScriptedReply fresh = textReply("fresh body");
    fresh.headers.push_back({"Cache-Control", "max-age=600"});
    server.reply("/fresh", fresh);
    server.reply("/plain", textReply("plain body"));

    auto first = std::make_shared<RecordingDelegate>();
    load(requestFor(server.URL("/fresh")), first);
    auto second = std::make_shared<RecordingDelegate>();
    load(requestFor(server.URL("/fresh")), second);
    // The second load is answered from the fresh entry without reaching the server, and no cache
    // event is recorded for it.
    EXPECT_EQ(1u, server.requestCount());
    EXPECT_EQ((std::vector<std::string>{"request", "response", "data", "finish"}), second->events);
    EXPECT_EQ("fresh body", second->body);

    // Clearing the cache sends the third load to the server again.
    cache->removeAllCachedResponses();
    auto third = std::make_shared<RecordingDelegate>();
    load(requestFor(server.URL("/fresh")), third);
    EXPECT_EQ(2u, server.requestCount());

    // Without freshness information a stored response serves only the
    // policies that accept any age.
    load(requestFor(server.URL("/plain")), std::make_shared<RecordingDelegate>());
    load(requestFor(server.URL("/plain")), std::make_shared<RecordingDelegate>());
    // /plain has no freshness headers, so both default-policy loads reach the server, bringing the
    // count to 4.
    EXPECT_EQ(4u, server.requestCount());
    auto anyAge = requestFor(server.URL("/plain"));
    // NSURLRequestReturnCacheDataElseLoad accepts a stored response of any age, so no fifth
    // request is made.
    anyAge->setCachePolicy(NSURLRequestReturnCacheDataElseLoad);
    auto stored = std::make_shared<RecordingDelegate>();
    load(anyAge, stored);
    EXPECT_EQ(4u, server.requestCount());
    EXPECT_EQ("plain body", stored->body);
    NSURLCache::setSharedURLCache(nullptr);
}

TEST(NSURLConnection, DelegateDecidesWhatIsCached) {
    auto cache = std::make_shared<NSURLCache>(4 * 1024 * 1024, 0, "");
    NSURLCache::setSharedURLCache(cache);
    LoopbackHTTPServer server;
    ScriptedReply fresh = textReply("fresh body");
    fresh.headers.push_back({"Cache-Control", "max-age=600"});
    server.reply("/fresh", fresh);
    ScriptedReply secret = textReply("never stored");
    secret.headers.push_back({"Cache-Control", "no-store"});
    server.reply("/secret", secret);

    auto refusing = std::make_shared<RecordingDelegate>();
    refusing->refuseCaching = true;
    // A refused fresh response and the no-store /secret response both leave the cache empty.
    // no-store also skips the willCacheResponse call.
    load(requestFor(server.URL("/fresh")), refusing);
    auto noStore = std::make_shared<RecordingDelegate>();
    load(requestFor(server.URL("/secret")), noStore);
    EXPECT_EQ((std::vector<std::string>{"request", "response", "data", "finish"}), noStore->events);
    EXPECT_EQ(0u, cache->currentMemoryUsage());

    auto onlyCache = requestFor(server.URL("/fresh"));
    // A cache-only policy with nothing stored fails with NSURLErrorResourceUnavailable instead of
    // loading.
    onlyCache->setCachePolicy(NSURLRequestReturnCacheDataDontLoad);
    auto missing = std::make_shared<RecordingDelegate>();
    load(onlyCache, missing);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(NSURLErrorResourceUnavailable, missing->error->code());
    NSURLCache::setSharedURLCache(nullptr);
}

// ---- TLS ----

class NSURLConnectionTLS : public ::testing::Test {
protected:
    // Each TLS test gets its own certificate authority.
    TestCertificateAuthority authority;
};

TEST_F(NSURLConnectionTLS, SelfSignedServerIsRefusedUnlessTheDelegateAcceptsIt) {
    LoopbackHTTPServer server(TestCertificateAuthority::selfSigned({}, {"127.0.0.1"}));
    server.reply("/secure", textReply("secret"));
    struct Case {
        const char* name;
        RecordingDelegate::Trust trust;
        long code;  // 0: loads
    };
    const std::array<Case, 3> cases{{
        {"system evaluation refuses", RecordingDelegate::Trust::SystemDefault, NSURLErrorServerCertificateUntrusted},
        {"delegate cancels", RecordingDelegate::Trust::Cancel, NSURLErrorCancelled},
        {"delegate accepts", RecordingDelegate::Trust::Accept, 0},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->trust = row.trust;
        load(requestFor(server.URL("/secure")), delegate);
        // Each load gets exactly one server-trust challenge, as the event right after request.
        ASSERT_EQ(1u, delegate->challenges.size());
        const auto& space = delegate->challenges[0]->protectionSpace();
        EXPECT_EQ(NSURLAuthenticationMethodServerTrust, space->authenticationMethod());
        EXPECT_EQ("127.0.0.1", space->host());
        EXPECT_EQ(server.port(), space->port());
        ASSERT_TRUE(space->serverTrust());
        // A self-signed server presents a chain of one certificate.
        EXPECT_EQ(1u, space->serverTrust()->certificateCount());
        EXPECT_EQ("challenge", delegate->events[1]);
        if (row.code == 0) {
            EXPECT_FALSE(delegate->error);
            EXPECT_EQ("secret", delegate->body);
        } else {
            ASSERT_TRUE(delegate->error);
            EXPECT_EQ(row.code, delegate->error->code());
            EXPECT_TRUE(delegate->body.empty());
        }
    }
    // Only the accepted handshake reached the server.
    EXPECT_EQ(1u, server.requestCount());
}

TEST_F(NSURLConnectionTLS, TrustCarriesTheChainAndTheRequestsHostName) {
    struct Case {
        const char* name;
        std::vector<std::string> dnsNames;
        std::vector<std::string> ipAddresses;
        bool loads;
    };
    const std::array<Case, 2> cases{{
        {"certificate names the address", {}, {"127.0.0.1"}, true},
        {"certificate names another host", {"elsewhere.test"}, {}, false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Issued by the test authority for the row's names. The delegate anchors trust at that
        // authority, so the host-name match alone decides the outcome.
        LoopbackHTTPServer server(authority.issue(row.dnsNames, row.ipAddresses));
        server.reply("/secure", textReply("secret"));
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->trust = RecordingDelegate::Trust::EvaluateWithAnchor;
        delegate->anchor = authority.certificate();
        load(requestFor(server.URL("/secure")), delegate);
        ASSERT_EQ(1u, delegate->challenges.size());
        // A chain of two: the server's certificate and the authority's.
        EXPECT_EQ(2u, delegate->challenges[0]->protectionSpace()->serverTrust()->certificateCount());
        EXPECT_EQ(row.loads, !delegate->error);
        // A refused handshake never sends the request.
        EXPECT_EQ(row.loads ? 1u : 0u, server.requestCount());
    }
}

TEST_F(NSURLConnectionTLS, ServerConnectionTrustedByTheDelegateAloneIsNotReused) {
    LoopbackHTTPServer server(TestCertificateAuthority::selfSigned({}, {"127.0.0.1"}));
    server.reply("/secure", textReply("secret"));
    // Each accepting load gets its own challenge, so a connection trusted only by a delegate's
    // choice is not kept for the next load.
    for (int round = 0; round < 2; ++round) {
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->trust = RecordingDelegate::Trust::Accept;
        load(requestFor(server.URL("/secure")), delegate);
        EXPECT_EQ(1u, delegate->challenges.size()) << "round " << round;
    }
    // A connection that refuses gets its own handshake, and so its own refusal.
    auto refusing = std::make_shared<RecordingDelegate>();
    // The default delegate gets a new handshake and is refused with
    // NSURLErrorServerCertificateUntrusted.
    load(requestFor(server.URL("/secure")), refusing);
    ASSERT_TRUE(refusing->error);
    EXPECT_EQ(NSURLErrorServerCertificateUntrusted, refusing->error->code());
}
