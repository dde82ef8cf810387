/*
 * Exercises NKHTTPRequestOperation directly, without a manager: cancelling, start and finish
 * notifications, pausing and resuming with Range requests, archiving, response serialization,
 * completion queues and batches. Most tests build an operation with operationFor, whose completion
 * blocks count into an Outcome, start it directly or through an NSOperationQueue, and spin the
 * main run loop until a completion arrives. The loopback server can hold a reply or stop after
 * some body bytes, which lets tests catch an operation mid-download. settle then waits briefly so
 * that a second completion would be noticed.
 */
#include "networking/http/NKHTTPRequestOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "platform/foundation/NSBlockOperation.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSOutputStream.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/networking/RecordingCoder.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Completion tally for one operation; error is written by the failure block and read only after
// the counters show that block ran.
struct Outcome {
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    std::shared_ptr<NSError> error;
};

// The blocks capture outcome by reference, so it must stay alive until the operation has completed
// or its blocks are dropped.
std::shared_ptr<NKHTTPRequestOperation> operationFor(const std::string& URL, Outcome& outcome) {
    auto operation = std::make_shared<NKHTTPRequestOperation>(
        NSURLRequest::requestWithURL(NSURL::URLWithString(URL)));
    operation->setCompletionBlockWithSuccess(
        [&outcome](const std::shared_ptr<NKHTTPRequestOperation>&, const Value&) { ++outcome.successes; },
        [&outcome](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
            outcome.error = error;
            ++outcome.failures;
        });
    return operation;
}

// Records the operation notifications posted for one operation.
struct NotificationLog {
    // Observes both notices posted with this operation as sender; they may be delivered on other
    // threads, hence the mutex around names.
    explicit NotificationLog(const std::shared_ptr<NSObject>& operation) {
        auto center = NSNotificationCenter::defaultCenter();
        for (const char* name : {NKNetworkingOperationDidStartNotification, NKNetworkingOperationDidFinishNotification})
            tokens.push_back(center->addObserverForName(name, operation, nullptr, [this](const NSNotification& note) {
                std::lock_guard lock(mutex);
                names.push_back(note.name());
            }));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return names;
    }
    std::mutex mutex;
    std::vector<std::string> names;
    // Registration tokens, held for as long as the log lives.
    std::vector<NSNotificationToken> tokens;
};

// Archives the operation as a root object and unarchives it again; a decode error fails the test
// and prints its description.
std::shared_ptr<NKHTTPRequestOperation> roundTrip(const std::shared_ptr<NKHTTPRequestOperation>& operation) {
    std::shared_ptr<NSError> error;
    auto decoded = NSKeyedUnarchiver::unarchiveObjectWithData(
                       NSKeyedArchiver::archivedDataWithRootObject(Value(operation)), &error)
                       .objectAs<NKHTTPRequestOperation>();
    EXPECT_FALSE(error) << (error ? error->description() : "");
    return decoded;
}

// Leaves a little time for a second, wrong, completion to show up.
void settle() { spinMainRunLoopUntil([] { return false; }, 0.2); }

}  // namespace

TEST(NKHTTPRequestOperation, CancelBeforeStartFailsOnceWithCancelled) {
    LoopbackHTTPServer server;
    server.reply("/r", ScriptedReply{.body = "x"});
    Outcome outcome;
    auto operation = operationFor(server.URL("/r"), outcome);
    NotificationLog log(operation);
    // Cancelling twice before start must still produce a single completion.
    operation->cancel();
    operation->cancel();
    // Starting an operation that is already cancelled finishes it without contacting the server.
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.failures > 0; }));
    settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
    EXPECT_EQ(outcome.error->code(), NSURLErrorCancelled);
    // The cancellation error names the request URL under the failing-URL key.
    EXPECT_EQ(outcome.error->userInfo()[NSURLErrorFailingURLErrorKey].objectAs<NSURL>()->absoluteString(), server.URL("/r"));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(server.requestCount(), 0u);
    // Only the finish notice is posted, because a cancelled operation never reports starting.
    EXPECT_EQ(log.snapshot(), std::vector<std::string>{NKNetworkingOperationDidFinishNotification});
}

TEST(NKHTTPRequestOperation, CancelWhileLoadingFailsOnceWithCancelled) {
    LoopbackHTTPServer server;
    // hold keeps the reply from being sent, so the operation is still loading when it is
    // cancelled.
    server.reply("/slow", ScriptedReply{.hold = true});
    Outcome outcome;
    auto operation = operationFor(server.URL("/slow"), outcome);
    auto queue = std::make_shared<NSOperationQueue>();
    queue->addOperation(operation);
    // Waits until the request has reached the server before cancelling.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    operation->cancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.failures > 0; }));
    // A second cancel after the failure was delivered must not deliver another.
    operation->cancel();
    settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.error->code(), NSURLErrorCancelled);
    server.stop();
}

// Observers count running operations by these notices: an exchange that
// ends in the connection's very first turn must still be heard starting first.
TEST(NKHTTPRequestOperation, StartIsHeardBeforeFinishWhetherTheExchangeEndsAtOnceOrLater) {
    LoopbackHTTPServer server;
    server.reply("/served", ScriptedReply{.body = "x"});
    struct Case {
        const char* name;
        const char* path;
        NSURLRequestCachePolicy policy;
        bool succeeds;
    };
    // The second case asks for a path never fetched with a cache-only policy, so the load fails at
    // once, in the connection's first turn.
    const Case cases[] = {
        {"answered by the server", "/served", NSURLRequestUseProtocolCachePolicy, true},
        {"failing in its first turn (cache only, nothing cached)", "/never-fetched", NSURLRequestReturnCacheDataDontLoad,
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.URL(test.path)));
        request->setCachePolicy(test.policy);
        Outcome outcome;
        auto operation = std::make_shared<NKHTTPRequestOperation>(request);
        operation->setCompletionBlockWithSuccess(
            [&outcome](const auto&, const Value&) { ++outcome.successes; },
            [&outcome](const auto&, const std::shared_ptr<NSError>&) { ++outcome.failures; });
        NotificationLog log(operation);
        auto queue = std::make_shared<NSOperationQueue>();
        queue->addOperation(operation);
        // Waits for the completion and for both notices, so the order check below sees the whole
        // log.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes + outcome.failures > 0 && log.snapshot().size() == 2; }));
        EXPECT_EQ(outcome.successes, test.succeeds ? 1 : 0);
        EXPECT_EQ(log.snapshot(), (std::vector<std::string>{NKNetworkingOperationDidStartNotification,
                                                            NKNetworkingOperationDidFinishNotification}));
    }
    server.stop();
}

TEST(NKHTTPRequestOperation, PauseAndResumeAskForTheRestOfTheBody) {
    LoopbackHTTPServer server;
    // A request without Range is held open; the resume request, which carries Range, gets a 206
    // with the rest.
    server.route("/file", [](const RecordedRequest& request) {
        if (!request.headers.contains("Range")) return ScriptedReply{.hold = true};
        return ScriptedReply{.status = 206, .reason = "Partial Content", .body = "rest"};
    });
    Outcome outcome;
    auto operation = operationFor(server.URL("/file"), outcome);
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    // Paused before any body byte arrived.
    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    operation->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes + outcome.failures > 0; }));
    EXPECT_EQ(outcome.successes, 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Nothing had been received, so the resume asks from byte 0 and sends no If-Range.
    EXPECT_EQ(requests[1].headers.value("Range"), "bytes=0-");
    EXPECT_FALSE(requests[1].headers.contains("If-Range"));
    server.stop();
}

TEST(NKHTTPRequestOperation, PausingAfterABodyAsksToResumeAtItsEndWithTheEntityTag) {
    LoopbackHTTPServer server;
    server.reply("/file", ScriptedReply{.headers = {{"ETag", "\"v1\""}}, .body = std::string(1000, 'b')});
    Outcome outcome;
    auto operation = operationFor(server.URL("/file"), outcome);
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes > 0; }));
    operation->pause();  // finished: the state stays, the request still changes
    EXPECT_TRUE(operation->isFinished());
    // The resume point is the 1000 bytes read, and If-Range carries the ETag, so a changed entity
    // would be sent whole.
    EXPECT_EQ(operation->request()->valueForHTTPHeaderField("Range"), "bytes=1000-");
    EXPECT_EQ(operation->request()->valueForHTTPHeaderField("If-Range"), "\"v1\"");
    EXPECT_EQ(operation->totalBytesRead(), 1000);
}

namespace {

// Eight bytes; the first request delivers only the first four, abcd.
constexpr const char* kWholeBody = "abcdefgh";

// Serves kWholeBody: the first request gets four bytes of it and then
// nothing more; a request for the rest gets `resumed`.
void serveHalfABodyThen(LoopbackHTTPServer& server, ScriptedReply resumed) {
    // The first reply carries an ETag and stops after 4 body bytes; any request with Range gets
    // resumed unchanged.
    server.route("/file", [resumed](const RecordedRequest& request) {
        if (!request.headers.contains("Range"))
            return ScriptedReply{.headers = {{"ETag", "\"t\""}}, .body = kWholeBody, .holdAfterBodyBytes = 4};
        return resumed;
    });
}

// Starts `operation` and waits until the first four bytes have arrived.
void startAndReceiveHalf(const std::shared_ptr<NKHTTPRequestOperation>& operation) {
    std::atomic<int64_t> received{0};
    // The second argument is the running total of bytes read.
    operation->setDownloadProgressBlock([&](uint64_t, int64_t total, int64_t) { received = total; });
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return received.load() == 4; }));
    // Cleared before returning because the block captures the local received by reference.
    operation->setDownloadProgressBlock(nullptr);
}

std::string bodyOf(const std::shared_ptr<NKHTTPRequestOperation>& operation) {
    const auto data = operation->responseData();
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string("<none>");
}

}  // namespace

TEST(NKHTTPRequestOperation, AResumedBodyIsWholeWhetherTheServerSendsTheRestOrEverything) {
    struct Case {
        const char* name;
        ScriptedReply resumed;
    };
    // A 206 carries efgh to append after abcd. A 200 repeats all eight bytes and must replace what
    // was kept rather than follow it. Both cases end as abcdefgh.
    const Case cases[] = {
        {"the rest (206)", ScriptedReply{.status = 206, .reason = "Partial Content", .body = "efgh"}},
        {"everything again (200)", ScriptedReply{.body = kWholeBody}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHTTPServer server;
        serveHalfABodyThen(server, c.resumed);
        Outcome outcome;
        auto operation = operationFor(server.URL("/file"), outcome);
        startAndReceiveHalf(operation);
        operation->pause();
        operation->resume();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes + outcome.failures > 0; }));
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(bodyOf(operation), kWholeBody);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        // Four bytes were kept, so the resume asks for bytes=4-.
        EXPECT_EQ(requests[1].headers.value("Range"), "bytes=4-");
        server.stop();
    }
}

TEST(NKHTTPRequestOperation, AWholeBodyAfterPartOfItWasWrittenToAFileFailsRatherThanDoublingIt) {
    TemporaryHome home;
    const std::string path = home.path() + "/download";
    LoopbackHTTPServer server;
    serveHalfABodyThen(server, ScriptedReply{.body = kWholeBody});
    Outcome outcome;
    auto operation = operationFor(server.URL("/file"), outcome);
    // true means append, so abcd is already on disk when the whole body comes back.
    operation->setOutputStream(NSOutputStream::outputStreamToFileAtPath(path, true));
    startAndReceiveHalf(operation);
    operation->pause();
    operation->resume();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes + outcome.failures > 0; }));
    EXPECT_EQ(outcome.successes, 0);
    ASSERT_TRUE(outcome.error);
    // A 200 arriving after four bytes were written to a file cannot be merged, so the operation
    // fails with this code instead of leaving abcdabcdefgh.
    EXPECT_EQ(outcome.error->code(), -3003);
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "abcd") << "the file is left as it was";
    server.stop();
}

TEST(NKHTTPRequestOperation, AnArchivedPausedDownloadKeepsWhatItReceivedAndResumesAfterIt) {
    LoopbackHTTPServer server;
    serveHalfABodyThen(server, ScriptedReply{.status = 206, .reason = "Partial Content", .body = "efgh"});
    Outcome first;
    auto operation = operationFor(server.URL("/file"), first);
    startAndReceiveHalf(operation);
    auto restored = roundTrip(operation);  // archiving pauses it
    // The original stays paused and never finishes: drop its completion
    // block, which holds it until it has run.
    operation->setCompletionBlock(nullptr);
    ASSERT_TRUE(restored);
    // The restored operation starts over as ready, shows no body until it finishes, and asks for
    // bytes=4-.
    EXPECT_TRUE(restored->isReady());
    EXPECT_FALSE(restored->responseData()) << "no body before the operation finishes";
    EXPECT_EQ(restored->request()->valueForHTTPHeaderField("Range"), "bytes=4-");

    Outcome outcome;
    // Completion blocks are not among the archived keys (see the archive test below), so the
    // restored operation needs its own.
    restored->setCompletionBlockWithSuccess(
        [&](const std::shared_ptr<NKHTTPRequestOperation>&, const Value&) { ++outcome.successes; },
        [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>&) { ++outcome.failures; });
    restored->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes + outcome.failures > 0; }));
    EXPECT_EQ(outcome.successes, 1);
    // The kept abcd plus the 206's efgh.
    EXPECT_EQ(bodyOf(restored), kWholeBody);
    server.stop();
}

TEST(NKHTTPRequestOperation, BodyThatCannotBeWrittenFailsInsteadOfSucceedingTruncated) {
    LoopbackHTTPServer server;
    server.reply("/r", ScriptedReply{.body = "payload"});
    Outcome outcome;
    auto operation = operationFor(server.URL("/r"), outcome);
    // The folder does not exist, so the stream cannot write the body.
    operation->setOutputStream(NSOutputStream::outputStreamToFileAtPath("/nonexistent-folder/x/body", false));
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes + outcome.failures > 0; }));
    settle();
    EXPECT_EQ(outcome.successes, 0);
    // Exactly one failure and no success, even after settling.
    EXPECT_EQ(outcome.failures, 1);
    ASSERT_TRUE(outcome.error);
}

TEST(NKHTTPRequestOperation, ResponseObjectIsComputedAfterFinishingAndAgainForANewSerializer) {
    LoopbackHTTPServer server;
    server.reply("/r", ScriptedReply{.status = 500, .reason = "Internal Server Error", .body = "e"});
    Outcome outcome;
    auto operation = operationFor(server.URL("/r"), outcome);
    // Nothing is decoded before the operation has run.
    EXPECT_TRUE(operation->responseObject().isNull());
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.failures > 0; }));
    EXPECT_EQ(outcome.error->code(), -1011);
    EXPECT_EQ(operation->error(), outcome.error);
    // The plain serializer's object is the raw body even when the status made the request fail.
    EXPECT_EQ(operation->responseObject(), Value(NSData::fromString("e")));
    auto accepting = NKHTTPResponseSerializer::serializer();
    // nullopt lifts the status check, so 500 becomes acceptable.
    accepting->setAcceptableStatusCodes(std::nullopt);
    operation->setResponseSerializer(accepting);
    // Setting a serializer drops the cached error; the next read recomputes against the new
    // serializer and finds none.
    EXPECT_FALSE(operation->error());
    EXPECT_EQ(operation->responseObject(), Value(NSData::fromString("e")));
    EXPECT_EQ(operation->response()->statusCode(), 500);
    EXPECT_EQ(operation->responseString(), "e");
}

TEST(NKHTTPRequestOperation, BatchesReportProgressAndCompleteAfterEveryOperation) {
    {
        SCOPED_TRACE("no operations");
        std::atomic<int> completions{0};
        // An empty list still yields one operation, the completion, which receives an empty list.
        auto batch = NKURLConnectionOperation::batchOfRequestOperations(
            {}, nullptr, [&](const std::vector<std::shared_ptr<NKURLConnectionOperation>>& operations) {
                EXPECT_TRUE(operations.empty());
                ++completions;
            });
        ASSERT_EQ(batch.size(), 1u);
        auto queue = std::make_shared<NSOperationQueue>();
        queue->addOperations(batch, false);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions == 1; }));
    }
    {
        SCOPED_TRACE("three operations");
        LoopbackHTTPServer server;
        server.reply("/r", ScriptedReply{.body = "x"});
        Outcome outcome;
        std::vector<std::shared_ptr<NKURLConnectionOperation>> operations;
        // All three share one Outcome and request the same path.
        for (int index = 0; index < 3; ++index) operations.push_back(operationFor(server.URL("/r"), outcome));
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        std::atomic<int> completions{0};
        int successesAtCompletion = -1;
        auto batch = NKURLConnectionOperation::batchOfRequestOperations(
            operations,
            [&](std::size_t finished, std::size_t total) {
                std::lock_guard lock(mutex);
                progress.emplace_back(finished, total);
            },
            [&](const std::vector<std::shared_ptr<NKURLConnectionOperation>>& done) {
                EXPECT_EQ(done.size(), 3u);
                successesAtCompletion = outcome.successes;
                ++completions;
            });
        // Three request operations plus a final NSBlockOperation that runs the completion.
        ASSERT_EQ(batch.size(), 4u);
        EXPECT_TRUE(std::dynamic_pointer_cast<NSBlockOperation>(batch.back()));
        auto queue = std::make_shared<NSOperationQueue>();
        queue->addOperations(batch, false);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions == 1; }));
        settle();
        EXPECT_EQ(completions, 1);
        // The completion ran only after every operation's success block, so it saw all 3.
        EXPECT_EQ(successesAtCompletion, 3);
        std::lock_guard lock(mutex);
        // One progress call per finished operation, each with total 3, the last reporting 3 of 3.
        ASSERT_EQ(progress.size(), 3u);
        for (const auto& [finished, total] : progress) {
            EXPECT_EQ(total, 3u);
            EXPECT_GE(finished, 1u);
        }
        EXPECT_EQ(progress.back().first, 3u);
    }
}

TEST(NKHTTPRequestOperation, StateChangesFollowTheTransitionTable) {
    // The URL is never contacted; only pause and copy run.
    auto operation = std::make_shared<NKHTTPRequestOperation>(NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1:9/")));
    EXPECT_TRUE(operation->isReady());
    // description() reports the state name and the cancelled flag.
    EXPECT_NE(operation->description().find("state: isReady, cancelled: NO"), std::string::npos);
    operation->pause();  // Ready -> Paused, no network involved
    EXPECT_TRUE(operation->isPaused());
    EXPECT_FALSE(operation->isReady());
    // A copy of a paused operation starts ready, stays an HTTP operation, and has no response. It
    // keeps the resume request from the pause, and with nothing read, Range is bytes=0-.
    auto copy = operation->copy();
    EXPECT_TRUE(copy->isReady());
    EXPECT_TRUE(std::dynamic_pointer_cast<NKHTTPRequestOperation>(copy));
    EXPECT_FALSE(copy->response());
    EXPECT_EQ(copy->request()->valueForHTTPHeaderField("Range"), "bytes=0-");
}

TEST(NKHTTPRequestOperation, ArchiveKeepsTheSerializerTheResumeRequestAndTheSerializersError) {
    LoopbackHTTPServer server;
    server.reply("/cards", ScriptedReply{.headers = {{"Content-Type", "application/xml"}, {"ETag", "\"e1\""}},
                                         .body = "<cards/>"});
    server.reply("/broken", ScriptedReply{.status = 500, .reason = "Internal Server Error", .body = "e"});

    Outcome outcome;
    auto operation = operationFor(server.URL("/cards"), outcome);
    operation->setResponseSerializer(NKXMLParserResponseSerializer::serializer());
    operation->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes > 0; }));
    RecordingCoder coder;
    operation->encodeWithCoder(coder);
    // Keys in encoding order; completion blocks and queues are not among them.
    EXPECT_EQ(coder.keys(), (std::vector<std::string>{"request", "state", "response", "error", "responseData",
                                                      "totalBytesRead", "responseSerializer"}));
    // The archived state is Finished even though the restored operation comes back ready.
    if (auto state = coder.entry("state")) {
        EXPECT_EQ(state->value, Value(NKOperationFinishedState));
    }

    auto restored = roundTrip(operation);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isReady());
    EXPECT_TRUE(std::dynamic_pointer_cast<NKXMLParserResponseSerializer>(restored->responseSerializer()));
    // Archiving paused the operation first, which asks to resume after the body.
    EXPECT_EQ(restored->request()->valueForHTTPHeaderField("Range"), "bytes=8-");
    EXPECT_EQ(restored->request()->valueForHTTPHeaderField("If-Range"), "\"e1\"");
    EXPECT_EQ(restored->response()->statusCode(), 200);
    EXPECT_TRUE(restored->responseObject().isNull()) << "nothing is decoded before the operation finishes";

    Outcome refused;
    auto failing = operationFor(server.URL("/broken"), refused);
    failing->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return refused.failures > 0; }));
    // A failed operation's error survives archiving with the same code and message.
    auto restoredFailure = roundTrip(failing);
    ASSERT_TRUE(restoredFailure);
    ASSERT_TRUE(restoredFailure->error());
    EXPECT_EQ(restoredFailure->error()->code(), -1011);
    EXPECT_EQ(restoredFailure->error()->localizedDescription(), refused.error->localizedDescription());
    server.stop();
}

namespace {

// Records the queue it runs on; otherwise the plain serializer.
class QueueRecordingSerializer : public NKHTTPResponseSerializer {
public:
    // Records the dispatch queue label and thread it runs on, then defers to the plain serializer.
    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override {
        queueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
        onMainThread = NSThread::isMainThread();
        return NKHTTPResponseSerializer::responseObjectForResponse(response, data, error);
    }
    std::string queueLabel;
    // Starts true so that a serializer that never ran would fail the off-main-thread check.
    bool onMainThread = true;
};

}  // namespace

TEST(NKHTTPRequestOperation, SerializerRunsOnTheProcessingQueueAndTheOutcomeOnTheCompletionQueue) {
    LoopbackHTTPServer server;
    server.reply("/r", ScriptedReply{.body = "x"});
    struct Case {
        const char* name;
        bool ownQueueAndGroup;
    };
    // In the first case completion goes to the main thread by default; the second gives the
    // operation its own completion queue and group.
    const std::array<Case, 2> cases{{{"main queue, shared groups", false}, {"own serial queue and group", true}}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        std::atomic<bool> successOnItsQueue{false};
        auto operation = std::make_shared<NKHTTPRequestOperation>(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/r"))));
        auto serializer = std::make_shared<QueueRecordingSerializer>();
        operation->setResponseSerializer(serializer);
        auto queue = dispatch_queue_create("outcome.queue");
        auto group = dispatch_group_create();
        if (row.ownQueueAndGroup) {
            operation->setCompletionQueue(queue);
            operation->setCompletionGroup(group);
        }
        operation->setCompletionBlockWithSuccess(
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const Value&) {
                // Compares the queue the success block actually ran on with the one expected for
                // the case.
                successOnItsQueue = row.ownQueueAndGroup ? std::string(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL)) == "outcome.queue"
                                                         : NSThread::isMainThread();
                ++outcome.successes;
            },
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>&) { ++outcome.failures; });
        operation->start();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.successes > 0; }));
        if (row.ownQueueAndGroup) {
            // Everything the operation put into its group has run by the time the group is empty.
            EXPECT_EQ(dispatch_group_wait(group, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
        }
        settle();
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.failures, 0);
        EXPECT_TRUE(successOnItsQueue);
        // In both cases the serializer ran on the operation's processing queue, never on the main
        // thread.
        EXPECT_EQ(serializer->queueLabel, "com.vessamont.networking.http-request.processing");
        EXPECT_FALSE(serializer->onMainThread);
    }
    server.stop();
}
