// links: platform_foundation platform_security social
// The memory a reply costs while it is parsed whole: the platform JSON reader
// over a reply's bytes, and the social client's Graph request from the
// reply's arrival on loopback to its handler (the reply's body as received,
// parsed, put into results and wrapped as graph objects). Inputs are a Graph
// page of people just under 4 MB and, as the worst case, a long array of
// one-digit numbers (each a value of its own) one value past a power of two,
// so that the array's last growth doubles it (2 MB).
//
// Counters: "peak_per_input" is the most heap in use at once during one
// parse (operator new on the parsing thread, the reply's own bytes for the
// reader excluded) divided by the reply's length; "peak" and "input" are the
// two numbers. Times are only for orientation.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "social/SNRequest.h"
#include "social/SNRequestConnection.h"
#include "social/SNSettings.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Heap accounting runs only on the measuring thread during one parse: the
// loopback server's threads and the timed loops are not counted.
std::atomic<bool> counting{false};
thread_local bool measuringThread = false;
std::atomic<long> liveBytes{0};
std::atomic<long> peakBytes{0};

[[maybe_unused]] const bool steadyHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

bool counted() { return measuringThread && counting.load(std::memory_order_relaxed); }

void noteAllocation(void* pointer) {
    if (!pointer || !counted()) return;
    const long size = static_cast<long>(malloc_usable_size(pointer));
    const long now = liveBytes.fetch_add(size) + size;
    long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer) throw std::bad_alloc();
    noteAllocation(pointer);
    return pointer;
}
void operator delete(void* pointer) noexcept {
    if (pointer && counted()) liveBytes.fetch_sub(static_cast<long>(malloc_usable_size(pointer)));
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

constexpr std::size_t kReplyLength = 4 << 20;
constexpr std::size_t kDenseValues = (std::size_t(1) << 20) + 1;

// {"data":[{"id":..,"name":..,"picture":{"data":{..}}},...],"paging":{..}}
std::string graphPage() {
    std::string text = "{\"data\":[";
    for (int i = 0; text.size() < kReplyLength - 1024; ++i) {
        if (i) text += ',';
        const std::string id = std::to_string(100000000 + i);
        text += "{\"id\":\"" + id + "\",\"name\":\"Person number " + std::to_string(i) +
                "\",\"picture\":{\"data\":{\"is_silhouette\":false,\"url\":\"https:\\/\\/pictures.example\\/" + id +
                "_q.jpg\"}}}";
    }
    return text + "],\"paging\":{\"next\":\"https:\\/\\/graph.example\\/me\\/friends?after=x\"}}";
}

// [0,0,0,...]: two bytes of text for each value.
std::string denseNumbers() {
    std::string text = "[0";
    text.reserve(2 * kDenseValues + 1);
    for (std::size_t i = 1; i < kDenseValues; ++i) text += ",0";
    return text + "]";
}

const std::string& reply(bool dense) {
    static const std::string page = graphPage();
    static const std::string numbers = denseNumbers();
    return dense ? numbers : page;
}

template <typename Parse>
void measure(benchmark::State& state, std::size_t inputLength, Parse parse) {
    measuringThread = true;
    liveBytes.store(0);
    peakBytes.store(0);
    counting.store(true);
    parse();
    counting.store(false);
    const long peak = peakBytes.load();
    for (auto _ : state) parse();
    state.counters["peak"] = static_cast<double>(peak);
    state.counters["input"] = static_cast<double>(inputLength);
    state.counters["peak_per_input"] = static_cast<double>(peak) / static_cast<double>(inputLength);
}

void BM_JSONReader(benchmark::State& state) {
    const std::string& text = reply(state.range(0) != 0);
    const NSData data = NSData::fromString(text);
    measure(state, text.size(), [&] {
        auto value = NSJSONSerialization::JSONObjectWithData(data);
        if (!value) std::abort();
        benchmark::DoNotOptimize(value);
    });
}

// One Graph GET answered by a loopback server, through to its handler.
void BM_SocialGraphReply(benchmark::State& state) {
    const std::string& text = reply(state.range(0) != 0);
    static TemporaryHome home;
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    SNSettings::setShouldAutoPublishInstall(false);
    LoopbackHTTPServer server;
    server.reply("/things", ScriptedReply{.headers = {{"Content-Type", "text/javascript; charset=UTF-8"}}, .body = text});
    SNSettings::setFacebookDomain("localhost:" + std::to_string(server.port()));
    measure(state, text.size(), [&] {
        bool done = false;
        bool failed = false;
        SNRequest::create(nullptr, std::string("things"))
            ->startWithCompletionHandler(
                [&](const std::shared_ptr<SNRequestConnection>&, const Value& result, const std::shared_ptr<NSError>& e) {
                    benchmark::DoNotOptimize(result);
                    failed = e != nullptr;
                    done = true;
                });
        if (!spinMainRunLoopUntil([&] { return done; }, 60) || failed) std::abort();
    });
    server.stop();
}

}  // namespace

BENCHMARK(BM_JSONReader)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SocialGraphReply)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
