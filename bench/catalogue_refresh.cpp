// links: sharing platform_coredata platform_system
//
// The service catalogue's refresh over catalogues of n entries, and the
// "all services" list over n services. Each must grow with n, not n²:
//
// - "UnusableEntries": a refresh whose catalogue (served on loopback) holds n
//   entries it cannot use (`{}`, no code, name or icon) and one good one at
//   the end, whose icon it downloads and stores. The refresh passes over every
//   entry.
// - "Sweep": a refresh over a store of n services whose catalogue keeps one
//   of them: every stored service is marked, then n - 1 are deleted and saved
//   (the store's context finds each in its lists of changes).
// - "AllServicesSections": the "all services" list put into sections by first
//   letter, n services whose names begin with one of 1,000 letters.
//
// Each refresh runs on this (the main) thread's run loop, with a fresh store
// in a temporary home; times are wall time and the CPU time of every thread.
// The large sizes run once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/NSEntityDescription.h"
#include "platform/coredata/NSFetchRequest.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/system/SCNetworkReachabilityFake.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYCoreController.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

constexpr const char* kCataloguePath = "/services/v1/sharing.en.json";
constexpr double kRefreshDeadlineSeconds = 1800.0;

// A fresh sharing kit: an empty store in a temporary home (no seed bundle),
// the network reported reachable, the catalogue served on loopback.
class Kit {
public:
    Kit() {
        ::setenv("QUINDARA_BUNDLE", home_.path().c_str(), 1);
        NSBundle::resetMainBundleForTesting();
        NSUserDefaults::resetStandardUserDefaults();
        SYCoreController::resetSharedInstanceForTesting();
        server_.reply("/icons/good.png", {200, "OK", {}, std::string(2048, 'i')});
        core()->setCatalogueBaseURL(server_.URL("/services/v1/"));
        observer_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            SYCacheUpdateNotification, nullptr, nullptr, [this](const NSNotification&) { ++refreshes_; });
    }
    ~Kit() {
        observer_.invalidate();
        SYCoreController::resetSharedInstanceForTesting();
        NSUserDefaults::resetStandardUserDefaults();
        server_.stop();
        ::unsetenv("QUINDARA_BUNDLE");
        NSBundle::resetMainBundleForTesting();
    }

    static std::shared_ptr<SYCoreController> core() { return SYCoreController::sharedInstance(); }

    // A catalogue of `unusable` entries it cannot use, then `codes` services.
    void serveCatalogue(std::size_t unusable, const std::vector<std::string>& codes) {
        std::string body = "{\"data\":[";
        body.reserve(body.size() + unusable * 3 + codes.size() * 100);
        for (std::size_t i = 0; i < unusable; ++i) body += "{},";
        for (const auto& code : codes) {
            body += "{\"code\":\"" + code + "\",\"name\":\"" + code + "\",\"icon\":\"" + server_.URL("/icons/good.png") +
                    "\"},";
        }
        body.back() = ']';
        body += "}";
        server_.reply(kCataloguePath, {200, "OK", {{"Content-Type", "application/json"}}, std::move(body)});
    }

    // Runs one refresh; false when it did not end within the deadline.
    bool refresh() {
        const int before = refreshes_;
        core()->updateDatabase();
        return spinMainRunLoopUntil([&] { return refreshes_ > before; }, kRefreshDeadlineSeconds);
    }

    std::size_t storedServices() const {
        auto context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(core()->persistentStoreCoordinator());
        NSFetchRequest request;
        request.setEntity(NSEntityDescription::entityForName("Service", context));
        return context->countForFetchRequest(request).value_or(0);
    }

private:
    TemporaryHome home_;
    SCNetworkReachabilityFake reachability_;
    LoopbackHTTPServer server_;
    int refreshes_ = 0;
    NSNotificationToken observer_;
};

std::string code(std::size_t i) { return "service" + std::to_string(i); }

void BM_RefreshOverUnusableEntries(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Kit kit;
    kit.serveCatalogue(n, {"good"});
    for (auto _ : state) {
        if (!kit.refresh()) state.SkipWithError("the refresh did not end");
    }
    if (kit.storedServices() != 1) state.SkipWithError("the good entry was not stored");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n + 1));
}
BENCHMARK(BM_RefreshOverUnusableEntries)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RefreshOverUnusableEntries)
    ->Arg(50000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_RefreshSweep(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Kit kit;
    kit.serveCatalogue(0, {code(0)});
    for (auto _ : state) {
        state.PauseTiming();
        {
            const auto& context = Kit::core()->managedObjectContext();
            for (std::size_t i = 0; i < n; ++i) {
                auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
                service->setValue(code(i), "Name");
                service->setValue(code(i), "Code");
            }
            if (!context->save()) state.SkipWithError("the store was not filled");
        }
        state.ResumeTiming();
        if (!kit.refresh()) state.SkipWithError("the refresh did not end");
    }
    if (kit.storedServices() != 1) state.SkipWithError("the sweep left services behind");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_RefreshSweep)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RefreshSweep)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The first letter of the i-th name: one of 1,000 letters of one script.
std::string letter(std::size_t i) {
    const auto point = static_cast<uint32_t>(0x4E00 + i % 1000);
    return {char(0xE0 | (point >> 12)), char(0x80 | ((point >> 6) & 0x3F)), char(0x80 | (point & 0x3F))};
}

void BM_AllServicesSections(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Kit kit;
    const auto& context = Kit::core()->managedObjectContext();
    std::vector<NSManagedObjectPtr> services;
    for (std::size_t i = 0; i < n; ++i) {
        auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
        service->setValue(letter(i * 7919) + code(i), "Name");
        services.push_back(service);
    }
    auto list = std::make_shared<SYAllServicesViewController>(0);
    for (auto _ : state) list->reloadTableWithArray(services);
    if (list->tableKeys().size() != std::min<std::size_t>(n, 1000)) state.SkipWithError("sections lost");
    context->rollback();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_AllServicesSections)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AllServicesSections)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
