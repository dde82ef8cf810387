/*
 * Runs the session against a loopback HTTP server: each fixture owns a temporary home, a server
 * whose routes tests script with reply or route, and a RecordingDelegate that logs callbacks as
 * short strings on the main queue. A test builds tasks, calls resume, then spins the main run loop
 * until a flag or counter flips, and compares the logged call sequence, the bytes seen and the
 * server's request count. Tasks made with a completion handler report through recordInto or an
 * inline lambda instead of the delegate. The cases cover data, upload, download and resume-data
 * loads, redirects, suspension, per-host limits, invalidation, task listing and configuration
 * archiving.
 */
#include "platform/foundation/NSURLSession.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "platform/foundation/NSURLSessionDelegate.h"
#include "platform/foundation/NSURLSessionTask.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Returns the request as the immutable base type; a test that must edit it further takes
// mutableCopy first.
std::shared_ptr<NSURLRequest> requestFor(const std::string& URL, const std::string& method = "GET") {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(URL));
    request->setHTTPMethod(method);
    return request;
}

// Builds the string from exactly length bytes, so zero bytes inside the data are kept and no
// terminator is needed.
std::string text(const NSData& data) { return std::string(reinterpret_cast<const char*>(data.bytes()), data.length()); }

std::string fileText(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    // An unreadable file yields a placeholder, so a content comparison fails instead of
    // dereferencing an empty result.
    return data ? text(*data) : std::string("<missing>");
}

// Records the delegate calls it gets (on the main queue) and answers as told.
class RecordingDelegate : public NSURLSessionDelegate {
public:
    // Callback log in arrival order; progress callbacks repeated back to back are folded into one
    // entry, so the expected sequence does not depend on how the loader splits the bytes.
    std::vector<std::string> calls;
    std::string body;
    std::shared_ptr<NSError> error;
    bool completed = false;
    bool invalidated = false;
    int64_t totalSent = 0;
    std::string downloaded;
    std::shared_ptr<NSURLSessionDownloadTask> becameDownload;
    std::vector<int64_t> resumedAt;

    // Answers handed to the redirect and response handlers; tests set them before starting a task.
    bool followRedirects = true;
    NSURLSessionResponseDisposition disposition = NSURLSessionResponseAllow;

    void didBecomeInvalidWithError(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSError>&) override {
        calls.push_back("invalid");
        invalidated = true;
    }
    void willPerformHTTPRedirection(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>&,
                                    const std::shared_ptr<NSHTTPURLResponse>& response,
                                    const std::shared_ptr<NSURLRequest>& request, RedirectHandler handler) override {
        calls.push_back("redirect " + std::to_string(response->statusCode()));
        // Handing back nullptr refuses the redirect, and the redirect response itself is then
        // delivered as the answer.
        handler(followRedirects ? request : nullptr);
    }
    void didSendBodyData(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>&, int64_t,
                         int64_t total, int64_t) override {
        if (calls.empty() || calls.back() != "sent") calls.push_back("sent");
        // Keeps the latest cumulative total, which ends at the full body size.
        totalSent = total;
    }
    void didReceiveResponse(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDataTask>&,
                            const std::shared_ptr<NSURLResponse>& response, ResponseHandler handler) override {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        // A response that is not HTTP is logged with status 0.
        calls.push_back("response " + std::to_string(http ? http->statusCode() : 0));
        handler(disposition);
    }
    void didReceiveData(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDataTask>&,
                        const NSData& data) override {
        if (calls.empty() || calls.back() != "data") calls.push_back("data");
        body += text(data);
    }
    void didBecomeDownloadTask(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDataTask>&,
                               const std::shared_ptr<NSURLSessionDownloadTask>& download) override {
        calls.push_back("became download");
        becameDownload = download;
    }
    void didWriteData(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDownloadTask>&, int64_t,
                      int64_t, int64_t) override {
        if (calls.empty() || calls.back() != "written") calls.push_back("written");
    }
    void didResumeAtOffset(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDownloadTask>&,
                           int64_t offset, int64_t) override {
        resumedAt.push_back(offset);
    }
    void didFinishDownloadingToURL(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDownloadTask>&,
                                   const std::shared_ptr<NSURL>& location) override {
        calls.push_back("finished downloading");
        // The file is read inside the callback, because the download test shows the temporary file
        // is removed once the handler has returned.
        downloaded = fileText(location->path());
    }
    void didCompleteWithError(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>&,
                              const std::shared_ptr<NSError>& taskError) override {
        // The numeric code is logged so that error outcomes compare as plain strings.
        calls.push_back(taskError ? "complete error " + std::to_string(taskError->code()) : "complete");
        error = taskError;
        completed = true;
    }
};

class NSURLSessionTest : public ::testing::Test {
protected:
    // Binds whatever delegate the fixture holds at call time, so a test that swaps in a fresh
    // delegate must create its session afterwards.
    std::shared_ptr<NSURLSession> makeSession(std::shared_ptr<NSURLSessionConfiguration> configuration = nullptr) {
        if (!configuration) configuration = NSURLSessionConfiguration::ephemeralSessionConfiguration();
        return NSURLSession::sessionWithConfiguration(configuration, delegate, NSOperationQueue::mainQueue());
    }

    TemporaryHome home;
    LoopbackHTTPServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Held through a shared_ptr so the handler copy kept by the task and the test's polling lambda see
// the same result.
struct Outcome {
    std::optional<NSData> data;
    std::shared_ptr<NSURLResponse> response;
    std::shared_ptr<NSError> error;
    bool done = false;
};

// Stores all three results before setting done, which is the flag the spin loop polls.
NSURLSession::DataCompletionHandler recordInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](const std::optional<NSData>& data, const std::shared_ptr<NSURLResponse>& response,
                     const std::shared_ptr<NSError>& error) {
        outcome->data = data;
        outcome->response = response;
        outcome->error = error;
        outcome->done = true;
    };
}

TEST_F(NSURLSessionTest, CompletionHandlerGetsBodyOrTransportError) {
    server.reply("/card", {.headers = {{"Content-Type", "text/plain"}}, .body = "hello"});
    struct Case {
        const char* name;
        std::string URL;
        bool succeeds;
    };
    // One route that answers and one loopback port with nothing scripted, so the second row ends
    // with a connect error instead of a body.
    const std::array cases{
        Case{"served", server.URL("/card"), true},
        Case{"refused", "http://127.0.0.1:1/card", false},
    };
    auto session = makeSession();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto outcome = std::make_shared<Outcome>();
        auto task = session->dataTaskWithRequest(requestFor(row.URL), recordInto(outcome));
        // A new task starts suspended; nothing is sent before resume.
        EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
        task->resume();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome->done; }));
        EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
        if (row.succeeds) {
            ASSERT_TRUE(outcome->data);
            EXPECT_EQ(text(*outcome->data), "hello");
            EXPECT_EQ(std::dynamic_pointer_cast<NSHTTPURLResponse>(outcome->response)->statusCode(), 200);
            EXPECT_FALSE(outcome->error);
        } else {
            EXPECT_FALSE(outcome->data);
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->code(), NSURLErrorCannotConnectToHost);
            // The task keeps the same error object that was handed to the completion handler.
            EXPECT_EQ(task->error(), outcome->error);
        }
    }
    // Tasks made with a completion handler keep their news from the delegate.
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(NSURLSessionTest, UploadIsSentOnceAndTheDelegateHearsEachStepInOrder) {
    server.reply("/upload", {.body = "stored"});
    auto session = makeSession();
    // The expected send count, 3000, is known from the body before the task runs.
    auto task = session->uploadTaskWithRequest(requestFor(server.URL("/upload"), "POST"), NSData::fromString(std::string(3000, 'u')));
    EXPECT_EQ(task->countOfBytesExpectedToSend(), 3000);
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->completed; }));
    // All send progress comes before the response, then body data, then completion, each once
    // after folding.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"sent", "response 200", "data", "complete"}));
    EXPECT_EQ(delegate->totalSent, 3000);
    EXPECT_EQ(delegate->body, "stored");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body.size(), 3000u);
    // Six received bytes are the length of the reply body "stored".
    EXPECT_EQ(task->countOfBytesReceived(), 6);
}

TEST_F(NSURLSessionTest, TheDelegateDecidesEachRedirect) {
    // The 302 points at /final through a relative Location, and carries its own body so a refused
    // redirect can be told apart by content.
    server.reply("/moved", {.status = 302, .reason = "Found", .headers = {{"Location", "/final"}}, .body = "moved body"});
    server.reply("/final", {.body = "final body"});
    struct Case {
        const char* name;
        bool follow;
        std::vector<std::string> calls;
        std::string body;
        std::size_t requests;
    };
    const std::array cases{
        Case{"followed", true, {"redirect 302", "response 200", "data", "complete"}, "final body", 2},
        Case{"refused: the redirect response is the answer", false,
             {"redirect 302", "response 302", "data", "complete"}, "moved body", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh delegate per row clears the call log; the session made next binds it.
        delegate = std::make_shared<RecordingDelegate>();
        delegate->followRedirects = row.follow;
        // The server's count is cumulative across rows, so each row checks the difference: 2 when
        // followed, 1 when refused.
        std::size_t before = server.requestCount();
        auto session = makeSession();
        session->dataTaskWithRequest(requestFor(server.URL("/moved")))->resume();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->completed; }));
        EXPECT_EQ(delegate->calls, row.calls);
        EXPECT_EQ(delegate->body, row.body);
        EXPECT_EQ(server.requestCount() - before, row.requests);
    }
}

TEST_F(NSURLSessionTest, ARedirectThatKeepsAStreamedBodyNeverReadsTheStreamTwice) {
    // A 307 keeps the POST and its body, so following it would need the streamed body a second
    // time.
    server.reply("/post", {.status = 307, .reason = "Temporary Redirect", .headers = {{"Location", "/again"}}});
    server.reply("/again", {.body = "never"});
    auto session = makeSession();
    // requestFor hands back an immutable request, so a mutable copy is needed to attach the
    // stream.
    auto request = requestFor(server.URL("/post"), "POST")->mutableCopy();
    request->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::fromString("payload")));
    session->uploadTaskWithStreamedRequest(request)->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->completed; }));
    ASSERT_TRUE(delegate->error);
    // The task fails instead of replaying the stream, and only the first request, carrying all of
    // "payload", reached the server.
    EXPECT_EQ(delegate->error->code(), NSURLErrorRequestBodyStreamExhausted);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body, "payload");
}

TEST_F(NSURLSessionTest, DownloadLandsInATemporaryFileThatIsRemovedAfterTheHandler) {
    server.reply("/picture", {.body = std::string(5000, 'p')});
    auto session = makeSession();
    std::string seen;
    std::string location;
    bool done = false;
    session
        ->downloadTaskWithRequest(requestFor(server.URL("/picture")),
                                  [&](const std::shared_ptr<NSURL>& file, const std::shared_ptr<NSURLResponse>&,
                                      const std::shared_ptr<NSError>& error) {
                                      EXPECT_FALSE(error);
                                      // The path is copied out inside the handler so the later
                                      // existence check can name the file after it is gone.
                                      location = file ? file->path() : "";
                                      seen = fileText(location);
                                      done = true;
                                  })
        ->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return done; }));
    EXPECT_EQ(seen, std::string(5000, 'p'));
    // The content was readable during the handler, yet the file no longer exists once the handler
    // has returned.
    EXPECT_FALSE(std::filesystem::exists(location));
}

TEST_F(NSURLSessionTest, ResumeDataRestartsWhereTheDownloadStopped) {
    const std::string whole = std::string(1000, 'a') + std::string(3000, 'b');
    // The body is 1000 'a' then 3000 'b', and the server holds after the first 1000 bytes, so the
    // task stops at exactly 1000 received bytes.
    server.reply("/big", {.headers = {{"ETag", "\"v1\""}}, .body = whole, .holdAfterBodyBytes = 1000});
    struct Case {
        const char* name;
        bool serverHonoursRange;
        int64_t resumedAt;
    };
    // A server honouring Range lets the download resume at 1000; one that ignores it sends all
    // 4000 bytes and the resume offset becomes 0.
    const std::array cases{Case{"206 appends", true, 1000}, Case{"200 starts afresh", false, 0}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession();
        auto first = session->downloadTaskWithRequest(requestFor(server.URL("/big")));
        first->resume();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return first->countOfBytesReceived() == 1000; }));
        std::optional<NSData> resumeData;
        bool produced = false;
        // Cancelling hands resume data to this callback and also completes the task through the
        // delegate with a cancelled error.
        first->cancelByProducingResumeData([&](const std::optional<NSData>& data) {
            resumeData = data;
            produced = true;
        });
        // Both the resume data and the delegate's completion are awaited, since neither order is
        // assumed.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return produced && delegate->completed; }));
        ASSERT_TRUE(resumeData);
        EXPECT_EQ(delegate->error->code(), NSURLErrorCancelled);
        // The completion error's userInfo carries the same kind of resume data under its own key.
        EXPECT_TRUE(delegate->error->userInfo()[NSURLSessionDownloadTaskResumeData].isData());

        // Replaces the held reply with a handler that inspects the resumed request's headers.
        server.route("/big", [&](const RecordedRequest& request) {
            auto range = request.headers.value("Range");
            if (!row.serverHonoursRange || !range) return ScriptedReply{.headers = {{"ETag", "\"v1\""}}, .body = whole};
            // The resume asks for everything from byte 1000 on and sends the earlier ETag as the
            // If-Range validator.
            EXPECT_EQ(*range, "bytes=1000-");
            EXPECT_EQ(request.headers.value("If-Range"), "\"v1\"");
            // Content-Range 1000-3999 of 4000 covers 3000 bytes, matching whole.substr(1000).
            return ScriptedReply{.status = 206,
                                 .reason = "Partial Content",
                                 .headers = {{"Content-Range", "bytes 1000-3999/4000"}, {"ETag", "\"v1\""}},
                                 .body = whole.substr(1000)};
        });
        // The same delegate and session are reused, so the completion flag and error are reset
        // before the second task.
        delegate->completed = false;
        delegate->error.reset();
        auto resumed = session->downloadTaskWithResumeData(*resumeData);
        resumed->resume();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->completed; }));
        EXPECT_FALSE(delegate->error);
        EXPECT_EQ(delegate->downloaded, whole);
        // didResumeAtOffset fires exactly once per row, with 1000 or 0.
        EXPECT_EQ(delegate->resumedAt, std::vector<int64_t>{row.resumedAt});
        // Both rows end with 4000 received bytes: 1000 kept plus 3000 appended, or 4000 fetched
        // again.
        EXPECT_EQ(resumed->countOfBytesReceived(), 4000);
        // Restores the holding reply so the next row starts from the same server state.
        server.reply("/big", {.headers = {{"ETag", "\"v1\""}}, .body = whole, .holdAfterBodyBytes = 1000});
    }
}

TEST_F(NSURLSessionTest, ResumeDataNamingAFileOutsideTheTemporaryFolderIsRefused) {
    // A hand-built resume plist whose file entry climbs out of the temporary folder with "..".
    Value plist = Value::dictionary({{"URL", Value(server.URL("/big"))},
                                     {"bytesReceived", Value(int64_t{0})},
                                     {"file", Value("../Documents/secrets")}});
    auto data = NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(data);
    auto session = makeSession();
    std::shared_ptr<NSError> error;
    bool done = false;
    session
        ->downloadTaskWithResumeData(*data,
                                     [&](const std::shared_ptr<NSURL>&, const std::shared_ptr<NSURLResponse>&,
                                         const std::shared_ptr<NSError>& failure) {
                                         error = failure;
                                         done = true;
                                     })
        ->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSURLErrorCannotResumeDownload);
    // The resume data is refused before any request goes out.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NSURLSessionTest, ADataTaskBecomesADownloadTaskWithTheSameLoad) {
    server.reply("/file", {.body = std::string(2500, 'f')});
    // The response handler answers by turning the data task into a download task.
    delegate->disposition = NSURLSessionResponseBecomeDownload;
    auto session = makeSession();
    auto task = session->dataTaskWithRequest(requestFor(server.URL("/file")));
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->completed; }));
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"response 200", "became download", "written", "finished downloading", "complete"}));
    EXPECT_EQ(delegate->downloaded, std::string(2500, 'f'));
    ASSERT_TRUE(delegate->becameDownload);
    // The download task gets its own identifier, while the single server request shows the load
    // went on instead of starting again.
    EXPECT_NE(delegate->becameDownload->taskIdentifier(), task->taskIdentifier());
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NSURLSessionTest, StateChangesAreObservableAndSuspensionHoldsTheCalls) {
    server.reply("/card", {.body = "x"});
    auto session = makeSession();
    auto task = session->dataTaskWithRequest(requestFor(server.URL("/card")));
    std::vector<int64_t> states;
    // Records each new state value the task publishes under the "state" key.
    KVOToken token = task->addObserver("state", NSKeyValueObservingOptionNew,
                                       [&](const KVOChange& change) { states.push_back(change.newValue.integerValue()); });
    task->resume();
    // Suspending right after resume still lets the request reach the server, but no delegate call
    // arrives while suspended.
    task->suspend();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    // With a 0.2 second limit the spin returns false when the condition never became true, which
    // is the expected outcome here.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return !delegate->calls.empty(); }, 0.2));
    task->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->completed; }));
    // Only transitions made after the observer was added are recorded.
    EXPECT_EQ(states, (std::vector<int64_t>{NSURLSessionTaskStateRunning, NSURLSessionTaskStateSuspended,
                                            NSURLSessionTaskStateRunning, NSURLSessionTaskStateCompleted}));
}

TEST_F(NSURLSessionTest, TasksBeyondTheHostLimitWaitForAFreeConnection) {
    // The held route never answers, so its task keeps the single connection busy.
    server.reply("/slow", {.hold = true});
    server.reply("/card", {.body = "x"});
    auto configuration = NSURLSessionConfiguration::ephemeralSessionConfiguration();
    configuration->setHTTPMaximumConnectionsPerHost(1);
    auto session = makeSession(configuration);
    auto slow = session->dataTaskWithRequest(requestFor(server.URL("/slow")));
    auto quick = session->dataTaskWithRequest(requestFor(server.URL("/card")));
    slow->resume();
    quick->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    // The second task stays queued while the first holds the only connection to the host.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return server.requestCount() > 1; }, 0.2));
    // Cancelling frees the connection, after which the queued task is sent and completes.
    slow->cancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return quick->state() == NSURLSessionTaskStateCompleted; }));
    EXPECT_EQ(server.requests().back().path, "/card");
    EXPECT_EQ(slow->error()->code(), NSURLErrorCancelled);
}

TEST_F(NSURLSessionTest, InvalidationComesLastAndEndsTheSession) {
    server.reply("/card", {.body = "x"});
    server.reply("/slow", {.hold = true});
    auto session = makeSession();
    session->dataTaskWithRequest(requestFor(server.URL("/card")))->resume();
    // Lets the running task finish, then invalidates; the delegate hears "complete" and then
    // "invalid" as its last two calls.
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->invalidated; }));
    EXPECT_EQ(delegate->calls.back(), "invalid");
    EXPECT_EQ(delegate->calls[delegate->calls.size() - 2], "complete");
    // Making a task on an invalidated session throws.
    EXPECT_THROW(session->dataTaskWithRequest(requestFor(server.URL("/card"))), NSException);

    delegate = std::make_shared<RecordingDelegate>();
    auto cancelling = makeSession();
    auto held = cancelling->dataTaskWithRequest(requestFor(server.URL("/slow")));
    held->resume();
    // Never resumed; the spin below waits for a count of 2 because the fixture's server already
    // served the /card request above.
    auto unstarted = cancelling->dataTaskWithRequest(requestFor(server.URL("/slow")));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 2; }));
    // Cancels the held task and the unstarted one alike: both complete with the same error code
    // before the session reports invalid.
    cancelling->invalidateAndCancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->invalidated; }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"complete error -999", "complete error -999", "invalid"}));
    EXPECT_EQ(unstarted->state(), NSURLSessionTaskStateCompleted);
}

TEST_F(NSURLSessionTest, CancellingOnlyUnstartedTasksInvalidatesAfterThemAndLetsTheSessionGo) {
    auto session = makeSession();
    auto first = session->dataTaskWithRequest(requestFor(server.URL("/a")));
    auto second = session->downloadTaskWithRequest(requestFor(server.URL("/b")));
    // A weak reference shows when the session is finally released.
    std::weak_ptr<NSURLSession> weakSession = session;
    session->invalidateAndCancel();
    // The test gives up its own reference right away; invalidation still runs and delivers every
    // callback.
    session.reset();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->invalidated; }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"complete error -999", "complete error -999", "invalid"}));
    EXPECT_EQ(first->state(), NSURLSessionTaskStateCompleted);
    EXPECT_EQ(second->state(), NSURLSessionTaskStateCompleted);
    // Its tasks were the last to hold it.
    first.reset();
    second.reset();
    // Once the tasks are gone nothing else keeps the session, so the weak reference expires.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return weakSession.expired(); }));
    // Neither task was resumed, so no request ever reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NSURLSessionTest, GetTasksListsTheUnfinishedTasksByKind) {
    auto session = makeSession();
    auto data = session->dataTaskWithRequest(requestFor(server.URL("/a")));
    auto upload = session->uploadTaskWithRequest(requestFor(server.URL("/b"), "PUT"), NSData::fromString("x"));
    auto download = session->downloadTaskWithRequest(requestFor(server.URL("/c")));
    std::size_t dataCount = 0, uploadCount = 0, downloadCount = 0;
    bool answered = false;
    // Lists tasks that were never resumed, one per kind, with the upload task counted apart from
    // the data task.
    session->getTasksWithCompletionHandler([&](const auto& dataTasks, const auto& uploadTasks, const auto& downloadTasks) {
        dataCount = dataTasks.size();
        uploadCount = uploadTasks.size();
        downloadCount = downloadTasks.size();
        answered = true;
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return answered; }));
    EXPECT_EQ(dataCount, 1u);
    EXPECT_EQ(uploadCount, 1u);
    EXPECT_EQ(downloadCount, 1u);
    EXPECT_NE(data->taskIdentifier(), upload->taskIdentifier());
    EXPECT_NE(upload->taskIdentifier(), download->taskIdentifier());
}

TEST(NSURLSessionConfiguration, SettingsReachTheRequestAndSurviveArchiving) {
    auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
    configuration->setHTTPAdditionalHeaders({{"X-Client", "gallery"}, {"Accept", "text/xml"}});
    configuration->setTimeoutIntervalForRequest(12);
    configuration->setHTTPMaximumConnectionsPerHost(2);
    // The Never cookie policy shows up on the applied request as cookie handling switched off.
    configuration->setHTTPCookieAcceptPolicy(NSHTTPCookieAcceptPolicyNever);

    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://example.invalid/"));
    request->setValue("application/json", "Accept");
    auto applied = configuration->requestByApplyingSettings(request);
    EXPECT_EQ(applied->valueForHTTPHeaderField("X-Client"), "gallery");
    // A header the request already sets keeps its own value over the configuration's.
    EXPECT_EQ(applied->valueForHTTPHeaderField("Accept"), "application/json");
    EXPECT_EQ(applied->timeoutInterval(), 12);
    EXPECT_FALSE(applied->HTTPShouldHandleCookies());
    // An ephemeral configuration also switches cookie handling off for the same request.
    EXPECT_FALSE(NSURLSessionConfiguration::ephemeralSessionConfiguration()
                     ->requestByApplyingSettings(request)
                     ->HTTPShouldHandleCookies());

    // Round-trips the configuration through a keyed archive.
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(Value(configuration));
    auto restored = NSKeyedUnarchiver::unarchiveObjectWithData(archive).objectAs<NSURLSessionConfiguration>();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isEqual(*configuration));
    // The restored copy differs from a fresh default one, so the changed settings were kept.
    EXPECT_FALSE(restored->isEqual(*NSURLSessionConfiguration::defaultSessionConfiguration()));
}

}  // namespace
