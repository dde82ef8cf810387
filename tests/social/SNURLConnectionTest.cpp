#include "social/SNURLConnection.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "social/SNSettings.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// The most memory this process has held at once.
long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

class SNURLConnectionTest : public SocialTest {};

// A hostile or broken server may send an endless reply: the connection keeps
// at most the limit in memory and fails as soon as the reply passes it,
// whether its length was announced or not.
TEST_F(SNURLConnectionTest, RepliesLongerThanTheLimitFailEarly) {
    constexpr uint64_t kLimit = 1 << 20;
    constexpr std::size_t kHundredMegabytes = 100 << 20;
    struct Case {
        const char* name;
        std::size_t length;
        bool chunked;
        bool fails;
    };
    const std::array cases{
        Case{"announced past the limit", kHundredMegabytes, false, true},
        Case{"unannounced past the limit", kHundredMegabytes, true, true},
        Case{"one byte past the limit, unannounced", kLimit + 1, true, true},
        Case{"exactly the limit", kLimit, true, false},
    };
    EXPECT_EQ(SNSettings::maximumResponseLength(), 32u << 20) << "the default";
    SNSettings::setMaximumResponseLength(kLimit);
    LoopbackHTTPServer server;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        server.reply("/endless", ScriptedReply{.chunkSize = row.chunked ? std::size_t(64) << 10 : 0,
                                               .fillerBodyLength = row.length});
        const long peakBefore = peakResidentKilobytes();
        int calls = 0;
        std::shared_ptr<NSError> error;
        std::size_t received = 0;
        auto connection = SNURLConnection::create(
            NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/endless"))), false,
            [&](SNURLConnection&, const std::shared_ptr<NSError>& e, const std::shared_ptr<NSURLResponse>&,
                const NSData& data) {
                ++calls;
                error = e;
                received = data.length();
            });
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls > 0; }, 20));
        EXPECT_EQ(calls, 1);
        if (!row.fails) {
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(received, kLimit);
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), NSURLErrorDomain);
        EXPECT_EQ(error->code(), NSURLErrorDataLengthExceedsMaximum);
        EXPECT_EQ(received, 0u);
        // Nowhere near the hundred megabytes: the transfer stopped at the limit.
        EXPECT_LT(peakResidentKilobytes() - peakBefore, 32 << 10);
    }
}

// A Graph call carries the access token (in its body or its query): a server
// that redirects it to another host, another port of its host, or down to
// plain HTTP, must not get it resent there, and nothing from there may become
// the call's reply. Within the Graph server's own origin it is followed.
// Picture loads carry neither and still follow their redirects to the
// delivery hosts.
TEST_F(SNURLConnectionTest, ARedirectOfATokenOrBodyStaysInItsOrigin) {
    LoopbackHTTPServer graph;
    LoopbackHTTPServer elsewhere;  // 127.0.0.1 like the Graph server, on another port
    for (LoopbackHTTPServer* server : {&graph, &elsewhere})
        server->reply("/moved", ScriptedReply{.body = "{\"id\":\"moved\"}"});
    const std::string otherHost = "http://localhost:" + std::to_string(elsewhere.port()) + "/moved";
    const std::string otherPort = elsewhere.URL("/moved");
    const std::string sameOrigin = graph.URL("/moved");

    auto post = [](const std::string& url) {
        auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
        request->setHTTPMethod("POST");
        request->setHTTPBody(NSData::fromString("access_token=SECRET&message=hello"));
        return std::shared_ptr<NSURLRequest>(request);
    };
    auto get = [](const std::string& url) { return NSURLRequest::requestWithURL(NSURL::URLWithString(url)); };
    struct Case {
        const char* name;
        int status;
        std::string location;
        LoopbackHTTPServer* target;
        std::shared_ptr<NSURLRequest> request;
        bool followed;
    };
    const std::array cases{
        Case{"307 of a POST to another host", 307, otherHost, &elsewhere, post(graph.URL("/me/feed")), false},
        Case{"302 of a POST to another host", 302, otherHost, &elsewhere, post(graph.URL("/me/feed")), false},
        Case{"a token in the query to another host", 302, otherHost, &elsewhere, get(graph.URL("/me?access_token=SECRET")),
             false},
        Case{"307 of a POST to another port", 307, otherPort, &elsewhere, post(graph.URL("/me/feed")), false},
        Case{"a token in the query to another port", 302, otherPort, &elsewhere,
             get(graph.URL("/me?access_token=SECRET")), false},
        Case{"307 of a POST within its origin", 307, sameOrigin, &graph, post(graph.URL("/me/feed")), true},
        Case{"a picture to another host", 302, otherHost, &elsewhere, get(graph.URL("/1/picture")), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto arrivals = [&] {
            const auto requests = row.target->requests();
            return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.path == "/moved"; });
        };
        const auto arrivedBefore = arrivals();
        graph.reply(row.request->URL()->path(), ScriptedReply{.status = row.status, .headers = {{"Location", row.location}}});
        int calls = 0;
        std::shared_ptr<NSError> error;
        std::string reply;
        auto connection = SNURLConnection::create(
            row.request, false,
            [&](SNURLConnection&, const std::shared_ptr<NSError>& e, const std::shared_ptr<NSURLResponse>&,
                const NSData& data) {
                ++calls;
                error = e;
                reply = data.toString();
            });
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls > 0; }, 20));
        EXPECT_EQ(calls, 1);
        if (row.followed) {
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(reply, "{\"id\":\"moved\"}");
            EXPECT_EQ(arrivals(), arrivedBefore + 1);
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), NSURLErrorDomain);
        EXPECT_EQ(error->code(), NSURLErrorBadServerResponse);
        EXPECT_TRUE(reply.empty());
        EXPECT_EQ(arrivals(), arrivedBefore) << "nothing reaches the other origin";
    }
    graph.stop();
    elsewhere.stop();
}
