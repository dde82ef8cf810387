// links: platform_foundation
//
// 1,000 sequential GETs of a 2 KB body from the loopback server: through a
// URL session (a data task with a completion handler, waited for on this
// thread), through NSURLConnection on this thread's run loop, and through one
// plain libcurl easy handle, in the same run. The session pays two thread
// hand-offs per request that the others do not (to the network thread and
// back to the delegate queue); it aims at 1.3 times the plain handle.
// "Time" is wall time; "CPU" is the CPU time of every thread of the process
// (the in-process server included, the same for all three).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "tests/support/LoopbackHTTPServer.h"

namespace {

constexpr int kRequests = 1000;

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

void BM_NSURLSessionSequentialGets(benchmark::State& state) {
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(server().URL("/card")));
    auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::ephemeralSessionConfiguration());
    auto finished = dispatch_semaphore_create(0);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            bool failed = false;
            session
                ->dataTaskWithRequest(request,
                                      [&](const std::optional<NSData>& data, const std::shared_ptr<NSURLResponse>&,
                                          const std::shared_ptr<NSError>& error) {
                                          failed = error || !data || data->length() != 2048;
                                          dispatch_semaphore_signal(finished);
                                      })
                ->resume();
            dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
            if (failed) state.SkipWithError("a request failed");
        }
    }
    session->finishTasksAndInvalidate();
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_NSURLSessionSequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The two hand-offs a session task adds, alone: a block performed on a
// thread's run loop (as a task's start reaches the network thread), and an
// operation on a serial operation queue (as its completion reaches the
// delegate queue), each waited for here.
void BM_RunLoopThreadHandOff(benchmark::State& state) {
    auto thread = NSThread::create([] {
        auto loop = NSRunLoop::currentRunLoop();
        while (!NSThread::currentThread()->isCancelled()) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    });
    thread->start();
    auto done = dispatch_semaphore_create(0);
    for (auto _ : state)
        for (int i = 0; i < kRequests; ++i) {
            thread->perform([done] { dispatch_semaphore_signal(done); }, false);
            dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
        }
    thread->perform([thread] { thread->cancel(); }, false);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RunLoopThreadHandOff)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_OperationQueueHandOff(benchmark::State& state) {
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    auto done = dispatch_semaphore_create(0);
    for (auto _ : state)
        for (int i = 0; i < kRequests; ++i) {
            queue->addOperationWithBlock([done] { dispatch_semaphore_signal(done); });
            dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
        }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_OperationQueueHandOff)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
        for (int i = 0; i < kRequests; ++i) {
            auto delegate = std::make_shared<Counting>();
            NSURLConnection::connectionWithRequest(request, delegate);
            while (!delegate->done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
            if (delegate->failed || delegate->bytes != 2048) state.SkipWithError("a request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_NSURLConnectionSequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            total = 0;
            if (curl_easy_perform(easy) != CURLE_OK || total != 2048) state.SkipWithError("a request failed");
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlEasySequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
