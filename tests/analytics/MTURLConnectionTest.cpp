#include "analytics/MTURLConnection.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSThread.h"
#include "tests/analytics/CollectionServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {
MTHitRequest post(const std::string& url) {
    MTHitRequest request;
    request.url = url;
    request.body = NSData::fromString("t=x");
    return request;
}
}  // namespace

TEST(MTURLConnection, DeliversOnceOnTheCompletionQueue) {
    CollectionServer server;
    server.scriptStatuses({204});
    int calls = 0;
    long status = 0;
    bool onMain = false;
    auto connection = MTURLConnection::create(post(server.collectUrl()), dispatch_get_main_queue(),
                                              [&](const MTHTTPResult& result) {
                                                  ++calls;
                                                  status = result.statusCode;
                                                  onMain = NSThread::isMainThread();
                                              });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, 204);
    EXPECT_TRUE(onMain);
}

TEST(MTURLConnection, CancelledConnectionNeverCallsItsHandler) {
    CollectionServer server;
    int calls = 0;
    auto connection = MTURLConnection::create(post(server.collectUrl()), dispatch_get_main_queue(),
                                              [&](const MTHTTPResult&) { ++calls; });
    connection->cancel();
    // A second connection after it proves the main queue has run past any delivery.
    bool later = false;
    auto next = MTURLConnection::create(post(server.collectUrl()), dispatch_get_main_queue(),
                                        [&](const MTHTTPResult&) { later = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return later; }));
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return calls > 0; }, 0.2));
}
