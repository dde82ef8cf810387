/*
 * Tests MTURLConnection against a loopback HTTP server, and also by calling its delegate methods
 * directly. Each case builds a form-encoded POST and creates a connection with a completion queue
 * and a handler from an Outcome. It then spins the main run loop until the handler has run, and
 * checks what reached the handler and what the server received. The cases cover a single delivery
 * on the chosen queue, 307/308 redirects, later responses replacing earlier bodies, network
 * failures, cancellation from another thread or while the outcome is queued, and the response
 * length limit.
 */
#include "analytics/MTURLConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponseLimit.h"
#include "tests/analytics/CollectionServer.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// The form-encoded Content-Type set here is what the redirect test expects to find again on the
// followed request.
std::shared_ptr<NSMutableURLRequest> formPost(const std::string& url, const std::string& body) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
    request->setHTTPMethod("POST");
    request->setValue("application/x-www-form-urlencoded; charset=UTF-8", "Content-Type");
    request->setHTTPBody(NSData::fromString(body));
    return request;
}

// What one connection handed to its handler, and where.
struct Outcome {
    std::atomic<int> calls{0};
    std::string queueLabel;
    std::shared_ptr<NSURLResponse> response;
    std::string data;
    std::shared_ptr<NSError> error;

    // The handler captures this, so the Outcome must outlive any delivery; each test keeps it
    // alive for its whole body. It records the label of the queue it runs on, so the first test
    // can compare it with the queue it asked for. calls is atomic because the main thread polls it
    // while the handler may run on another queue; the other fields are read only after calls turns
    // positive.
    MTURLConnection::CompletionHandler handler() {
        return [this](const std::shared_ptr<NSURLResponse>& response, const NSData& data,
                      const std::shared_ptr<NSError>& error) {
            queueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            this->response = response;
            this->data = data.toString();
            this->error = error;
            ++calls;
        };
    }
    // Gives -1 when there is no response or it is not an HTTP one, as in the connection-refused
    // row.
    long status() const {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        return http ? http->statusCode() : -1;
    }
};

}  // namespace

TEST(MTURLConnection, DeliversTheLastResponseAndItsBodyOnceOnTheCompletionQueue) {
    struct Row {
        const char* name;
        dispatch_queue_t queue;
    };
    // The same checks run once with the main queue and once with a private serial queue, whose
    // label is the one the handler must report.
    const std::array<Row, 2> rows{{
        {"main queue", dispatch_get_main_queue()},
        {"serial queue", dispatch_queue_create("analytics.test.completion", DISPATCH_QUEUE_SERIAL)},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHTTPServer server;
        // A nonzero chunkSize sends the body unannounced in pieces, as in the limit test below;
        // the 18-byte body goes as 4+4+4+4+2, so the connection must join several data deliveries.
        server.reply("/collect", {.status = 201,
                                  .reason = "Created",
                                  .headers = {{"X-Collected", "yes"}},
                                  .body = "accepted all of it",
                                  .chunkSize = 4});
        Outcome outcome;
        auto request = formPost(server.URL("/collect"), "t=event&ea=a+b");
        auto connection = MTURLConnection::create(request, row.queue, outcome.handler());
        // The connection sends the request as it was when handed over.
        request->setHTTPBody(NSData::fromString("changed"));
        EXPECT_EQ(connection->request()->HTTPBody()->toString(), "t=event&ea=a+b");

        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.calls > 0; }));
        // spinMainRunLoopUntil returns false on timeout, so this waits a further 0.2 s and passes
        // only if no second delivery came.
        EXPECT_FALSE(spinMainRunLoopUntil([&] { return outcome.calls > 1; }, 0.2));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.queueLabel, dispatch_queue_get_label(row.queue));
        EXPECT_EQ(outcome.status(), 201);
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(outcome.response);
        ASSERT_TRUE(http);
        EXPECT_EQ(http->allHeaderFields().find("X-Collected") ? *http->allHeaderFields().find("X-Collected") : "",
                  "yes");
        EXPECT_EQ(outcome.data, "accepted all of it");
        EXPECT_FALSE(outcome.error);
        // After the outcome is delivered the connection no longer holds an underlying URL
        // connection.
        EXPECT_FALSE(connection->connection());

        auto received = server.requests();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, "POST");
        EXPECT_EQ(received[0].body, "t=event&ea=a+b");
    }
}

TEST(MTURLConnection, RedirectIsFollowedWithTheSameMethodAndBody) {
    struct Row {
        const char* name;
        int status;
    };
    // Both statuses must keep the method and body; the second recorded request proves the POST was
    // resent.
    const std::array<Row, 2> rows{{{"temporary", 307}, {"permanent", 308}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHTTPServer server;
        server.reply("/moved", {.status = row.status, .reason = "Moved", .headers = {{"Location", "/collect"}},
                                .body = "not this"});
        // A reply with no status given answers 200, which is what the handler must see after the
        // redirect.
        server.reply("/collect", {.body = "collected"});
        Outcome outcome;
        auto connection = MTURLConnection::create(formPost(server.URL("/moved"), "t=x&el=kept"),
                                                  dispatch_get_main_queue(), outcome.handler());
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.calls > 0; }));
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.status(), 200);
        EXPECT_EQ(outcome.data, "collected");
        auto received = server.requests();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1].path, "/collect");
        EXPECT_EQ(received[1].method, "POST");
        EXPECT_EQ(received[1].body, "t=x&el=kept");
        EXPECT_EQ(received[1].headers.find("Content-Type") ? *received[1].headers.find("Content-Type") : "",
                  "application/x-www-form-urlencoded; charset=UTF-8");
    }
}

TEST(MTURLConnection, NewResponseDiscardsTheBodyOfTheEarlierOne) {
    // A multipart reply announces a response per part; only the last part's
    // body belongs to the outcome. Driven through the delegate calls, as the
    // URL connection makes them.
    auto request = formPost("http://127.0.0.1:9/collect", "t=x");
    // The URL is never contacted: this URL connection is not started by the test and serves only
    // as the sender argument of the delegate calls.
    auto unstarted = NSURLConnection::create(request, nullptr, false);
    Outcome outcome;
    auto connection = std::make_shared<MTURLConnection>(request, dispatch_get_main_queue(), outcome.handler());
    auto part = [&](long status) {
        return std::make_shared<NSHTTPURLResponse>(request->URL(), status, "HTTP/1.1", HTTPHeaderFields{});
    };
    connection->didReceiveResponse(*unstarted, part(200));
    connection->didReceiveData(*unstarted, NSData::fromString("first "));
    connection->didReceiveData(*unstarted, NSData::fromString("part"));
    // A second response drops the 10 bytes of "first part" already held, so only "second part" is
    // delivered, with status 202.
    connection->didReceiveResponse(*unstarted, part(202));
    connection->didReceiveData(*unstarted, NSData::fromString("second "));
    connection->didReceiveData(*unstarted, NSData::fromString("part"));
    connection->connectionDidFinishLoading(*unstarted);
    // Delivery goes through the completion queue, so the handler cannot have run yet; it runs only
    // once the main run loop turns.
    EXPECT_EQ(outcome.calls, 0);  // never inside the delegate call
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.status(), 202);
    EXPECT_EQ(outcome.data, "second part");
}

TEST(MTURLConnection, FailureDeliversTheErrorWithTheResponseSoFar) {
    LoopbackHTTPServer server;
    // The server closes after 8 body bytes, so the connection has status 200 and "accepted" when
    // the loss error arrives.
    server.reply("/cut", {.body = "accepted all of it", .closeAfterBodyBytes = 8});
    struct Row {
        const char* name;
        std::string url;
        long code;
        long status;
        std::string data;
    };
    // An unused port refuses the connection before any response, hence status -1 and empty data.
    const std::array<Row, 2> rows{{
        {"connection lost mid-body", server.URL("/cut"), NSURLErrorNetworkConnectionLost, 200, "accepted"},
        {"connection refused",
         "http://127.0.0.1:" + std::to_string(CollectionServer::unusedPort()) + "/collect",
         NSURLErrorCannotConnectToHost, -1, ""},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        auto connection = MTURLConnection::create(formPost(row.url, "t=x"), dispatch_get_main_queue(),
                                                  outcome.handler());
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), row.code);
        EXPECT_EQ(outcome.status(), row.status);
        EXPECT_EQ(outcome.data, row.data);
        EXPECT_FALSE(connection->connection());
    }
}

TEST(MTURLConnection, CancelFromAnotherThreadBeforeTheOutcomeMeansTheHandlerNeverRuns) {
    LoopbackHTTPServer server;
    // hold keeps the exchange open, so the cancel below lands while the request is still in
    // flight.
    server.reply("/collect", {.hold = true});
    Outcome outcome;
    auto connection = MTURLConnection::create(formPost(server.URL("/collect"), "t=x"), dispatch_get_main_queue(),
                                              outcome.handler());
    // Waiting until the server has the request makes sure the connection really started before it
    // is cancelled.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    // join makes the cancel complete before the checks that follow.
    std::thread([&] { connection->cancel(); }).join();
    EXPECT_FALSE(connection->connection());
    server.stop();  // closes the held exchange, which would end the connection with an error
    // 0.5 s with no call shows the cancelled handler stays silent even after the held exchange
    // ends.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return outcome.calls > 0; }, 0.5));
}

TEST(MTURLConnection, CancelWinsOverAnOutcomeAlreadyOnItsWayToTheQueue) {
    LoopbackHTTPServer server;
    server.reply("/collect", {.body = "accepted"});
    auto queue = dispatch_queue_create("analytics.test.completion", DISPATCH_QUEUE_SERIAL);
    // With the queue suspended, the outcome can be enqueued but cannot run yet.
    dispatch_suspend(queue);
    Outcome outcome;
    auto connection = MTURLConnection::create(formPost(server.URL("/collect"), "t=x"), queue, outcome.handler());
    // The exchange ended: its outcome waits on the suspended queue.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !connection->connection(); }));
    std::atomic<bool> drained{false};
    // The queue is serial, so this marker runs after the outcome block; once drained is set, the
    // outcome has had its turn.
    dispatch_async(queue, [&] { drained = true; });
    // Cancelling before the resume is what must stop the already-queued outcome from calling the
    // handler.
    connection->cancel();
    dispatch_resume(queue);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return drained.load(); }));
    EXPECT_EQ(outcome.calls, 0);
}

// A server may answer a hit with an endless body: the connection keeps at
// most the limit, and a body past it ends the exchange with the response
// (whose status says whether the hit was taken) and the too-long error.
TEST(MTURLConnection, ABodyPastTheLimitIsCutAndTheResponseKept) {
    constexpr std::size_t kLimit = kURLDefaultMaximumResponseLength;
    struct Row {
        const char* name;
        int status;
        std::size_t length;
        bool chunked;
        bool cut;
    };
    // The rows cover a Content-Length far past the limit, an unannounced body one byte over the
    // limit, the same with a 503 status whose response must still be kept, and an unannounced body
    // of exactly the limit, which is not cut.
    const std::array<Row, 4> rows{{
        {"announced far past the limit", 200, kLimit * 4, false, true},
        {"unannounced, one byte past the limit", 200, kLimit + 1, true, true},
        {"unannounced past the limit, refused status", 503, kLimit + 1, true, true},
        {"unannounced, exactly the limit", 200, kLimit, true, false},
    }};
    LoopbackHTTPServer server;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Chunked rows stream 64 KiB pieces (64 << 10 = 65536 bytes); 0 lets the server announce
        // the length.
        server.reply("/collect", {.status = row.status,
                                  .chunkSize = row.chunked ? std::size_t(64) << 10 : 0,
                                  .fillerBodyLength = row.length});
        Outcome outcome;
        auto connection = MTURLConnection::create(formPost(server.URL("/collect"), "t=x"), dispatch_get_main_queue(),
                                                  outcome.handler());
        // mostHeld samples data() at each check of the spin, so it bounds what the connection held
        // at those moments.
        std::size_t mostHeld = 0;
        ASSERT_TRUE(spinMainRunLoopUntil(
            [&] {
                mostHeld = std::max(mostHeld, connection->data().length());
                return outcome.calls > 0;
            },
            kBulkTransferSeconds));
        EXPECT_LE(mostHeld, kLimit);
        EXPECT_EQ(outcome.status(), row.status);
        EXPECT_FALSE(connection->connection());
        if (!row.cut) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.data.size(), kLimit);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), NSURLErrorDataLengthExceedsMaximum);
        // A cut body is dropped entirely: the handler gets the response and the error but no data.
        EXPECT_TRUE(outcome.data.empty());
        EXPECT_EQ(connection->data().length(), 0u) << "nothing of the cut body is held";
    }
}

TEST(MTURLConnection, EachChunkIsCheckedBeforeItIsKept) {
    // Driven through the delegate calls, chunk by chunk, as the URL connection
    // makes them: the body may fill the limit exactly, and the first byte past
    // it ends the exchange.
    constexpr std::size_t kLimit = kURLDefaultMaximumResponseLength;
    auto request = formPost("http://127.0.0.1:9/collect", "t=x");
    auto unstarted = NSURLConnection::create(request, nullptr, false);
    Outcome outcome;
    auto connection = std::make_shared<MTURLConnection>(request, dispatch_get_main_queue(), outcome.handler());
    connection->didReceiveResponse(
        *unstarted, std::make_shared<NSHTTPURLResponse>(request->URL(), 200, "HTTP/1.1", HTTPHeaderFields{}));
    const NSData megabyte(std::vector<uint8_t>(std::size_t(1) << 20, 'x'));
    // Whole 1 MiB chunks are added while less than the limit is held, so reaching exactly kLimit,
    // as the next check expects, needs the limit to be a whole number of MiB.
    for (std::size_t held = 0; held < kLimit; held += megabyte.length())
        connection->didReceiveData(*unstarted, megabyte);
    EXPECT_EQ(connection->data().length(), kLimit) << "the whole limit is kept";
    // One byte past a full buffer clears everything held and ends the exchange with the too-long
    // error.
    connection->didReceiveData(*unstarted, NSData::fromString("x"));
    EXPECT_EQ(connection->data().length(), 0u);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.status(), 200);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), NSURLErrorDataLengthExceedsMaximum);
    EXPECT_TRUE(outcome.data.empty());
}
