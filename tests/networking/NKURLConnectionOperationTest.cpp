/*
 * Tests an operation that runs one URL request. It covers loading over loopback HTTP and TLS,
 * streaming the body to a file, reporting download progress, running as a background task, and
 * archiving or copying itself. Most tests wrap an operation in Loading, whose run() starts it and
 * spins the main run loop until the completion block has run. They then inspect the operation's
 * response, error, body and byte count. Archiving pauses a running operation and stores it as
 * ready, and unarchiving sends the stored state through the transition rules, so in every case
 * here a restored or copied operation comes back ready.
 */
#include "networking/http/NKURLConnectionOperation.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>

#include "networking/http/NKSecurityPolicy.h"
#include "networking/http/NKURLLoadingArchiving.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSOutputStream.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecTrust.h"
#include "platform/ui/UIApplication.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/networking/RecordingCoder.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

// An operation for a URL whose completion counts how often it ran.
struct Loading {
    explicit Loading(const std::string& URL)
        : operation(std::make_shared<NKURLConnectionOperation>(NSURLRequest::requestWithURL(NSURL::URLWithString(URL)))) {
        operation->setCompletionBlock([this] { ++completions; });
    }
    bool run() {
        operation->start();
        // Returns false if no completion arrives before the spin gives up, so callers assert on
        // the result.
        return spinMainRunLoopUntil([this] { return completions > 0; });
    }
    std::shared_ptr<NKURLConnectionOperation> operation;
    // Atomic because the completion block bumps it from whatever thread it runs on, while run()
    // polls it from the main run loop.
    std::atomic<int> completions{0};
};

// Archives the operation with the keyed archiver and unarchives it again; a decoding error fails
// the test, and the result is null when no operation came back.
std::shared_ptr<NKURLConnectionOperation> roundTrip(const std::shared_ptr<NKURLConnectionOperation>& operation) {
    std::shared_ptr<NSError> error;
    auto decoded = NSKeyedUnarchiver::unarchiveObjectWithData(
                       NSKeyedArchiver::archivedDataWithRootObject(Value(operation)), &error)
                       .objectAs<NKURLConnectionOperation>();
    EXPECT_FALSE(error) << (error ? error->description() : "");
    return decoded;
}

// An operation archive written by hand, holding a state of our choosing.
class HandWrittenOperation : public NSObject, public NSCoding {
public:
    explicit HandWrittenOperation(int32_t state) : state_(state) {}
    // Claiming the operation's class name makes the unarchiver build a real operation from this
    // archive.
    std::string classNameForCoder() const override { return "NKURLConnectionOperation"; }
    void encodeWithCoder(NSCoder& coder) const override {
        // Only the request and the state are written, and the state can be any integer, including
        // one that no state uses.
        coder.encodeObject(NKArchivableURLRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1:9/"))),
                           "request");
        coder.encodeInt32(state_, "state");
    }

private:
    int32_t state_;
};

std::string bodyOf(const NKURLConnectionOperation& operation) {
    auto data = operation.responseData();
    return data ? data->toString() : std::string("<none>");
}

}  // namespace

TEST(NKURLConnectionOperation, ABodyWrittenToAFileIsNotLimited) {
    TemporaryHome home;
    LoopbackHTTPServer server;
    // 3 << 20 is 3,145,728 bytes, sent a byte per chunk, three times the 1 << 20 maximum set
    // below.
    server.reply("/download", ScriptedReply{.chunkSize = 1, .fillerBodyLength = 3 << 20});
    Loading loading(server.URL("/download"));
    const std::string path = home.path() + "/download.bin";
    loading.operation->setOutputStream(NSOutputStream::outputStreamToFileAtPath(path, false));
    // The maximum response length does not stop a body written to an output stream, so the whole
    // file arrives without an error.
    loading.operation->setMaximumResponseLength(1 << 20);
    ASSERT_TRUE(loading.run());
    EXPECT_FALSE(loading.operation->error());
    EXPECT_EQ(std::filesystem::file_size(path), 3u << 20);
    EXPECT_EQ(loading.operation->totalBytesRead(), 3 << 20);
}

// ---- Archiving and copying ----

TEST(NKURLConnectionOperation, ArchivingAnExecutingOperationPausesItAndStoresReady) {
    LoopbackHTTPServer server;
    std::atomic<int> asked{0};
    server.route("/cards", [&](const RecordedRequest&) {
        // The first request is held open so the operation is still executing when archived; the
        // request made after restoring gets the whole body.
        if (asked++ == 0) return ScriptedReply{.hold = true};
        return ScriptedReply{.body = "whole"};
    });
    Loading loading(server.URL("/cards"));
    loading.operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    ASSERT_TRUE(loading.operation->isExecuting());

    RecordingCoder coder;
    // Encoding a running operation pauses it and writes these six keys in this order, saving the
    // state as ready rather than executing.
    loading.operation->encodeWithCoder(coder);
    EXPECT_TRUE(loading.operation->isPaused());
    EXPECT_EQ(coder.keys(), (std::vector<std::string>{"request", "state", "response", "error", "responseData",
                                                      "totalBytesRead"}));
    if (auto state = coder.entry("state")) {
        EXPECT_EQ(state->kind, RecordingCoder::Kind::Integer);
        EXPECT_EQ(state->value, Value(NKOperationReadyState));
    }
    if (auto total = coder.entry("totalBytesRead")) {
        EXPECT_EQ(total->kind, RecordingCoder::Kind::Integer);
    }

    auto restored = roundTrip(loading.operation);
    // The original stays paused after the archiver has encoded it again.
    EXPECT_TRUE(loading.operation->isPaused());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->state(), NKOperationReadyState);
    EXPECT_TRUE(restored->isReady());
    EXPECT_EQ(restored->request()->URL()->absoluteString(), server.URL("/cards"));
    EXPECT_FALSE(restored->response());
    EXPECT_FALSE(restored->error());

    // What comes back can run again from the start.
    std::atomic<int> completions{0};
    restored->setCompletionBlock([&] { ++completions; });
    // The restored operation sends a fresh request, which the route answers with the whole body.
    restored->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions > 0; }));
    EXPECT_EQ(bodyOf(*restored), "whole");
    server.stop();
}

TEST(NKURLConnectionOperation, ExpiredBackgroundTaskRunsTheHandlerThenCancelsTheRunningExchange) {
    LoopbackHTTPServer server;
    server.reply("/upload", ScriptedReply{.hold = true});
    auto application = UIApplication::sharedApplication();
    const std::size_t tasksBefore = application->backgroundTaskCount();
    Loading loading(server.URL("/upload"));
    bool cancelledWhenHandlerRan = true;
    int handlerRuns = 0;
    loading.operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] {
        ++handlerRuns;
        // Records whether the operation was already cancelled at the moment the handler ran.
        cancelledWhenHandlerRan = loading.operation->isCancelled();
    });
    const auto task = loading.operation->backgroundTaskIdentifier();
    EXPECT_NE(task, UIBackgroundTaskInvalid);
    loading.operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);  // one task is enough
    EXPECT_EQ(loading.operation->backgroundTaskIdentifier(), task);
    EXPECT_EQ(application->backgroundTaskCount(), tasksBefore + 1);

    loading.operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    // Expiry runs the handler first and only then cancels the operation, which also ends its
    // background task and brings the task count back.
    application->expireBackgroundTasks();

    EXPECT_EQ(handlerRuns, 1);
    EXPECT_FALSE(cancelledWhenHandlerRan);
    EXPECT_TRUE(loading.operation->isCancelled());
    EXPECT_EQ(loading.operation->backgroundTaskIdentifier(), UIBackgroundTaskInvalid);
    EXPECT_EQ(application->backgroundTaskCount(), tasksBefore);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return loading.completions > 0; }));
    ASSERT_TRUE(loading.operation->error());
    // The cancellation reaches the completion as an ordinary cancelled error.
    EXPECT_EQ(loading.operation->error()->code(), NSURLErrorCancelled);

    // A later expiry finds nothing of this operation left to run.
    application->expireBackgroundTasks();
    EXPECT_EQ(handlerRuns, 1);
    server.stop();
}

TEST(NKURLConnectionOperation, BackgroundTaskEndsWithTheOperationAndNeverKeepsItAlive) {
    auto application = UIApplication::sharedApplication();
    const std::size_t tasksBefore = application->backgroundTaskCount();
    int handlerRuns = 0;
    std::weak_ptr<NKURLConnectionOperation> gone;
    {
        auto operation =
            std::make_shared<NKURLConnectionOperation>(NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1:9/")));
        // The expiration handler is registered with the application, yet the operation still dies
        // at the end of this scope.
        operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { ++handlerRuns; });
        EXPECT_EQ(application->backgroundTaskCount(), tasksBefore + 1);
        gone = operation;
    }
    // Destroying the operation ends its background task, and a later expiry runs no handler.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(application->backgroundTaskCount(), tasksBefore);
    application->expireBackgroundTasks();
    EXPECT_EQ(handlerRuns, 0);
}

TEST(NKURLConnectionOperation, ArchivedFinishedOperationComesBackReadyWithWhatItReceived) {
    LoopbackHTTPServer server;
    // The ETag value is quoted, so the restored header must keep its quotes.
    server.reply("/cards", ScriptedReply{.headers = {{"Content-Type", "text/xml"}, {"ETag", "\"v7\""}}, .body = "<cards/>"});

    Loading loaded(server.URL("/cards"));
    ASSERT_TRUE(loaded.run());
    ASSERT_TRUE(loaded.operation->isFinished());
    auto restored = roundTrip(loaded.operation);
    EXPECT_TRUE(loaded.operation->isFinished());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isReady()) << "Ready to Finished is refused for an operation that is not cancelled";
    auto response = std::dynamic_pointer_cast<NSHTTPURLResponse>(restored->response());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->MIMEType(), "text/xml");
    EXPECT_EQ(response->allHeaderFields().value("ETag"), "\"v7\"");
    EXPECT_EQ(bodyOf(*restored), "<cards/>");
    // "<cards/>" is 8 bytes.
    EXPECT_EQ(restored->totalBytesRead(), 8);
    EXPECT_EQ(restored->responseString(), "<cards/>");
    EXPECT_FALSE(restored->error());

    Loading cancelled(server.URL("/cards"));
    // Cancelled before it starts, so it finishes with a cancellation error and no response.
    cancelled.operation->cancel();
    ASSERT_TRUE(cancelled.run());
    auto restoredFailure = roundTrip(cancelled.operation);
    ASSERT_TRUE(restoredFailure);
    EXPECT_TRUE(restoredFailure->isReady());
    // The cancelled flag is not restored, but the cancellation error is.
    EXPECT_FALSE(restoredFailure->isCancelled());
    ASSERT_TRUE(restoredFailure->error());
    EXPECT_EQ(restoredFailure->error()->domain(), NSURLErrorDomain);
    EXPECT_EQ(restoredFailure->error()->code(), NSURLErrorCancelled);
    EXPECT_FALSE(restoredFailure->response());
    EXPECT_EQ(bodyOf(*restoredFailure), "<none>");
    server.stop();
}

TEST(NKURLConnectionOperation, ArchivedStatesGoThroughTheTransitionRules) {
    struct Case {
        const char* name;
        int32_t archived;
        NKOperationState restored;
    };
    // Ready and paused survive; finished, executing and the unknown state all come back ready.
    const std::array<Case, 5> cases{{
        {"ready", NKOperationReadyState, NKOperationReadyState},
        {"paused", NKOperationPausedState, NKOperationPausedState},
        {"finished without being cancelled", NKOperationFinishedState, NKOperationReadyState},
        // No connection would ever finish an operation restored as executing.
        {"executing", NKOperationExecutingState, NKOperationReadyState},
        {"unknown", 7, NKOperationReadyState},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto restored = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(
                                                                       Value(std::make_shared<HandWrittenOperation>(row.archived))))
                            .objectAs<NKURLConnectionOperation>();
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->state(), row.restored);
        // The request written by HandWrittenOperation comes back unchanged.
        EXPECT_EQ(restored->request()->URL()->absoluteString(), "http://127.0.0.1:9/");
    }
}

TEST(NKURLConnectionOperation, CopyIsReadyWithTheBlocksAndQueuesButNothingReceived) {
    LoopbackHTTPServer server;
    server.reply("/cards", ScriptedReply{.body = "cards"});
    Loading original(server.URL("/cards"));
    std::atomic<int> progressCalls{0};
    // The progress block, the credential and the completion queue are set before the run, to see
    // which of them the copy keeps.
    original.operation->setDownloadProgressBlock([&](uint64_t, int64_t, int64_t) { ++progressCalls; });
    original.operation->setCredential(NSURLCredential::credentialWithUser("u", "p", NSURLCredentialPersistenceNone));
    auto queue = dispatch_queue_create("copy.completion");
    original.operation->setCompletionQueue(queue);
    ASSERT_TRUE(original.run());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return progressCalls > 0; }));

    // The copy keeps the request, the blocks and the completion queue, but not the credential or
    // anything received.
    auto copy = original.operation->copy();
    EXPECT_TRUE(copy->isReady());
    EXPECT_EQ(copy->request(), original.operation->request());
    EXPECT_FALSE(copy->response());
    EXPECT_FALSE(copy->error());
    EXPECT_FALSE(copy->responseData());
    EXPECT_FALSE(copy->credential());
    EXPECT_EQ(copy->totalBytesRead(), 0);
    EXPECT_EQ(copy->completionQueue(), queue);

    // The copy runs on its own and reports progress through the carried block.
    const int before = progressCalls;
    std::atomic<int> completions{0};
    copy->setCompletionBlock([&] { ++completions; });
    copy->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions > 0 && progressCalls > before; }));
    EXPECT_EQ(bodyOf(*copy), "cards");
    server.stop();
}

// ---- Progress ----

TEST(NKURLConnectionOperation, DownloadProgressRunsOnTheMainThreadWithTheRunningTotal) {
    LoopbackHTTPServer server;
    // A 48 KiB body sent in 4096-byte chunks gives several progress calls.
    const std::string body(48 * 1024, 'c');
    server.reply("/big", ScriptedReply{.body = body, .chunkSize = 4096});
    struct Call {
        uint64_t bytes;
        int64_t total;
        int64_t expected;
        bool onMain;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    Loading loading(server.URL("/big"));
    loading.operation->setDownloadProgressBlock([&](uint64_t bytes, int64_t total, int64_t expected) {
        // The lock guards calls, which the block fills and the wait predicate reads.
        std::lock_guard lock(mutex);
        calls.push_back({bytes, total, expected, NSThread::isMainThread()});
    });
    ASSERT_TRUE(loading.run());
    // Progress calls can still arrive after the completion, so the test waits for one whose total
    // reaches the full body.
    ASSERT_TRUE(spinMainRunLoopUntil([&] {
        std::lock_guard lock(mutex);
        return !calls.empty() && calls.back().total == static_cast<int64_t>(body.size());
    }));
    std::lock_guard lock(mutex);
    int64_t running = 0;
    for (const auto& call : calls) {
        // Each call's total is the sum of the bytes reported so far, its own included.
        running += static_cast<int64_t>(call.bytes);
        EXPECT_EQ(call.total, running);
        EXPECT_EQ(call.expected, -1) << "a chunked reply announces no length";
        EXPECT_TRUE(call.onMain);
    }
    EXPECT_EQ(loading.operation->totalBytesRead(), static_cast<int64_t>(body.size()));

    // Without a block the total still counts every byte by the end.
    Loading quiet(server.URL("/big"));
    ASSERT_TRUE(quiet.run());
    EXPECT_EQ(quiet.operation->totalBytesRead(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(bodyOf(*quiet.operation), body);
    server.stop();
}

// ---- Server trust ----

class NKURLConnectionOperationTLS : public ::testing::Test {
protected:
    // The loopback server ends a TLS session with a close notice, which it
    // writes with a plain write(): after a client that refused the
    // certificate has gone, that write would end the test program.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    // Each test gets its own certificate authority for issuing server identities.
    TestCertificateAuthority authority;
};

TEST_F(NKURLConnectionOperationTLS, SelfSignedServerIsAcceptedOnlyWhereThePolicyAllowsIt) {
    const TestServerIdentity identity = TestCertificateAuthority::selfSigned({}, {"127.0.0.1"});
    LoopbackHTTPServer server(identity);
    server.reply("/secure", ScriptedReply{.body = "secret"});

    auto allowing = NKSecurityPolicy::defaultPolicy();
    allowing->setAllowInvalidCertificates(true);
    // Pinning narrows what the platform accepts and never widens it, so even
    // the server's own certificate does not make a refused chain acceptable.
    auto pinned = std::make_shared<NKSecurityPolicy>();
    pinned->setSSLPinningMode(NKSSLPinningModeCertificate);
    pinned->setPinnedCertificates(std::vector<NSData>{identity.certificate->data()});
    pinned->setAllowInvalidCertificates(true);

    struct Case {
        const char* name;
        std::shared_ptr<NKSecurityPolicy> policy;
        bool loads;
    };
    const std::array<Case, 3> cases{{
        {"default policy", NKSecurityPolicy::defaultPolicy(), false},
        {"invalid certificates allowed", allowing, true},
        {"pinned to the refused certificate", pinned, false},
    }};
    // Counts the requests that should have reached the server, which come only from loads that
    // succeed.
    std::size_t requestsSeen = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Loading loading(server.URL("/secure"));
        loading.operation->setSecurityPolicy(row.policy);
        ASSERT_TRUE(loading.run());
        if (row.loads) {
            EXPECT_FALSE(loading.operation->error());
            EXPECT_EQ(bodyOf(*loading.operation), "secret");
            ++requestsSeen;
        } else {
            ASSERT_TRUE(loading.operation->error());
            EXPECT_EQ(loading.operation->error()->domain(), NSURLErrorDomain);
            // A refused trust ends the load with a cancellation error.
            EXPECT_EQ(loading.operation->error()->code(), NSURLErrorCancelled);
            EXPECT_FALSE(loading.operation->responseData());
        }
        // A refused handshake never lets the request reach the server.
        EXPECT_EQ(server.requestCount(), requestsSeen);
    }
}

TEST_F(NKURLConnectionOperationTLS, CertificateForAnotherHostIsRefusedEvenWhenPinned) {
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
        // Both identities come from the test authority; only the first names the address the
        // client connects to.
        const TestServerIdentity identity = authority.issue(row.dnsNames, row.ipAddresses);
        LoopbackHTTPServer server(identity);
        server.reply("/secure", ScriptedReply{.body = "secret"});
        auto policy = std::make_shared<NKSecurityPolicy>();
        policy->setSSLPinningMode(NKSSLPinningModeCertificate);
        // The leaf and the authority are both pinned, so only the host check can refuse the second
        // identity.
        policy->setPinnedCertificates(std::vector<NSData>{identity.certificate->data(), authority.certificate()->data()});

        Loading loading(server.URL("/secure"));
        loading.operation->setSecurityPolicy(policy);
        // The platform trusts the system's roots only: the block makes the
        // test authority an anchor of this trust and then asks the
        // operation's own policy, with the host the request was sent to.
        std::weak_ptr<NKURLConnectionOperation> weak = loading.operation;
        std::atomic<int> challenges{0};
        auto anchor = authority.certificate();
        loading.operation->setWillSendRequestForAuthenticationChallengeBlock(
            [weak, anchor, &challenges](NSURLConnection&, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
                ++challenges;
                auto operation = weak.lock();
                const auto& space = challenge->protectionSpace();
                space->serverTrust()->setAnchorCertificates({anchor});
                if (operation && operation->securityPolicy()->evaluateServerTrust(space->serverTrust(), space->host()))
                    challenge->sender()->useCredential(NSURLCredential::credentialForTrust(space->serverTrust()), *challenge);
                else
                    challenge->sender()->cancelAuthenticationChallenge(*challenge);
            });
        ASSERT_TRUE(loading.run());
        // Exactly one trust challenge arrives per load.
        EXPECT_EQ(challenges, 1);
        EXPECT_EQ(row.loads, !loading.operation->error());
        EXPECT_EQ(bodyOf(*loading.operation), row.loads ? "secret" : "<none>");
        EXPECT_EQ(server.requestCount(), row.loads ? 1u : 0u);
        server.stop();
    }
}
