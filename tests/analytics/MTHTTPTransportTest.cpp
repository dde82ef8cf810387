/*
 * Drives MTHTTPTransport::send against a local CollectionServer. Each form-encoded request returns
 * either the HTTP status or an NSURLErrorDomain error with a status of -1. The server records each
 * hit's decoded parameters and headers so the tests can check what arrived. An optional fourth
 * argument is a cancellation flag.
 */
#include "analytics/MTHTTPTransport.h"

#include <gtest/gtest.h>

#include "tests/analytics/CollectionServer.h"

namespace {

// The test checks that both headers set here reach the server unchanged.
MTHitRequest formPost(const std::string& url, const std::string& body) {
    MTHitRequest request;
    request.url = url;
    request.body = NSData::fromString(body);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
                       {"User-Agent", "AppMetrics/2.0b4 (test)"}};
    return request;
}

}  // namespace

TEST(MTHTTPTransport, PostsTheFormAndReturnsTheStatus) {
    CollectionServer server;
    // The server answers the first request with 503 and later ones with 200. A non-2xx status
    // still counts as a result, not an error.
    server.scriptStatuses({503});
    auto refused = MTHTTPTransport::send(formPost(server.collectUrl(), "t=event&ea=a+b"), 5);
    EXPECT_EQ(refused.statusCode, 503);
    EXPECT_FALSE(refused.error);
    auto accepted = MTHTTPTransport::send(formPost(server.collectUrl(), "t=event&ea=a+b"), 5);
    EXPECT_EQ(accepted.statusCode, 200);
    auto hits = server.hits();
    ASSERT_EQ(hits.size(), 2u);
    // Form encoding sends a space as "+", so the body's "a+b" comes back decoded as "a b".
    EXPECT_EQ(hits[1].parameters.at("ea"), "a b");
    EXPECT_EQ(hits[1].headers.at("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(hits[1].headers.at("User-Agent"), "AppMetrics/2.0b4 (test)");
}

TEST(MTHTTPTransport, RedirectsAreFollowedWithTheSameRequest) {
    CollectionServer server;
    // The server redirects "/moved". It records one hit that still carries the body, so the
    // redirected request repeats the POST.
    auto result = MTHTTPTransport::send(formPost(server.baseUrl() + "/moved", "t=x"), 5);
    EXPECT_EQ(result.statusCode, 200);
    ASSERT_EQ(server.hits().size(), 1u);
    EXPECT_EQ(server.hits()[0].parameters.at("t"), "x");
}

TEST(MTHTTPTransport, FailuresBecomeUrlLoadingErrors) {
    auto refused = MTHTTPTransport::send(
        formPost("http://127.0.0.1:" + std::to_string(CollectionServer::unusedPort()) + "/collect", "t=x"), 5);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), NSURLErrorDomain);
    // The expected codes are NSURLErrorDomain values: -1004 for the refused connection, -999 for
    // the cancelled send and -1002 for the unsupported ftp scheme. Each has a status of -1 because
    // no response arrived.
    EXPECT_EQ(refused.error->code(), -1004);
    EXPECT_EQ(refused.statusCode, -1);

    // The flag is already set before sending, so the send stops with the cancelled code.
    std::atomic<bool> cancelled{true};
    CollectionServer server;
    auto stopped = MTHTTPTransport::send(formPost(server.collectUrl(), "t=x"), 5, &cancelled);
    ASSERT_TRUE(stopped.error);
    EXPECT_EQ(stopped.error->code(), -999);

    auto unsupported = MTHTTPTransport::send(formPost("ftp://127.0.0.1/collect", "t=x"), 5);
    ASSERT_TRUE(unsupported.error);
    EXPECT_EQ(unsupported.error->code(), -1002);
}
