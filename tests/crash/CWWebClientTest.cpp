/*
 * Drives CWWebClient's synchronous request call against two loopback HTTP servers with scripted
 * replies. It checks that the results follow the same rules as the asynchronous form and that the
 * call completes on the calling thread. The fixture gives the client a 64 KiB reply limit and an
 * Accept header. It scripts paths for success, failure, a dropped connection, redirects to the
 * same and to another host, and an overlong body; the second server answers only the redirect
 * target. Each case inspects the response handed to the completion and the client's running
 * transaction count once the call has returned.
 */
#include "crash/CWWebClient.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSURLError.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// A client of a loopback service with a small reply limit, and a second
// server that stands for another host.
class WebClientSync : public ::testing::Test {
protected:
    // 64 << 10 is 65,536 bytes, far below the /endless body of 4 << 20, which is 4,194,304 bytes
    // sent in 16 KiB chunks.
    static constexpr uint64_t kLimit = 64 << 10;

    void SetUp() override {
        client_->setMaximumResponseLength(kLimit);
        client_->addValue("application/x-plist", "Accept");
        server_.reply("/ok", ScriptedReply{.headers = {{"Content-Type", "application/json"}}, .body = R"({"a":1})"});
        server_.reply("/created", ScriptedReply{.status = 201});
        server_.reply("/broken", ScriptedReply{.status = 500, .reason = "Internal Server Error"});
        server_.reply("/hangs-up", ScriptedReply{.closeWithoutReply = ScriptedReply::Drop::always});
        // Points at the second server's /stolen; a request count of zero there afterwards shows
        // the redirect was refused, not followed.
        server_.reply("/elsewhere", ScriptedReply{.status = 302, .headers = {{"Location", otherHostURL("/stolen")}}});
        server_.reply("/same-host", ScriptedReply{.status = 307, .headers = {{"Location", server_.URL("/ok")}}});
        server_.reply("/endless", ScriptedReply{.chunkSize = 16 << 10, .fillerBodyLength = 4 << 20});
        elsewhere_.reply("/stolen", ScriptedReply{.status = 200, .body = "taken"});
    }

    std::shared_ptr<CWWebRequest> get(const std::string& path) {
        return CWWebRequest::requestWithMethod("GET", path);
    }

    // The other server under another name: another host as far as the client can tell.
    std::string otherHostURL(const std::string& path) const {
        return "http://localhost:" + std::to_string(elsewhere_.port()) + path;
    }

    LoopbackHTTPServer server_;
    LoopbackHTTPServer elsewhere_;
    // Declared after both servers, so server_ is already constructed when its URL seeds the
    // client.
    std::shared_ptr<CWWebClient> client_ = CWWebClient::clientWithURL(NSURL::URLWithString(server_.URL("")));
};

}  // namespace

// Each answer reaches the completion as the asynchronous form would give it:
// the status rule, the redirect rule, the reply limit and the refusal of
// plain HTTP all hold for the synchronous form too.
TEST_F(WebClientSync, AnswersReachTheCompletionUnderTheAsynchronousRules) {
    // A missing expected status selects the overload that takes none, under which a 500 is not an
    // error; an errorCode or status of 0 leaves that value unchecked.
    struct Case {
        const char* name;
        std::string path;
        std::optional<uint32_t> expected;
        uint32_t status;
        const char* errorDomain;  // nullptr: no error
        long errorCode;
    };
    const std::array cases{
        Case{"success", "/ok", 200, 200, nullptr, 0},
        Case{"success without an expected status", "/created", std::nullopt, 201, nullptr, 0},
        Case{"failure status", "/broken", 200, 500, kCWWebClientErrorDomain, kCWWebClientUnexpectedStatus},
        Case{"failure status, nothing expected", "/broken", std::nullopt, 500, nullptr, 0},
        Case{"another status than expected", "/created", 200, 201, kCWWebClientErrorDomain,
             kCWWebClientUnexpectedStatus},
        Case{"transport failure", "/hangs-up", 200, 0, NSURLErrorDomain, 0},
        Case{"redirect to another host", "/elsewhere", 200, 0, kCWWebClientErrorDomain, kCWWebClientRefusedRedirect},
        Case{"redirect on the same host", "/same-host", 200, 200, nullptr, 0},
        Case{"reply past the limit", "/endless", 200, 0, NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum},
        Case{"plain HTTP to another machine", "http://crash.example.com/ok", 200, 0, kCWWebClientErrorDomain,
             kCWWebClientInsecureURL},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto request = get(row.path);
        // An absolute http: address replaces the request's URL outright, aiming it at a machine
        // other than the loopback one.
        if (row.path.starts_with("http:")) request->setURL(NSURL::URLWithString(row.path));
        std::shared_ptr<CWWebResponse> seen;
        auto completion = [&](const std::shared_ptr<CWWebResponse>& response) { seen = response; };
        if (row.expected)
            client_->syncStartRequest(request, *row.expected, completion);
        else
            client_->syncStartRequest(request, completion);

        ASSERT_NE(seen, nullptr) << "the completion ran before the call returned";
        // No transaction outlives the call, whatever the outcome.
        EXPECT_EQ(client_->runningTransactionCount(), 0u);
        if (!row.errorDomain) {
            EXPECT_EQ(seen->error, nullptr) << seen->error->description();
            EXPECT_EQ(seen->statusCode, row.status);
            continue;
        }
        ASSERT_NE(seen->error, nullptr);
        EXPECT_FALSE(seen->wasSuccessful());
        EXPECT_EQ(seen->error->domain(), row.errorDomain);
        if (row.errorCode != 0) {
            EXPECT_EQ(seen->error->code(), row.errorCode);
        }
        if (row.status != 0) {
            EXPECT_EQ(seen->statusCode, row.status);
        }
        // Even on failure, the body kept stays within the limit.
        EXPECT_LE(seen->responseData.length(), kLimit);
    }
    EXPECT_EQ(elsewhere_.requestCount(), 0u) << "nothing was carried to the other host";
}

TEST_F(WebClientSync, SuccessCarriesTheCommonHeadersAndTheDecodedBody) {
    std::shared_ptr<CWWebResponse> seen;
    // The JSON body arrives decoded into body, and the fixture's Accept header reaches the server
    // on the single request made.
    client_->syncStartRequest(get("/ok"), 200, [&](const auto& response) { seen = response; });
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->wasSuccessful());
    EXPECT_EQ(seen->body["a"].integerValue(), 1);
    EXPECT_EQ(seen->requestURL->absoluteString(), server_.URL("/ok"));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.value("Accept"), "application/x-plist");
}

// The completion runs on the thread that called, before the call returns,
// whether that thread turns a run loop of its own or not; the main queue's
// work waits until the main thread is free again, and the completion may use
// the client at once.
TEST_F(WebClientSync, CompletionRunsOnTheCallingThreadBeforeReturn) {
    struct Outcome {
        bool completed = false;
        bool onCallingThread = false;
        bool mainQueueRanMeanwhile = false;
        std::size_t headersSeenInside = 0;
    };
    // Atomic because the completion may read it from the worker thread while the main thread
    // writes it.
    std::atomic<bool> mainQueueRan{false};
    auto call = [&] {
        Outcome outcome;
        const auto caller = std::this_thread::get_id();
        client_->syncStartRequest(get("/ok"), 200, [&](const auto&) {
            outcome.completed = true;
            outcome.onCallingThread = std::this_thread::get_id() == caller;
            outcome.mainQueueRanMeanwhile = mainQueueRan.load();
            // Reading customHeaders inside the completion shows the client can be used there
            // without waiting on the exchange; SetUp's Accept header makes the count nonzero.
            outcome.headersSeenInside = client_->customHeaders().size();
        });
        return outcome;
    };

    // Queued on the main queue before the call on the main thread; it must not run until that call
    // has returned, and spinning the run loop afterwards lets it run.
    dispatch_async(dispatch_get_main_queue(), [&] { mainQueueRan = true; });
    const Outcome onMain = call();
    EXPECT_TRUE(onMain.completed);
    EXPECT_TRUE(onMain.onCallingThread);
    EXPECT_FALSE(onMain.mainQueueRanMeanwhile) << "nothing else ran on the main thread during the exchange";
    EXPECT_GT(onMain.headersSeenInside, 0u);
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return mainQueueRan.load(); }));

    Outcome onWorker;
    // A plain thread that turns no run loop still gets its completion before the call returns.
    std::thread worker([&] { onWorker = call(); });
    worker.join();
    EXPECT_TRUE(onWorker.completed);
    EXPECT_TRUE(onWorker.onCallingThread);
    EXPECT_GT(onWorker.headersSeenInside, 0u);
}
