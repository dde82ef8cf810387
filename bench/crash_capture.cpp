// links: crash
//
// The two costs of crash capture that users feel: preparing the crash
// context at start (on the main thread, aim under 5 ms) and the time from a
// fault to the finished record with 20 other threads to capture (aim under
// 10 ms). Both run once per process, so every iteration runs in a fresh
// child process; the child measures itself and reports through shared
// memory. Wall time is the iteration time; "cpu_ms" counts the CPU of all
// the child's threads over the same span, and "of_aim" is wall time as a
// fraction of the aim.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "crash/Crashwatch.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSThread.h"

namespace {

struct Measurement {
    double wallSeconds = -1;
    double cpuSeconds = 0;
};

Measurement* gShared = nullptr;

double clockSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One home folder for every child, as for every launch of the application:
// the first start stores the installation identifier (synchronously, with
// the file system's latency), later ones only read it. A first child that is
// not measured makes it.
const std::string& sharedHome() {
    static const std::string home = [] {
        std::string path = std::filesystem::temp_directory_path() / "crash-bench-XXXXXX";
        ::mkdtemp(path.data());
        return path;
    }();
    return home;
}

// Runs `child` in a fresh process; the measurement it leaves.
template <typename F>
Measurement inChild(F child) {
    auto* shared = static_cast<Measurement*>(
        ::mmap(nullptr, sizeof(Measurement), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *shared = Measurement{};
    const std::string& home = sharedHome();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QUINDARA_HOME", home.c_str(), 1);
        // Set-up is measured, not the service exchange that follows it.
        ::setenv("CrashSubmission", "0", 1);
        gShared = shared;
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Measurement result = *shared;
    ::munmap(shared, sizeof(Measurement));
    return result;
}

void firstLaunch() {
    inChild([] { Crashwatch::startWithAPIKey("bench-key"); });
}

void BM_StartWithAPIKeySetUp(benchmark::State& state) {
    firstLaunch();
    double cpu = 0;
    double wall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        Measurement measured = inChild([] {
            const double wall0 = clockSeconds(CLOCK_MONOTONIC);
            const double cpu0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
            Crashwatch::startWithAPIKey("bench-key");
            gShared->cpuSeconds = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
            gShared->wallSeconds = clockSeconds(CLOCK_MONOTONIC) - wall0;
        });
        if (measured.wallSeconds < 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(measured.wallSeconds);
        wall += measured.wallSeconds;
        cpu += measured.cpuSeconds;
        ++runs;
    }
    state.counters["wall_ms"] = wall * 1e3 / static_cast<double>(runs);
    state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(runs);
    state.counters["of_aim"] = wall / static_cast<double>(runs) / 0.005;
}
BENCHMARK(BM_StartWithAPIKeySetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

double gFaultWall0 = 0;
double gFaultCPU0 = 0;

// Installed before the reporter, so it runs right after the record is written.
void afterRecord(int, siginfo_t*, void*) {
    gShared->wallSeconds = clockSeconds(CLOCK_MONOTONIC) - gFaultWall0;
    gShared->cpuSeconds = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - gFaultCPU0;
    ::_exit(0);
}

void BM_FaultToRecordWith20Threads(benchmark::State& state) {
    constexpr int kThreads = 20;
    firstLaunch();
    double cpu = 0;
    double wall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        Measurement measured = inChild([] {
            struct sigaction action {};
            action.sa_sigaction = afterRecord;
            action.sa_flags = SA_SIGINFO;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGSEGV, &action, nullptr);
            Crashwatch::startWithAPIKey("bench-key");
            auto started = dispatch_semaphore_create(0);
            auto never = dispatch_semaphore_create(0);
            for (int i = 0; i < kThreads; ++i) {
                auto thread = NSThread::create([started, never] {
                    dispatch_semaphore_signal(started);
                    dispatch_semaphore_wait(never, DISPATCH_TIME_FOREVER);
                });
                thread->setName("com.quindara.bench.thread-" + std::to_string(i));
                thread->start();
            }
            for (int i = 0; i < kThreads; ++i) dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER);
            gFaultCPU0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
            gFaultWall0 = clockSeconds(CLOCK_MONOTONIC);
            *static_cast<volatile int*>(nullptr) = 1;
        });
        if (measured.wallSeconds < 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(measured.wallSeconds);
        wall += measured.wallSeconds;
        cpu += measured.cpuSeconds;
        ++runs;
    }
    state.counters["wall_ms"] = wall * 1e3 / static_cast<double>(runs);
    state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(runs);
    state.counters["of_aim"] = wall / static_cast<double>(runs) / 0.010;
}
BENCHMARK(BM_FaultToRecordWith20Threads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
