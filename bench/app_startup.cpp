// links: quindara_app demo_site_core
// The application against the demo site on loopback, headless.
//
// Startup: the built program from its start to the first grid frame drawn
// with the pictures of its twelve cards (`quindara --screenshot`, a fresh
// home each round, so nothing is cached; the PNG written at the end is
// included). Wall time per run; program_cpu_ms is the CPU time of all the
// program's threads (our code and the libraries it calls), site_cpu_ms that
// of the demo site serving it (in this process).
//
// LaunchInProcess: the same road inside this process, without the program's
// start (loading its libraries) and the PNG: what our start-up costs.
//
// MemoryAfterPaging: the application launched in this process pages through
// 20 screen pages one by one, each time until its cards and pictures are in;
// rss_mb_after_N is the resident memory after N pages (flat once the caches
// are full), grown_mb the growth over pages 10 to 20.
//
// PageTurnFrame: turning between two loaded screen pages and drawing the
// screen once: what a page turn costs the main thread in one frame (aim: well
// under 8 ms). CPU time is of the whole process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/QDAppDelegate.h"
#include "app/QDHeadlessRuns.h"
#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGContext.h"
#include "platform/host/HeadlessHost.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCardGridViewController.h"
#include "tests/support/RunLoopSpinning.h"
#include "tools/demo-site/DemoSite.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

double seconds(const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec * 1e-6; }

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void writeGuideSeen(const fs::path& home) {
    fs::create_directories(home / "Library" / "Preferences");
    std::ofstream(home / "Library" / "Preferences" / "local.quindara.gallery.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>GestureGuideShown</key>\n\t<true/>\n</dict>\n</plist>\n";
}

// The demo site of this program, and a bundle for the application beside it.
class Stage {
public:
    static Stage& shared() {
        static Stage stage;
        return stage;
    }

    std::string siteUrl() const { return site_->siteUrl(); }
    const std::string& bundle() const { return bundle_; }
    const fs::path& folder() const { return folder_; }

private:
    Stage() {
        std::string pattern = (fs::temp_directory_path() / "quindara-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        demosite::DemoSiteOptions options;
        options.dataDir = (folder_ / "site").string();
        options.logRequests = false;
        site_ = std::make_unique<demosite::DemoSite>(options);
        std::string error;
        if (!site_->start(&error)) std::abort();
        server_ = std::thread([this] { site_->run(); });

        bundle_ = (folder_ / "bundle").string();
        fs::create_directories(bundle_);
        for (const char* name : {"Quindara.plist", "public.pem"})
            fs::copy_file(fs::path(site_->bundleFolder()) / name, fs::path(bundle_) / name);
        for (const auto& entry : fs::directory_iterator(QUINDARA_APP_RESOURCES))
            fs::create_symlink(entry.path(), fs::path(bundle_) / entry.path().filename());
        const std::string loopback = siteUrl().substr(0, siteUrl().size() - 1);
        setenv("QUINDARA_ANALYTICS_URL", loopback.c_str(), 1);
        setenv("CrashwatchAPIEndpoint", loopback.c_str(), 1);
        setenv("CrashReporting", "0", 1);
        setenv("CrashSubmission", "0", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    ~Stage() {
        site_->stop();
        server_.join();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    std::string bundle_;
    std::unique_ptr<demosite::DemoSite> site_;
    std::thread server_;
};

void BM_Startup(benchmark::State& state) {
    Stage& stage = Stage::shared();
    double programCpu = 0, siteCpu = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path home = stage.folder() / ("startup-home-" + std::to_string(round++));
        writeGuideSeen(home);
        const std::string shot = (home / "grid.png").string();
        std::vector<std::string> arguments{QUINDARA_PROGRAM, "--bundle", stage.bundle(), "--home", home.string(),
                                           "--screenshot", shot};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        const double siteBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        rusage usage{};
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not show the first page");
            break;
        }
        state.SetIterationTime(wall);
        programCpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
        siteCpu += processCpuSeconds() - siteBefore;
    }
    state.counters["program_cpu_ms"] = benchmark::Counter(programCpu * 1e3 / std::max(1, round));
    state.counters["site_cpu_ms"] = benchmark::Counter(siteCpu * 1e3 / std::max(1, round));
}
BENCHMARK(BM_Startup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The application launched once in this process, its first page in.
class LaunchedInProcess {
public:
    static LaunchedInProcess& shared() {
        static LaunchedInProcess launched;
        return launched;
    }

    std::shared_ptr<QDCardGridViewController> grid;
    // From the delegate's making to the first page drawn with its pictures.
    double launchWallSeconds = 0, launchCpuSeconds = 0;

    // Shows screen page `page` (0-based) and waits until its cards and pictures are in.
    bool showPage(int page) {
        auto gridView = grid->gridView();
        gridView->setContentOffset(CGPointMake(page * gridView->bounds().size.width, 0));
        gridView->window()->layoutIfNeeded();
        return spinMainRunLoopUntil([] { return !interfaceLoading(); }, 20);
    }

private:
    LaunchedInProcess() {
        Stage& stage = Stage::shared();
        const fs::path home = stage.folder() / "in-process-home";
        writeGuideSeen(home);
        setenv("QUINDARA_HOME", home.c_str(), 1);
        setenv("QUINDARA_BUNDLE", stage.bundle().c_str(), 1);
        NSBundle::resetMainBundleForTesting();
        SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        delegate_ = std::make_shared<QDAppDelegate>();
        UIApplication::sharedApplication()->launch(delegate_);
        grid = std::dynamic_pointer_cast<QDCardGridViewController>(delegate_->window()->rootViewController());
        spinMainRunLoopUntil([] { return !firstPageLoading(); }, 20);
        auto context = CGContext::createImageContext(HeadlessHost::screenBounds().size, true, 0);
        HeadlessHost::renderScreen(*context);
        launchWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        launchCpuSeconds = processCpuSeconds() - cpuBefore;
    }

    std::shared_ptr<QDAppDelegate> delegate_;
};

// The launch inside this process (no program start, no PNG): the delegate's
// start-up sequence, the first page's request and pictures, one frame drawn.
// process_cpu_ms includes the demo site's share.
void BM_LaunchInProcess(benchmark::State& state) {
    auto& launched = LaunchedInProcess::shared();
    for (auto _ : state) state.SetIterationTime(launched.launchWallSeconds);
    state.counters["process_cpu_ms"] = benchmark::Counter(launched.launchCpuSeconds * 1e3);
}
BENCHMARK(BM_LaunchInProcess)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryAfterPaging(benchmark::State& state) {
    auto& launched = LaunchedInProcess::shared();
    std::vector<double> rss;
    for (auto _ : state) {
        rss.assign(1, residentMegabytes());
        for (int page = 1; page <= 20; ++page) {
            if (!launched.showPage(page)) {
                state.SkipWithError("a page did not load");
                return;
            }
            rss.push_back(residentMegabytes());
        }
    }
    for (int pages : {0, 5, 10, 15, 20}) state.counters["rss_mb_after_" + std::to_string(pages)] = rss[pages];
    state.counters["grown_mb_10_to_20"] = rss[20] - rss[10];
    launched.showPage(0);
}
BENCHMARK(BM_MemoryAfterPaging)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageTurnFrame(benchmark::State& state) {
    auto& launched = LaunchedInProcess::shared();
    launched.showPage(1);
    launched.showPage(0);
    auto gridView = launched.grid->gridView();
    const CGRect screen = HeadlessHost::screenBounds();
    auto context = CGContext::createImageContext(screen.size, true, 1);
    const double width = gridView->bounds().size.width;
    int page = 0;
    for (auto _ : state) {
        page = 1 - page;
        gridView->setContentOffset(CGPointMake(page * width, 0));
        HeadlessHost::renderScreen(*context);
    }
}
BENCHMARK(BM_PageTurnFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();

}  // namespace
