#include "platform/foundation/MonotonicClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace {

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Virtual time is an atomic double read on every timer check; the flag and
// the value are separate so a reader never sees a half-switched state that
// matters (a stale read only delays a check until the next wake).
std::atomic<bool> gVirtual{false};
std::atomic<double> gVirtualNow{0};

// Never destroyed: run loops of threads still ending at exit unregister here.
struct Listeners {
    std::mutex mutex;
    std::map<uint64_t, std::function<void()>> wakes;
    uint64_t nextId = 1;
};
Listeners& listeners() {
    static auto* made = new Listeners();
    return *made;
}

void wakeAll() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(listeners().mutex);
        for (const auto& [id, wake] : listeners().wakes) wakes.push_back(wake);
    }
    for (const auto& wake : wakes) wake();
}

}  // namespace

double MonotonicClock::now() {
    if (gVirtual.load(std::memory_order_acquire)) return gVirtualNow.load(std::memory_order_acquire);
    return realNow();
}

bool MonotonicClock::isVirtual() { return gVirtual.load(std::memory_order_acquire); }

uint64_t MonotonicClock::addWakeListener(std::function<void()> wake) {
    std::lock_guard lock(listeners().mutex);
    uint64_t id = listeners().nextId++;
    listeners().wakes.emplace(id, std::move(wake));
    return id;
}

void MonotonicClock::removeWakeListener(uint64_t id) {
    std::lock_guard lock(listeners().mutex);
    listeners().wakes.erase(id);
}

void MonotonicClock::startVirtualTimeForTesting() {
    // A whole second, so that advancing by whole seconds keeps every deadline
    // exact: deadlines pass through integer nanoseconds and back, and a start
    // with a fraction could leave one an ulp past the time it was meant for,
    // never due until the next advance.
    gVirtualNow.store(std::ceil(realNow()), std::memory_order_release);
    gVirtual.store(true, std::memory_order_release);
    wakeAll();
}

void MonotonicClock::advanceVirtualTimeForTesting(double seconds) {
    double current = gVirtualNow.load(std::memory_order_acquire);
    while (!gVirtualNow.compare_exchange_weak(current, current + seconds, std::memory_order_acq_rel)) {
    }
    wakeAll();
}

void MonotonicClock::stopVirtualTimeForTesting() {
    gVirtual.store(false, std::memory_order_release);
    wakeAll();
}
