/*
 * Checks the NSURLConnection block helpers against a LoopbackHTTPServer whose scripted replies are
 * registered by path. The connection's dynamic delegate proxy turns loading events into calls of
 * the response, success, failure, upload and download blocks, and forwards to a real delegate when
 * one is set. Outcome records which end block ran, the body, the status, download progress and the
 * order of callbacks. recordSuccess and recordFailure return blocks that write into it, and each
 * test turns the main run loop until ended() holds. Ordering checks show the response block before
 * success and a real delegate's method before the block.
 */
#include "networking/blocks/NSURLConnection+BlockExtras.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/runtime/SelectorResponding.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Builds a plain request for a URL string, with no method or body set.
std::shared_ptr<NSURLRequest> requestFor(const std::string& url) {
    return NSURLRequest::requestWithURL(NSURL::URLWithString(url));
}

struct Outcome {
    bool succeeded = false;
    bool failed = false;
    std::optional<std::string> body;  // nullopt: the block got no body (nil)
    int status = 0;
    // Download progress values, in the order they were reported.
    std::vector<float> downloads;
    // Names of callbacks in the order they ran; the ordering checks compare against it.
    std::vector<std::string> order;
    // True once either end block has run, so the run loop wait can stop on success or failure.
    bool ended() const { return succeeded || failed; }
};

NSURLConnectionBlockExtras::SuccessBlock recordSuccess(Outcome& outcome) {
    // Captures outcome by reference, so the Outcome must outlive the connection's callbacks; each
    // test keeps it on the stack until the wait returns. The body is filled only when non-null,
    // and the status only for HTTP responses.
    return [&outcome](NSURLConnection&, const std::shared_ptr<NSURLResponse>& response, const NSData* body) {
        outcome.succeeded = true;
        outcome.order.push_back("success");
        if (body) outcome.body = body->toString();
        if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response)) outcome.status = http->statusCode();
    };
}

NSURLConnectionBlockExtras::FailureBlock recordFailure(Outcome& outcome) {
    // Besides recording the failure, checks that an error object is always delivered.
    return [&outcome](NSURLConnection*, NSError* error) {
        EXPECT_NE(error, nullptr);
        outcome.failed = true;
        outcome.order.push_back("failure");
    };
}

// A real delegate that takes the body itself and says so.
class BodyTakingDelegate final : public NSURLConnectionDelegate, public SelectorResponding {
public:
    // received and order are raw pointers that the test must set before the connection starts.
    void didReceiveData(NSURLConnection&, const NSData& data) override { *received += data.toString(); }
    void didReceiveResponse(NSURLConnection&, const std::shared_ptr<NSURLResponse>&) override {
        order->push_back("delegate response");
    }
    // Reports only the two methods it implements, so the proxy hands data and responses to this
    // delegate.
    bool respondsToSelector(SEL selector) const override {
        return selector == sel_registerName("connection:didReceiveData:") ||
               selector == sel_registerName("connection:didReceiveResponse:");
    }
    std::string* received = nullptr;
    std::vector<std::string>* order = nullptr;
};

// A real delegate that implements none of the optional methods.
class QuietDelegate final : public NSURLConnectionDelegate, public SelectorResponding {
public:
    // Reports no optional method, so the proxy has to fall back to its own answers.
    bool respondsToSelector(SEL) const override { return false; }
};

class NSURLConnectionBlockExtrasTest : public ::testing::Test {
protected:
    // Each test gets its own server, so replies and stop() never leak between tests.
    LoopbackHTTPServer server;
};

}  // namespace

TEST_F(NSURLConnectionBlockExtrasTest, SuccessCollectsTheBodyAndTheResponseComesFirst) {
    server.reply("/card", ScriptedReply{200, "OK", {{"Content-Type", "text/plain"}}, "card body"});
    Outcome outcome;
    auto connection = NSURLConnectionBlockExtras::connectionWithRequest(requestFor(server.URL("/card")));
    NSURLConnectionBlockExtras::setResponseBlock(*connection, [&](NSURLConnection* sender, NSURLResponse* response) {
        EXPECT_EQ(sender, connection.get());
        EXPECT_NE(response, nullptr);
        outcome.order.push_back("response");
    });
    // startWithCompletionBlock sets the success block and starts loading in one call.
    NSURLConnectionBlockExtras::startWithCompletionBlock(*connection, recordSuccess(outcome));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    EXPECT_EQ(outcome.body, "card body");
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.order, (std::vector<std::string>{"response", "success"}));
    // The response block stays stored after loading; no upload block was set.
    EXPECT_TRUE(NSURLConnectionBlockExtras::responseBlock(*connection));
    EXPECT_FALSE(NSURLConnectionBlockExtras::uploadBlock(*connection));
}

TEST_F(NSURLConnectionBlockExtrasTest, AnEmptyBodyArrivesAsNil) {
    // A 204 with an empty body reaches the success block as a null body, not an empty string.
    server.reply("/empty", ScriptedReply{204, "No Content", {}, ""});
    Outcome outcome;
    NSURLConnectionBlockExtras::startConnectionWithRequest(requestFor(server.URL("/empty")), recordSuccess(outcome),
                                                           recordFailure(outcome));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.body, std::nullopt);
}

TEST_F(NSURLConnectionBlockExtrasTest, FailureReachesTheFailureBlock) {
    const std::string url = server.URL("/gone");
    server.stop();  // nobody listens on that port any more
    Outcome outcome;
    auto connection = NSURLConnectionBlockExtras::startConnectionWithRequest(requestFor(url), recordSuccess(outcome),
                                                                             recordFailure(outcome));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.succeeded);
    // The proxy is still reachable after a failure, and no bytes were counted.
    auto proxy = NSURLConnectionBlockExtras::dynamicDelegate(*connection);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->responseLength(), 0u);
}

TEST_F(NSURLConnectionBlockExtrasTest, DownloadProgressOnlyWhenTheLengthIsKnown) {
    ScriptedReply known{200, "OK", {}, std::string(1000, 'k')};
    ScriptedReply unknown{200, "OK", {}, std::string(1000, 'u')};
    // The other reply is unchunked; only the chunked one must produce no progress.
    unknown.chunkSize = 250;  // chunked: no announced length
    server.reply("/known", known);
    server.reply("/unknown", unknown);

    for (const char* path : {"/known", "/unknown"}) {
        SCOPED_TRACE(path);
        Outcome outcome;
        // connectionWithRequest with a success block does not start loading; start() below does.
        auto connection = NSURLConnectionBlockExtras::connectionWithRequest(requestFor(server.URL(path)),
                                                                            recordSuccess(outcome));
        NSURLConnectionBlockExtras::setDownloadBlock(*connection,
                                                     [&](float progress) { outcome.downloads.push_back(progress); });
        connection->start();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
        ASSERT_EQ(outcome.body.value_or("").size(), 1000u);
        if (std::string(path) == "/known") {
            // With a known length, progress rises strictly and ends at exactly 1.0.
            ASSERT_FALSE(outcome.downloads.empty());
            EXPECT_FLOAT_EQ(outcome.downloads.back(), 1.0f);
            for (std::size_t i = 1; i < outcome.downloads.size(); ++i)
                EXPECT_GT(outcome.downloads[i], outcome.downloads[i - 1]);
        } else {
            // Without a known length, the download block is never called.
            EXPECT_TRUE(outcome.downloads.empty());
        }
    }
}

// Because this delegate implements didReceiveData, it gets the bytes and the success block gets a
// null body. The delegate's response method runs before the response block.
TEST_F(NSURLConnectionBlockExtrasTest, ARealDelegateThatTakesTheDataLeavesNoBody) {
    server.reply("/card", ScriptedReply{200, "OK", {}, "taken"});
    Outcome outcome;
    std::string received;
    auto delegate = std::make_shared<BodyTakingDelegate>();
    delegate->order = &outcome.order;
    delegate->received = &received;
    auto connection = NSURLConnectionBlockExtras::connectionWithRequest(requestFor(server.URL("/card")),
                                                                        recordSuccess(outcome));
    NSURLConnectionBlockExtras::setResponseBlock(
        *connection, [&](NSURLConnection*, NSURLResponse*) { outcome.order.push_back("response block"); });
    NSURLConnectionBlockExtras::setDelegate(*connection, delegate);
    EXPECT_EQ(NSURLConnectionBlockExtras::delegate(*connection), delegate);
    connection->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    EXPECT_EQ(received, "taken");
    EXPECT_EQ(outcome.body, std::nullopt);
    EXPECT_EQ(outcome.order, (std::vector<std::string>{"delegate response", "response block", "success"}));
}

TEST_F(NSURLConnectionBlockExtrasTest, AConnectionMadeWithADelegateKeepsItBehindTheProxy) {
    server.reply("/card", ScriptedReply{200, "OK", {}, "body"});
    std::vector<std::string> order;
    std::string received;
    auto delegate = std::make_shared<BodyTakingDelegate>();
    delegate->order = &order;
    delegate->received = &received;
    BDRegisterDynamicDelegates();
    // A connection made through plain NSURLConnection after registration still has the proxy, and
    // the helper reports the real delegate behind it.
    auto connection = NSURLConnection::connectionWithRequest(requestFor(server.URL("/card")), delegate);
    EXPECT_EQ(NSURLConnectionBlockExtras::delegate(*connection), delegate);
    std::weak_ptr<BodyTakingDelegate> weak = delegate;
    delegate.reset();  // the loading connection keeps it alive ...
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return received == "body"; }));
    // No blocks are set, so only the delegate's own callback is logged.
    EXPECT_EQ(order, std::vector<std::string>{"delegate response"});
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return weak.expired(); }));  // ... and lets it go at the end
}

TEST_F(NSURLConnectionBlockExtrasTest, QuestionsWithoutARealDelegateGetTheDefaultAnswers) {
    auto connection = NSURLConnectionBlockExtras::connectionWithRequest(requestFor(server.URL("/x")));
    auto proxy = NSURLConnectionBlockExtras::dynamicDelegate(*connection);
    ASSERT_NE(proxy, nullptr);
    // Checked with no delegate and with QuietDelegate: credential storage is used, willSendRequest
    // returns the request unchanged, and no new body stream is given.
    for (auto delegate : {std::shared_ptr<NSURLConnectionDelegate>(), std::shared_ptr<NSURLConnectionDelegate>(
                                                                          std::make_shared<QuietDelegate>())}) {
        NSURLConnectionBlockExtras::setDelegate(*connection, delegate);
        EXPECT_TRUE(proxy->connectionShouldUseCredentialStorage(*connection));
        auto request = requestFor(server.URL("/y"));
        EXPECT_EQ(proxy->willSendRequest(*connection, request, nullptr), request);
        EXPECT_EQ(proxy->needNewBodyStream(*connection, request), nullptr);
    }
    // The handler names are fixed strings other code relies on.
    EXPECT_STREQ(BDDynamicNSURLConnectionDelegate::kSuccessHandler, "NSURLConnectionDidFinishLoading");
    EXPECT_STREQ(BDDynamicNSURLConnectionDelegate::kUploadHandler, "NSURLConnectionDidSendData");
    EXPECT_STREQ(BDDynamicNSURLConnectionDelegate::kDownloadHandler, "NSURLConnectionDidRecieveData");
    // The proxy declares the data delegate protocol.
    EXPECT_TRUE(proxy->conformsToProtocol(objc_getProtocol("NSURLConnectionDataDelegate")));
    // Setting the proxy as its own delegate stores none.
    NSURLConnectionBlockExtras::setDelegate(*connection, proxy);
    EXPECT_EQ(NSURLConnectionBlockExtras::delegate(*connection), nullptr);
}

TEST_F(NSURLConnectionBlockExtrasTest, UploadProgressIsAFractionOfTheKnownSize) {
    server.reply("/upload", ScriptedReply{200, "OK", {}, "ok"});
    // A mutable request is needed to set the POST method and the 4000-byte body.
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/upload")));
    request->setHTTPMethod("POST");
    request->setHTTPBody(NSData::fromString(std::string(4000, 'p')));
    Outcome outcome;
    std::vector<float> uploads;
    auto connection = NSURLConnectionBlockExtras::connectionWithRequest(request, recordSuccess(outcome));
    NSURLConnectionBlockExtras::setUploadBlock(*connection, [&](float progress) { uploads.push_back(progress); });
    connection->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    ASSERT_FALSE(uploads.empty());
    // Upload progress is a fraction of the body size, so the last value is exactly 1.0.
    EXPECT_FLOAT_EQ(uploads.back(), 1.0f);
}
