/*
 * Integration tests for the session manager, run against a loopback HTTP server inside a temporary
 * home directory. Each test gets a fresh manager with an ephemeral configuration. TearDown calls
 * `settle`, which invalidates the session and waits for the shared completion group and the main
 * queue to drain, so notifications cannot leak into the next test. `recordInto` captures what a
 * completion handler received and on which thread, and `NotificationLog` collects posted
 * notifications under a mutex. The tests spin the main run loop until the observed state appears,
 * then check handler results, notification payloads, file moves and task bookkeeping.
 */
#include "networking/http/NKURLSessionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSProgress.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// The request is built mutable but returned as the base type; callers that change it further take
// a mutableCopy.
std::shared_ptr<NSURLRequest> requestFor(const std::string& URL, const std::string& method = "GET") {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(URL));
    request->setHTTPMethod(method);
    return request;
}

// Reads the whole file as raw bytes. An unreadable or absent file gives "<missing>", so a
// comparison fails with a readable value instead of dereferencing null.
std::string fileText(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "<missing>";
}

// What a completion handler received, and on which thread.
struct Completion {
    std::shared_ptr<NSURLResponse> response;
    Value object;
    std::shared_ptr<NSError> error;
    // Records where the handler ran; the transport-error test expects the main thread.
    bool onMainThread = false;
    // Set last, after the other fields, and used by the tests as the condition they spin on.
    bool done = false;
};

// The lambda holds a shared_ptr to the Completion, so the record stays alive even if the handler
// runs after the test body, for instance during TearDown's settle.
NKURLSessionManager::CompletionHandler recordInto(const std::shared_ptr<Completion>& completion) {
    return [completion](const std::shared_ptr<NSURLResponse>& response, const Value& object,
                        const std::shared_ptr<NSError>& error) {
        completion->response = response;
        completion->object = object;
        completion->error = error;
        completion->onMainThread = NSThread::isMainThread();
        completion->done = true;
    };
}

// Notifications of one name, as they arrive (from any thread).
class NotificationLog {
public:
    // Passes nullptr for both the object and the queue and logs every notification of this name
    // from any sender. The observer captures this, so a log must not be copied or moved while it
    // is registered.
    explicit NotificationLog(const char* name)
        : token_(NSNotificationCenter::defaultCenter()->addObserverForName(
              name, nullptr, nullptr, [this](const NSNotification& note) {
                  std::lock_guard lock(mutex_);
                  notes_.push_back(note);
              })) {}
    // Returns a copy taken under the lock, so callers can index it while more notifications keep
    // arriving.
    std::vector<NSNotification> notes() const {
        std::lock_guard lock(mutex_);
        return notes_;
    }
    std::size_t count() const { return notes().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<NSNotification> notes_;
    NSNotificationToken token_;
};

// Waits until every completion of `manager`'s tasks has run and announced
// itself, so that no notification of this test reaches the next one.
void settle(const std::shared_ptr<NKURLSessionManager>& manager) {
    // Heard on the thread that posts it, which is not the main thread.
    std::atomic<bool> invalidated{false};
    // Observes only the invalidation of this manager's session. It is registered before
    // invalidating so the notification cannot be missed.
    NSNotificationToken token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NKURLSessionDidInvalidateNotification, manager->session(), nullptr,
        [&](const NSNotification&) { invalidated = true; });
    // Passing true cancels running tasks, so tasks still waiting on a held server reply are ended
    // rather than left running.
    manager->invalidateSessionCancelingTasks(true);
    spinMainRunLoopUntil([&] { return invalidated.load(); });
    bool drained = false;
    // The notify block runs on the main queue once every block in the shared completion group has
    // left it. It then queues one more main-queue block, so anything the completions queued ahead
    // of it runs first, and only then does drained become true.
    dispatch_group_notify(NKURLSessionManager::sharedCompletionGroup(), dispatch_get_main_queue(), [&] {
        // The completion notifications were queued on the main queue before this.
        dispatch_async(dispatch_get_main_queue(), [&] { drained = true; });
    });
    spinMainRunLoopUntil([&] { return drained; });
}

class NKURLSessionManagerTest : public ::testing::Test {
protected:
    // gtest runs TearDown even after a failed ASSERT, so the manager is settled on every path.
    void TearDown() override { settle(manager); }

    // Members are built in this order and destroyed in reverse, so the manager is released first,
    // then the server, and the temporary home last.
    TemporaryHome home;
    LoopbackHTTPServer server;
    std::shared_ptr<NKURLSessionManager> manager =
        NKURLSessionManager::create(NSURLSessionConfiguration::ephemeralSessionConfiguration());
};

TEST_F(NKURLSessionManagerTest, ATransportErrorReachesTheHandlerWithoutAnObject) {
    NotificationLog completions(NKNetworkingTaskDidCompleteNotification);
    auto completion = std::make_shared<Completion>();
    // The test relies on nothing listening on loopback port 1, so the connection is refused and
    // the error is expected to be NSURLErrorCannotConnectToHost.
    manager->dataTaskWithRequest(requestFor("http://127.0.0.1:1/cards"), recordInto(completion))->resume();
    // The handler and the notification arrive separately, so the wait requires both before
    // checking either.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done && completions.count() == 1; }));
    ASSERT_TRUE(completion->error);
    EXPECT_EQ(completion->error->code(), NSURLErrorCannotConnectToHost);
    EXPECT_TRUE(completion->object.isNull());
    EXPECT_TRUE(completion->onMainThread);
    Value info = completions.notes()[0].userInfo();
    EXPECT_EQ(info[NKNetworkingTaskDidCompleteErrorKey].objectAs<NSError>(), completion->error);
    // Even without any response, the notification is expected to carry a data entry, and to leave
    // out the serialized-response key entirely rather than set it to null.
    EXPECT_TRUE(info[NKNetworkingTaskDidCompleteResponseDataKey].isData());
    EXPECT_FALSE(info.ifDictionary()->contains(NKNetworkingTaskDidCompleteSerializedResponseKey));
}

TEST_F(NKURLSessionManagerTest, ASerializerRejectionReachesTheHandlerAndTheNotification) {
    // "{broken" is not valid JSON, so the JSON-typed body fails serialization even though the
    // status is 200.
    server.reply("/cards", {.headers = {{"Content-Type", "application/json"}}, .body = "{broken"});
    NotificationLog completions(NKNetworkingTaskDidCompleteNotification);
    auto completion = std::make_shared<Completion>();
    manager->dataTaskWithRequest(requestFor(server.URL("/cards")), recordInto(completion))->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done && completions.count() == 1; }));
    ASSERT_TRUE(completion->error);
    EXPECT_TRUE(completion->object.isNull());
    EXPECT_EQ(std::dynamic_pointer_cast<NSHTTPURLResponse>(completion->response)->statusCode(), 200);
    Value info = completions.notes()[0].userInfo();
    EXPECT_TRUE(info[NKNetworkingTaskDidCompleteErrorKey].isObject());
    EXPECT_FALSE(info.ifDictionary()->contains(NKNetworkingTaskDidCompleteSerializedResponseKey));
    // The notification names the exact serializer instance the manager used.
    EXPECT_EQ(info[NKNetworkingTaskDidCompleteResponseSerializerKey].object(), manager->responseSerializer());
}

TEST_F(NKURLSessionManagerTest, ASuccessfulTaskHandsOverTheSerializedObject) {
    server.reply("/cards", {.headers = {{"Content-Type", "application/json"}}, .body = R"({"count": 2})"});
    NotificationLog completions(NKNetworkingTaskDidCompleteNotification);
    auto completion = std::make_shared<Completion>();
    manager->dataTaskWithRequest(requestFor(server.URL("/cards")), recordInto(completion))->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done && completions.count() == 1; }));
    EXPECT_FALSE(completion->error);
    EXPECT_EQ(completion->object["count"].integerValue(), 2);
    Value info = completions.notes()[0].userInfo();
    EXPECT_EQ(info[NKNetworkingTaskDidCompleteSerializedResponseKey]["count"].integerValue(), 2);
    // 12 is the byte length of the body {"count": 2}: the braces, the quoted key, the colon, the
    // space and the digit.
    EXPECT_EQ(info[NKNetworkingTaskDidCompleteResponseDataKey].ifData()->length(), 12u);
}

TEST_F(NKURLSessionManagerTest, AStreamedUploadTakesItsTotalFromContentLengthAndCancelsThroughItsProgress) {
    // With hold set, the server keeps the request open without replying, so the task is still
    // running when its progress is cancelled.
    server.reply("/upload", {.hold = true});
    auto request = requestFor(server.URL("/upload"), "POST")->mutableCopy();
    request->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::fromString(std::string(2048, 'u'))));
    // With a body stream the task itself reports NSURLSessionTransferSizeUnknown. The progress
    // total is therefore expected to come from this header: "2048" gives 2048 units.
    request->setValue("2048", "Content-Length");
    std::shared_ptr<NSProgress> progress;
    auto completion = std::make_shared<Completion>();
    auto task = manager->uploadTaskWithStreamedRequest(request, &progress, recordInto(completion));
    ASSERT_TRUE(progress);
    EXPECT_EQ(task->countOfBytesExpectedToSend(), NSURLSessionTransferSizeUnknown);
    EXPECT_EQ(progress->totalUnitCount(), 2048);
    task->resume();
    // Waiting until the server has recorded the request makes the cancel hit a task in flight. The
    // later body-size check expects all 2048 bytes to have arrived.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    // Cancelling the progress is expected to cancel the task, which then completes with
    // NSURLErrorCancelled.
    progress->cancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done; }));
    EXPECT_EQ(completion->error->code(), NSURLErrorCancelled);
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
    EXPECT_EQ(server.requests()[0].body.size(), 2048u);
}

TEST_F(NKURLSessionManagerTest, ADownloadIsMovedToItsDestination) {
    server.reply("/picture", {.body = "picture bytes"});
    NotificationLog moveFailures(NKURLSessionDownloadTaskDidFailToMoveFileNotification);
    std::string target = NSTemporaryDirectory() + "picture.jpg";
    auto completion = std::make_shared<Completion>();
    manager
        ->downloadTaskWithRequest(
            requestFor(server.URL("/picture")), nullptr,
            [&](const std::shared_ptr<NSURL>&, const std::shared_ptr<NSURLResponse>& response) {
                EXPECT_EQ(std::dynamic_pointer_cast<NSHTTPURLResponse>(response)->statusCode(), 200);
                return NSURL::fileURLWithPath(target);
            },
            recordInto(completion))
        ->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done; }));
    EXPECT_FALSE(completion->error);
    ASSERT_TRUE(completion->object.objectAs<NSURL>());
    EXPECT_EQ(completion->object.objectAs<NSURL>()->path(), target);
    EXPECT_EQ(fileText(target), "picture bytes");
    EXPECT_EQ(moveFailures.count(), 0u);
}

TEST_F(NKURLSessionManagerTest, AFailedMoveIsAnnouncedAndTheTemporaryURLIsTheObject) {
    server.reply("/picture", {.body = "picture bytes"});
    NotificationLog moveFailures(NKURLSessionDownloadTaskDidFailToMoveFileNotification);
    auto completion = std::make_shared<Completion>();
    // Without a destination the file is asked to move onto itself, which the file manager refuses.
    auto task = manager->downloadTaskWithRequest(requestFor(server.URL("/picture")), nullptr, nullptr,
                                                 recordInto(completion));
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done; }));
    EXPECT_FALSE(completion->error);
    auto location = completion->object.objectAs<NSURL>();
    ASSERT_TRUE(location);
    // An rfind from position 0 equal to 0 means the path starts with the temporary directory, so
    // the object is the session's own temporary location.
    EXPECT_EQ(location->path().rfind(NSTemporaryDirectory(), 0), 0u);
    ASSERT_EQ(moveFailures.count(), 1u);
    // The failure notification's object is the download task itself.
    EXPECT_EQ(moveFailures.notes()[0].object(), task);
}

TEST_F(NKURLSessionManagerTest, TaskStateNotificationsFollowResumeAndSuspend) {
    server.reply("/slow", {.hold = true});
    NotificationLog resumes(NKNetworkingTaskDidResumeNotification);
    NotificationLog suspends(NKNetworkingTaskDidSuspendNotification);
    auto task = manager->dataTaskWithRequest(requestFor(server.URL("/slow")), nullptr);
    task->resume();
    // Resume, suspend, resume: two resume notifications and one suspend notification are expected,
    // and no more.
    task->suspend();
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return resumes.count() == 2 && suspends.count() == 1; }));
    task->cancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return task->state() == NSURLSessionTaskStateCompleted; }));
    // Spinning for 0.05 s on a condition that never holds lets any late notification arrive, so
    // the counts below also show that cancelling posted neither kind.
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(resumes.count(), 2u);
    EXPECT_EQ(suspends.count(), 1u);
    EXPECT_EQ(resumes.notes()[0].object(), task);
}

TEST_F(NKURLSessionManagerTest, ADataTaskThatBecomesADownloadKeepsItsCompletionHandler) {
    server.reply("/file", {.body = "file body"});
    // Every response is answered with BecomeDownload, which turns the data task into a download
    // task.
    manager->setDataTaskDidReceiveResponseBlock(
        [](const auto&, const auto&, const auto&) { return NSURLSessionResponseBecomeDownload; });
    std::shared_ptr<NSURLSessionDownloadTask> download;
    manager->setDataTaskDidBecomeDownloadTaskBlock(
        [&](const auto&, const auto&, const std::shared_ptr<NSURLSessionDownloadTask>& task) { download = task; });
    std::string target = NSTemporaryDirectory() + "kept";
    manager->setDownloadTaskDidFinishDownloadingBlock(
        [&](const auto&, const auto&, const auto&) { return NSURL::fileURLWithPath(target); });
    auto completion = std::make_shared<Completion>();
    auto task = manager->dataTaskWithRequest(requestFor(server.URL("/file")), recordInto(completion));
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done; }));
    EXPECT_FALSE(completion->error);
    ASSERT_TRUE(download);
    // After the conversion the original data task has no delegate of its own, even though its
    // completion handler still ran.
    EXPECT_TRUE(manager->delegateForTask(*task) == nullptr);
    // The task delegate moved over has no destination: the session removes the file after the call.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(NKURLSessionManagerTest, ARedirectBlockReturningNullEndsTheRedirect) {
    // The 301 points to /final, but the redirect block returns null. The session should therefore
    // stop at the 301, which the completion gets, and the server sees a single request.
    server.reply("/moved", {.status = 301, .reason = "Moved", .headers = {{"Location", "/final"}, {"Content-Type", "application/json"}}, .body = "{}"});
    server.reply("/final", {.body = "{}"});
    std::atomic<int> asked{0};
    manager->setTaskWillPerformHTTPRedirectionBlock([&](const auto&, const auto&, const auto&, const auto&) {
        ++asked;
        return std::shared_ptr<NSURLRequest>();
    });
    std::shared_ptr<NSURLRequest> handed = requestFor(server.URL("/other"));
    bool answered = false;
    // Calls the delegate method directly with no task or response. The block is asked once, and
    // its null answer reaches the completion handler before the call returns, which is why
    // answered can be checked right after.
    manager->willPerformHTTPRedirection(manager->session(), nullptr, nullptr, handed,
                                        [&](const std::shared_ptr<NSURLRequest>& request) {
                                            handed = request;
                                            answered = true;
                                        });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(handed);

    auto completion = std::make_shared<Completion>();
    manager->dataTaskWithRequest(requestFor(server.URL("/moved")), recordInto(completion))->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completion->done; }));
    // Two askings: the direct call above plus the real 301.
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<NSHTTPURLResponse>(completion->response)->statusCode(), 301);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NKURLSessionManagerTest, TheArchivedConfigurationComesBack) {
    auto configuration = NSURLSessionConfiguration::ephemeralSessionConfiguration();
    configuration->setTimeoutIntervalForRequest(9);
    configuration->setHTTPAdditionalHeaders({{"X-Client", "gallery"}});
    auto archived = NKURLSessionManager::create(configuration);
    // The archive is expected to keep the configuration. Unarchiving yields a new session with an
    // equal configuration, not the same session, and copy behaves the same way.
    auto data = NSKeyedArchiver::archivedDataWithRootObject(Value(archived));
    auto restored = NSKeyedUnarchiver::unarchiveObjectWithData(data).objectAs<NKURLSessionManager>();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->session()->configuration()->isEqual(*configuration));
    EXPECT_NE(restored->session(), archived->session());
    auto copy = archived->copy();
    EXPECT_TRUE(copy->session()->configuration()->isEqual(*configuration));
    // All three managers own sessions, and TearDown settles only the fixture's manager, so each is
    // invalidated here.
    archived->invalidateSessionCancelingTasks(true);
    restored->invalidateSessionCancelingTasks(true);
    copy->invalidateSessionCancelingTasks(true);
}

TEST_F(NKURLSessionManagerTest, TaskListsAndInvalidation) {
    auto data = manager->dataTaskWithRequest(requestFor(server.URL("/a")), nullptr);
    // Neither task is resumed; both stay listed, each only under its own kind, with no upload
    // tasks.
    auto download = manager->downloadTaskWithRequest(requestFor(server.URL("/b")), nullptr, nullptr, nullptr);
    EXPECT_EQ(manager->tasks().size(), 2u);
    EXPECT_EQ(manager->dataTasks(), std::vector<std::shared_ptr<NSURLSessionTask>>{data});
    EXPECT_EQ(manager->downloadTasks(), std::vector<std::shared_ptr<NSURLSessionTask>>{download});
    EXPECT_TRUE(manager->uploadTasks().empty());

    NotificationLog invalidations(NKURLSessionDidInvalidateNotification);
    bool blockCalled = false;
    manager->setSessionDidBecomeInvalidBlock([&](const auto&, const auto&) { blockCalled = true; });
    manager->invalidateSessionCancelingTasks(true);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return invalidations.count() == 1; }));
    EXPECT_TRUE(blockCalled);
    EXPECT_EQ(invalidations.notes()[0].object(), manager->session());
    // Once the session is invalidated, the manager no longer keeps a delegate for the task.
    EXPECT_FALSE(manager->delegateForTask(*data));
    manager = NKURLSessionManager::create(NSURLSessionConfiguration::ephemeralSessionConfiguration());  // for TearDown
}

TEST_F(NKURLSessionManagerTest, TheActivityIndicatorCountsSessionTasks) {
    server.reply("/slow", {.hold = true});
    // The indicator exists before the task resumes and is expected to count it. The held reply
    // keeps the count at 1 until cancelling brings it back to 0.
    auto indicator = std::make_shared<NKNetworkActivityIndicatorManager>();
    auto task = manager->dataTaskWithRequest(requestFor(server.URL("/slow")), nullptr);
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return indicator->activityCount() == 1; }));
    task->cancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return indicator->activityCount() == 0; }));
}

}  // namespace
