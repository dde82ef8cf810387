// links: platform_foundation
// Making URLs from the links of a reply: a card's image link and a blog post
// link as the site writes them, and a relative API path resolved against the
// client's base URL. Each figure also counts the heap allocations one URL
// costs, since allocations are most of what making a short URL spends.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/foundation/NSURL.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Makes URLs from `text` (against `base` when given) and reports the
// allocations of each.
void makeURLs(benchmark::State& state, const std::string& text, const std::shared_ptr<NSURL>& base) {
    if (!NSURL::URLWithString(text, base)) state.SkipWithError("the text did not make a URL");
    const long before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) benchmark::DoNotOptimize(NSURL::URLWithString(text, base));
    const long made = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocations"] = double(made) / double(state.iterations());
}

void BM_CardImageURL(benchmark::State& state) { makeURLs(state, "http://127.0.0.1:8080/images/123.png", nullptr); }
BENCHMARK(BM_CardImageURL);

void BM_BlogPostURL(benchmark::State& state) {
    makeURLs(state, "http://127.0.0.1:8080/posts/100001/harbour-lights-at-dusk/", nullptr);
}
BENCHMARK(BM_BlogPostURL);

void BM_RelativeAPIPath(benchmark::State& state) {
    makeURLs(state, "cards/popular?period=week&page=2", NSURL::URLWithString("http://127.0.0.1:8080/api/"));
}
BENCHMARK(BM_RelativeAPIPath);

}  // namespace
