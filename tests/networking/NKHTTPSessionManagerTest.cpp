/*
 * Tests NKHTTPSessionManager against a LoopbackHTTPServer. The fixture routes /api/echo to a JSON
 * reply naming the request's method and builds a manager whose base URL is the server's /api.
 * After each test it calls settle, so no late completion or notification crosses into the next
 * test. Each test sends requests through the verb methods, then spins the main run loop until the
 * success or failure block has run. Two more tests, without the server, check how the base URL
 * gains a trailing slash, and that archiving and copying keep the base URL, configuration and
 * serializers.
 */
#include "networking/http/NKHTTPSessionManager.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKMultipartFormData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Waits until every completion of `manager`'s tasks has run and announced
// itself, so that no notification of this test reaches the next one.
void settle(const std::shared_ptr<NKURLSessionManager>& manager) {
    // Heard on the thread that posts it, which is not the main thread.
    std::atomic<bool> invalidated{false};
    // The observer is added before invalidating and is limited to this manager's session, so the
    // notification cannot be posted before anyone is listening.
    NSNotificationToken token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NKURLSessionDidInvalidateNotification, manager->session(), nullptr,
        [&](const NSNotification&) { invalidated = true; });
    // Passing true cancels outstanding tasks, so invalidation does not wait for them to finish.
    manager->invalidateSessionCancelingTasks(true);
    spinMainRunLoopUntil([&] { return invalidated.load(); });
    bool drained = false;
    // Once the shared completion group is empty, one more block goes onto the main queue. It runs
    // after anything queued there earlier, so drained means those notifications have been
    // delivered.
    dispatch_group_notify(NKURLSessionManager::sharedCompletionGroup(), dispatch_get_main_queue(), [&] {
        // The completion notifications were queued on the main queue before this.
        dispatch_async(dispatch_get_main_queue(), [&] { drained = true; });
    });
    spinMainRunLoopUntil([&] { return drained; });
}

class NKHTTPSessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The echo route answers every request with JSON whose method field is the request's HTTP
        // method, which the verb test reads back.
        server.route("/api/echo", [](const RecordedRequest& request) {
            return ScriptedReply{.headers = {{"Content-Type", "application/json"}},
                                 .body = R"({"method": ")" + request.method + R"("})"};
        });
        manager = NKHTTPSessionManager::create(NSURL::URLWithString(server.URL("/api")),
                                               NSURLSessionConfiguration::ephemeralSessionConfiguration());
    }
    // TearDown settles the manager, so every test's tasks are finished and announced before the
    // fixture and server go away.
    void TearDown() override { settle(manager); }

    LoopbackHTTPServer server;
    std::shared_ptr<NKHTTPSessionManager> manager;
};

TEST_F(NKHTTPSessionManagerTest, EachVerbSendsItsMethodAndReturnsTheResumedTask) {
    using Verb = std::shared_ptr<NSURLSessionDataTask> (NKHTTPSessionManager::*)(
        const std::string&, const Value&, NKHTTPSessionManager::SuccessBlock, NKHTTPSessionManager::FailureBlock);
    struct Case {
        const char* name;
        Verb verb;
    };
    const std::array cases{Case{"GET", &NKHTTPSessionManager::GET}, Case{"POST", &NKHTTPSessionManager::POST},
                           Case{"PUT", &NKHTTPSessionManager::PUT}, Case{"PATCH", &NKHTTPSessionManager::PATCH},
                           Case{"DELETE", &NKHTTPSessionManager::DELETE}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string method;
        std::shared_ptr<NSURLSessionDataTask> seenTask;
        bool failed = false;
        // The relative path echo is resolved against the base /api/, giving /api/echo.
        auto task = ((*manager).*row.verb)(
            "echo", Value::dictionary({{"page", Value(2)}}),
            [&](const std::shared_ptr<NSURLSessionDataTask>& task, const Value& object) {
                seenTask = task;
                method = object["method"].stringValue();
            },
            [&](const auto&, const auto&) { failed = true; });
        // Each verb returns a task that has already been resumed, so the test never calls resume
        // itself.
        EXPECT_NE(task->state(), NSURLSessionTaskStateSuspended);
        // The wait ends on either block, so a failure stops it early instead of running into the
        // timeout.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !method.empty() || failed; }));
        EXPECT_FALSE(failed);
        EXPECT_EQ(method, row.name);
        EXPECT_EQ(seenTask, task);
        EXPECT_EQ(server.requests().back().path, "/api/echo");
    }
    // Only the first request, the GET, is checked for page=2 in its query. For the other verbs
    // only the path is checked.
    EXPECT_EQ(server.requests()[0].target, "/api/echo?page=2");
}

TEST_F(NKHTTPSessionManagerTest, HeadSuccessGetsOnlyTheTaskAndAFailureOnlyTheFailureBlock) {
    std::shared_ptr<NSURLSessionDataTask> headTask;
    // The HEAD success block takes only the task, since a HEAD reply has no body to decode.
    auto task = manager->HEAD(
        "echo", Value(), [&](const std::shared_ptr<NSURLSessionDataTask>& task) { headTask = task; },
        [](const auto&, const auto&) { ADD_FAILURE() << "HEAD failed"; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return headTask != nullptr; }));
    EXPECT_EQ(headTask, task);
    EXPECT_EQ(server.requests().back().method, "HEAD");

    std::shared_ptr<NSError> error;
    bool succeeded = false;
    // The absolute URL overrides the base URL. The test expects the connection to port 1 on the
    // loopback host to fail.
    auto failing = manager->GET(
        "http://127.0.0.1:1/nothing", Value(), [&](const auto&, const auto&) { succeeded = true; },
        [&](const std::shared_ptr<NSURLSessionDataTask>& task, const std::shared_ptr<NSError>& failure) {
            EXPECT_TRUE(task);
            error = failure;
        });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return error != nullptr; }));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(error->code(), NSURLErrorCannotConnectToHost);
    // The task holds the same error object that reached the failure block.
    EXPECT_EQ(failing->error(), error);
}

TEST_F(NKHTTPSessionManagerTest, AMultipartPostIsStreamedOnce) {
    server.route("/api/upload", [](const RecordedRequest& request) {
        return ScriptedReply{.headers = {{"Content-Type", "application/json"}},
                             .body = R"({"length": )" + std::to_string(request.body.size()) + "}"};
    });
    int64_t length = 0;
    // The title parameter and the picture part both go into one multipart body.
    manager->POST(
        "upload", Value::dictionary({{"title", Value("sunset")}}),
        NKHTTPRequestSerializer::ConstructingBodyBlock(
            [](NKMultipartFormData& form) { form.appendPartWithFormData(NSData::fromString("picture"), "picture"); }),
        [&](const auto&, const Value& object) { length = object["length"].integerValue(); },
        [](const auto&, const auto&) { ADD_FAILURE() << "upload failed"; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return length > 0; }));
    // Exactly one request reached the server, so the streamed body was not sent twice.
    ASSERT_EQ(server.requestCount(), 1u);
    // The length the server reports matches the body it recorded, and that body holds both the
    // title value and the part.
    EXPECT_EQ(static_cast<std::size_t>(length), server.requests()[0].body.size());
    EXPECT_NE(server.requests()[0].body.find("sunset"), std::string::npos);
    EXPECT_NE(server.requests()[0].body.find("picture"), std::string::npos);
}

TEST(NKHTTPSessionManager, BaseURLRuleMatchesTheOperationManager) {
    struct Case {
        const char* base;
        const char* expected;
    };
    // A base URL with a path gains a trailing slash so that relative paths resolve under it. A
    // bare host is left as it is.
    const std::array cases{Case{"http://example.invalid/api", "http://example.invalid/api/"},
                           Case{"http://example.invalid/api/", "http://example.invalid/api/"},
                           Case{"http://example.invalid", "http://example.invalid"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base);
        auto manager = NKHTTPSessionManager::create(NSURL::URLWithString(row.base));
        EXPECT_EQ(manager->baseURL()->absoluteString(), row.expected);
        // These managers are made outside the fixture, so each session is invalidated here.
        manager->invalidateSessionCancelingTasks(true);
    }
    auto plain = NKHTTPSessionManager::manager();
    EXPECT_FALSE(plain->baseURL());
    // A manager made with manager() has no base URL and decodes JSON by default.
    EXPECT_TRUE(std::dynamic_pointer_cast<NKJSONResponseSerializer>(plain->responseSerializer()));
    plain->invalidateSessionCancelingTasks(true);
}

TEST(NKHTTPSessionManager, ArchivingAndCopyingKeepBaseURLConfigurationAndSerializers) {
    auto configuration = NSURLSessionConfiguration::ephemeralSessionConfiguration();
    configuration->setTimeoutIntervalForRequest(7);
    auto manager = NKHTTPSessionManager::create(NSURL::URLWithString("http://example.invalid/api"), configuration);
    manager->requestSerializer()->setValue("gallery", "X-Client");
    manager->setResponseSerializer(NKHTTPResponseSerializer::serializer());

    auto data = NSKeyedArchiver::archivedDataWithRootObject(Value(manager));
    auto restored = NSKeyedUnarchiver::unarchiveObjectWithData(data).objectAs<NKHTTPSessionManager>();
    auto copy = std::dynamic_pointer_cast<NKHTTPSessionManager>(manager->copy());
    // The restored manager and the copy are held to the same checks in one loop.
    for (const auto& other : {restored, copy}) {
        ASSERT_TRUE(other);
        EXPECT_EQ(other->baseURL()->absoluteString(), "http://example.invalid/api/");
        // The session configuration, including the 7-second request timeout, compares equal to the
        // one given at creation.
        EXPECT_TRUE(other->session()->configuration()->isEqual(*configuration));
        EXPECT_EQ(other->requestSerializer()->HTTPRequestHeaders().value("X-Client"), "gallery");
        // The plain response serializer set on manager is kept, not replaced by the JSON default.
        EXPECT_FALSE(std::dynamic_pointer_cast<NKJSONResponseSerializer>(other->responseSerializer()));
        // Each result has its own request serializer object, not the one manager holds.
        EXPECT_NE(other->requestSerializer(), manager->requestSerializer());
        other->invalidateSessionCancelingTasks(true);
    }
    // description shows the base URL after the trailing slash was added.
    EXPECT_NE(manager->description().find("baseURL: http://example.invalid/api/"), std::string::npos);
    manager->invalidateSessionCancelingTasks(true);
}

}  // namespace
