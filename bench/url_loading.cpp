// links: platform_foundation
//
// 1,000 sequential GETs of a 2 KB body from the loopback server: through
// NSURLConnection on this thread's run loop, and through one plain libcurl
// easy handle, in the same run. The connection should cost no more than 1.3
// times the plain handle.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "tests/support/LoopbackHTTPServer.h"

namespace {

// Each benchmark iteration runs this many requests, so time per iteration covers 1,000 GETs and
// items processed is iterations × 1,000.
constexpr int kRequests = 1000;

// Built once on first call and never deleted, so the one server outlives every benchmark; /card
// answers with 2048 bytes of 'x', the length both checks expect.
LoopbackHTTPServer& server() {
    static LoopbackHTTPServer* instance = [] {
        auto* created = new LoopbackHTTPServer();
        ScriptedReply reply;
        reply.headers = {{"Content-Type", "application/xml"}};
        reply.body = std::string(2048, 'x');
        created->reply("/card", reply);
        return created;
    }();
    return *instance;
}

// Sums the body bytes; done is set on finish or failure, failed only on failure. A fresh one per
// request starts both at zero.
class Counting : public NSURLConnectionDelegate {
public:
    std::size_t bytes = 0;
    bool done = false;
    bool failed = false;
    void didReceiveData(NSURLConnection&, const NSData& data) override { bytes += data.length(); }
    void connectionDidFinishLoading(NSURLConnection&) override { done = true; }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) override { done = failed = true; }
};

void BM_NSURLConnectionSequentialGets(benchmark::State& state) {
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(server().URL("/card")));
    auto loop = NSRunLoop::currentRunLoop();
    for (auto _ : state) {
        // Each request is driven by running this thread's run loop until the delegate reports
        // done, so requests never overlap.
        for (int i = 0; i < kRequests; ++i) {
            auto delegate = std::make_shared<Counting>();
            NSURLConnection::connectionWithRequest(request, delegate);
            while (!delegate->done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
            if (delegate->failed || delegate->bytes != 2048) state.SkipWithError("a request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_NSURLConnectionSequentialGets)->Unit(benchmark::kMillisecond);

// Returning the full count tells libcurl every byte was taken; a shorter return would abort the
// transfer.
size_t discard(char*, size_t size, size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

void BM_CurlEasySequentialGets(benchmark::State& state) {
    std::string url = server().URL("/card");
    CURL* easy = curl_easy_init();
    std::size_t total = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy turns off any proxy set in the environment, so requests go straight to the
    // loopback server.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            // Reset before each request so the 2048 check covers one reply; the handle itself is
            // reused across all of them.
            total = 0;
            if (curl_easy_perform(easy) != CURLE_OK || total != 2048) state.SkipWithError("a request failed");
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlEasySequentialGets)->Unit(benchmark::kMillisecond);

}  // namespace
