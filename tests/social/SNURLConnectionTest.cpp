#include "social/SNURLConnection.h"

#include <sys/resource.h>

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
