#include "platform/foundation/MonotonicClock.h"

#include <atomic>
#include <chrono>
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

std::mutex gListenersMutex;
std::map<uint64_t, std::function<void()>> gListeners;
uint64_t gNextListener = 1;

void wakeAll() {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(gListenersMutex);
        for (const auto& [id, wake] : gListeners) listeners.push_back(wake);
    }
    for (const auto& wake : listeners) wake();
}

}  // namespace

double MonotonicClock::now() {
    if (gVirtual.load(std::memory_order_acquire)) return gVirtualNow.load(std::memory_order_acquire);
    return realNow();
}

bool MonotonicClock::isVirtual() { return gVirtual.load(std::memory_order_acquire); }

uint64_t MonotonicClock::addWakeListener(std::function<void()> wake) {
    std::lock_guard lock(gListenersMutex);
    uint64_t id = gNextListener++;
    gListeners.emplace(id, std::move(wake));
    return id;
}

void MonotonicClock::removeWakeListener(uint64_t id) {
    std::lock_guard lock(gListenersMutex);
    gListeners.erase(id);
}

void MonotonicClock::startVirtualTimeForTesting() {
    gVirtualNow.store(realNow(), std::memory_order_release);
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
