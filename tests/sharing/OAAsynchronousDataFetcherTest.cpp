/*
 * Exercises OAAsynchronousDataFetcher, which runs a signed request on the main run loop, and
 * OADataFetcher, which waits for the reply on the caller's thread, against a local HTTP server
 * replaying scripted replies. Outcome records what each callback received, and the asynchronous
 * cases spin the run loop until one has fired. The cases pin how statuses map to finish or fail,
 * that cancel silences a fetch, that credential headers do not follow a redirect to another host,
 * and that replies past the length limit fail without delivering data.
 */
#include "sharing/OAAsynchronousDataFetcher.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/URLResponseLimit.h"
#include "sharing/OADataFetcher.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// What a fetch handed to its callbacks.
struct Outcome {
    // Together the two counts show that a fetch ended exactly once and through which callback.
    int finishCalls = 0;
    int failCalls = 0;
    bool didSucceed = false;
    std::optional<std::string> body;
    std::string data;
    // Stays -1 unless a finish callback sees an HTTP response.
    long status = -1;
    std::shared_ptr<NSError> error;

    // The callback captures this, so the Outcome must outlive the fetch; each test keeps it on the
    // stack until the reply is delivered.
    OAFetcherDidFinish finish() {
        return [this](const OAServiceTicket& ticket, const NSData& bytes) {
            ++finishCalls;
            didSucceed = ticket.didSucceed();
            body = ticket.body();
            data = bytes.toString();
            // Only an HTTP response carries a status; for any other response the cast gives null
            // and status keeps its value.
            if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(ticket.response())) status = http->statusCode();
        };
    }
    OAFetcherDidFail fail() {
        // A failure records the ticket's flag and the error, but neither body nor status.
        return [this](const OAServiceTicket& ticket, const std::shared_ptr<NSError>& failure) {
            ++failCalls;
            didSucceed = ticket.didSucceed();
            error = failure;
        };
    }
    // Stop condition for run-loop spinning: true once either callback has run.
    bool ended() const { return finishCalls + failCalls > 0; }
};

// Signs with fixed consumer and token pairs and an empty realm; with a null signature provider the
// request signs with HMAC-SHA1, as the signing tests show.
std::shared_ptr<OAMutableURLRequest> signedRequest(const std::string& URL) {
    return std::make_shared<OAMutableURLRequest>(NSURL::URLWithString(URL), std::make_shared<OAConsumer>("ck", "cs"),
                                                 std::make_shared<OAToken>("tk", "ts"), "", nullptr);
}

}  // namespace

// Any reply with a status, even 401, reaches the finish callback with its body; didSucceed holds
// for 399 but not for 401, and only a transport failure such as a refused connection reaches the
// fail callback.
TEST(OAAsynchronousDataFetcher, HTTPErrorsFinishAndNetworkErrorsFail) {
    LoopbackHTTPServer server;
    server.reply("/ok", {200, "OK", {}, "fine"});
    server.reply("/399", {399, "Odd", {}, "odd"});
    server.reply("/401", {401, "Unauthorized", {}, "denied"});
    // The redirect is followed without the callbacks seeing it: finish gets the target's 200 and
    // body, never the 302's.
    server.reply("/moved", {302, "Found", {{"Location", server.URL("/final")}}, "redirect body"});
    server.reply("/final", {200, "OK", {}, "final body"});
    struct Row {
        const char* name;
        std::string path;
        bool succeeds;
        long status;
        std::string body;
    };
    const std::array<Row, 4> rows{{
        {"2xx", "/ok", true, 200, "fine"},
        {"399 counts as success", "/399", true, 399, "odd"},
        {"401 finishes with its body", "/401", false, 401, "denied"},
        {"only the redirect target's body", "/moved", true, 200, "final body"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(signedRequest(server.URL(row.path)),
                                                                                 outcome.finish(), outcome.fail());
        fetcher->start();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
        EXPECT_EQ(outcome.finishCalls, 1);
        EXPECT_EQ(outcome.failCalls, 0);
        EXPECT_EQ(outcome.didSucceed, row.succeeds);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.body, row.body);
        // The body arrives twice, through the ticket and as the data argument, and both must
        // match.
        EXPECT_EQ(outcome.data, row.body);
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Only the prefix is checked, realm first, then the consumer key and the token, because the
    // signature, nonce and timestamp change on every run.
    EXPECT_EQ(requests.front().headers.value("Authorization").value_or("").rfind("OAuth realm=\"\", oauth_consumer_key=\"ck\", oauth_token=\"tk\"", 0), 0u);

    // The URL is taken before stop so it names a port where nothing listens, making the next fetch
    // a connection failure.
    const std::string deadURL = server.URL("/ok");
    server.stop();
    Outcome refused;
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(signedRequest(deadURL), refused.finish(),
                                                                             refused.fail());
    fetcher->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return refused.ended(); }));
    EXPECT_EQ(refused.failCalls, 1);
    EXPECT_FALSE(refused.didSucceed);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), NSURLErrorDomain);
}

TEST(OAAsynchronousDataFetcher, CancelBeforeTheReplyCallsNothing) {
    LoopbackHTTPServer server;
    // hold keeps the server from replying, so the fetch is still pending when cancel runs.
    ScriptedReply hold;
    hold.hold = true;
    server.reply("/slow", hold);
    server.reply("/ok", {200, "OK", {}, "fine"});
    Outcome cancelled;
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(signedRequest(server.URL("/slow")),
                                                                             cancelled.finish(), cancelled.fail());
    fetcher->start();
    // Waiting until the server has the request makes cancel hit a fetch in flight rather than one
    // not yet sent.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    fetcher->cancel();
    // A later fetch on the same loop ends; the cancelled one stays silent.
    Outcome later;
    auto next = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(signedRequest(server.URL("/ok")),
                                                                          later.finish(), later.fail());
    next->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return later.ended(); }));
    // By the time the later fetch has ended, the loop has had its chance to deliver anything left
    // over from the cancelled one.
    EXPECT_FALSE(cancelled.ended());
    server.stop();
}

TEST(OADataFetcher, WaitsForTheReplyOnTheCallersThread) {
    LoopbackHTTPServer server;
    server.reply("/401", {401, "Unauthorized", {}, "denied"});
    Outcome outcome;
    // fetchDataWithRequest returns only once a callback has run, so the outcome is read with no
    // run-loop spinning; a 401 still goes to finish with its body.
    OADataFetcher::fetchDataWithRequest(signedRequest(server.URL("/401")), outcome.finish(), outcome.fail());
    EXPECT_EQ(outcome.finishCalls, 1);
    EXPECT_FALSE(outcome.didSucceed);
    EXPECT_EQ(outcome.data, "denied");

    const std::string deadURL = server.URL("/401");
    server.stop();
    Outcome refused;
    OADataFetcher::fetchDataWithRequest(signedRequest(deadURL), refused.finish(), refused.fail());
    EXPECT_EQ(refused.failCalls, 1);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), NSURLErrorDomain);
}

// A signed request's credentials are for the host it was signed for: a
// redirect elsewhere arrives without them, whichever fetcher sends it, while
// one to the same host keeps them.
TEST(OAAsynchronousDataFetcher, CredentialsNeverFollowARedirectToAnotherHost) {
    LoopbackHTTPServer origin;
    LoopbackHTTPServer elsewhere;
    elsewhere.reply("/landing", {200, "OK", {}, "landed"});
    origin.reply("/landing", {200, "OK", {}, "landed"});
    // The same server under another name is another host to the client.
    const std::string otherHost = "http://localhost:" + std::to_string(elsewhere.port());
    // /away redirects to the other host and /home to another path on the origin.
    origin.reply("/away", {302, "Found", {{"Location", otherHost + "/landing"}}, ""});
    origin.reply("/home", {302, "Found", {{"Location", origin.URL("/landing")}}, ""});

    auto echoRequest = [](const std::string& URL) {
        auto request = signedRequest(URL);
        // With this header set, the request is signed but sends no Authorization, as the signing
        // tests show, so the delegated header is the credential to watch.
        request->setValue(std::string("OAuth oauth_token=\"delegated\""), "X-Verify-Credentials-Authorization");
        return request;
    };
    using Fetch = void (*)(const std::shared_ptr<OAMutableURLRequest>&, Outcome&);
    struct Row {
        const char* name;
        Fetch fetch;
    };
    const std::array<Row, 2> rows{{
        {"asynchronous",
         [](const std::shared_ptr<OAMutableURLRequest>& request, Outcome& outcome) {
             auto fetcher =
                 OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(request, outcome.finish(), outcome.fail());
             fetcher->start();
             // An ASSERT inside the lambda returns only from the lambda, so a timeout fails the
             // row while the loop goes on.
             ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
         }},
        {"waiting",
         [](const std::shared_ptr<OAMutableURLRequest>& request, Outcome& outcome) {
             OADataFetcher::fetchDataWithRequest(request, outcome.finish(), outcome.fail());
         }},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A plainly signed request carries "Authorization"; a delegated one
        // carries the delegated credentials instead.
        for (bool delegated : {false, true}) {
            SCOPED_TRACE(delegated ? "delegated" : "signed");
            const char* credentials = delegated ? "X-Verify-Credentials-Authorization" : "Authorization";
            auto make = [&](const std::string& URL) { return delegated ? echoRequest(URL) : signedRequest(URL); };
            Outcome away, home;
            // Both fetches share the same two servers, so back() on each server's log is the last
            // request that server received.
            row.fetch(make(origin.URL("/away")), away);
            row.fetch(make(origin.URL("/home")), home);
            EXPECT_EQ(away.data, "landed");
            EXPECT_EQ(home.data, "landed");
            ASSERT_FALSE(elsewhere.requests().empty());
            // The other host's last request is the landing after /away, and it must lack the
            // credential header.
            EXPECT_FALSE(elsewhere.requests().back().headers.contains(credentials));
            // The origin's last request is the landing reached from /home, which must still carry
            // the header.
            const auto stayed = origin.requests().back();
            EXPECT_EQ(stayed.path, "/landing");
            EXPECT_TRUE(stayed.headers.contains(credentials));
        }
    }
}

// A sharing service's reply is kept whole: a hostile or broken one may not
// make it grow without end. Past the limit, announced or not, both fetchers
// stop and fail with the reply-too-long error, keeping nothing of it; a reply
// of exactly the limit still arrives whole.
TEST(OAAsynchronousDataFetcher, RepliesLongerThanTheLimitFail) {
    // 256 << 10 is 262144 bytes, well below the 64 MiB rows.
    constexpr uint64_t kLimit = 256 << 10;
    LoopbackHTTPServer server;
    struct Fetch {
        const char* name;
        std::function<void(const std::shared_ptr<OAMutableURLRequest>&, Outcome&)> fetch;
    };
    const std::array<Fetch, 2> fetches{{
        {"asynchronous",
         [](const std::shared_ptr<OAMutableURLRequest>& request, Outcome& outcome) {
             auto fetcher =
                 OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(request, outcome.finish(), outcome.fail());
             // A new fetcher starts at kURLDefaultMaximumResponseLength; the smaller limit is set
             // before start.
             EXPECT_EQ(fetcher->maximumResponseLength(), kURLDefaultMaximumResponseLength) << "the default";
             fetcher->setMaximumResponseLength(kLimit);
             fetcher->start();
             ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
         }},
        {"waiting",
         [](const std::shared_ptr<OAMutableURLRequest>& request, Outcome& outcome) {
             // The waiting fetcher takes its limit as a fourth argument instead of through a
             // setter.
             OADataFetcher::fetchDataWithRequest(request, outcome.finish(), outcome.fail(), kLimit);
         }},
    }};
    struct Reply {
        const char* name;
        std::size_t length;
        bool chunked;
        bool fails;
    };
    // Announced rows send the length up front with a chunkSize of 0; chunked rows send 16 KiB
    // chunks with no length, so the excess can only be seen while reading.
    const std::array<Reply, 4> replies{{
        {"announced far past the limit", std::size_t(64) << 20, false, true},
        {"unannounced far past the limit", std::size_t(64) << 20, true, true},
        {"one byte past the limit, unannounced", kLimit + 1, true, true},
        {"exactly the limit", kLimit, true, false},
    }};
    for (const auto& fetch : fetches) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(fetch.name) + ", " + reply.name);
            // Each pass scripts /token anew for its row, so one server serves all eight
            // combinations.
            server.reply("/token", ScriptedReply{.chunkSize = reply.chunked ? std::size_t(16) << 10 : 0,
                                                 .fillerBodyLength = reply.length});
            Outcome outcome;
            fetch.fetch(signedRequest(server.URL("/token")), outcome);
            if (!reply.fails) {
                EXPECT_EQ(outcome.finishCalls, 1);
                // kLimit bytes arrive whole while kLimit + 1 fails, so a reply may be exactly the
                // limit.
                EXPECT_EQ(outcome.data.size(), kLimit);
                continue;
            }
            // An over-limit reply never reaches finish, so no partial data is delivered.
            EXPECT_EQ(outcome.finishCalls, 0);
            EXPECT_EQ(outcome.failCalls, 1);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
            EXPECT_EQ(outcome.error->code(), NSURLErrorDataLengthExceedsMaximum);
        }
    }
    server.stop();
}
