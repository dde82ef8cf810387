// links: sharing nlohmann_json::nlohmann_json
// Parsing JSON into a document tree: the sharing kit's parser (which the
// catalogue refresh runs on every download) against the DOM parsers of
// nlohmann/json and RapidJSON over the same bytes, for the catalogue reply
// and a 1 MB document of mixed values. Times include freeing the tree.
// Counters: "retained" is the heap the
// finished tree holds (malloc statistics, so every allocator is seen) and
// "peak" the most heap in use during one parse through operator new
// (RapidJSON allocates with malloc, so it has no peak figure).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <string>

#include "sharing/JNJsonParser.h"

namespace {

// Heap accounting runs only during the one measured parse, so the timed
// loops pay nothing for it.
std::atomic<bool> counting{false};
std::atomic<long> liveBytes{0};
std::atomic<long> peakBytes{0};

// glibc gives freed memory back to the system when the top of the heap is
// free past a threshold that it moves as large blocks come and go, so which
// parser pays for the page faults depends on the order the benchmarks run
// in. Fixed thresholds keep the heap in place and measure the parsers alone.
[[maybe_unused]] const bool steadyHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

void noteAllocation(void* pointer) {
    if (!pointer || !counting.load(std::memory_order_relaxed)) return;
    const long now = liveBytes.fetch_add(static_cast<long>(malloc_usable_size(pointer))) +
                     static_cast<long>(malloc_usable_size(pointer));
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
    if (pointer && counting.load(std::memory_order_relaxed)) {
        liveBytes.fetch_sub(static_cast<long>(malloc_usable_size(pointer)));
    }
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

std::string catalogueReply() {
    std::string text = "{\"version\":3,\"data\":[";
    for (int i = 0; i < 400; ++i) {
        if (i) text += ',';
        const std::string code = "service" + std::to_string(i);
        text += "{\"code\":\"" + code + "\",\"name\":\"Service n\\u00ba " + std::to_string(i) +
                "\",\"icon\":\"https:\\/\\/icons.example\\/32x32\\/" + code + ".png\",\"endpoint\":\"https://share." +
                "example/" + code + "?url={{url}}&title={{title}}\",\"top\":" + (i % 7 == 0 ? "true" : "false") + "}";
    }
    return text + "]}";
}

// About 1 MB: records of texts (some with escapes and non-ASCII), integers,
// reals, booleans, nulls, nested arrays and objects.
std::string mixedDocument() {
    std::string text = "{\"generated\":\"2026-12-13T00:00:00Z\",\"records\":[";
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        if (i) text += ',';
        text += "{\"id\":" + std::to_string(100000 + i) + ",\"title\":\"Record number " + std::to_string(i) +
                " \\\"quoted\\\" caf\xC3\xA9 \\u00e9\\n\",\"score\":" + std::to_string(i * 0.37) +
                ",\"ratio\":-1.25e-3,\"active\":" + (i % 2 ? "true" : "false") +
                ",\"parent\":null,\"tags\":[\"alpha\",\"beta\",\"gamma\"],\"size\":{\"w\":" + std::to_string(i % 640) +
                ",\"h\":480},\"points\":[1,2,3,4,5,6,7,8]}";
    }
    return text + "]}";
}

const std::string& catalogue() {
    static const std::string text = catalogueReply();
    return text;
}

const std::string& mixed() {
    static const std::string text = mixedDocument();
    return text;
}

long heapInUse() { return static_cast<long>(mallinfo2().uordblks); }

// Memory is taken from one parse before the timed loop: the malloc
// statistics walk every free chunk, which would swamp the timings.
template <typename Parse>
void measure(benchmark::State& state, const std::string& text, Parse parse) {
    long retained = 0, peak = 0;
    {
        const long before = heapInUse();
        liveBytes.store(0);
        peakBytes.store(0);
        counting.store(true);
        auto tree = parse(text);
        retained = heapInUse() - before;
        peak = peakBytes.load();
        benchmark::DoNotOptimize(tree);
        tree = {};
        counting.store(false);
    }
    for (auto _ : state) {
        auto tree = parse(text);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["retained"] = static_cast<double>(retained);
    state.counters["peak"] = static_cast<double>(peak);
    state.counters["input"] = static_cast<double>(text.size());
}

auto kitParse = [](const std::string& text) {
    JNJsonParser parser;
    auto value = parser.objectWithString(text);
    if (!value) std::abort();
    return value;
};
auto nlohmannParse = [](const std::string& text) { return nlohmann::json::parse(text); };
auto rapidParse = [](const std::string& text) {
    auto document = std::make_unique<rapidjson::Document>();
    document->Parse(text.data(), text.size());
    if (document->HasParseError()) std::abort();
    return document;
};

void BM_Catalogue_JNJsonParser(benchmark::State& state) { measure(state, catalogue(), kitParse); }
void BM_Catalogue_NlohmannDOM(benchmark::State& state) { measure(state, catalogue(), nlohmannParse); }
void BM_Catalogue_RapidJSONDOM(benchmark::State& state) { measure(state, catalogue(), rapidParse); }
void BM_Mixed1MB_JNJsonParser(benchmark::State& state) { measure(state, mixed(), kitParse); }
void BM_Mixed1MB_NlohmannDOM(benchmark::State& state) { measure(state, mixed(), nlohmannParse); }
void BM_Mixed1MB_RapidJSONDOM(benchmark::State& state) { measure(state, mixed(), rapidParse); }

}  // namespace

BENCHMARK(BM_Catalogue_JNJsonParser)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Catalogue_NlohmannDOM)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Catalogue_RapidJSONDOM)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Mixed1MB_JNJsonParser)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Mixed1MB_NlohmannDOM)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Mixed1MB_RapidJSONDOM)->MeasureProcessCPUTime()->UseRealTime();
