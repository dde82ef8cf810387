#include "sharing/SYWebServiceAPI.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/URLResponseLimit.h"
#include "sharing/SYWebserviceDelegate.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// A download that notes the most of its reply it held at once, and finishes
// with the document read.
class ProbedDownload final : public SYWebServiceAPI {
public:
    using SYWebServiceAPI::SYWebServiceAPI;

    void didReceiveData(NSURLConnection& connection, const NSData& data) override {
        SYWebServiceAPI::didReceiveData(connection, data);
        if (receivedData()) mostHeld = std::max(mostHeld, receivedData()->length());
    }

    std::size_t mostHeld = 0;

protected:
    void parseJson() override {
        if (auto delegate = this->delegate()) delegate->atConnectionDidFinish(*this);
    }
};

struct Outcome final : SYWebserviceDelegate {
    void atConnectionDidFail(SYWebServiceAPI&) override { ++failed; }
    void atConnectionDidFinish(SYWebServiceAPI&) override { ++finished; }
    bool ended() const { return failed + finished > 0; }
    int failed = 0;
    int finished = 0;
};

// {"data":[0,0,...]} padded with spaces to exactly `length` bytes.
std::string documentOfLength(std::size_t length, std::size_t& zeros) {
    std::string text = "{\"data\":[0";
    zeros = 1;
    while (text.size() + 2 + 2 <= length) {
        text += ",0";
        ++zeros;
    }
    text += "]}";
    text.append(length - text.size(), ' ');
    return text;
}

}  // namespace

// The catalogue is parsed whole: a reply past the bound of such replies,
// announced or not, is cancelled as soon as it would pass the bound and ends
// as a failed download, never holding more than the bound. A document of
// exactly the bound still reads whole.
TEST(SYWebServiceAPI, RepliesPastTheParsedReplyBoundFail) {
    constexpr std::size_t kBound = kURLParsedResponseMaximumLength;
    constexpr std::size_t kChunk = std::size_t(64) << 10;
    std::size_t zeros = 0;
    const std::string exact = documentOfLength(kBound, zeros);
    ASSERT_EQ(exact.size(), kBound);
    struct Reply {
        const char* name;
        ScriptedReply reply;
        bool fails;
    };
    const std::array<Reply, 6> replies{{
        {"announced far past the bound", {.fillerBodyLength = std::size_t(64) << 20}, true},
        {"unannounced far past the bound, in chunks",
         {.chunkSize = kChunk, .fillerBodyLength = std::size_t(64) << 20}, true},
        {"announced one byte past the bound", {.fillerBodyLength = kBound + 1}, true},
        {"unannounced one byte past the bound", {.chunkSize = kChunk, .fillerBodyLength = kBound + 1}, true},
        {"a document of exactly the bound, announced", {.body = exact}, false},
        {"a document of exactly the bound, in chunks", {.body = exact, .chunkSize = kChunk}, false},
    }};
    LoopbackHTTPServer server;
    for (const auto& row : replies) {
        SCOPED_TRACE(row.name);
        server.reply("/services/v1/sharing.en.json", row.reply);
        auto download = std::make_shared<ProbedDownload>(server.URL("/services/v1/"));
        auto outcome = std::make_shared<Outcome>();
        download->setDelegate(outcome);
        download->performRequestWithContents(Value::dictionary({{"jsonPath", "sharing.en.json"}}));
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome->ended(); }, kBulkTransferSeconds));
        EXPECT_LE(download->mostHeld, kBound);
        EXPECT_FALSE(download->isConnected());
        if (row.fails) {
            EXPECT_EQ(outcome->failed, 1);
            EXPECT_EQ(outcome->finished, 0);
        } else {
            EXPECT_EQ(outcome->finished, 1);
            EXPECT_EQ(outcome->failed, 0);
            EXPECT_EQ(download->mostHeld, kBound);
            const Value::Array* data = download->jsonContentReceived()["data"].ifArray();
            ASSERT_TRUE(data);
            EXPECT_EQ(data->size(), zeros);
        }
    }
    server.stop();
}
